// The source crop window: resizing through it gives exactly the samples of
// resizing a copy of the window, for every sample type, form and thread
// count. Its refusals are in image_resizer_errors_test.cpp's table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image_forms.h"
#include "linscale/image_resizer.h"

namespace {

struct Window {
  const char* what;
  int32_t x, y, width, height;
};

constexpr int32_t SRC_W = 29, SRC_H = 23;

// Windows of a 29x23 source.
const Window WINDOWS[] = {
    {"whole, as zeros", 0, 0, 0, 0},
    {"whole, spelt out", 0, 0, SRC_W, SRC_H},
    {"interior", 5, 3, 11, 9},
    {"bottom right corner", 18, 14, 11, 9},
    {"one column, every row", 7, 0, 1, 0},
    {"the last row", 0, SRC_H - 1, 0, 1},
};

// Destination sizes: a reduction and an enlargement of the windows.
const int32_t DST_SIZES[][2] = {{5, 4}, {17, 13}};

template <class T>
std::vector<T> copy_window(const std::vector<T>& src, int32_t n, const Window& w) {
  const int32_t width = w.width ? w.width : SRC_W, height = w.height ? w.height : SRC_H;
  std::vector<T> out;
  for (int32_t y = w.y; y < w.y + height; ++y) {
    const T* Prow = &src[(static_cast<size_t>(y) * SRC_W + w.x) * n];
    out.insert(out.end(), Prow, Prow + static_cast<size_t>(width) * n);
  }
  return out;
}

template <class Resizer, class T>
void expect_window_is_the_copy(std::vector<T> (*noise)(size_t, unsigned)) {
  for (int32_t n = 1; n <= 4; ++n) {
    const auto src = noise(static_cast<size_t>(SRC_W) * SRC_H * n, 61 + n);
    for (const Window& w : WINDOWS) {
      const auto cut = copy_window(src, n, w);
      const int32_t cut_w = w.width ? w.width : SRC_W, cut_h = w.height ? w.height : SRC_H;
      for (const auto& dst : DST_SIZES) {
        for (ResizeOptions options : option_sets()) {
          SCOPED_TRACE(testing::Message()
                       << w.what << " n=" << n << " to " << dst[0] << "x" << dst[1]
                       << " transfer=" << options.transfer << " alpha=" << options.alpha);
          const auto want =
              exact(one_call(cut, {cut_w, cut_h, dst[0], dst[1]}, n, "lanczos3", options));
          options.src_crop_x = w.x;
          options.src_crop_y = w.y;
          options.src_crop_width = w.width;
          options.src_crop_height = w.height;
          const Size whole = {SRC_W, SRC_H, dst[0], dst[1]};
          EXPECT_EQ(exact(stream<Resizer>(src, whole, n, "lanczos3", options)), want) << "streamed";
          for (int32_t threads : {1, 3}) {
            options.threads = threads;
            EXPECT_EQ(exact(one_call(src, whole, n, "lanczos3", options)), want)
                << threads << " threads";
          }
        }
      }
    }
  }
}

TEST(CropWindow, BytesAreThoseOfTheCopiedWindow) {
  expect_window_is_the_copy<linscale::ImageResizer>(noise_bytes);
}

TEST(CropWindow, CodesAreThoseOfTheCopiedWindow) {
  expect_window_is_the_copy<linscale::ImageResizer16>(noise_codes);
}

TEST(CropWindow, FloatsAreThoseOfTheCopiedWindow) {
  expect_window_is_the_copy<linscale::FloatImageResizer>(noise_floats);
}

// The one-call form reads only the window: a source that is nothing but the
// window, addressed from a pointer before it, gives the copy's bytes too.
// Rows and columns outside lie outside the buffer, so any read of them is a
// read out of bounds (caught by the sanitizer builds).
TEST(CropWindow, OneCallReadsOnlyTheWindow) {
  const Window w = {"interior", 5, 3, 11, 9};
  const int32_t n = 3;
  const auto src = noise_bytes(static_cast<size_t>(SRC_W) * SRC_H * n, 7);
  const auto cut = copy_window(src, n, w);
  const Size cut_size = {w.width, w.height, 6, 5};
  const auto want = one_call(cut, cut_size, n, "lanczos3", ResizeOptions());
  // The window's rows, each at its place in a full-width stride, in a buffer
  // that starts at the window's first sample.
  const ptrdiff_t stride = SRC_W * n;
  std::vector<uint8_t> window_only(static_cast<size_t>(stride) * (w.height - 1) + w.width * n);
  for (int32_t y = 0; y < w.height; ++y) {
    std::copy(&cut[static_cast<size_t>(y) * w.width * n],
              &cut[static_cast<size_t>(y + 1) * w.width * n], &window_only[y * stride]);
  }
  ResizeOptions options;
  options.src_crop_x = w.x;
  options.src_crop_y = w.y;
  options.src_crop_width = w.width;
  options.src_crop_height = w.height;
  // The image's first byte, never read: computed in integers so no pointer
  // is formed outside the buffer's object until the library adds it back.
  const uint8_t* Pimage = reinterpret_cast<const uint8_t*>(
      reinterpret_cast<uintptr_t>(window_only.data()) - (w.y * stride + w.x * n));
  std::vector<uint8_t> got(want.size());
  ASSERT_EQ(linscale::resize_image(Pimage, SRC_W, SRC_H, stride, got.data(), 6, 5, 6 * n, n,
                                   "lanczos3", options),
            linscale::STATUS_OK);
  EXPECT_EQ(got, want);
}

}  // namespace
