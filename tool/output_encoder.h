// Output formats, and the encoded file that a run fills row by row.
//
// An encoder knows its file's size, where each row is stored and how its
// pixels are laid out; the resizer writes each output row straight into its
// place in the file's bytes, already in that layout. No whole-image pixel
// buffer exists, and no row is copied.
//
//   EncodedImage out{};
//   if (!create_encoded_image(&out, &TGA_ENCODER, w, h, n)) ...;  // header written
//   for (int32_t y = 0; y < h; ++y) resizer.pull_dst_row_into(encoded_row(&out, y));
//   write_encoded_file(path, out, nullptr);  // encoded_file.h
//   free_encoded_image(&out);
#pragma once

#include <cstddef>
#include <cstdint>

#include "linscale/image_resizer.h"

namespace linscale_cli {

// Images of n channels (grey[,alpha] or R,G,B[,A]); row 0 is the top row.
// Sizes are 1..65535, n is 1..4.
struct OutputEncoder {
  // Bytes of the whole file.
  size_t (*file_size)(int32_t width, int32_t height, int32_t n);
  // Writes every byte that does not depend on the pixels.
  void (*encode_header)(uint8_t* Pfile, int32_t width, int32_t height, int32_t n);
  // Where in the file output row y starts; the row is width pixels stored
  // contiguously, B,G,R[,A] with grey as three equal bytes when bgr_pixels.
  size_t (*row_offset)(int32_t width, int32_t height, int32_t n, int32_t y);
  bool bgr_pixels;
};

// One output file being encoded in memory.
struct EncodedImage {
  const OutputEncoder* Pencoder;
  int32_t width;
  int32_t height;
  int32_t channels;
  uint8_t* Pdata;  // malloc'd, size bytes; null until created or once taken
  size_t size;
};

// Allocates the file's bytes and writes its header. False when memory runs out.
bool create_encoded_image(EncodedImage* Pimage, const OutputEncoder* Pencoder, int32_t width,
                          int32_t height, int32_t n);

// Where output row y (0 <= y < height) goes: the file is complete once every
// row's bytes have been written there once, in any order.
uint8_t* encoded_row(EncodedImage* Pimage, int32_t y);

// Hands the file's bytes to the caller (release with std::free) and leaves the
// image empty.
uint8_t* take_encoded_bytes(EncodedImage* Pimage, size_t* Psize);

void free_encoded_image(EncodedImage* Pimage);

}  // namespace linscale_cli
