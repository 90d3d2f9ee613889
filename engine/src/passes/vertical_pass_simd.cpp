// The vertical pass's routines per instruction set: held rows combined with
// their y weights, and the clamp. Highway compiles this file once per target
// (foreach_target.h); dispatch.h picks the target per call. Each lane is its
// own output sample, so the results are the reference's bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "passes/vertical_pass_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "passes/combine_rows-inl.h"
#include "passes/dispatch.h"
#include "passes/vertical_pass.h"

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {

void CombineRows(float* HWY_RESTRICT Pdst, const float* const* Prows, const float* weights,
                 int count, int n) {
  combine_rows<false>(Pdst, Prows, weights, count, n);
}

void ClampRow(float* HWY_RESTRICT Pdst, int n, float lo, float hi) {
  const DF d;
  const int N = static_cast<int>(hn::Lanes(d));
  const auto vlo = hn::Set(d, lo);
  const auto vhi = hn::Set(d, hi);
  int k = 0;
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
  // maxps(a, b) is a > b ? a : b and minps(a, b) is a < b ? a : b: with the
  // bound as a they are the reference's tests, NaN and -0 included, in two
  // instructions where the blends take four (for ordered bounds, lo <= hi).
#if HWY_TARGET == HWY_AVX2
  const __m256 lo8 = _mm256_set1_ps(lo), hi8 = _mm256_set1_ps(hi);
  for (; lo <= hi && k + 8 <= n; k += 8) {
    _mm256_storeu_ps(Pdst + k, _mm256_min_ps(hi8, _mm256_max_ps(lo8, _mm256_loadu_ps(Pdst + k))));
  }
#else
  const __m128 lo4 = _mm_set1_ps(lo), hi4 = _mm_set1_ps(hi);
  for (; lo <= hi && k + 4 <= n; k += 4) {
    _mm_storeu_ps(Pdst + k, _mm_min_ps(hi4, _mm_max_ps(lo4, _mm_loadu_ps(Pdst + k))));
  }
#endif
#endif
  for (; k + N <= n; k += N) {
    const auto v = hn::LoadU(d, Pdst + k);
    // Lower bound first; comparisons with NaN are false, so NaN passes.
    hn::StoreU(hn::IfThenElse(hn::Lt(v, vlo), vlo, hn::IfThenElse(hn::Gt(v, vhi), vhi, v)), d,
               Pdst + k);
  }
  for (; k < n; ++k) {
    const float v = Pdst[k];
    if (v < lo) {
      Pdst[k] = lo;
    } else if (v > hi) {
      Pdst[k] = hi;
    }
  }
}

constexpr VerticalPassOps kVerticalPassOps = {&CombineRows, &ClampRow, HWY_TARGET};

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace linscale {

LINSCALE_DISPATCH_TABLE(kVerticalPassOps);

void combine_rows_fast(float* Pdst, const float* const* Prows, const float* weights, int count,
                       int n) {
  if (switch_state::reference_row_ops_forced()) {
    scale_set_row(Pdst, Prows[0], weights[0], n);
    for (int i = 1; i < count; ++i) scale_add_row(Pdst, Prows[i], weights[i], n);
    return;
  }
  kVerticalPassOpsTable.chosen().combine_rows(Pdst, Prows, weights, count, n);
}

void clamp_row_fast(float* Pdst, int n, float lo, float hi) {
  if (switch_state::reference_row_ops_forced()) {
    clamp_row(Pdst, n, lo, hi);
    return;
  }
  kVerticalPassOpsTable.chosen().clamp_row(Pdst, n, lo, hi);
}

const char* vertical_pass_target_name() {
  if (switch_state::reference_row_ops_forced()) return "reference";
  return hwy::TargetName(kVerticalPassOpsTable.chosen().target);
}

}  // namespace linscale

#endif  // HWY_ONCE
