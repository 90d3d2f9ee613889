// Scalar reference of the passes' arithmetic. Every product is rounded to
// float before it is added, and each output sample sums in list order.
#include "row_ops.h"

namespace linscale {

void scale_set_row(float* Pdst, const float* Psrc, float weight, int n) {
  for (int k = 0; k < n; ++k) Pdst[k] = Psrc[k] * weight;
}

void scale_add_row(float* Pdst, const float* Psrc, float weight, int n) {
  for (int k = 0; k < n; ++k) Pdst[k] = Psrc[k] * weight + Pdst[k];
}

void filter_row(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len) {
  for (int d = 0; d < dst_len; ++d) {
    const Contributor* Pentry = contrib[d].entries;
    const int count = contrib[d].count;
    float sum = 0.0f;
    for (int e = 0; e < count; ++e) sum = Psrc[Pentry[e].src_index] * Pentry[e].weight + sum;
    Pdst[d] = sum;
  }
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
