// Encoding of uncompressed true-colour TGA images, into memory.
//
// Layout: an 18-byte header, then the rows bottom row first, pixels left to
// right, 3 bytes per pixel (B,G,R) for 1 or 3 channels and 4 (B,G,R,A) for 2
// or 4; grey is stored as three equal bytes. No colour map, no footer.
//
// TGA_ENCODER is this format behind the OutputEncoder interface; the
// functions below are its parts. The pixels themselves come from the resizer
// in this layout (the resizer's dst_bgr and dst_grey_as_rgb).
#pragma once

#include <cstddef>
#include <cstdint>

#include "output_encoder.h"

namespace linscale_cli {

constexpr int32_t TGA_HEADER_SIZE = 18;

extern const OutputEncoder TGA_ENCODER;

// 3 for 1 or 3 channels, 4 for 2 or 4 channels.
int32_t tga_bytes_per_pixel(int32_t n);

// Header for a width x height image of n channels (each 1..65535, n 1..4).
void tga_encode_header(uint8_t* Pheader, int32_t width, int32_t height, int32_t n);

// Header plus pixels.
size_t tga_file_size(int32_t width, int32_t height, int32_t n);

// Where image row y (row 0 the top) starts in the file: the bottom row is
// stored first, right after the header.
size_t tga_row_offset(int32_t width, int32_t height, int32_t n, int32_t y);

}  // namespace linscale_cli
