// Vectorised twins of decode_source_row and encode_pixel_row (colour_tables.h),
// chosen at run time for the CPU. Same bytes and floats as the scalar code.
#pragma once

#include <cstdint>

#include "colour/colour_tables.h"

namespace linscale {

void decode_source_row_fast(const ColourTables& tables, uint32_t linear_mask, const uint8_t* Psrc,
                            int32_t width, int32_t n, SampleValue* const* Psamples);

void encode_pixel_row_fast(const ColourTables& tables, uint32_t linear_mask,
                           const SampleValue* const* Prows, int32_t width, int32_t n,
                           PixelOrder order, uint8_t* Pdst);

// Name of the instruction set the conversions run on now (for tests).
const char* colour_convert_target_name();

// What each target of colour_convert_simd.cpp provides (see dispatch.h).
struct ColourConvertOps {
  void (*decode_row)(const ColourTables& tables, uint32_t linear_mask, const uint8_t* Psrc,
                     int32_t width, int32_t n, SampleValue* const* Psamples);
  void (*encode_row)(const ColourTables& tables, uint32_t linear_mask,
                     const SampleValue* const* Prows, int32_t width, int32_t n, PixelOrder order,
                     uint8_t* Pdst);
  int64_t target;  // the Highway target bit the routines are compiled for
};

}  // namespace linscale
