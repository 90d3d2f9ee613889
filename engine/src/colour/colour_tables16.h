// The conversion between 16-bit samples (codes 0..65535) and linear float
// samples, per curve: the power 1.75, sRGB, and linear (alpha, and every
// channel under TRANSFER_NONE: code / 65535).
//
// Code to linear: one 65536-entry float table per curve (256 KiB), each entry
// the curve computed in double on code / 65535 and rounded to float once.
//
// Linear to code: the nearest code in the curve's encoded domain, a tie going
// to the larger code; linear values below 0 and NaN give 0, above 1 give
// 65535. Exact for every float, by comparisons with thresholds held as floats:
// threshold[c] is the least float at or above the linear value of code c + 0.5
// (computed in double), so a float L is code c + 1 or more exactly when
// L >= threshold[c]. Searching all 65535 thresholds per sample would be slow,
// so a bucket table, indexed by the float's exponent and as many top mantissa
// bits as that binade needs, gives the code of the bucket's lowest float; each
// bucket spans at most two thresholds, so two comparisons finish the job:
//
//   c = first_code[bucket_start[e] + (mantissa >> bucket_shift[e])];
//   c += L >= threshold[c];  c += L >= threshold[c];   // threshold[65535] = inf
//
// Sizes per curve: 256 KiB of thresholds and 16-bit first codes for at most
// BUCKET_CAPACITY buckets (56859 for the power curve, 55404 for sRGB, 32880
// for linear: about 110 KiB at most). Building one curve's tables takes some
// 15 ms, once per process. Every code comes back exactly through both tables
// (tested for every code and curve).
#pragma once

#include <cstdint>
#include <cstring>

#include "linscale/image_resizer.h"
#include "linscale/scaler.h"

namespace linscale {

constexpr int32_t CODES_16 = 65536;
constexpr int32_t BUCKET_CAPACITY = 1 << 16;
// Float exponent fields 0..127 cover 0 up to 1.0 (clamped values).
constexpr int32_t BINADES_16 = 128;

struct Colour16Tables {
  SampleValue code_to_linear[CODES_16];
  float threshold[CODES_16];
  int32_t bucket_start[BINADES_16];
  uint8_t bucket_shift[BINADES_16];
  int32_t buckets;  // entries of first_code in use
  uint16_t first_code[BUCKET_CAPACITY];
};

// The curves these tables serve: TRANSFER_POWER_1_75, TRANSFER_SRGB, and
// TRANSFER_NONE for the linear code / 65535.
void build_colour16_tables(Colour16Tables* Ptables, TransferCurve curve);

// The tables of a curve, built on the heap on first use and kept for the
// process (safe to call from any thread); null when there is no memory for
// them (a later call tries again). An unknown curve gets the linear ones.
// Never static storage: 2 MB of it would load with every program linking the
// engine, 16-bit images or not.
const Colour16Tables* colour16_tables(TransferCurve curve);

// One linear sample to its code (every float is safe, NaN gives 0).
inline uint16_t encode_sample16(const Colour16Tables& tables, SampleValue v) {
  // !(v > 0) also catches NaN.
  const float clamped = !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v);
  uint32_t bits = 0;
  std::memcpy(&bits, &clamped, sizeof(bits));
  const uint32_t e = bits >> 23;
  const int32_t bucket =
      tables.bucket_start[e] + static_cast<int32_t>((bits & 0x7FFFFFu) >> tables.bucket_shift[e]);
  int32_t c = tables.first_code[bucket];
  c += clamped >= tables.threshold[c] ? 1 : 0;
  c += clamped >= tables.threshold[c] ? 1 : 0;
  return static_cast<uint16_t>(c);
}

}  // namespace linscale
