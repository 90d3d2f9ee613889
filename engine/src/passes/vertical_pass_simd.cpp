// The vertical pass's routines per instruction set: held rows combined with
// their y weights, and the clamp. Highway compiles this file once per target
// (foreach_target.h); row_passes.h picks the target once per plan. Each lane
// is its own output sample, so the results are the reference's bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "passes/vertical_pass_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "passes/combine_rows-inl.h"
#include "passes/dispatch.h"
#include "passes/row_passes.h"
#include "passes/vertical_pass.h"
#include "simd/target_caps.h"

// x86 min/max return their second operand unless the first one wins the
// comparison strictly: with the bound first they are the reference's tests,
// NaN and -0 included (for ordered bounds, lo <= hi), in two instructions
// where the blends take four.
#undef LINSCALE_CLAMP_MIN_MAX
#define LINSCALE_CLAMP_MIN_MAX LINSCALE_X86_TARGET_AT_LEAST(HWY_SSSE3)

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void combine_weighted_rows(float* HWY_RESTRICT Pdst, const float* const* Prows,
                           const float* weights, int count, int n) {
  combine_rows<false>(Pdst, Prows, weights, count, n);
}

void clamp_samples(float* HWY_RESTRICT Pdst, int n, float lo, float hi) {
  const DF d;
  const int N = static_cast<int>(hn::Lanes(d));
  const auto vlo = hn::Set(d, lo);
  const auto vhi = hn::Set(d, hi);
  int k = 0;
#if LINSCALE_CLAMP_MIN_MAX
  for (; lo <= hi && k + N <= n; k += N) {
    hn::StoreU(hn::Min(vhi, hn::Max(vlo, hn::LoadU(d, Pdst + k))), d, Pdst + k);
  }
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

constexpr VerticalPassOps kVerticalPassOps = {
    &combine_weighted_rows, &clamp_samples, HWY_TARGET,
    LINSCALE_CLAMP_MIN_MAX ? FAST_PATH_CLAMP_MIN_MAX : 0u};

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace linscale {

LINSCALE_DISPATCH_TABLE(kVerticalPassOps);

const DispatchTable<VerticalPassOps>& vertical_pass_table() { return kVerticalPassOpsTable; }

}  // namespace linscale

#endif  // HWY_ONCE
