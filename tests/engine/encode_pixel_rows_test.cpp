// The vectorised encoding gives the scalar reference's exact bytes on every
// instruction set the binary carries, for every curve and pixel order.
#include "colour/encode_pixel_rows.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "for_each_target.h"
#include "colour/colour_tables.h"

namespace {

using linscale::ColourTables;

constexpr uint32_t GREY_ALPHA_MASK = 0x2;  // channel 1 of 2 is alpha
constexpr uint32_t RGBA_MASK = 0x8;        // channel 3 of 4 is alpha

TEST(EncodePixelRows, ScalarJoinsChannelsInEveryPixelOrder) {
  const ColourTables& tables = linscale::colour_tables(linscale::TRANSFER_POWER_1_75);
  // Joining: colour through the table, alpha linear, in either layout; TGA
  // pixels are B,G,R,A, and grey with alpha is G,G,G,A.
  const float red[2] = {0.5f, 1.0f}, green[2] = {1.0f, 0.0f}, blue[2] = {0.0f, 0.5f};
  const float opacity[2] = {0.5f, 1.0f};
  const float* const Pjoin[] = {red, green, blue, opacity};
  struct Join {
    int32_t n;
    uint32_t mask;
    linscale::PixelOrder order;
    std::vector<uint8_t> expected;  // two pixels, then one guard byte
  };
  const Join joins[] = {
      {4, RGBA_MASK, linscale::PIXELS_IN_CHANNEL_ORDER, {172, 255, 0, 128, 255, 0, 172, 255, 0xEE}},
      {4, RGBA_MASK, linscale::PIXELS_BGR, {0, 255, 172, 128, 172, 0, 255, 255, 0xEE}},
      {3, 0, linscale::PIXELS_BGR, {0, 255, 172, 172, 0, 255, 0xEE}},
      {2, GREY_ALPHA_MASK, linscale::PIXELS_BGR, {172, 172, 172, 255, 255, 255, 255, 0, 0xEE}},
      {1, 0, linscale::PIXELS_BGR, {172, 172, 172, 255, 255, 255, 0xEE}},
  };
  for (const Join& j : joins) {
    std::vector<uint8_t> out(j.expected.size(), 0xEE);
    linscale::encode_pixel_row(tables, j.mask, Pjoin, 2, j.n, j.order, out.data());
    EXPECT_EQ(out, j.expected) << "n " << j.n << " order " << j.order;
  }
}

// Each curve's tables with the linear masks a channel count can get: the
// alpha rule, no alpha at all, and every channel linear.
struct CurveCase {
  linscale::TransferCurve curve;
  bool has_alpha;
};
const CurveCase CURVE_CASES[] = {{linscale::TRANSFER_POWER_1_75, true},
                                 {linscale::TRANSFER_SRGB, true},
                                 {linscale::TRANSFER_SRGB, false},
                                 {linscale::TRANSFER_NONE, true}};

const linscale::PixelOrder ORDERS[] = {linscale::PIXELS_IN_CHANNEL_ORDER, linscale::PIXELS_BGR};

TEST(EncodePixelRows, VectorMatchesScalarForEveryChannelCountLayoutAndCurve) {
  const float inf = std::numeric_limits<float>::infinity();
  // Boundaries of both quantisations, out-of-range and non-finite values.
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.0f,
                               -1e-9f,
                               0.5f / 4096,
                               4095.5f / 4096,
                               0.99987793f,
                               1.0001f,
                               0.5f / 255,
                               254.5f / 255,
                               -inf,
                               inf,
                               std::numeric_limits<float>::quiet_NaN(),
                               3e9f,
                               -3e9f,
                               1e-40f};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> dist(-0.1f, 1.1f);
  while (values.size() < 310) values.push_back(dist(rng));
  // Widths past the 32-pixel blocks of AVX-512 too, with every kind of tail.
  const int32_t widths[] = {1, 3, 4, 7, 16, 17, 31, 32, 33, 64, 95, 300};

  for (const CurveCase& cc : CURVE_CASES) {
    const ColourTables& tables = linscale::colour_tables(cc.curve);
    for (int32_t n = 1; n <= 4; ++n) {
      const uint32_t mask = linscale::linear_channel_mask(n, cc.has_alpha, cc.curve);
      for (linscale::PixelOrder order : ORDERS) {
        const size_t pixel_bytes = static_cast<size_t>(linscale::dst_pixel_bytes(n, order));
        for (int32_t width : widths) {
          // Each channel its own run of the values, so every value meets every channel.
          std::vector<std::vector<float>> rows(n);
          const float* Prows[4] = {};
          for (int32_t k = 0; k < n; ++k) {
            rows[k].assign(values.begin() + 2 * k, values.begin() + 2 * k + width);
            Prows[k] = rows[k].data();
          }
          // One guard byte past the row: nothing may be written there.
          std::vector<uint8_t> want(width * pixel_bytes + 1, 0xA5);
          linscale::encode_pixel_row(tables, mask, Prows, width, n, order, want.data());
          ASSERT_EQ(want.back(), 0xA5);
          for_each_target(linscale::pixel_encode_target_name, [&] {
            std::vector<uint8_t> got(want.size(), 0xA5);
            linscale::encode_pixel_row_fast(tables, mask, Prows, width, n, order, got.data());
            EXPECT_EQ(want, got) << "curve " << cc.curve << " mask " << mask << " n " << n
                                 << " order " << order << " width " << width;
          });
        }
      }
    }
  }
}

// Every float of a sweep through the vector encoder, as colour and as alpha,
// against the scalar bytes. Covered: the bit patterns from 0 up to just past
// 1.0 and from -0 down to -1/4096 in steps of 127 patterns, every pattern
// within 2 of each quantisation boundary (the floats nearest k - 0.5 for the 4096 colour and
// 256 alpha indices), and all 2^32 patterns in steps of 65521 (NaNs,
// infinities, denormals, huge and negative values).
TEST(EncodePixelRows, VectorMatchesScalarOverAFloatSweep) {
  // Under slow emulation (scripts/cross-test.sh sets LINSCALE_QUICK_TARGET_TESTS)
  // the range sweep is 64 times sparser; the boundaries stay whole.
  const char* Pquick = std::getenv("LINSCALE_QUICK_TARGET_TESTS");
  const bool quick = Pquick && *Pquick && std::string(Pquick) != "0";
  const uint32_t step = quick ? 127 * 64 : 127;
  std::vector<uint32_t> patterns;
  const auto bits_of = [](float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof(u));
    return u;
  };
  for (uint32_t u = 0; u <= bits_of(1.0001f); u += step) patterns.push_back(u);
  for (uint32_t u = 0x80000000u; u <= bits_of(-1.0f / 4096); u += step) patterns.push_back(u);
  for (uint64_t u = 0; u <= 0xFFFFFFFFull; u += 65521) patterns.push_back(static_cast<uint32_t>(u));
  const auto near_boundary = [&](float scale, int32_t count) {
    for (int32_t k = 0; k <= count; ++k) {
      const uint32_t at = bits_of((static_cast<float>(k) - 0.5f) / scale);
      for (uint32_t d = 0; d <= 4; ++d) patterns.push_back(at + d - 2);
    }
  };
  near_boundary(4096.0f, 4096);
  near_boundary(255.0f, 256);
  std::vector<float> values(patterns.size());
  std::memcpy(values.data(), patterns.data(), sizeof(float) * values.size());
  const int32_t width = static_cast<int32_t>(values.size());
  const float* Prow[1] = {values.data()};

  // Colour through each curve's table, and alpha once (it reads no table).
  const CurveCase sweeps[] = {{linscale::TRANSFER_POWER_1_75, false},
                              {linscale::TRANSFER_SRGB, false},
                              {linscale::TRANSFER_POWER_1_75, true}};
  for (const CurveCase& cc : sweeps) {
    const ColourTables& tables = linscale::colour_tables(cc.curve);
    {
      const uint32_t mask = cc.has_alpha ? 1u : 0u;
      std::vector<uint8_t> want(width);
      linscale::encode_pixel_row(tables, mask, Prow, width, 1, linscale::PIXELS_IN_CHANNEL_ORDER,
                                 want.data());
      for_each_target(linscale::pixel_encode_target_name, [&] {
        std::vector<uint8_t> got(width);
        linscale::encode_pixel_row_fast(tables, mask, Prow, width, 1, linscale::PIXELS_IN_CHANNEL_ORDER,
                                        got.data());
        for (int32_t i = 0; i < width; ++i) {
          ASSERT_EQ(want[i], got[i])
              << "curve " << cc.curve << " mask " << mask << " bits 0x" << std::hex << patterns[i];
        }
      });
    }
  }
}

// Every target the table was compiled for, whether or not this CPU runs it:
// x86 targets from AVX-512 up search the byte thresholds, so a newer target
// cannot silently fall back to one table load per sample.
TEST(EncodePixelRows, EveryCompiledTargetTakesItsFastPath) {
  const int compiled = for_each_compiled_entry(
      linscale::pixel_encode_ops(), [](const linscale::PixelEncodeOps& ops) {
        const bool want = HWY_ARCH_X86 && ops.target <= HWY_AVX3;
        EXPECT_EQ(ops.searches_thresholds, want) << hwy::TargetName(ops.target);
      });
  EXPECT_GE(compiled, 1);
}

}  // namespace
