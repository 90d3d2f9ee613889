// Conversion between 8-bit samples and linear float samples, per transfer
// curve.
//
// Colour bytes go through two lookup tables built for the image's curve;
// linear channels (alpha, and every channel under TRANSFER_NONE) map to 0..1
// by one multiplication. Which channels are linear is a bit mask, bit k for
// channel k, so the row routines serve every combination of curve and alpha.
#pragma once

#include <cstdint>

#include "linscale/image_resizer.h"
#include "linscale/scaler.h"

namespace linscale {

constexpr int32_t MAX_IMAGE_CHANNELS = 4;
constexpr int32_t SRGB_TO_LINEAR_SIZE = 256;
constexpr int32_t LINEAR_TO_SRGB_SIZE = 4096;

struct ColorTables {
  // Indexed by the byte: its linear value through the curve.
  SampleValue srgb_to_linear[SRGB_TO_LINEAR_SIZE];
  // Indexed by a linear value quantised to 1/4096 steps: the byte for it.
  uint8_t linear_to_srgb[LINEAR_TO_SRGB_SIZE];
  // The same bytes widened to 32 bits, for vector gathers.
  int32_t linear_to_srgb_wide[LINEAR_TO_SRGB_SIZE];
  // Byte j of each srgb_to_linear entry's bits (j = 0 least significant),
  // for vector byte-table lookups.
  alignas(64) uint8_t srgb_to_linear_bytes[4][SRGB_TO_LINEAR_SIZE];
};

// Fills the tables for TRANSFER_POWER_1_75 or TRANSFER_SRGB. TRANSFER_NONE
// has no tables of its own (its channels are all linear): it gets the
// power-1.75 ones, which no row routine then reads.
void build_color_tables(ColorTables* Ptables, TransferCurve curve);

// The tables of a curve, built on first use once per process (safe to call
// from any thread); an unknown curve gets the power-1.75 tables.
const ColorTables& color_tables(TransferCurve curve);

// The tool's rule: channel k of n is alpha when k == 3, or when n == 2 and k == 1.
inline bool is_alpha_channel(int32_t k, int32_t n) { return k == 3 || (n == 2 && k == 1); }

// Mask bits of the channels that convert linearly: the alpha channel (when
// has_alpha), or every channel for TRANSFER_NONE.
uint32_t linear_channel_mask(int32_t n, bool has_alpha, TransferCurve curve);

inline bool is_linear_channel(uint32_t linear_mask, int32_t k) { return (linear_mask >> k) & 1u; }

// One sample to its byte (the clamps make every float safe, NaN gives 0).
uint8_t encode_colour_sample(const ColorTables& tables, SampleValue v);
uint8_t encode_alpha_sample(SampleValue v);
SampleValue decode_alpha_byte(uint8_t b);

// Splits one interleaved source row (width pixels of n bytes) into n linear
// float rows: Psamples[k] receives channel k's width values.
void decode_source_row(const ColorTables& tables, uint32_t linear_mask, const uint8_t* Psrc,
                       int32_t width, int32_t n, SampleValue* const* Psamples);

// Stores one row of width values as channel k of an interleaved output row
// of n bytes per pixel; the other channels' bytes are untouched.
void encode_channel_row(const ColorTables& tables, uint32_t linear_mask, const SampleValue* Prow,
                        int32_t width, int32_t n, int32_t k, uint8_t* Pdst);

}  // namespace linscale
