// Linear light to bytes: the channels' float rows joined into destination
// pixels in a PixelOrder. encode_pixel_row is the scalar reference and also
// finishes the rows' ends for the vector code; encode_pixel_row_fast runs the
// vector code chosen at run time for the CPU, with the same bytes.
#pragma once

#include <cstdint>

#include "colour/colour_tables.h"
#include "passes/dispatch.h"

namespace linscale {

// Encodes width pixels of n channels (channel k's values at Prows[k]) into
// width * dst_pixel_bytes(n, order) bytes at Pdst.
void encode_pixel_row(const ColourTables& tables, uint32_t linear_mask,
                      const SampleValue* const* Prows, int32_t width, int32_t n, PixelOrder order,
                      uint8_t* Pdst);

// What each target of encode_pixel_rows.cpp provides (see dispatch.h).
struct PixelEncodeOps {
  void (*encode_row)(const ColourTables& tables, uint32_t linear_mask,
                     const SampleValue* const* Prows, int32_t width, int32_t n, PixelOrder order,
                     uint8_t* Pdst);
  int64_t target;  // the Highway target bit the routine is compiled for
  // Colour bytes found by a search of the byte thresholds held in registers
  // (AVX-512 and better) instead of one table load per sample.
  bool searches_thresholds;
};

// Every target's routine, the one the CPU runs chosen per call.
const DispatchTable<PixelEncodeOps>& pixel_encode_ops();

inline void encode_pixel_row_fast(const ColourTables& tables, uint32_t linear_mask,
                                  const SampleValue* const* Prows, int32_t width, int32_t n,
                                  PixelOrder order, uint8_t* Pdst) {
  pixel_encode_ops().chosen().encode_row(tables, linear_mask, Prows, width, n, order, Pdst);
}

// Name of the instruction set encode_pixel_row_fast runs on now.
const char* pixel_encode_target_name();

}  // namespace linscale
