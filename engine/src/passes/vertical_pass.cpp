// Scalar reference of the vertical pass's arithmetic. Every product is
// rounded to float before it is added.
#include "passes/vertical_pass.h"

namespace linscale {

void scale_set_row(float* Pdst, const float* Psrc, float weight, int n) {
  for (int k = 0; k < n; ++k) Pdst[k] = Psrc[k] * weight;
}

void scale_add_row(float* Pdst, const float* Psrc, float weight, int n) {
  for (int k = 0; k < n; ++k) Pdst[k] = Psrc[k] * weight + Pdst[k];
}

void scale_combine_rows(float* Pdst, const float* const* Prows, const float* weights, int count,
                        int n) {
  scale_set_row(Pdst, Prows[0], weights[0], n);
  for (int i = 1; i < count; ++i) scale_add_row(Pdst, Prows[i], weights[i], n);
}

void clamp_row(float* Pdst, int n, float lo, float hi) {
  for (int k = 0; k < n; ++k) {
    const float v = Pdst[k];
    if (v < lo) {
      Pdst[k] = lo;
    } else if (v > hi) {
      Pdst[k] = hi;
    }
  }
}

}  // namespace linscale
