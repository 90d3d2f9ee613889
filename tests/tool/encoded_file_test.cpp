#include "tga_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Rows wider than the writer's encoding chunk must still come out whole and
// in order: bottom row first, every pixel once.
TEST(TgaFile, StreamHoldsEveryRowBottomFirstAtAnyWidth) {
  for (const int32_t width : {1, 1023, 1024, 1025, 3000}) {
    const int32_t height = 3, n = 2;
    std::vector<uint8_t> image(static_cast<size_t>(width) * height * n);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 251);

    std::FILE* Pfile = std::tmpfile();
    ASSERT_NE(Pfile, nullptr);
    ASSERT_TRUE(linscale_cli::write_tga_stream(Pfile, image.data(), width, height, n));
    std::vector<uint8_t> written(18 + static_cast<size_t>(width) * height * 4 + 1);
    std::rewind(Pfile);
    const size_t got = std::fread(written.data(), 1, written.size(), Pfile);
    std::fclose(Pfile);
    ASSERT_EQ(got, written.size() - 1) << "width " << width;

    size_t at = 18;
    for (int32_t y = height - 1; y >= 0; --y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* Ppixel = &image[(static_cast<size_t>(y) * width + x) * n];
        const uint8_t expected[4] = {Ppixel[0], Ppixel[0], Ppixel[0], Ppixel[1]};
        for (int b = 0; b < 4; ++b, ++at)
          ASSERT_EQ(written[at], expected[b]) << "width " << width << " y " << y << " x " << x;
      }
    }
  }
}

TEST(TgaFile, FullDeviceIsAFailure) {
  std::FILE* Pfile = std::fopen("/dev/full", "wb");
  ASSERT_NE(Pfile, nullptr);
  const uint8_t pixel[3] = {1, 2, 3};
  EXPECT_FALSE(linscale_cli::write_tga_stream(Pfile, pixel, 1, 1, 3));
  std::fclose(Pfile);
}

}  // namespace
