// An encoded output file, built row by row through the encoder interface and
// written whole.
#include "encoded_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tga_writer.h"
#include "tool_test_support.h"

namespace {

using linscale_cli::EncodedImage;
using tool_test::Bytes;

// Byte b of row y, channel k, pixel x: distinct across the image.
uint8_t sample(int32_t x, int32_t y, int32_t k) {
  return static_cast<uint8_t>(x * 7 + y * 31 + k * 101);
}

// Row y as the TGA stores it: B,G,R[,A], grey three times.
Bytes tga_row_of(int32_t width, int32_t n, int32_t y) {
  Bytes row;
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t grey_or_r = sample(x, y, 0);
    if (n <= 2) {
      row.insert(row.end(), {grey_or_r, grey_or_r, grey_or_r});
    } else {
      row.insert(row.end(), {sample(x, y, 2), sample(x, y, 1), grey_or_r});
    }
    if (n % 2 == 0) row.push_back(sample(x, y, n - 1));
  }
  return row;
}

// Writes row y where the encoder says it goes.
void fill_row(EncodedImage* Pimage, int32_t y) {
  const Bytes row = tga_row_of(Pimage->width, Pimage->channels, y);
  std::copy(row.begin(), row.end(), linscale_cli::encoded_row(Pimage, y));
}

// "" when equal, else where the bytes first differ (the files are too big to print).
std::string first_difference(const Bytes& got, const Bytes& expected) {
  if (got.size() != expected.size())
    return "size " + std::to_string(got.size()) + " != " + std::to_string(expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != expected[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) +
             " != " + std::to_string(expected[i]);
  return "";
}

// Rows written in any order where the encoder places them make the file: the
// header plus each row's pixels, bottom row first, every byte covered once. The
// larger size with alpha (4 bytes a pixel) takes the allocation on huge pages.
TEST(EncodedImage, RowsInAnyOrderMakeTheTgaBottomRowFirst) {
  struct Size {
    int32_t width, height;
  };
  for (const Size size : {Size{5, 4}, Size{1031, 1020}})
    for (const int32_t n : {1, 2, 3, 4}) {
      const int32_t width = size.width, height = size.height;
      EncodedImage image{};
      ASSERT_TRUE(
          linscale_cli::create_encoded_image(&image, &linscale_cli::TGA_ENCODER, width, height, n));
      ASSERT_EQ(image.size, linscale_cli::tga_file_size(width, height, n));
      // The even rows from the top, then the odd rows from the bottom.
      for (int32_t i = 0; i < height; ++i) {
        const int32_t even_count = (height + 1) / 2;
        const int32_t y = i < even_count ? 2 * i : height - 1 - height % 2 - 2 * (i - even_count);
        fill_row(&image, y);
      }
      Bytes expected = tool_test::output_tga_header(width, height, n);
      for (int32_t y = height - 1; y >= 0; --y) {
        const Bytes row = tga_row_of(width, n, y);
        expected.insert(expected.end(), row.begin(), row.end());
      }
      const std::string where =
          std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(n);
      EXPECT_EQ(first_difference(Bytes(image.Pdata, image.Pdata + image.size), expected), "")
          << where;

      size_t taken_size = 0;
      uint8_t* Ptaken = linscale_cli::take_encoded_bytes(&image, &taken_size);
      EXPECT_EQ(image.Pdata, nullptr);
      EXPECT_EQ(first_difference(Bytes(Ptaken, Ptaken + taken_size), expected), "") << where;
      std::free(Ptaken);
      linscale_cli::free_encoded_image(&image);  // empty after the take: a no-op
    }
}

class EncodedFile : public tool_test::ScratchDirTest {};

TEST_F(EncodedFile, WritesTheBytesWholeOrReportsFailure) {
  EncodedImage image{};
  ASSERT_TRUE(linscale_cli::create_encoded_image(&image, &linscale_cli::TGA_ENCODER, 3, 2, 3));
  for (int32_t y = 0; y < 2; ++y) fill_row(&image, y);
  const Bytes encoded(image.Pdata, image.Pdata + image.size);

  const std::string out = path("out.tga");
  ASSERT_TRUE(linscale_cli::write_encoded_file(out.c_str(), image, nullptr));
  Bytes written;
  ASSERT_TRUE(tool_test::read_file(out, &written));
  EXPECT_EQ(written, encoded);

  EXPECT_FALSE(linscale_cli::write_encoded_file("/dev/full", image, nullptr));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(
      linscale_cli::write_encoded_file(path("no/such/dir/out.tga").c_str(), image, nullptr));
  EXPECT_EQ(errno, ENOENT);
  linscale_cli::free_encoded_image(&image);
}

}  // namespace
