// The vertical pass's arithmetic: combining held rows with the y weights,
// then clamping the finished row. The scalar reference routines here define
// the results; the vector routines (vertical_pass_simd.cpp, resolved for an
// engine by row_passes.h) give the same bits faster. Every product is
// rounded to float before it is added; rows are summed in list order.
#pragma once

#include <cstdint>

#include "passes/dispatch.h"

namespace linscale {

// Scalar reference.
// Pdst[k] = Psrc[k] * weight
void scale_set_row(float* Pdst, const float* Psrc, float weight, int n);
// Pdst[k] = Psrc[k] * weight + Pdst[k]
void scale_add_row(float* Pdst, const float* Psrc, float weight, int n);
// Pdst[k] = Prows[0][k] * weights[0], then Prows[i][k] * weights[i] + Pdst[k]
// for i = 1..count-1: scale_set_row followed by scale_add_row.
void scale_combine_rows(float* Pdst, const float* const* Prows, const float* weights, int count,
                        int n);
// Clamps each sample to [lo, hi], lower bound tested first; NaN passes unchanged.
void clamp_row(float* Pdst, int n, float lo, float hi);

// Name of the instruction set the vertical routines of engines built now run
// on ("reference" while the scalar routines are overriding them).
const char* vertical_pass_target_name();

// What each target of vertical_pass_simd.cpp provides: scale_combine_rows and
// clamp_row's twins, in one sweep over the row each (see dispatch.h).
struct VerticalPassOps {
  void (*combine_rows)(float* Pdst, const float* const* Prows, const float* weights, int count,
                       int n);
  void (*clamp_row)(float* Pdst, int n, float lo, float hi);
  int64_t target;       // the Highway target bit the routines are compiled for
  uint32_t fast_paths;  // the PassFastPath bits (row_passes.h) they are compiled with
};

// Every target's routines, for the CPU's choice and for checking what each has.
const DispatchTable<VerticalPassOps>& vertical_pass_table();

}  // namespace linscale
