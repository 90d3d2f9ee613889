// The library's resize_image gives the command-line tool's bytes for the
// same decoded pixels, for every channel count, with default options.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "linscale/image_resizer.h"
#include "png_fixture.h"
#include "tool_test_support.h"

namespace {

using tool_test::Bytes;

class ApiMatchesTool : public tool_test::ScratchDirTest {};

// The TGA's pixels back in the decoded layout: rows top first, channels in
// the decoder's order (the file stores bottom row first, B G R, grey as
// three equal bytes, alpha last).
Bytes tga_to_interleaved(const Bytes& tga, int32_t width, int32_t height, int32_t n) {
  const int32_t stored = n % 2 == 0 ? 4 : 3;
  const size_t header = 18;
  EXPECT_EQ(tga.size(), header + static_cast<size_t>(width) * height * stored);
  Bytes out(static_cast<size_t>(width) * height * n);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* Prow =
        tga.data() + header + static_cast<size_t>(height - 1 - y) * width * stored;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* Pp = Prow + static_cast<size_t>(x) * stored;
      uint8_t* Pd = &out[(static_cast<size_t>(y) * width + x) * n];
      if (n <= 2) {
        EXPECT_TRUE(Pp[0] == Pp[1] && Pp[1] == Pp[2]) << "grey stored as three bytes";
        Pd[0] = Pp[0];
      } else {
        Pd[0] = Pp[2];
        Pd[1] = Pp[1];
        Pd[2] = Pp[0];
      }
      if (n % 2 == 0) Pd[n - 1] = Pp[3];
    }
  }
  return out;
}

TEST_F(ApiMatchesTool, SameBytesForEveryChannelCount) {
  const uint8_t colour_types[] = {0, 4, 2, 6};  // grey, grey+alpha, RGB, RGBA
  struct Case {
    int32_t src_w, src_h, dst_w, dst_h;
    const char* filter;
  };
  const Case cases[] = {{67, 45, 20, 13, "blackman"}, {19, 14, 50, 33, "lanczos3"}};
  for (int32_t n = 1; n <= 4; ++n) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "n " << n << " " << c.filter);
      tool_test::PngImage png{static_cast<uint32_t>(c.src_w),
                              static_cast<uint32_t>(c.src_h),
                              colour_types[n - 1],
                              8,
                              {},
                              {}};
      // Noise over smooth ramps, so both the lookups and the filters are busy.
      std::mt19937 rng(static_cast<unsigned>(n * 31 + c.src_w));
      png.pixels.resize(static_cast<size_t>(c.src_w) * c.src_h * n);
      for (size_t i = 0; i < png.pixels.size(); ++i) {
        const size_t x = i / n % c.src_w, y = i / n / c.src_w;
        png.pixels[i] = static_cast<uint8_t>((x * 5 + y * 3 + (rng() % 64)) & 0xFF);
      }
      const std::string in = path("in.png"), out = path("out.tga");
      ASSERT_TRUE(tool_test::write_file(in, tool_test::make_png(png)));
      const tool_test::RunResult r = tool_test::run_linscale(
          {in, out, std::to_string(c.dst_w), std::to_string(c.dst_h), c.filter});
      ASSERT_EQ(r.status, 0) << r.output;
      Bytes tga;
      ASSERT_TRUE(tool_test::read_file(out, &tga));
      const Bytes want = tga_to_interleaved(tga, c.dst_w, c.dst_h, n);

      Bytes got(want.size());
      ASSERT_EQ(linscale::resize_image(png.pixels.data(), c.src_w, c.src_h, c.src_w * n, got.data(),
                                       c.dst_w, c.dst_h, c.dst_w * n, n, c.filter),
                linscale::STATUS_OK);
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
