// The vertical pass's arithmetic: combining held rows with the y weights,
// then clamping the finished row. The scalar reference routines here define
// the results; the vector routines (vertical_pass_simd.cpp, chosen by
// dispatch.h) give the same bits faster. Every product is rounded to float
// before it is added; rows are summed in list order.
#pragma once

#include <cstdint>

namespace linscale {

// Scalar reference.
// Pdst[k] = Psrc[k] * weight
void scale_set_row(float* Pdst, const float* Psrc, float weight, int n);
// Pdst[k] = Psrc[k] * weight + Pdst[k]
void scale_add_row(float* Pdst, const float* Psrc, float weight, int n);
// Clamps each sample to [lo, hi], lower bound tested first; NaN passes unchanged.
void clamp_row(float* Pdst, int n, float lo, float hi);

// Vector twins, chosen for the CPU.
// Pdst[k] = Prows[0][k] * weights[0], then Prows[i][k] * weights[i] + Pdst[k]
// for i = 1..count-1: scale_set_row followed by scale_add_row, in one sweep.
void combine_rows_fast(float* Pdst, const float* const* Prows, const float* weights, int count,
                       int n);
void clamp_row_fast(float* Pdst, int n, float lo, float hi);

// Name of the instruction set the vertical routines run on now ("reference"
// while the scalar routines are forced).
const char* vertical_pass_target_name();

// What each target of vertical_pass_simd.cpp provides (see dispatch.h).
struct VerticalPassOps {
  void (*combine_rows)(float* Pdst, const float* const* Prows, const float* weights, int count,
                       int n);
  void (*clamp_row)(float* Pdst, int n, float lo, float hi);
  int64_t target;  // the Highway target bit the routines are compiled for
};

}  // namespace linscale
