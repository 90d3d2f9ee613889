// EXIF orientation: reading the tag (through libexif), writing it back as 1
// once it has been applied, and applying it to a small image in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/image_metadata.h"

namespace linscale_cli {

// The orientation tag of an EXIF block (TIFF structure, no "Exif\0\0"),
// 1..8; 1 when the block is empty, damaged or has no valid tag.
int32_t exif_orientation(const MetadataBytes& exif);

// Orientations 5..8 swap width and height.
inline bool orientation_swaps_axes(int32_t orientation) {
  return orientation >= 5 && orientation <= 8;
}

// The same EXIF block with the orientation tag set to 1 (or removed), for
// outputs whose pixels are already upright; *Pout is malloc'd (empty when
// the block was). False when memory runs out or the block is damaged (then
// the caller drops it).
bool exif_with_orientation_applied(const MetadataBytes& exif, MetadataBytes* Pout);

// Writes the upright image of an image stored with `orientation`: Psrc is
// width x height pixels of pixel_bytes bytes (rows `width * pixel_bytes`
// apart), Pdst receives the upright image, rows packed, its width and
// height swapped for orientations 5..8. The buffers must not overlap.
void apply_orientation(const uint8_t* Psrc, int32_t width, int32_t height, int32_t pixel_bytes,
                       int32_t orientation, uint8_t* Pdst);

}  // namespace linscale_cli
