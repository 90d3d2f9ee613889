// Conversion between 8-bit samples and the engine's linear float samples.
//
// Colour bytes are gamma-coded with a pure power law of exponent 1.75 and go
// through two lookup tables; alpha bytes map linearly to 0..1. Channel k of an
// n-channel image is alpha when k == 3, or when n == 2 and k == 1.
#pragma once

#include <cstdint>

#include "linscale/scaler.h"
#include "tool_limits.h"

namespace linscale_cli {

constexpr int32_t SRGB_TO_LINEAR_SIZE = 256;
constexpr int32_t LINEAR_TO_SRGB_SIZE = 4096;

struct ColorTables {
  // Indexed by the byte: its linear value, pow(i / 255, 1.75).
  linscale::SampleValue srgb_to_linear[SRGB_TO_LINEAR_SIZE];
  // Indexed by a linear value quantised to 1/4096 steps: the byte for it.
  uint8_t linear_to_srgb[LINEAR_TO_SRGB_SIZE];
  // The same bytes widened to 32 bits, for vector gathers.
  int32_t linear_to_srgb_wide[LINEAR_TO_SRGB_SIZE];
  // Byte j of each srgb_to_linear entry's bits (j = 0 least significant),
  // for vector byte-table lookups.
  alignas(64) uint8_t srgb_to_linear_bytes[4][SRGB_TO_LINEAR_SIZE];
};

void build_color_tables(ColorTables* Ptables);

// One sample to its byte (the clamps make every float safe, NaN gives 0).
uint8_t encode_colour_sample(const ColorTables& tables, linscale::SampleValue v);
uint8_t encode_alpha_sample(linscale::SampleValue v);
linscale::SampleValue decode_alpha_byte(uint8_t b);

// Splits one interleaved source row (width pixels of n bytes) into n linear
// float rows: Psamples[k] receives channel k's width values.
void decode_source_row(const ColorTables& tables, const uint8_t* Psrc, int32_t width, int32_t n,
                       linscale::SampleValue* const* Psamples);

// Stores one engine row of width values as channel k of an interleaved
// output row of n bytes per pixel; the other channels' bytes are untouched.
void encode_channel_row(const ColorTables& tables, const linscale::SampleValue* Prow, int32_t width,
                        int32_t n, int32_t k, uint8_t* Pdst);

}  // namespace linscale_cli
