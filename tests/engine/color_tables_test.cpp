#include "color_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using linscale_cli::ColorTables;

class ColorTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { linscale_cli::build_color_tables(&m_tables); }
  ColorTables m_tables;
};

// Equal to a value printed with 7 significant digits, to within its last digit.
void expect_matches_7_digits(float actual, double printed) {
  EXPECT_NEAR(actual, printed, std::fabs(printed) * 5e-7) << "printed: " << printed;
}

TEST_F(ColorTablesTest, DecodingTableTellingEntries) {
  EXPECT_EQ(m_tables.srgb_to_linear[0], 0.0f);
  expect_matches_7_digits(m_tables.srgb_to_linear[1], 6.145464e-05);
  expect_matches_7_digits(m_tables.srgb_to_linear[128], 0.2993451);
  EXPECT_EQ(m_tables.srgb_to_linear[255], 1.0f);
}

TEST_F(ColorTablesTest, EncodingTableTellingEntries) {
  EXPECT_EQ(m_tables.linear_to_srgb[0], 0);
  EXPECT_EQ(m_tables.linear_to_srgb[1], 2);
  EXPECT_EQ(m_tables.linear_to_srgb[2048], 172);
  EXPECT_EQ(m_tables.linear_to_srgb[4095], 255);
  // The exponent is the float nearest 4/7, not 4/7 itself; these pin it.
  EXPECT_EQ(m_tables.linear_to_srgb[4081], 254);
  EXPECT_EQ(m_tables.linear_to_srgb[4082], 255);
  for (int i = 0; i < linscale_cli::LINEAR_TO_SRGB_SIZE; ++i) {
    EXPECT_NE(m_tables.linear_to_srgb[i], 1) << "index " << i;
    if (i > 0) {
      EXPECT_GE(m_tables.linear_to_srgb[i], m_tables.linear_to_srgb[i - 1]) << i;
    }
  }
}

TEST_F(ColorTablesTest, ColourRoundTripKeepsEveryByteButOne) {
  for (int b = 0; b < 256; ++b) {
    const uint8_t back = linscale_cli::encode_colour_sample(m_tables, m_tables.srgb_to_linear[b]);
    // Byte 1 is 6.1e-05 in linear light, which quantises to index 0.
    EXPECT_EQ(back, b == 1 ? 0 : b) << "byte " << b;
  }
}

TEST_F(ColorTablesTest, AlphaRoundTripKeepsEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const float v = linscale_cli::decode_alpha_byte(static_cast<uint8_t>(b));
    EXPECT_EQ(linscale_cli::encode_alpha_sample(v), b) << "byte " << b;
  }
}

TEST_F(ColorTablesTest, EncodingClampsOutOfRangeSamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float v;
    uint8_t colour;
    uint8_t alpha;
  };
  const Case cases[] = {
      {1.0f, 255, 255},  // colour index 4096 is served by the last entry
      {1.5f, 255, 255}, {-0.25f, 0, 0}, {-1e30f, 0, 0}, {1e30f, 255, 255},
      {inf, 255, 255},  {-inf, 0, 0},   {nan, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linscale_cli::encode_colour_sample(m_tables, c.v), c.colour) << c.v;
    EXPECT_EQ(linscale_cli::encode_alpha_sample(c.v), c.alpha) << c.v;
  }
}

TEST(ColorChannels, AlphaIsTheFourthChannelOrTheSecondOfTwo) {
  for (int n = 1; n <= 4; ++n) {
    for (int k = 0; k < n; ++k) {
      const bool expected = (k == 3) || (n == 2 && k == 1);
      EXPECT_EQ(linscale_cli::is_alpha_channel(k, n), expected) << "n=" << n << " k=" << k;
    }
  }
}

TEST_F(ColorTablesTest, RowsSplitAndJoinChannelsInStorageOrder) {
  // Two pixels of grey+alpha: alpha decodes linearly, grey through the table.
  const uint8_t ga[] = {128, 51, 255, 0};
  float grey[2], alpha[2];
  float* const Pga[] = {grey, alpha};
  linscale_cli::decode_source_row(m_tables, ga, 2, 2, Pga);
  EXPECT_EQ(grey[0], m_tables.srgb_to_linear[128]);
  EXPECT_EQ(grey[1], 1.0f);
  EXPECT_EQ(alpha[0], 51.0f * 0.003921569f);
  EXPECT_EQ(alpha[1], 0.0f);

  // RGBA: only channel 3 is alpha; channel 1 of RGBA goes through the table.
  const uint8_t rgba[] = {10, 20, 30, 40};
  float r[1], g[1], b[1], a[1];
  float* const Prgba[] = {r, g, b, a};
  linscale_cli::decode_source_row(m_tables, rgba, 1, 4, Prgba);
  EXPECT_EQ(r[0], m_tables.srgb_to_linear[10]);
  EXPECT_EQ(g[0], m_tables.srgb_to_linear[20]);
  EXPECT_EQ(b[0], m_tables.srgb_to_linear[30]);
  EXPECT_EQ(a[0], 40.0f * 0.003921569f);

  // Joining writes channel k of each pixel and leaves the other bytes alone.
  uint8_t out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  const float half[2] = {0.5f, 1.0f};
  linscale_cli::encode_channel_row(m_tables, half, 2, 4, 1, out);  // colour
  linscale_cli::encode_channel_row(m_tables, half, 2, 4, 3, out);  // alpha
  const uint8_t expected[8] = {7, 172, 7, 128, 7, 255, 7, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << "byte " << i;
}

}  // namespace
