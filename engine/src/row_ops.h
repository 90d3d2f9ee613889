// The per-sample arithmetic of the scaler's passes, one place for all of it.
// Every product is rounded to float before it is added; sums run in list order.
#pragma once

#include "linscale/contributors.h"

namespace linscale {

// Pdst[k] = Psrc[k] * weight
void scale_set_row(float* Pdst, const float* Psrc, float weight, int n);
// Pdst[k] = Psrc[k] * weight + Pdst[k]
void scale_add_row(float* Pdst, const float* Psrc, float weight, int n);
// Pdst[d] = 0 + Psrc[e0] * w0 + Psrc[e1] * w1 ... over list d, for d in 0..dst_len-1
void filter_row(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len);
// Clamps each sample to [lo, hi], lower bound tested first; NaN passes unchanged.
void clamp_row(float* Pdst, int n, float lo, float hi);

}  // namespace linscale
