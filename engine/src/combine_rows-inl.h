// The column sums that both passes share, per target: sum Prows[i][x] times
// a weight over the rows, in row order, for every column x. The vertical pass
// runs them over held rows; the horizontal pass runs them over phase rows of
// a periodic layout. Included by the foreach_target files that use them, once
// per target (hence the toggling guard).
//
// Every product goes through Mul and then Add, never MulAdd: a fused
// multiply-add rounds once where the reference rounds twice.
#if defined(LINSCALE_COMBINE_ROWS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef LINSCALE_COMBINE_ROWS_INL_H_
#undef LINSCALE_COMBINE_ROWS_INL_H_
#else
#define LINSCALE_COMBINE_ROWS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;

// Weight of row i for column x: one per row, or (per column) weights[i * n + x].
template <bool kPerColumn>
HWY_INLINE const float* weight_at(const float* weights, int i, int n, int x) {
  return kPerColumn ? weights + static_cast<int64_t>(i) * n + x : weights + i;
}

// The first product, or 0 + the first product when the sum starts from zero
// (they differ only for -0).
template <bool kFromZero, class V>
HWY_INLINE V first_term(V product) {
  return kFromZero ? hn::Add(product, hn::Zero(hn::DFromV<V>())) : product;
}

// V vectors of columns from x on: V independent sums hide the add latency.
template <bool kFromZero, bool kPerColumn, int V>
HWY_INLINE void combine_columns(float* HWY_RESTRICT Pdst, const float* const* Prows,
                                const float* weights, int count, int n, int x) {
  const DF d;
  const int N = static_cast<int>(hn::Lanes(d));
  auto weight = [&](int i, int v) {
    const float* Pw = weight_at<kPerColumn>(weights, i, n, x + v * N);
    return kPerColumn ? hn::LoadU(d, Pw) : hn::Set(d, *Pw);
  };
  hn::Vec<DF> sums[V];
  for (int v = 0; v < V; ++v) {
    sums[v] = first_term<kFromZero>(hn::Mul(hn::LoadU(d, Prows[0] + x + v * N), weight(0, v)));
  }
  for (int i = 1; i < count; ++i) {
    const float* Prow = Prows[i] + x;
    for (int v = 0; v < V; ++v) {
      sums[v] = hn::Add(hn::Mul(hn::LoadU(d, Prow + v * N), weight(i, v)), sums[v]);
    }
  }
  for (int v = 0; v < V; ++v) hn::StoreU(sums[v], d, Pdst + x + v * N);
}

// Pdst[x] = Prows[0][x] * w(0, x) (+ 0 when kFromZero), then
// Prows[i][x] * w(i, x) + Pdst[x] for each further row, in row order.
template <bool kFromZero, bool kPerColumn = false>
HWY_INLINE void combine_rows(float* HWY_RESTRICT Pdst, const float* const* Prows,
                             const float* weights, int count, int n) {
  const DF d;
  const int N = static_cast<int>(hn::Lanes(d));
  int x = 0;
  for (; x + 8 * N <= n; x += 8 * N) {
    combine_columns<kFromZero, kPerColumn, 8>(Pdst, Prows, weights, count, n, x);
  }
  for (; x + 4 * N <= n; x += 4 * N) {
    combine_columns<kFromZero, kPerColumn, 4>(Pdst, Prows, weights, count, n, x);
  }
  for (; x + N <= n; x += N) {
    combine_columns<kFromZero, kPerColumn, 1>(Pdst, Prows, weights, count, n, x);
  }
  // The last columns: one vector ending at n; the columns it repeats get the same bits again.
  if (x < n && n >= N) {
    combine_columns<kFromZero, kPerColumn, 1>(Pdst, Prows, weights, count, n, n - N);
    x = n;
  }
  for (; x < n; ++x) {
    float sum = Prows[0][x] * *weight_at<kPerColumn>(weights, 0, n, x);
    if (kFromZero) sum = sum + 0.0f;
    for (int i = 1; i < count; ++i)
      sum = Prows[i][x] * *weight_at<kPerColumn>(weights, i, n, x) + sum;
    Pdst[x] = sum;
  }
}

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#endif  // LINSCALE_COMBINE_ROWS_INL_H_ toggle
