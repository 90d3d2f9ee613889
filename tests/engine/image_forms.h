// The image-level API's forms side by side, for tests that compare them:
// noise images of each sample type, the streaming form row by row and the
// one-call form with padded rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "float_bits.h"
#include "linscale/image_resizer.h"

using linscale::ResizeOptions;

struct Size {
  int32_t src_w, src_h, dst_w, dst_h;
};

// A reduction, an enlargement, one with fewer destination rows than the
// largest thread count, and a tall thin one whose bands each read a narrow
// slice of the source.
const Size SIZES[] = {{37, 29, 13, 11}, {11, 9, 40, 23}, {31, 20, 19, 3}, {5, 200, 3, 57}};

inline std::vector<uint8_t> noise_bytes(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(count);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng() & 0xFF);
  return v;
}

inline std::vector<uint16_t> noise_codes(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> v(count);
  for (uint16_t& c : v) c = static_cast<uint16_t>(rng() & 0xFFFF);
  return v;
}

inline std::vector<float> noise_floats(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-0.25f, 1.25f);
  std::vector<float> v(count);
  for (float& f : v) f = dist(rng);
  return v;
}

// Streams the image row by row; every pulled row is copied out at once.
template <class Resizer, class T>
std::vector<T> stream(const std::vector<T>& src, const Size& s, int32_t n, const char* filter,
                      const ResizeOptions& options) {
  Resizer r(s.src_w, s.src_h, n, s.dst_w, s.dst_h, filter, options);
  EXPECT_EQ(r.status(), linscale::STATUS_OK);
  const size_t src_row = static_cast<size_t>(s.src_w) * n;
  const size_t dst_row = static_cast<size_t>(s.dst_w) * n;
  std::vector<T> out;
  for (int32_t y = 0; y < s.src_h; ++y) {
    EXPECT_TRUE(r.push_src_row(src.data() + y * src_row));
    while (const T* Prow = r.pull_dst_row()) out.insert(out.end(), Prow, Prow + dst_row);
  }
  EXPECT_FALSE(r.push_src_row(src.data()));  // every row is in
  EXPECT_EQ(r.pull_dst_row(), nullptr);
  EXPECT_EQ(out.size(), dst_row * s.dst_h);
  return out;
}

// The one-call form with padded rows on both sides; the padding of the
// destination must survive.
template <class T>
std::vector<T> one_call(const std::vector<T>& src, const Size& s, int32_t n, const char* filter,
                        const ResizeOptions& options) {
  const size_t src_row = static_cast<size_t>(s.src_w) * n, src_pitch = src_row + 3;
  const size_t dst_row = static_cast<size_t>(s.dst_w) * n, dst_pitch = dst_row + 5;
  std::vector<T> padded_src(src_pitch * s.src_h, T(7));
  for (int32_t y = 0; y < s.src_h; ++y) {
    std::memcpy(&padded_src[y * src_pitch], &src[y * src_row], sizeof(T) * src_row);
  }
  std::vector<T> padded_dst(dst_pitch * s.dst_h, T(9));
  EXPECT_EQ(linscale::resize_image(padded_src.data(), s.src_w, s.src_h, sizeof(T) * src_pitch,
                                   padded_dst.data(), s.dst_w, s.dst_h, sizeof(T) * dst_pitch, n,
                                   filter, options),
            linscale::STATUS_OK);
  std::vector<T> out;
  for (int32_t y = 0; y < s.dst_h; ++y) {
    const T* Prow = &padded_dst[y * dst_pitch];
    out.insert(out.end(), Prow, Prow + dst_row);
    for (size_t i = dst_row; i < dst_pitch; ++i) EXPECT_EQ(Prow[i], T(9)) << "padding, row " << y;
  }
  return out;
}

inline std::vector<uint32_t> bits_of(const std::vector<float>& v) {
  std::vector<uint32_t> b(v.size());
  for (size_t i = 0; i < v.size(); ++i) b[i] = bits(v[i]);
  return b;
}

// Option sets that change the row work: the defaults, sRGB with alpha
// weighting, and every channel colour without clamping.
inline std::vector<ResizeOptions> option_sets() {
  ResizeOptions defaults;
  ResizeOptions weighted;
  weighted.transfer = linscale::TRANSFER_SRGB;
  weighted.alpha = linscale::ALPHA_PREMULTIPLIED;
  ResizeOptions plain;
  plain.has_alpha = false;
  plain.clamp = false;
  return {defaults, weighted, plain};
}

// Samples as compared exactly: codes as they are, floats by their bits.
template <class T>
std::vector<T> exact(const std::vector<T>& v) {
  return v;
}
inline std::vector<uint32_t> exact(const std::vector<float>& v) { return bits_of(v); }
