// The vectorised conversions give the scalar conversions' exact floats and
// bytes on every instruction set the binary carries, for every curve.
#include "color_convert_simd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "for_each_target.h"
#include "color_tables.h"

namespace {

using linscale::ColorTables;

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

// Widths around every vector length, so the vector loops and the tails (and
// the stop before the row's last bytes) all run; every byte value appears in
// every channel position.
const int32_t WIDTHS[] = {1, 3, 4, 7, 16, 17, 33, 64, 300};

TEST(ColorConvertSimd, DecodeMatchesScalarForEveryChannelCountAndCurve) {
  for (const CurveCase& cc : CURVE_CASES) {
    const ColorTables& tables = linscale::color_tables(cc.curve);
    for (int32_t n = 1; n <= 4; ++n) {
      const uint32_t mask = linscale::linear_channel_mask(n, cc.has_alpha, cc.curve);
      for (int32_t width : WIDTHS) {
        // Exactly the row's bytes on the heap, so a read past it shows under ASan.
        std::vector<uint8_t> row(static_cast<size_t>(width) * n);
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + n);
        std::vector<std::vector<float>> want(n, std::vector<float>(width));
        float* Pwant[4] = {};
        for (int32_t k = 0; k < n; ++k) Pwant[k] = want[k].data();
        linscale::decode_source_row(tables, mask, row.data(), width, n, Pwant);
        for_each_target(linscale::color_convert_target_name, [&] {
          std::vector<std::vector<float>> got(n, std::vector<float>(width, -1.0f));
          float* Pgot[4] = {};
          for (int32_t k = 0; k < n; ++k) Pgot[k] = got[k].data();
          linscale::decode_source_row_fast(tables, mask, row.data(), width, n, Pgot);
          for (int32_t k = 0; k < n; ++k) {
            EXPECT_EQ(0, std::memcmp(want[k].data(), got[k].data(), sizeof(float) * width))
                << "curve " << cc.curve << " mask " << mask << " n " << n << " width " << width
                << " channel " << k;
          }
        });
      }
    }
  }
}

TEST(ColorConvertSimd, EncodeMatchesScalarIncludingEdgesOfTheRangeForEveryCurve) {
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

  for (const CurveCase& cc : CURVE_CASES) {
    const ColorTables& tables = linscale::color_tables(cc.curve);
    for (int32_t n = 1; n <= 4; ++n) {
      const uint32_t mask = linscale::linear_channel_mask(n, cc.has_alpha, cc.curve);
      for (int32_t width : WIDTHS) {
        for (int32_t k = 0; k < n; ++k) {
          std::vector<float> row(values.begin() + k, values.begin() + k + width);
          // Other channels' bytes hold a pattern that must survive.
          std::vector<uint8_t> want(static_cast<size_t>(width) * n, 0xA5);
          linscale::encode_channel_row(tables, mask, row.data(), width, n, k, want.data());
          for_each_target(linscale::color_convert_target_name, [&] {
            std::vector<uint8_t> got(static_cast<size_t>(width) * n, 0xA5);
            linscale::encode_channel_row_fast(tables, mask, row.data(), width, n, k, got.data());
            EXPECT_EQ(want, got) << "curve " << cc.curve << " mask " << mask << " n " << n
                                 << " width " << width << " channel " << k;
          });
        }
      }
    }
  }
}

}  // namespace
