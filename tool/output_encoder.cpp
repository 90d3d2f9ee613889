#include "output_encoder.h"

#include <sys/mman.h>

#include <cstdlib>

#include "linscale/assert.h"

namespace linscale_cli {

namespace {

// From this size on the file's bytes sit on transparent huge pages where the
// system offers them: faulting in a large output 4 KiB at a time costs more
// than encoding it.
constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

// Freed with std::free either way, so the bytes can be handed to any caller.
uint8_t* allocate_file_bytes(size_t size) {
  if (size < 2 * HUGE_PAGE_BYTES) return static_cast<uint8_t*>(std::malloc(size));
  const size_t rounded = (size + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
  void* Pdata = std::aligned_alloc(HUGE_PAGE_BYTES, rounded);
  if (Pdata) madvise(Pdata, rounded, MADV_HUGEPAGE);  // a hint; without it pages stay small
  return static_cast<uint8_t*>(Pdata);
}

}  // namespace

bool create_encoded_image(EncodedImage* Pimage, const OutputEncoder* Pencoder, int32_t width,
                          int32_t height, int32_t n) {
  const size_t size = Pencoder->file_size(width, height, n);
  // Not zeroed: the header and the rows cover every byte.
  uint8_t* Pdata = allocate_file_bytes(size);
  if (!Pdata) return false;
  Pencoder->encode_header(Pdata, width, height, n);
  *Pimage = EncodedImage{Pencoder, width, height, n, Pdata, size};
  return true;
}

uint8_t* encoded_row(EncodedImage* Pimage, int32_t y) {
  LINSCALE_ASSERT(Pimage->Pdata != nullptr);
  LINSCALE_ASSERT((y >= 0) && (y < Pimage->height));
  return Pimage->Pdata +
         Pimage->Pencoder->row_offset(Pimage->width, Pimage->height, Pimage->channels, y);
}

uint8_t* take_encoded_bytes(EncodedImage* Pimage, size_t* Psize) {
  uint8_t* const Pdata = Pimage->Pdata;
  *Psize = Pimage->size;
  Pimage->Pdata = nullptr;
  Pimage->size = 0;
  return Pdata;
}

void free_encoded_image(EncodedImage* Pimage) {
  std::free(Pimage->Pdata);
  Pimage->Pdata = nullptr;
  Pimage->size = 0;
}

}  // namespace linscale_cli
