/*
 * Hands an in-memory image to write_file_whole through a callback that writes its bytes.
 */
#include "encoded_file.h"

namespace linscale_cli {

namespace {

bool fill_encoded(std::FILE* Pfile, const void* Pcontent) {
  const EncodedImage* Pimage = static_cast<const EncodedImage*>(Pcontent);
  // Item size 1 makes fwrite return a byte count, so a short write compares unequal.
  return std::fwrite(Pimage->Pdata, 1, Pimage->size, Pfile) == Pimage->size;
}

}  // namespace

bool write_encoded_file(const char* path, const EncodedImage& image,
                        const TempFileObserver* Pobserver) {
  return write_file_whole(path, fill_encoded, &image, image.size, Pobserver);
}

}  // namespace linscale_cli
