/*
 * Checks the TGA header and file size computed for an image from its width, height and channel
 * count. Both tests rest on the same mapping: 1 and 3 channels are stored as 3 bytes per pixel, 2
 * and 4 channels as 4.
 */
#include "tga_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The 0xEE fill makes a header byte that the encoder skips show up as a mismatch, even where 0 is
// expected.
Bytes header_of(int32_t width, int32_t height, int32_t n) {
  Bytes header(linscale_cli::TGA_HEADER_SIZE, 0xEE);
  linscale_cli::tga_encode_header(header.data(), width, height, n);
  return header;
}

TEST(TgaWriter, HeaderFieldsAreLittleEndianWithDepthFromChannels) {
  // 0x4000 x 0x0102: width and height low byte first.
  const Bytes opaque = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x02, 0x01, 24, 0};
  // The final 8 is the number of alpha bits; bit 5 is clear, which in TGA means the bottom row
  // comes first.
  const Bytes alpha = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x02, 0x01, 32, 8};
  EXPECT_EQ(header_of(16384, 258, 1), opaque);
  EXPECT_EQ(header_of(16384, 258, 3), opaque);
  EXPECT_EQ(header_of(16384, 258, 2), alpha);
  EXPECT_EQ(header_of(16384, 258, 4), alpha);
}

TEST(TgaWriter, FileSizeCountsHeaderAndStoredPixels) {
  EXPECT_EQ(linscale_cli::tga_file_size(320, 240, 3), 18u + 320u * 240u * 3u);
  EXPECT_EQ(linscale_cli::tga_file_size(5, 7, 1), 18u + 5u * 7u * 3u);
  EXPECT_EQ(linscale_cli::tga_file_size(5, 7, 2), 18u + 5u * 7u * 4u);
  EXPECT_EQ(linscale_cli::tga_file_size(16384, 16384, 4), 18u + 16384ull * 16384ull * 4u);
}

}  // namespace
