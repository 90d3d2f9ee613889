// The 16-bit conversions: every code survives the round trip on every curve,
// the bucket lookup agrees with a plain search of the thresholds, codes never
// decrease as linear values grow, each is the nearest in the curve's encoded
// domain, and out-of-range values clamp.
#include "colour/colour_tables16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using linscale::Colour16Tables;
using linscale::TransferCurve;

const TransferCurve CURVES[] = {linscale::TRANSFER_POWER_1_75, linscale::TRANSFER_SRGB,
                                linscale::TRANSFER_NONE};

float float_of_bits(uint32_t bits) {
  float f = 0.0f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// The code by definition: how many thresholds a value reaches.
int32_t code_by_search(const Colour16Tables& t, float v) {
  return static_cast<int32_t>(std::upper_bound(t.threshold, t.threshold + 65535, v) - t.threshold);
}

// Linear to encoded, written out here from the curves' formulas (IEC
// 61966-2-1 for sRGB), in double.
double encoded_of(TransferCurve curve, double linear) {
  if (curve == linscale::TRANSFER_SRGB) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  }
  if (curve == linscale::TRANSFER_POWER_1_75) return std::pow(linear, 1 / 1.75);
  return linear;
}

TEST(Colour16Tables, EveryCodeComesBackOnEveryCurve) {
  for (TransferCurve curve : CURVES) {
    const Colour16Tables& t = *linscale::colour16_tables(curve);
    int32_t wrong = 0;
    for (int32_t c = 0; c < 65536; ++c) {
      const uint16_t back = linscale::encode_sample16(t, t.code_to_linear[c]);
      if (back != c && ++wrong <= 5) ADD_FAILURE() << "curve " << curve << " code " << c;
    }
    EXPECT_EQ(wrong, 0) << "curve " << curve;
    EXPECT_EQ(t.code_to_linear[0], 0.0f);
    EXPECT_EQ(t.code_to_linear[65535], 1.0f);
    EXPECT_LE(t.buckets, linscale::BUCKET_CAPACITY);
  }
}

// Every 251st float from 0 to 1 (4 million, in every binade) through the
// bucket lookup against the search: equal, and never decreasing.
TEST(Colour16Tables, BucketLookupIsTheSearchAndNeverDecreases) {
  const uint32_t one = 0x3F800000u;
  for (TransferCurve curve : CURVES) {
    const Colour16Tables& t = *linscale::colour16_tables(curve);
    int32_t previous = 0;
    int32_t wrong = 0;
    for (uint32_t step = 0;; ++step) {
      const uint32_t bits = std::min(step * 251u, one);
      const float v = float_of_bits(bits);
      const int32_t code = linscale::encode_sample16(t, v);
      if (code != code_by_search(t, v) && ++wrong <= 5) {
        ADD_FAILURE() << "curve " << curve << " value " << v;
      }
      if (code < previous && ++wrong <= 5) ADD_FAILURE() << "decreases at " << v;
      previous = code;
      if (bits == one) break;
    }
    EXPECT_EQ(wrong, 0) << "curve " << curve;
    EXPECT_EQ(previous, 65535);
  }
}

// Where the code steps up, at each threshold and the float just below it.
TEST(Colour16Tables, EveryThresholdIsWhereTheCodeStepsUp) {
  for (TransferCurve curve : CURVES) {
    const Colour16Tables& t = *linscale::colour16_tables(curve);
    int32_t wrong = 0;
    for (int32_t c = 0; c < 65535; ++c) {
      const float at = t.threshold[c];
      const float below = std::nextafter(at, 0.0f);
      if ((linscale::encode_sample16(t, at) != c + 1 || linscale::encode_sample16(t, below) != c) &&
          ++wrong <= 5) {
        ADD_FAILURE() << "curve " << curve << " code " << c;
      }
    }
    EXPECT_EQ(wrong, 0) << "curve " << curve;
  }
}

// Against the encoded value computed independently: the nearest code, with
// values too close to a midpoint for double to tell left out.
TEST(Colour16Tables, CodesAreTheNearestInTheEncodedDomain) {
  for (TransferCurve curve : CURVES) {
    const Colour16Tables& t = *linscale::colour16_tables(curve);
    int32_t wrong = 0;
    // A spread of floats over the whole range, dense near 0 as floats are.
    for (uint32_t bits = 0x2F000000u; bits <= 0x3F800000u; bits += 997) {
      const float v = float_of_bits(bits);
      const double scaled = encoded_of(curve, v) * 65535.0;
      const double below = std::floor(scaled);
      if (std::fabs(scaled - below - 0.5) < 1e-6) continue;
      const int32_t want = static_cast<int32_t>(scaled - below < 0.5 ? below : below + 1);
      if (linscale::encode_sample16(t, v) != want && ++wrong <= 5) {
        ADD_FAILURE() << "curve " << curve << " value " << v << " want " << want;
      }
    }
    EXPECT_EQ(wrong, 0) << "curve " << curve;
  }
}

TEST(Colour16Tables, OutOfRangeValuesClamp) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float v;
    uint16_t want;
  };
  const Case cases[] = {{-0.0f, 0},    {-1e-30f, 0}, {-0.5f, 0},    {-inf, 0},
                        {nan, 0},      {-nan, 0},    {1.0f, 65535}, {1.0000001f, 65535},
                        {7.5f, 65535}, {inf, 65535}, {1e-45f, 0}};
  for (TransferCurve curve : CURVES) {
    const Colour16Tables& t = *linscale::colour16_tables(curve);
    for (const Case& c : cases) {
      EXPECT_EQ(linscale::encode_sample16(t, c.v), c.want) << "curve " << curve << " v " << c.v;
    }
  }
}

// Entries independently computed: code 32768's linear value on each curve,
// and alpha's plain division.
TEST(Colour16Tables, TellingDecodeEntries) {
  const double x = 32768 / 65535.0;
  EXPECT_EQ(linscale::colour16_tables(linscale::TRANSFER_POWER_1_75)->code_to_linear[32768],
            static_cast<float>(std::pow(x, 1.75)));
  EXPECT_EQ(linscale::colour16_tables(linscale::TRANSFER_SRGB)->code_to_linear[32768],
            static_cast<float>(std::pow((x + 0.055) / 1.055, 2.4)));
  EXPECT_EQ(linscale::colour16_tables(linscale::TRANSFER_SRGB)->code_to_linear[100],
            static_cast<float>(100 / 65535.0 / 12.92));
  for (int32_t c : {1, 257, 32768, 65534}) {
    EXPECT_EQ(linscale::colour16_tables(linscale::TRANSFER_NONE)->code_to_linear[c],
              static_cast<float>(c) / 65535.0f)
        << c;
  }
}

}  // namespace
