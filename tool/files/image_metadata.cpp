/*
 * Copies and frees heap blocks of metadata, marking an absent part by a null pointer with size 0,
 * so freeing again does nothing.
 */
#include "files/image_metadata.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace linscale_cli {

void free_image_metadata(ImageMetadata* Pmeta) {
  for (MetadataBytes* Pbytes : {&Pmeta->icc, &Pmeta->exif, &Pmeta->xmp}) {
    std::free(Pbytes->Pdata);
    *Pbytes = MetadataBytes{nullptr, 0};
  }
}

bool copy_metadata_bytes(const uint8_t* Pdata, size_t size, MetadataBytes* Pbytes) {
  *Pbytes = MetadataBytes{nullptr, 0};
  // malloc(0) may return null, which the test below would take for memory running out.
  if (size == 0) return true;
  uint8_t* Pcopy = static_cast<uint8_t*>(std::malloc(size));
  if (!Pcopy) return false;
  std::memcpy(Pcopy, Pdata, size);
  *Pbytes = MetadataBytes{Pcopy, size};
  return true;
}

}  // namespace linscale_cli
