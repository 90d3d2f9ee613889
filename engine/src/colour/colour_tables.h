// The tables and per-sample rules of the conversion between 8-bit samples
// and linear float samples, per transfer curve. The row routines built on
// them: colour/decode_source_rows.h (bytes to linear light) and
// colour/encode_pixel_rows.h (linear light to bytes).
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
constexpr int32_t BYTE_TO_LINEAR_SIZE = 256;
constexpr int32_t LINEAR_TO_BYTE_SIZE = 4096;

// A linear channel's byte b decodes to b * LINEAR_BYTE_SCALE: a
// multiplication by the float nearest 1/255, not a division, in scalar and
// vector code alike.
constexpr float LINEAR_BYTE_SCALE = 0.003921569f;

struct ColourTables {
  // Indexed by the byte: its linear value through the curve.
  SampleValue byte_to_linear[BYTE_TO_LINEAR_SIZE];
  // Indexed by a linear value quantised to 1/4096 steps: the byte for it.
  uint8_t linear_to_byte[LINEAR_TO_BYTE_SIZE];
  // Byte j of each byte_to_linear entry's bits (j = 0 least significant),
  // for vector byte-table lookups.
  alignas(64) uint8_t byte_to_linear_planes[4][BYTE_TO_LINEAR_SIZE];
  // byte_threshold[b]: the first index of linear_to_byte whose byte is b or
  // more (LINEAR_TO_BYTE_SIZE when none is); entry 0 is 0. The table never
  // decreases, so its byte at index i is the number of b in 1..255 with
  // byte_threshold[b] <= i: a search over these replaces the lookup.
  uint16_t byte_threshold[256];
  // The same thresholds as the levels of a binary search for that count:
  // level j holds, for each of its 2^j intervals i, byte_threshold[s * (2i + 1)]
  // with s = 128 >> j (entries past 2^j are 0).
  alignas(64) uint16_t threshold_levels[8][128];
};

// Fills the tables for TRANSFER_POWER_1_75 or TRANSFER_SRGB. TRANSFER_NONE
// has no tables of its own (its channels are all linear): it gets the
// power-1.75 ones, which no row routine then reads.
void build_colour_tables(ColourTables* Ptables, TransferCurve curve);

// A curve from its encoded value (0..1) to linear light, in double; the
// identity for TRANSFER_NONE. Tables round its results to float once.
double curve_to_linear(TransferCurve curve, double x);

// The tables of a curve, built on first use once per process (safe to call
// from any thread); an unknown curve gets the power-1.75 tables.
const ColourTables& colour_tables(TransferCurve curve);

// The tool's rule: channel k of n is alpha when k == 3, or when n == 2 and k == 1.
inline bool is_alpha_channel(int32_t k, int32_t n) { return k == 3 || (n == 2 && k == 1); }

// Mask bits of the channels that convert linearly: the alpha channel (when
// has_alpha), or every channel for TRANSFER_NONE.
uint32_t linear_channel_mask(int32_t n, bool has_alpha, TransferCurve curve);

inline bool is_linear_channel(uint32_t linear_mask, int32_t k) { return (linear_mask >> k) & 1u; }

// One sample to its byte (the clamps make every float safe, NaN gives 0).
uint8_t encode_colour_sample(const ColourTables& tables, SampleValue v);
uint8_t encode_alpha_sample(SampleValue v);
inline SampleValue decode_alpha_byte(uint8_t b) { return static_cast<float>(b) * LINEAR_BYTE_SCALE; }

// How a destination pixel's bytes are ordered. One reordering serves both
// layout switches: dst_bgr only changes 3 and 4 channels, dst_grey_as_rgb
// only 1 and 2.
enum PixelOrder : int32_t {
  PIXELS_IN_CHANNEL_ORDER = 0,  // n bytes, channel k in byte k
  PIXELS_BGR = 1,               // B,G,R[,A]; grey as G,G,G[,A]
};

// The order that options give n-channel pixels.
constexpr PixelOrder pixel_order(int32_t n, const ResizeOptions& options) {
  return (n >= 3 ? options.dst_bgr : options.dst_grey_as_rgb) ? PIXELS_BGR
                                                               : PIXELS_IN_CHANNEL_ORDER;
}

// Bytes per destination pixel of n channels: n in channel order; 3 (1 or 3
// channels) and 4 (2 or 4 channels) for PIXELS_BGR.
constexpr int32_t dst_pixel_bytes(int32_t n, PixelOrder order) {
  return order == PIXELS_BGR ? (n % 2 == 0 ? 4 : 3) : n;
}

// The channel that byte j of a destination pixel holds.
inline int32_t dst_byte_channel(int32_t j, int32_t n, PixelOrder order) {
  if (order != PIXELS_BGR) return j;
  if (j == 3) return n - 1;  // alpha
  return n <= 2 ? 0 : 2 - j;
}

}  // namespace linscale
