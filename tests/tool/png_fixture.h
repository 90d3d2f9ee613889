// PNG files made byte by byte for the tests, compressed by their own small
// deflate coder (no zlib, so they build for every target).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool_test {

struct PngImage {
  uint32_t width;
  uint32_t height;
  uint8_t colour_type;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  uint8_t depth;        // bits per sample
  // Rows as stored, without filter bytes; empty means every byte 0 (made row
  // by row, so huge images cost no memory).
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // PLTE data (3 bytes an entry); none when empty
  bool empty_idat_first = false;  // a zero-length IDAT chunk before the data
};

// The whole file: signature, IHDR, PLTE when given, IDAT chunks of at most
// 64 KiB of the zlib stream (runs of a byte coded about as densely as zlib's
// best), IEND; CRCs are correct.
std::vector<uint8_t> make_png(const PngImage& image);

// An 8x8 grey file whose zlib stream is still open at IEND, followed by an
// IDAT chunk claiming about 2 GiB that holds `tail_bytes` bytes and no CRC:
// an inflater going on into it would read far past the end of the file.
// Without zero_bits the stream stops inside a stored block claiming 65535
// bytes, and the tail is zeros; with zero_bits it stops after a whole
// stored block, and the tail starts a block in which zero bits decode to a
// literal, so that the zeros past the end decode for ever.
std::vector<uint8_t> idat_after_iend_claiming_2gib(bool zero_bits, size_t tail_bytes);

}  // namespace tool_test
