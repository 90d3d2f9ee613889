// Bytes to linear light: one interleaved source row split into linear float
// rows, one per channel. decode_source_row is the scalar reference and also
// finishes the rows' ends for the vector code; decode_source_row_fast runs
// the vector code chosen at run time for the CPU, with the same floats.
#pragma once

#include <cstdint>

#include "colour/colour_tables.h"
#include "passes/dispatch.h"

namespace linscale {

// Splits one interleaved source row (width pixels of n bytes) into n linear
// float rows: Psamples[k] receives channel k's width values.
void decode_source_row(const ColourTables& tables, uint32_t linear_mask, const uint8_t* Psrc,
                       int32_t width, int32_t n, SampleValue* const* Psamples);

// What each target of decode_source_rows.cpp provides (see dispatch.h).
struct SourceDecodeOps {
  void (*decode_row)(const ColourTables& tables, uint32_t linear_mask, const uint8_t* Psrc,
                     int32_t width, int32_t n, SampleValue* const* Psamples);
  int64_t target;  // the Highway target bit the routine is compiled for
  // Colour bytes looked up with byte permutes of the table held in
  // registers (AVX-512 with VBMI and better) instead of gathers.
  bool permutes_table_bytes;
};

// Every target's routine, the one the CPU runs chosen per call.
const DispatchTable<SourceDecodeOps>& source_decode_ops();

inline void decode_source_row_fast(const ColourTables& tables, uint32_t linear_mask,
                                   const uint8_t* Psrc, int32_t width, int32_t n,
                                   SampleValue* const* Psamples) {
  source_decode_ops().chosen().decode_row(tables, linear_mask, Psrc, width, n, Psamples);
}

// Name of the instruction set decode_source_row_fast runs on now.
const char* source_decode_target_name();

}  // namespace linscale
