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

// V vectors of columns from x on (V is 1, 4 or 8): V independent sums hide
// the add latency. The sums are named, not an array: SVE vectors are sizeless
// and cannot be array elements. Unused ones are never loaded or stored.
template <bool kFromZero, bool kPerColumn, int V>
HWY_INLINE void combine_columns(float* HWY_RESTRICT Pdst, const float* const* Prows,
                                const float* weights, int count, int n, int x) {
  static_assert(V == 1 || V == 4 || V == 8, "one, four or eight vectors");
  const DF d;
  const int N = static_cast<int>(hn::Lanes(d));
  auto weight = [&](int i, int v) {
    const float* Pw = weight_at<kPerColumn>(weights, i, n, x + v * N);
    return kPerColumn ? hn::LoadU(d, Pw) : hn::Set(d, *Pw);
  };
  auto start = [&](int v) {
    return first_term<kFromZero>(hn::Mul(hn::LoadU(d, Prows[0] + x + v * N), weight(0, v)));
  };
  auto s0 = start(0);
  auto s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
  if (V >= 4) {
    s1 = start(1);
    s2 = start(2);
    s3 = start(3);
  }
  if (V == 8) {
    s4 = start(4);
    s5 = start(5);
    s6 = start(6);
    s7 = start(7);
  }
  for (int i = 1; i < count; ++i) {
    const float* Prow = Prows[i] + x;
    auto add = [&](decltype(s0) sum, int v) {
      return hn::Add(hn::Mul(hn::LoadU(d, Prow + v * N), weight(i, v)), sum);
    };
    s0 = add(s0, 0);
    if (V >= 4) {
      s1 = add(s1, 1);
      s2 = add(s2, 2);
      s3 = add(s3, 3);
    }
    if (V == 8) {
      s4 = add(s4, 4);
      s5 = add(s5, 5);
      s6 = add(s6, 6);
      s7 = add(s7, 7);
    }
  }
  float* Pout = Pdst + x;
  hn::StoreU(s0, d, Pout);
  if (V >= 4) {
    hn::StoreU(s1, d, Pout + N);
    hn::StoreU(s2, d, Pout + 2 * N);
    hn::StoreU(s3, d, Pout + 3 * N);
  }
  if (V == 8) {
    hn::StoreU(s4, d, Pout + 4 * N);
    hn::StoreU(s5, d, Pout + 5 * N);
    hn::StoreU(s6, d, Pout + 6 * N);
    hn::StoreU(s7, d, Pout + 7 * N);
  }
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
