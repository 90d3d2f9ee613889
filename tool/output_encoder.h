// Output formats, and the encoded file that a run fills row by row.
//
// An encoder knows its file's size and layout; the run hands it each output
// row as soon as every channel has delivered it, and the row goes straight
// to its place in the file's bytes. No whole-image pixel buffer exists.
//
//   EncodedImage out{};
//   if (!create_encoded_image(&out, &TGA_ENCODER, w, h, n)) ...;  // header written
//   for (int32_t y = 0; y < h; ++y) encode_image_row(&out, y, row(y));
//   write_encoded_file(path, out, nullptr);  // encoded_file.h
//   free_encoded_image(&out);
#pragma once

#include <cstddef>
#include <cstdint>

namespace linscale_cli {

// Rows are width pixels of n interleaved bytes in channel order (grey[,alpha]
// or R,G,B[,A]); row 0 is the top row. Sizes are 1..65535, n is 1..4.
struct OutputEncoder {
  // Bytes of the whole file.
  size_t (*file_size)(int32_t width, int32_t height, int32_t n);
  // Writes every byte that does not depend on the pixels.
  void (*encode_header)(uint8_t* Pfile, int32_t width, int32_t height, int32_t n);
  // Writes output row y wherever the format keeps it in the file.
  void (*encode_row)(uint8_t* Pfile, int32_t width, int32_t height, int32_t n, int32_t y,
                     const uint8_t* Prow);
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

// Encodes output row y (0 <= y < height). The file is complete once every row
// has been encoded once, in any order.
void encode_image_row(EncodedImage* Pimage, int32_t y, const uint8_t* Prow);

// Hands the file's bytes to the caller (release with std::free) and leaves the
// image empty.
uint8_t* take_encoded_bytes(EncodedImage* Pimage, size_t* Psize);

void free_encoded_image(EncodedImage* Pimage);

}  // namespace linscale_cli
