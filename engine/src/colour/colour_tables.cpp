#include "colour/colour_tables.h"

#include <cmath>
#include <cstring>

namespace linscale {

namespace {

// Every step below is a single-precision operation (the build forbids fused
// multiply-adds), except the curves themselves, which run in double on
// widened floats and are rounded once.
float pow_rounded(float x, float e) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(e)));
}

// trunc(f) limited to lo..hi; tested before converting, so a float outside
// the int range (or NaN) never reaches the conversion.
int32_t trunc_clamped(float f, int32_t lo, int32_t hi) {
  if (!(f >= static_cast<float>(lo))) return lo;
  if (f >= static_cast<float>(hi)) return hi;
  return static_cast<int32_t>(f);
}

// IEC 61966-2-1, linear to encoded, in double (curve_to_linear is the other way).
float srgb_encode(float x) {
  const double d = x;
  return static_cast<float>(d <= 0.0031308 ? 12.92 * d : 1.055 * std::pow(d, 1.0 / 2.4) - 0.055);
}

// The float nearest 4/7, so the exponent is slightly off 1/1.75 on purpose.
constexpr float POWER_ENCODE_EXPONENT = 0.5714286f;

// Bytes the table skips get the next byte's threshold; bytes it never
// reaches get one past the last index, which no quantised value reaches.
void build_thresholds(ColourTables* Ptables) {
  int32_t i = 0;
  Ptables->byte_threshold[0] = 0;
  for (int32_t b = 1; b < 256; ++b) {
    while (i < LINEAR_TO_BYTE_SIZE && Ptables->linear_to_byte[i] < b) ++i;
    Ptables->byte_threshold[b] = static_cast<uint16_t>(i);
  }
  for (int32_t j = 0; j < 8; ++j) {
    const int32_t s = 128 >> j;
    for (int32_t e = 0; e < 128; ++e) {
      Ptables->threshold_levels[j][e] =
          e < (1 << j) ? Ptables->byte_threshold[s * (2 * e + 1)] : uint16_t{0};
    }
  }
}

ColourTables built_tables(TransferCurve curve) {
  ColourTables tables;
  build_colour_tables(&tables, curve);
  return tables;
}

}  // namespace

void build_colour_tables(ColourTables* Ptables, TransferCurve curve) {
  const bool srgb = curve == TRANSFER_SRGB;
  for (int32_t i = 0; i < BYTE_TO_LINEAR_SIZE; ++i) {
    const float x = static_cast<float>(i) / 255.0f;
    Ptables->byte_to_linear[i] =
        static_cast<float>(curve_to_linear(srgb ? TRANSFER_SRGB : TRANSFER_POWER_1_75, x));
    uint32_t bits = 0;
    std::memcpy(&bits, &Ptables->byte_to_linear[i], sizeof(bits));
    for (int32_t j = 0; j < 4; ++j) Ptables->byte_to_linear_planes[j][i] = (bits >> (8 * j)) & 0xFF;
  }
  for (int32_t i = 0; i < LINEAR_TO_BYTE_SIZE; ++i) {
    const float x = static_cast<float>(i) * (1.0f / 4096.0f);
    const float v = srgb ? srgb_encode(x) : pow_rounded(x, POWER_ENCODE_EXPONENT);
    Ptables->linear_to_byte[i] = static_cast<uint8_t>(trunc_clamped(v * 255.0f + 0.5f, 0, 255));
  }
  build_thresholds(Ptables);
}

double curve_to_linear(TransferCurve curve, double x) {
  if (curve == TRANSFER_SRGB) return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  if (curve == TRANSFER_POWER_1_75) return std::pow(x, 1.75);
  return x;
}

const ColourTables& colour_tables(TransferCurve curve) {
  // Function-local statics: built by the first caller, thread-safe.
  if (curve == TRANSFER_SRGB) {
    static const ColourTables srgb = built_tables(TRANSFER_SRGB);
    return srgb;
  }
  static const ColourTables power = built_tables(TRANSFER_POWER_1_75);
  return power;
}

uint32_t linear_channel_mask(int32_t n, bool has_alpha, TransferCurve curve) {
  uint32_t mask = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (curve == TRANSFER_NONE || (has_alpha && is_alpha_channel(k, n))) mask |= 1u << k;
  }
  return mask;
}

uint8_t encode_colour_sample(const ColourTables& tables, SampleValue v) {
  // 1.0 quantises to 4096 and is served by the last entry.
  const int32_t index = trunc_clamped(4096.0f * v + 0.5f, 0, LINEAR_TO_BYTE_SIZE - 1);
  return tables.linear_to_byte[index];
}

uint8_t encode_alpha_sample(SampleValue v) {
  return static_cast<uint8_t>(trunc_clamped(255.0f * v + 0.5f, 0, 255));
}

}  // namespace linscale
