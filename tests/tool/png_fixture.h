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
  // Adam7 interlacing, for images of zero samples only (pixels empty).
  bool interlaced = false;
  // Zeros inflated after the rows: stb_image takes and ignores them.
  uint64_t extra_zeros = 0;
  // The zlib header's first byte (the second is made to suit): 0x88 claims
  // a 64 KiB window, which zlib refuses and ISA-L and stb_image take.
  uint8_t zlib_cmf = 0x78;
  // The block's code table lists 287 literal/length codes (the last unused),
  // which zlib and ISA-L refuse and stb_image takes.
  bool lit_codes_287 = false;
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

// What an image's rows take inflated: a filter byte and the packed samples
// of each row, summed over the seven passes when interlaced.
uint64_t png_rows_inflated_bytes(const PngImage& image);

}  // namespace tool_test
