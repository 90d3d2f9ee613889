// Encoding of uncompressed true-colour TGA images, into memory.
//
// Layout: an 18-byte header, then the rows bottom row first, pixels left to
// right, 3 bytes per pixel (B,G,R) for 1 or 3 channels and 4 (B,G,R,A) for 2
// or 4; grey is stored as three equal bytes. No colour map, no footer.
//
// TGA_ENCODER is this format behind the OutputEncoder interface; the
// functions below are its parts.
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

// Encodes count pixels of n interleaved bytes (channel order grey[,alpha] or
// R,G,B[,A]) into count * tga_bytes_per_pixel(n) bytes at Pout. A row is
// count = width; any run of pixels within a row works the same way.
void tga_encode_pixels(uint8_t* Pout, const uint8_t* Ppixels, int32_t count, int32_t n);

// Header plus pixels.
size_t tga_file_size(int32_t width, int32_t height, int32_t n);

// Encodes image row y (row 0 the top) into its place in the file at Pfile:
// the bottom row is stored first.
void tga_encode_row(uint8_t* Pfile, int32_t width, int32_t height, int32_t n, int32_t y,
                    const uint8_t* Prow);

}  // namespace linscale_cli
