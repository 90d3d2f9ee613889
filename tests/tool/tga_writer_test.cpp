#include "tga_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes header_of(int32_t width, int32_t height, int32_t n) {
  Bytes header(linscale_cli::TGA_HEADER_SIZE, 0xEE);
  linscale_cli::tga_encode_header(header.data(), width, height, n);
  return header;
}

TEST(TgaWriter, HeaderFieldsAreLittleEndianWithDepthFromChannels) {
  // 0x4000 x 0x0102: width and height low byte first.
  const Bytes opaque = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x02, 0x01, 24, 0};
  const Bytes alpha = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x02, 0x01, 32, 8};
  EXPECT_EQ(header_of(16384, 258, 1), opaque);
  EXPECT_EQ(header_of(16384, 258, 3), opaque);
  EXPECT_EQ(header_of(16384, 258, 2), alpha);
  EXPECT_EQ(header_of(16384, 258, 4), alpha);
}

TEST(TgaWriter, PixelsAreGreyTripledOrBgrWithAlphaLast) {
  struct Case {
    int32_t n;
    Bytes pixels;  // two pixels, interleaved in channel order
    Bytes expected;
  };
  const Case cases[] = {
      {1, {10, 20}, {10, 10, 10, 20, 20, 20}},
      {2, {10, 11, 20, 21}, {10, 10, 10, 11, 20, 20, 20, 21}},
      {3, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {4, {1, 2, 3, 9, 4, 5, 6, 8}, {3, 2, 1, 9, 6, 5, 4, 8}},
  };
  for (const Case& c : cases) {
    Bytes out(c.expected.size() + 1, 0xEE);  // one guard byte
    linscale_cli::tga_encode_pixels(out.data(), c.pixels.data(), 2, c.n);
    EXPECT_EQ(out.back(), 0xEE) << "n=" << c.n << ": wrote past the row";
    out.pop_back();
    EXPECT_EQ(out, c.expected) << "n=" << c.n;
  }
}

TEST(TgaWriter, FileSizeCountsHeaderAndStoredPixels) {
  EXPECT_EQ(linscale_cli::tga_file_size(320, 240, 3), 18u + 320u * 240u * 3u);
  EXPECT_EQ(linscale_cli::tga_file_size(5, 7, 1), 18u + 5u * 7u * 3u);
  EXPECT_EQ(linscale_cli::tga_file_size(5, 7, 2), 18u + 5u * 7u * 4u);
  EXPECT_EQ(linscale_cli::tga_file_size(16384, 16384, 4), 18u + 16384ull * 16384ull * 4u);
}

}  // namespace
