// Uncompressed true-colour TGA files, encoded in memory.
//
// Layout: an 18-byte header, then the rows bottom row first, pixels left to
// right, 3 bytes per pixel (B,G,R) for 1 or 3 channels and 4 (B,G,R,A) for 2
// or 4; grey is stored as three equal bytes. No colour map, no footer.
//
// The resizer lays the pixels out so (dst_bgr, dst_grey_as_rgb) and writes
// each row straight into its place in the file buffer, which is where the
// bottom-up order comes from: no row is copied.
#pragma once

#include <cstdint>

#include "files/encode/output_encoder.h"

namespace linscale_cli {

constexpr int32_t TGA_HEADER_SIZE = 18;

// Registered as "tga" (output_encoder.cpp).
extern const OutputEncoder TGA_ENCODER;

}  // namespace linscale_cli
