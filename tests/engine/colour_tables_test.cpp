/*
 * Checks the byte-to-linear and linear-to-byte tables for the 1.75 power curve and sRGB, using
 * worked entries, formulas, round trips and comparisons between arrays. The fixture builds a
 * power-curve table for each test that uses it, while the sRGB tests build their own or take the
 * shared one. Threshold arrays are compared only with linear_to_byte, so they are no more right
 * than the entry tests show that table to be. The last test ties the shared tables to the builder
 * byte for byte.
 */
#include "colour/colour_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using linscale::ColourTables;

class ColourTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { linscale::build_colour_tables(&m_tables, linscale::TRANSFER_POWER_1_75); }
  ColourTables m_tables;
};

// Equal to a value printed with 7 significant digits, to within its last digit.
void expect_matches_7_digits(float actual, double printed) {
  // The tolerance is relative, so a printed value of 0 would allow no error at all; exact end
  // points use EXPECT_EQ instead. For 0.2993451 it is about 1.5e-7.
  EXPECT_NEAR(actual, printed, std::fabs(printed) * 5e-7) << "printed: " << printed;
}

TEST_F(ColourTablesTest, DecodingTableTellingEntries) {
  EXPECT_EQ(m_tables.byte_to_linear[0], 0.0f);
  expect_matches_7_digits(m_tables.byte_to_linear[1], 6.145464e-05);
  expect_matches_7_digits(m_tables.byte_to_linear[128], 0.2993451);
  EXPECT_EQ(m_tables.byte_to_linear[255], 1.0f);
}

TEST_F(ColourTablesTest, EncodingTableTellingEntries) {
  EXPECT_EQ(m_tables.linear_to_byte[0], 0);
  // (1/4096)^(4/7) * 255 is about 2.2, which rounds to 2, so the first step already passes over
  // byte 1.
  EXPECT_EQ(m_tables.linear_to_byte[1], 2);
  EXPECT_EQ(m_tables.linear_to_byte[2048], 172);
  EXPECT_EQ(m_tables.linear_to_byte[4095], 255);
  // The exponent is the float nearest 4/7, not 4/7 itself; these pin it.
  EXPECT_EQ(m_tables.linear_to_byte[4081], 254);
  EXPECT_EQ(m_tables.linear_to_byte[4082], 255);
  for (int i = 0; i < linscale::LINEAR_TO_BYTE_SIZE; ++i) {
    EXPECT_NE(m_tables.linear_to_byte[i], 1) << "index " << i;
    if (i > 0) {
      // The thresholds depend on this order: counting how many have been reached can only
      // reproduce a table that never decreases.
      EXPECT_GE(m_tables.linear_to_byte[i], m_tables.linear_to_byte[i - 1]) << i;
    }
  }
}

TEST_F(ColourTablesTest, ColourRoundTripKeepsEveryByteButOne) {
  for (int b = 0; b < 256; ++b) {
    // Byte 2 is about 2.07e-4 in linear light, or 0.85 of a 1/4096 step. It survives only because
    // the index is rounded; truncating would send it to entry 0.
    const uint8_t back = linscale::encode_colour_sample(m_tables, m_tables.byte_to_linear[b]);
    // Byte 1 is 6.1e-05 in linear light, which quantises to index 0.
    EXPECT_EQ(back, b == 1 ? 0 : b) << "byte " << b;
  }
}

TEST_F(ColourTablesTest, AlphaRoundTripKeepsEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const float v = linscale::decode_alpha_byte(static_cast<uint8_t>(b));
    EXPECT_EQ(linscale::encode_alpha_sample(v), b) << "byte " << b;
  }
}

TEST_F(ColourTablesTest, EncodingClampsOutOfRangeSamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float v;
    uint8_t colour;
    uint8_t alpha;
  };
  // NaN compares false with every number, so its expected 0 pins how the clamp treats a failed
  // comparison. The huge and infinite values must be clamped before any conversion to an integer,
  // where they would not fit.
  const Case cases[] = {
      {1.0f, 255, 255},  // colour index 4096 is served by the last entry
      {1.5f, 255, 255}, {-0.25f, 0, 0}, {-1e30f, 0, 0}, {1e30f, 255, 255},
      {inf, 255, 255},  {-inf, 0, 0},   {nan, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linscale::encode_colour_sample(m_tables, c.v), c.colour) << c.v;
    EXPECT_EQ(linscale::encode_alpha_sample(c.v), c.alpha) << c.v;
  }
}

TEST(ColourChannels, AlphaIsTheFourthChannelOrTheSecondOfTwo) {
  for (int n = 1; n <= 4; ++n) {
    for (int k = 0; k < n; ++k) {
      const bool expected = (k == 3) || (n == 2 && k == 1);
      EXPECT_EQ(linscale::is_alpha_channel(k, n), expected) << "n=" << n << " k=" << k;
    }
  }
}

// The thresholds count the table exactly: for every index, the number of
// bytes 1..255 whose threshold it reaches is the table's byte there.
TEST(ColourTables, ByteThresholdsCountEveryEntryOfEveryCurve) {
  for (const auto curve : {linscale::TRANSFER_POWER_1_75, linscale::TRANSFER_SRGB}) {
    const ColourTables& t = linscale::colour_tables(curve);
    for (int32_t i = 0; i < linscale::LINEAR_TO_BYTE_SIZE; ++i) {
      int32_t count = 0;
      // Byte 0 needs no threshold, being the count when none is reached. On the power curve index
      // 1 reaches the thresholds of bytes 1 and 2, giving 2.
      for (int32_t b = 1; b < 256; ++b) count += t.byte_threshold[b] <= i ? 1 : 0;
      ASSERT_EQ(count, t.linear_to_byte[i]) << "curve " << curve << " index " << i;
    }
    for (int32_t j = 0; j < 8; ++j) {
      // Level j holds 1 << j thresholds at odd multiples of s, the layout of a binary search:
      // level 0 has byte 128, level 1 has 64 and 192, and level 7 has the odd bytes. Together the
      // levels hold each of bytes 1..255 once.
      const int32_t s = 128 >> j;
      for (int32_t e = 0; e < (1 << j); ++e)
        EXPECT_EQ(t.threshold_levels[j][e], t.byte_threshold[s * (2 * e + 1)]) << j << " " << e;
    }
  }
}

// A byte the table skips (the power curve's steep start jumps from 0 to 2)
// shares the next byte's threshold; the last byte's is where 255 begins.
TEST_F(ColourTablesTest, ThresholdsOfSkippedAndLastBytes) {
  EXPECT_EQ(m_tables.linear_to_byte[1], 2);
  EXPECT_EQ(m_tables.byte_threshold[1], 1);
  EXPECT_EQ(m_tables.byte_threshold[2], 1);
  // Entries equal to 255 form the table's tail because it never decreases. Here they are
  // 4082..4095, so the count is 14 and the threshold 4096 - 14 = 4082.
  const int32_t top_count = static_cast<int32_t>(
      std::count(m_tables.linear_to_byte, m_tables.linear_to_byte + 4096, uint8_t{255}));
  EXPECT_EQ(m_tables.byte_threshold[255], 4096 - top_count);
}

TEST(ColourChannels, LinearMaskFollowsAlphaOptionAndCurve) {
  using linscale::linear_channel_mask;
  struct Case {
    int32_t n;
    bool has_alpha;
    linscale::TransferCurve curve;
    uint32_t mask;
  };
  // Bit k is set when channel k bypasses the curve. Two channels with alpha give 0x2 and four give
  // 0x8; one or three have no alpha channel whatever the flag says. With TRANSFER_NONE all n bits
  // are set, even without alpha.
  const Case cases[] = {
      {1, true, linscale::TRANSFER_POWER_1_75, 0x0}, {2, true, linscale::TRANSFER_SRGB, 0x2},
      {3, true, linscale::TRANSFER_SRGB, 0x0},       {4, true, linscale::TRANSFER_POWER_1_75, 0x8},
      {4, false, linscale::TRANSFER_SRGB, 0x0},      {2, false, linscale::TRANSFER_NONE, 0x3},
      {4, true, linscale::TRANSFER_NONE, 0xF},       {1, true, linscale::TRANSFER_NONE, 0x1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linear_channel_mask(c.n, c.has_alpha, c.curve), c.mask)
        << "n=" << c.n << " has_alpha=" << c.has_alpha << " curve=" << c.curve;
  }
}

// The piecewise sRGB curve in long double, straight from its definition.
long double srgb_to_linear_ld(long double x) {
  return x <= 0.04045L ? x / 12.92L : std::pow((x + 0.055L) / 1.055L, 2.4L);
}
long double linear_to_srgb_ld(long double x) {
  return x <= 0.0031308L ? 12.92L * x : 1.055L * std::pow(x, 1.0L / 2.4L) - 0.055L;
}

TEST(SrgbTables, DecodingEntriesOnBothSidesOfTheKnee) {
  ColourTables t;
  linscale::build_colour_tables(&t, linscale::TRANSFER_SRGB);
  // 0.04045 * 255 = 10.31: byte 10 is on the straight segment, 11 on the power one.
  for (int i : {0, 1, 5, 10, 11, 12, 64, 128, 200, 254, 255}) {
    // The division is done in float before widening, so the expected value belongs to the float
    // nearest i/255. Exact equality relies on the table starting from that same rounded input.
    const float x = static_cast<float>(i) / 255.0f;
    EXPECT_EQ(t.byte_to_linear[i], static_cast<float>(srgb_to_linear_ld(x))) << "byte " << i;
  }
  EXPECT_EQ(t.byte_to_linear[0], 0.0f);
  EXPECT_EQ(t.byte_to_linear[255], 1.0f);
  expect_matches_7_digits(t.byte_to_linear[10], 10.0 / 255 / 12.92);
  expect_matches_7_digits(t.byte_to_linear[128], 0.2158605);
  // The byte planes hold the same bits.
  uint32_t bits = 0;
  std::memcpy(&bits, &t.byte_to_linear[128], sizeof bits);
  // Plane j holds bits 8j to 8j+7 of each float, so plane 0 is the least significant byte whatever
  // the machine's byte order.
  for (int j = 0; j < 4; ++j) EXPECT_EQ(t.byte_to_linear_planes[j][128], (bits >> (8 * j)) & 0xFF);
}

TEST(SrgbTables, EncodingEntriesOnBothSidesOfTheKnee) {
  ColourTables t;
  linscale::build_colour_tables(&t, linscale::TRANSFER_SRGB);
  // 0.0031308 * 4096 = 12.8: entry 12 is on the straight segment, 13 on the power one.
  for (int i : {0, 1, 5, 12, 13, 14, 100, 1000, 2048, 4000, 4095}) {
    // Entry i stands for i/4096, so even the last entry lies just below 1. Entry 2048 encodes to
    // about 187.52, and adding a half before truncation gives 188.
    const float v = static_cast<float>(linear_to_srgb_ld(i / 4096.0L));
    const int byte = static_cast<int>(v * 255.0f + 0.5f);
    EXPECT_EQ(t.linear_to_byte[i], std::min(byte, 255)) << "entry " << i;
  }
  EXPECT_EQ(t.linear_to_byte[12], 10);  // 12.92 * 12/4096 * 255 = 9.65
  EXPECT_EQ(t.linear_to_byte[2048], 188);
  EXPECT_EQ(t.linear_to_byte[4095], 255);
}

TEST(SrgbTables, ColourRoundTripKeepsBytesAboveTheFirstFew) {
  const ColourTables& t = linscale::colour_tables(linscale::TRANSFER_SRGB);
  // Near black the 1/4096 steps are coarser than sRGB's bytes; above that
  // every byte comes back.
  for (int b = 0; b < 256; ++b) {
    const uint8_t back = linscale::encode_colour_sample(t, t.byte_to_linear[b]);
    if (b == 0 || b >= 8) {
      EXPECT_EQ(back, b) << "byte " << b;
    } else {
      EXPECT_LE(std::abs(back - b), 2) << "byte " << b;
    }
  }
}

TEST(SharedTables, OnePerCurveBuiltAsTheBuilderBuildsThem) {
  for (linscale::TransferCurve curve : {linscale::TRANSFER_POWER_1_75, linscale::TRANSFER_SRGB}) {
    ColourTables built;
    linscale::build_colour_tables(&built, curve);
    const ColourTables& shared = linscale::colour_tables(curve);
    EXPECT_EQ(&shared, &linscale::colour_tables(curve));
    // This compares the whole object, so the builder must set every byte of it. A new member left
    // unset, or one that brings in padding, could make equal tables differ here.
    EXPECT_EQ(0, std::memcmp(&built, &shared, sizeof built)) << "curve " << curve;
  }
  // Without this check, a builder that ignored its curve argument would still pass the loop above.
  EXPECT_NE(
      0, std::memcmp(&linscale::colour_tables(linscale::TRANSFER_SRGB),
                     &linscale::colour_tables(linscale::TRANSFER_POWER_1_75), sizeof(ColourTables)));
}

}  // namespace
