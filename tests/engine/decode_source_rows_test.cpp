// The vectorised decoding gives the scalar reference's exact floats on every
// instruction set the binary carries, for every curve.
#include "colour/decode_source_rows.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "for_each_target.h"
#include "colour/colour_tables.h"

namespace {

using linscale::ColourTables;

constexpr uint32_t GREY_ALPHA_MASK = 0x2;  // channel 1 of 2 is alpha
constexpr uint32_t RGBA_MASK = 0x8;        // channel 3 of 4 is alpha

TEST(DecodeSourceRows, ScalarSplitsChannelsInStorageOrder) {
  const ColourTables& tables = linscale::colour_tables(linscale::TRANSFER_POWER_1_75);
  // Two pixels of grey+alpha: alpha decodes linearly, grey through the table.
  const uint8_t ga[] = {128, 51, 255, 0};
  float grey[2], alpha[2];
  float* const Pga[] = {grey, alpha};
  linscale::decode_source_row(tables, GREY_ALPHA_MASK, ga, 2, 2, Pga);
  EXPECT_EQ(grey[0], tables.byte_to_linear[128]);
  EXPECT_EQ(grey[1], 1.0f);
  EXPECT_EQ(alpha[0], 51.0f * 0.003921569f);
  EXPECT_EQ(alpha[1], 0.0f);

  // RGBA: only channel 3 is alpha; channel 1 of RGBA goes through the table.
  const uint8_t rgba[] = {10, 20, 30, 40};
  float r[1], g[1], b[1], a[1];
  float* const Prgba[] = {r, g, b, a};
  linscale::decode_source_row(tables, RGBA_MASK, rgba, 1, 4, Prgba);
  EXPECT_EQ(r[0], tables.byte_to_linear[10]);
  EXPECT_EQ(g[0], tables.byte_to_linear[20]);
  EXPECT_EQ(b[0], tables.byte_to_linear[30]);
  EXPECT_EQ(a[0], 40.0f * 0.003921569f);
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

// Widths around every vector length, so the vector loops and the tails (and
// the stop before the row's last bytes) all run; every byte value appears in
// every channel position.
const int32_t WIDTHS[] = {1, 3, 4, 7, 16, 17, 33, 64, 300};

TEST(DecodeSourceRows, VectorMatchesScalarForEveryChannelCountAndCurve) {
  for (const CurveCase& cc : CURVE_CASES) {
    const ColourTables& tables = linscale::colour_tables(cc.curve);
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
        for_each_target(linscale::source_decode_target_name, [&] {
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

// Every target the table was compiled for, whether or not this CPU runs it:
// x86 targets from AVX-512 with VBMI up look colour bytes up with byte
// permutes, so a newer target cannot silently fall back to gathers.
TEST(DecodeSourceRows, EveryCompiledTargetTakesItsFastPath) {
  const int compiled = for_each_compiled_entry(
      linscale::source_decode_ops(), [](const linscale::SourceDecodeOps& ops) {
        const bool want = HWY_ARCH_X86 && ops.target <= HWY_AVX3_DL;
        EXPECT_EQ(ops.permutes_table_bytes, want) << hwy::TargetName(ops.target);
      });
  EXPECT_GE(compiled, 1);
}

}  // namespace
