// The image-level API: streaming and one-call forms agree with each other and
// with one engine per channel, every thread count gives the same bits, and
// the options (curve, alpha weighting, clamping) do what they say.
#include "linscale/image_resizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "float_bits.h"
#include "image_forms.h"
#include "linscale/filters.h"
#include "linscale/scaler.h"

namespace {

// Streaming and every thread count of the one-call form give the same
// samples, for every size, channel count and option set.
template <class Resizer, class T>
void expect_every_form_agrees(std::vector<T> (*noise)(size_t, unsigned), unsigned seed,
                              const char* filter) {
  for (const Size& s : SIZES) {
    for (int32_t n = 1; n <= 4; ++n) {
      const auto src = noise(static_cast<size_t>(s.src_w) * s.src_h * n, seed + n);
      for (ResizeOptions options : option_sets()) {
        SCOPED_TRACE(testing::Message()
                     << s.src_w << "x" << s.src_h << "->" << s.dst_w << "x" << s.dst_h << " n=" << n
                     << " transfer=" << options.transfer << " alpha=" << options.alpha
                     << " clamp=" << options.clamp);
        const auto streamed = exact(stream<Resizer>(src, s, n, filter, options));
        for (int32_t threads : {1, 2, 3, 8}) {
          options.threads = threads;
          EXPECT_EQ(exact(one_call(src, s, n, filter, options)), streamed) << threads << " threads";
        }
      }
    }
  }
}

TEST(ImageResizer, StreamingAndEveryThreadCountGiveTheSameBytes) {
  expect_every_form_agrees<linscale::ImageResizer>(noise_bytes, 11, "lanczos3");
}

TEST(FloatImageResizer, StreamingAndEveryThreadCountGiveTheSameBits) {
  expect_every_form_agrees<linscale::FloatImageResizer>(noise_floats, 21, "blackman");
}

TEST(ImageResizer16, StreamingAndEveryThreadCountGiveTheSameCodes) {
  expect_every_form_agrees<linscale::ImageResizer16>(noise_codes, 41, "lanczos3");
}

TEST(ImageResizer, AHugeThreadCountGivesTheSameBytes) {
  // More rows than MAX_RESIZE_THREADS, and a count far above both: it runs as
  // the capped number of bands, with the one-thread bytes.
  const Size s = {40, 900, 20, 600};
  const auto src = noise_bytes(static_cast<size_t>(s.src_w) * s.src_h * 3, 3);
  ResizeOptions options;
  const auto want = one_call(src, s, 3, "tent", options);
  options.threads = INT32_MAX;
  EXPECT_EQ(one_call(src, s, 3, "tent", options), want);
}

// The destination layout switches, each alone and combined.
struct LayoutSwitches {
  bool bgr, grey_as_rgb, bottom_up;
};

// Interleaved pixels as the switches order them: B,G,R[,A] for 3 and 4
// channels, grey tripled for 1 and 2.
template <class T>
std::vector<T> reorder_pixels(const std::vector<T>& interleaved, int32_t n,
                              const LayoutSwitches& l) {
  std::vector<T> out;
  for (size_t p = 0; p < interleaved.size(); p += n) {
    const T* Ppixel = &interleaved[p];
    if (n <= 2 && l.grey_as_rgb) {
      out.insert(out.end(), {Ppixel[0], Ppixel[0], Ppixel[0]});
      if (n == 2) out.push_back(Ppixel[1]);
    } else if (n >= 3 && l.bgr) {
      out.insert(out.end(), {Ppixel[2], Ppixel[1], Ppixel[0]});
      if (n == 4) out.push_back(Ppixel[3]);
    } else {
      out.insert(out.end(), Ppixel, Ppixel + n);
    }
  }
  return out;
}

// Every layout is the interleaved result with the pixels reordered: in the
// one-call form at the given stride, bottom row first when asked (padding
// untouched, every thread count), in the streaming form top row first, row
// by row into the caller's memory or the resizer's own row. Widths past the
// 32-pixel vector blocks with odd tails.
template <class Resizer, class T>
void expect_layouts_reorder(std::vector<T> (*noise)(size_t, unsigned)) {
  const Size sizes[] = {{37, 29, 13, 11}, {11, 9, 71, 23}, {31, 20, 19, 3}};
  for (const Size& s : sizes) {
    for (int32_t n = 1; n <= 4; ++n) {
      const auto src = noise(static_cast<size_t>(s.src_w) * s.src_h * n, 31 + n);
      for (ResizeOptions options : option_sets()) {
        const auto interleaved = one_call(src, s, n, "lanczos3", options);
        for (int bits = 1; bits < 8; ++bits) {
          const LayoutSwitches l = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
          SCOPED_TRACE(testing::Message()
                       << s.src_w << "x" << s.src_h << "->" << s.dst_w << "x" << s.dst_h
                       << " n=" << n << " transfer=" << options.transfer
                       << " alpha=" << options.alpha << " bgr=" << l.bgr
                       << " grey_as_rgb=" << l.grey_as_rgb << " bottom_up=" << l.bottom_up);
          const auto want = reorder_pixels(interleaved, n, l);
          options.dst_bgr = l.bgr;
          options.dst_grey_as_rgb = l.grey_as_rgb;
          options.dst_bottom_up = l.bottom_up;
          const int32_t m = n <= 2 && l.grey_as_rgb ? n + 2 : n;
          const size_t row = static_cast<size_t>(s.dst_w) * m, pitch = row + 5;
          for (int32_t threads : {1, 3}) {
            options.threads = threads;
            std::vector<T> padded(pitch * s.dst_h, T(9));
            ASSERT_EQ(linscale::resize_image(src.data(), s.src_w, s.src_h, sizeof(T) * s.src_w * n,
                                             padded.data(), s.dst_w, s.dst_h, sizeof(T) * pitch, n,
                                             "lanczos3", options),
                      linscale::STATUS_OK);
            std::vector<T> got;
            for (int32_t i = 0; i < s.dst_h; ++i) {
              const int32_t y = l.bottom_up ? s.dst_h - 1 - i : i;
              const T* Prow = &padded[y * pitch];
              got.insert(got.end(), Prow, Prow + row);
              for (size_t k = row; k < pitch; ++k) {
                ASSERT_EQ(Prow[k], T(9)) << "padding, row " << y;
              }
            }
            EXPECT_EQ(got, want) << threads << " threads";
          }
          options.threads = 1;
          // Streaming: rows into the caller's buffer (with a guard byte), and
          // through pull_dst_row, alternately.
          Resizer r(s.src_w, s.src_h, n, s.dst_w, s.dst_h, "lanczos3", options);
          ASSERT_EQ(r.dst_pixel_bytes(), static_cast<int32_t>(sizeof(T)) * m);
          std::vector<T> got;
          std::vector<T> buffer(row + 1, T(0xEE));
          for (int32_t y = 0; y < s.src_h; ++y) {
            ASSERT_TRUE(r.push_src_row(src.data() + static_cast<size_t>(y) * s.src_w * n));
            for (;;) {
              if (got.size() / row % 2 == 0) {
                if (!r.pull_dst_row_into(buffer.data())) break;
                ASSERT_EQ(buffer.back(), T(0xEE));
                got.insert(got.end(), buffer.begin(), buffer.end() - 1);
              } else {
                const T* Prow = r.pull_dst_row();
                if (!Prow) break;
                got.insert(got.end(), Prow, Prow + row);
              }
            }
          }
          EXPECT_FALSE(r.pull_dst_row_into(buffer.data()));
          EXPECT_EQ(got, want) << "streamed";
        }
      }
    }
  }
}

TEST(ImageResizer, LayoutsAreTheInterleavedResultReordered) {
  expect_layouts_reorder<linscale::ImageResizer>(noise_bytes);
}

TEST(ImageResizer16, LayoutsAreTheInterleavedResultReordered) {
  expect_layouts_reorder<linscale::ImageResizer16>(noise_codes);
}

// Without alpha weighting a float image is exactly one whole-image engine
// per channel (the tool's way), interleaved.
TEST(FloatImageResizer, MatchesOneWholeImageEnginePerChannel) {
  const Size s = {23, 17, 9, 30};
  const int32_t n = 3;
  const auto src = noise_floats(static_cast<size_t>(s.src_w) * s.src_h * n, 5);
  for (bool clamp : {true, false}) {
    ResizeOptions options;
    options.clamp = clamp;
    options.threads = 2;
    const auto got = one_call(src, s, n, "lanczos4", options);
    for (int32_t k = 0; k < n; ++k) {
      linscale::Scaler engine(s.src_w, s.src_h, s.dst_w, s.dst_h, linscale::EDGE_CLAMP, 0.0f,
                              clamp ? 1.0f : 0.0f, "lanczos4");
      ASSERT_EQ(engine.status(), linscale::STATUS_OK);
      std::vector<float> plane(static_cast<size_t>(s.src_w));
      int32_t dst_y = 0;
      for (int32_t y = 0; y < s.src_h; ++y) {
        for (int32_t x = 0; x < s.src_w; ++x) plane[x] = src[(y * s.src_w + x) * n + k];
        ASSERT_TRUE(engine.push_src_row(plane.data()));
        while (const float* Prow = engine.pull_dst_row()) {
          for (int32_t x = 0; x < s.dst_w; ++x) {
            ASSERT_EQ(bits(Prow[x]), bits(got[(dst_y * s.dst_w + x) * n + k]))
                << "clamp " << clamp << " channel " << k << " at " << x << "," << dst_y;
          }
          ++dst_y;
        }
      }
      EXPECT_EQ(dst_y, s.dst_h);
    }
  }
}

// The tool's conversions, written out here: pow(i / 4096, 0.5714286) * 255.
uint8_t power_encode(double linear) {
  const int index = static_cast<int>(4096.0 * linear + 0.5);
  const double v = std::pow(index / 4096.0, static_cast<double>(0.5714286f));
  return static_cast<uint8_t>(v * 255.0 + 0.5);
}

// An opaque red pixel beside a fully transparent blue one, reduced to one
// pixel with "box" (weights 1/2, 1/2).
TEST(ImageResizer, PremultipliedAlphaKeepsTransparentColourOut) {
  const uint8_t src[] = {255, 0, 0, 255, 0, 0, 255, 0};
  uint8_t separate[4] = {}, weighted[4] = {};
  ResizeOptions options;
  ASSERT_EQ(linscale::resize_image(src, 2, 1, 8, separate, 1, 1, 4, 4, "box", options),
            linscale::STATUS_OK);
  options.alpha = linscale::ALPHA_PREMULTIPLIED;
  ASSERT_EQ(linscale::resize_image(src, 2, 1, 8, weighted, 1, 1, 4, 4, "box", options),
            linscale::STATUS_OK);
  // Independently: colour 1 and 0 average to 0.5 in linear light.
  const uint8_t half = power_encode(0.5);
  EXPECT_EQ(half, 172);
  const uint8_t want_separate[4] = {half, 0, half, 128};  // blue bleeds in
  const uint8_t want_weighted[4] = {255, 0, 0, 128};      // (1*1 + 0*0)/2 / (1/2)
  EXPECT_EQ(std::vector<uint8_t>(separate, separate + 4),
            std::vector<uint8_t>(want_separate, want_separate + 4));
  EXPECT_EQ(std::vector<uint8_t>(weighted, weighted + 4),
            std::vector<uint8_t>(want_weighted, want_weighted + 4));
}

// Partial alpha in a grey+alpha image, in floats so that the values are
// exact: white at alpha 0.25 beside black at alpha 0.75.
TEST(FloatImageResizer, PremultipliedAlphaWeightsColourByAlpha) {
  const float src[] = {1.0f, 0.25f, 0.0f, 0.75f};
  float out[2] = {};
  ResizeOptions options;
  options.alpha = linscale::ALPHA_PREMULTIPLIED;
  ASSERT_EQ(linscale::resize_image(src, 2, 1, 16, out, 1, 1, 8, 2, "box", options),
            linscale::STATUS_OK);
  EXPECT_EQ(out[1], 0.5f);                   // (0.25 + 0.75) / 2
  EXPECT_EQ(out[0], 0.125f / 0.5f);          // (1 * 0.25 + 0 * 0.75) / 2, over alpha
  options.alpha = linscale::ALPHA_SEPARATE;  // the plain average
  ASSERT_EQ(linscale::resize_image(src, 2, 1, 16, out, 1, 1, 8, 2, "box", options),
            linscale::STATUS_OK);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.5f);
  // Without an alpha channel there is nothing to weight by: both channels
  // are colour and average plainly.
  options.alpha = linscale::ALPHA_PREMULTIPLIED;
  options.has_alpha = false;
  ASSERT_EQ(linscale::resize_image(src, 2, 1, 16, out, 1, 1, 8, 2, "box", options),
            linscale::STATUS_OK);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.5f);
}

// Alpha 0 everywhere leaves colour 0, not a division by zero.
TEST(ImageResizer, PremultipliedColourUnderZeroAlphaIsZero) {
  const uint8_t src[] = {200, 100, 50, 0, 10, 250, 90, 0};
  uint8_t out[4] = {1, 1, 1, 1};
  ResizeOptions options;
  options.alpha = linscale::ALPHA_PREMULTIPLIED;
  ASSERT_EQ(linscale::resize_image(src, 2, 1, 8, out, 1, 1, 4, 4, "tent", options),
            linscale::STATUS_OK);
  for (uint8_t b : out) EXPECT_EQ(b, 0);
}

TEST(ImageResizer, TransferNoneIsTheIdentityAtTheSameSize) {
  // Every byte value in every channel position.
  std::vector<uint8_t> src(256 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 5 + i / 256);
  ResizeOptions options;
  options.transfer = linscale::TRANSFER_NONE;
  for (int32_t n = 1; n <= 4; ++n) {
    const int32_t w = 256 * 4 / n;
    std::vector<uint8_t> out(static_cast<size_t>(w) * n);
    ASSERT_EQ(linscale::resize_image(src.data(), w, 1, w * n, out.data(), w, 1, w * n, n,
                                     "lanczos3", options),
              linscale::STATUS_OK);
    EXPECT_EQ(out, std::vector<uint8_t>(src.begin(), src.begin() + w * n)) << "n " << n;
  }
}

// Black beside white averaged in linear light, then encoded with each curve.
TEST(ImageResizer, TheCurveDecidesTheMidGrey) {
  const uint8_t src[] = {0, 255};
  // The IEC formula for linear 0.5, and the power curve's value.
  const double srgb_half = 1.055 * std::pow(0.5, 1 / 2.4) - 0.055;
  const uint8_t want_srgb = static_cast<uint8_t>(static_cast<float>(srgb_half) * 255.0f + 0.5f);
  EXPECT_EQ(want_srgb, 188);
  struct Case {
    linscale::TransferCurve curve;
    uint8_t want;
  };
  const Case cases[] = {{linscale::TRANSFER_POWER_1_75, power_encode(0.5)},
                        {linscale::TRANSFER_SRGB, want_srgb},
                        {linscale::TRANSFER_NONE, 128}};
  for (const Case& c : cases) {
    ResizeOptions options;
    options.transfer = c.curve;
    uint8_t out = 0;
    ASSERT_EQ(linscale::resize_image(src, 2, 1, 2, &out, 1, 1, 1, 1, "box", options),
              linscale::STATUS_OK);
    EXPECT_EQ(out, c.want) << "curve " << c.curve;
  }
}

// A step enlarged with lanczos3 rings past 1 and below 0; only the clamp
// option keeps that in 0..1. Samples far from the edge stay exact.
TEST(FloatImageResizer, ClampOptionKeepsOrLetsThroughOvershoot) {
  std::vector<float> src(16, 0.0f);
  for (int i = 8; i < 16; ++i) src[i] = 1.0f;
  float lo = 0, hi = 0;
  for (bool clamp : {true, false}) {
    ResizeOptions options;
    options.clamp = clamp;
    std::vector<float> out(64);
    ASSERT_EQ(linscale::resize_image(src.data(), 16, 1, 64, out.data(), 64, 1, 256, 1, "lanczos3",
                                     options),
              linscale::STATUS_OK);
    lo = hi = out[0];
    for (float v : out) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[63], 1.0f);
    if (clamp) {
      EXPECT_EQ(hi, 1.0f);
      EXPECT_EQ(lo, 0.0f);
    } else {
      EXPECT_GT(hi, 1.05f);
      EXPECT_LT(lo, -0.05f);
    }
  }
  // At the same size samples outside 0..1 pass unchanged without the clamp.
  const float wide[] = {-0.5f, 2.5f, 0.25f};
  float out[3] = {};
  ResizeOptions options;
  options.clamp = false;
  ASSERT_EQ(linscale::resize_image(wide, 3, 1, 12, out, 3, 1, 12, 1, "lanczos3", options),
            linscale::STATUS_OK);
  EXPECT_EQ(out[0], -0.5f);
  EXPECT_EQ(out[1], 2.5f);
  EXPECT_EQ(out[2], 0.25f);
  options.clamp = true;
  ASSERT_EQ(linscale::resize_image(wide, 3, 1, 12, out, 3, 1, 12, 1, "lanczos3", options),
            linscale::STATUS_OK);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 0.25f);
}

}  // namespace
