// Vectorised row routines: a schedule of the arithmetic in row_ops.cpp.
// Highway compiles this file once per instruction set (foreach_target.h) and
// the exported table below picks the best one the CPU has, per call.
//
// Every product goes through Mul and then Add, never MulAdd: a fused
// multiply-add rounds once where the reference rounds twice.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "row_ops_simd.cpp"
#include "row_ops_simd.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <utility>

#include "row_ops.h"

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

void CombineRows(float* HWY_RESTRICT Pdst, const float* const* Prows, const float* weights,
                 int count, int n) {
  combine_rows<false>(Pdst, Prows, weights, count, n);
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// Longest period split by two-vector permutes (up to four pairs per vector).
constexpr int SPLIT_PERMUTE_MAX_PERIOD = 8;

// Sixteen samples of phase row s come from a block of p vectors: lane l wants
// float p*l + s of it, taken by two-vector permutes over PAIRS vector pairs.
template <int PAIRS>
HWY_NOINLINE int split_phase_blocks(float* HWY_RESTRICT Pphase, const float* HWY_RESTRICT Psrc,
                                    int s, int p, int per_phase) {
  const __m512i flat = _mm512_add_epi32(
      _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm512_set1_epi32(p)),
      _mm512_set1_epi32(s));
  const __m512i pair = _mm512_srli_epi32(flat, 5);
  __mmask16 in_pair[PAIRS];
  int hi_at[PAIRS];  // the pair's second vector; past the block no lane needs it
  for (int t = 0; t < PAIRS; ++t) {
    in_pair[t] = _mm512_cmpeq_epi32_mask(pair, _mm512_set1_epi32(t));
    hi_at[t] = 2 * t + 1 < p ? 32 * t + 16 : 32 * t;
  }
  int i = 0;
  for (; i + 16 <= per_phase; i += 16) {
    const float* Pblock = Psrc + static_cast<int64_t>(p) * i;
    __m512 v =
        _mm512_permutex2var_ps(_mm512_loadu_ps(Pblock), flat, _mm512_loadu_ps(Pblock + hi_at[0]));
    for (int t = 1; t < PAIRS; ++t) {
      v = _mm512_mask_blend_ps(in_pair[t], v,
                               _mm512_permutex2var_ps(_mm512_loadu_ps(Pblock + 32 * t), flat,
                                                      _mm512_loadu_ps(Pblock + hi_at[t])));
    }
    _mm512_storeu_ps(Pphase + i, v);
  }
  return i;
}

template <int... PAIRS>
HWY_INLINE int split_phase_vectors(float* Pphase, const float* Psrc, int s, int p, int per_phase,
                                   std::integer_sequence<int, PAIRS...>) {
  using Split = int (*)(float*, const float*, int, int, int);
  static constexpr Split SPLITS[] = {&split_phase_blocks<PAIRS + 1>...};
  return SPLITS[(15 * p + s) / 32](Pphase, Psrc, s, p, per_phase);
}

// Transposes 16 rows of 16 floats in place: r[j] becomes column j.
HWY_INLINE void transpose_16x16(__m512* r) {
  __m512 t[16], u[16], v[16];
  for (int i = 0; i < 16; i += 2) {
    t[i] = _mm512_unpacklo_ps(r[i], r[i + 1]);
    t[i + 1] = _mm512_unpackhi_ps(r[i], r[i + 1]);
  }
  // u[i + j] (i a multiple of 4): floats j, j+4, j+8, j+12 of rows i..i+3.
  for (int i = 0; i < 16; i += 4) {
    const __m512d t0 = _mm512_castps_pd(t[i]), t1 = _mm512_castps_pd(t[i + 1]);
    const __m512d t2 = _mm512_castps_pd(t[i + 2]), t3 = _mm512_castps_pd(t[i + 3]);
    u[i] = _mm512_castpd_ps(_mm512_unpacklo_pd(t0, t2));
    u[i + 1] = _mm512_castpd_ps(_mm512_unpackhi_pd(t0, t2));
    u[i + 2] = _mm512_castpd_ps(_mm512_unpacklo_pd(t1, t3));
    u[i + 3] = _mm512_castpd_ps(_mm512_unpackhi_pd(t1, t3));
  }
  // v[h + j]: floats j and j+8 of rows h..h+7; v[h + 4 + j]: floats j+4 and j+12.
  for (int h = 0; h < 16; h += 8) {
    for (int j = 0; j < 4; ++j) {
      v[h + j] = _mm512_shuffle_f32x4(u[h + j], u[h + 4 + j], 0x88);
      v[h + 4 + j] = _mm512_shuffle_f32x4(u[h + j], u[h + 4 + j], 0xDD);
    }
  }
  for (int j = 0; j < 4; ++j) {
    r[j] = _mm512_shuffle_f32x4(v[j], v[8 + j], 0x88);
    r[j + 8] = _mm512_shuffle_f32x4(v[j], v[8 + j], 0xDD);
    r[j + 4] = _mm512_shuffle_f32x4(v[j + 4], v[12 + j], 0x88);
    r[j + 12] = _mm512_shuffle_f32x4(v[j + 4], v[12 + j], 0xDD);
  }
}

// A long period: the row read as per_phase rows of p samples and transposed
// in tiles of 16 x 16, so each shuffle moves useful samples only. Returns
// how many samples of each phase row are done.
HWY_NOINLINE int split_phases_transposed(const PeriodicLayout& layout, float* HWY_RESTRICT Pphases,
                                         const float* HWY_RESTRICT Psrc) {
  const int p = layout.in_period;
  int m = 0;
  for (; m + 16 <= layout.outputs_per_phase; m += 16) {
    for (int c = 0; c < p; c += 16) {
      // Lanes past the period's end stay unread: the row may end there.
      const int columns = p - c < 16 ? p - c : 16;
      const __mmask16 inside = static_cast<__mmask16>((1u << columns) - 1);
      __m512 r[16];
      for (int i = 0; i < 16; ++i) {
        r[i] = _mm512_maskz_loadu_ps(inside, Psrc + static_cast<int64_t>(p) * (m + i) + c);
      }
      transpose_16x16(r);
      for (int j = 0; j < columns; ++j) {
        _mm512_storeu_ps(Pphases + static_cast<int64_t>(c + j) * layout.phase_len + m, r[j]);
      }
    }
  }
  return m;
}
#endif

// Pdst[r + q*m] = run_out[r * per_phase + m] for every phase r and position m.
HWY_NOINLINE void interleave_phases(float* HWY_RESTRICT Pdst, const PeriodicLayout& layout,
                                    const float* HWY_RESTRICT Prun_out) {
  const int q = layout.out_period;
  const int per_phase = layout.outputs_per_phase;
  const float* Pfrom = Prun_out;
  auto phase = [&](int j) { return Pfrom + static_cast<int64_t>(j) * per_phase; };
  int m = 0;
  if (q <= 4) {
    const DF d;
    const int N = static_cast<int>(hn::Lanes(d));
    for (; m + N <= per_phase; m += N) {
      float* Pto = Pdst + static_cast<int64_t>(q) * m;
      const auto v0 = hn::LoadU(d, phase(0) + m);
      const auto v1 = hn::LoadU(d, phase(1) + m);
      if (q == 2) hn::StoreInterleaved2(v0, v1, d, Pto);
      if (q == 3) hn::StoreInterleaved3(v0, v1, hn::LoadU(d, phase(2) + m), d, Pto);
      if (q == 4) {
        hn::StoreInterleaved4(v0, v1, hn::LoadU(d, phase(2) + m), hn::LoadU(d, phase(3) + m), d,
                              Pto);
      }
    }
  }
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  else {
    // Sixteen positions of all q phases are a tile, transposed.
    const __mmask16 phases = static_cast<__mmask16>((1u << q) - 1);
    for (; m + 16 <= per_phase; m += 16) {
      __m512 r[16];
      for (int j = 0; j < 16; ++j)
        r[j] = j < q ? _mm512_loadu_ps(phase(j) + m) : _mm512_setzero_ps();
      transpose_16x16(r);
      for (int i = 0; i < 16; ++i) {
        _mm512_mask_storeu_ps(Pdst + static_cast<int64_t>(q) * (m + i), phases, r[i]);
      }
    }
  }
#endif
  for (; m < per_phase; ++m) {
    for (int j = 0; j < q; ++j) Pdst[j + q * m] = phase(j)[m];
  }
}

// Splits the row into the layout's phase rows: Pphases[s * phase_len + i] = Psrc[s + p*i].
HWY_INLINE void split_phases(const PeriodicLayout& layout, float* HWY_RESTRICT Pphases,
                             const float* HWY_RESTRICT Psrc) {
  const int p = layout.in_period;
  const int per_phase = layout.outputs_per_phase;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  // Short periods: a few two-vector permutes per phase vector; longer ones: tiles.
  const int transposed = p > SPLIT_PERMUTE_MAX_PERIOD ? split_phases_transposed(layout, Pphases, Psrc) : 0;
#endif
  for (int s = 0; s < p; ++s) {
    float* Pphase = Pphases + static_cast<int64_t>(s) * layout.phase_len;
    int i = 0;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    if (p > SPLIT_PERMUTE_MAX_PERIOD) {
      i = transposed;
    } else {
      i = split_phase_vectors(Pphase, Psrc, s, p, per_phase,
                              std::make_integer_sequence<int, SPLIT_PERMUTE_MAX_PERIOD / 2>());
    }
#else
    const DF d;
    const hn::RebindToSigned<DF> di;
    const int N = static_cast<int>(hn::Lanes(d));
    const auto step = hn::Mul(hn::Iota(di, 0), hn::Set(di, p));
    for (; i + N <= per_phase; i += N) {
      hn::StoreU(hn::GatherIndex(d, Psrc + s + static_cast<int64_t>(p) * i, step), d, Pphase + i);
    }
#endif
    for (; i < per_phase; ++i) Pphase[i] = Psrc[s + static_cast<int64_t>(p) * i];
  }
}

// The horizontal pass over a periodic layout: one row sum per output phase,
// then the phases interleaved, then the outputs near the ends from the table.
void FilterRowPeriodic(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Psrc,
                       const PeriodicLayout& layout, const PeriodicScratch& scratch) {
  const int p = layout.in_period;
  const int q = layout.out_period;
  const int per_phase = layout.outputs_per_phase;
  const float* Pfrom = Psrc;
  if (p > 1) {
    split_phases(layout, scratch.phases, Psrc);
    Pfrom = scratch.phases;
  }
  for (int j = 0; j < layout.run_count; ++j) {
    const PeriodicRun& run = layout.runs[j];
    const float** Prows = scratch.rows + run.first_entry;
    for (int k = 0; k < run.entries; ++k) Prows[k] = Pfrom + layout.row_offset[run.first_entry + k];
    float* Pout = q == 1 ? Pdst : scratch.run_out + static_cast<int64_t>(run.phase) * per_phase;
    const float* Pweight = layout.weight + run.first_weight;
    if (run.per_output) {
      combine_rows<true, true>(Pout + run.first_m, Prows, Pweight, run.entries, run.count);
    } else {
      combine_rows<true>(Pout + run.first_m, Prows, Pweight, run.entries, run.count);
    }
  }
  // All phases at once; outputs outside the runs get stale values, rewritten below.
  if (q > 1) interleave_phases(Pdst, layout, scratch.run_out);
  for (int u = 0; u < layout.uncovered_count; ++u) {
    const int out = layout.uncovered[u];
    filter_row(Pdst + out, Psrc, layout.table + out, 1);
  }
}

// One group of PACK_LANES outputs: lane l of entry k reads
// Psrc[base[k] + offset[k][l]]. Each vector of lanes carries its own running
// sums, entry by entry in list order; two vectors at a time keep two
// independent add chains in flight.
HWY_INLINE void FilterGroup(float* HWY_RESTRICT Pout, const float* HWY_RESTRICT Psrc,
                            const int32_t* HWY_RESTRICT Pbase, const int32_t* HWY_RESTRICT Poffset,
                            const float* HWY_RESTRICT Pweight, int entries) {
  const DF d;
  const hn::RebindToSigned<DF> di;
  constexpr int N = static_cast<int>(hn::MaxLanes(d));
  static_assert(PACK_LANES % N == 0, "a group must be a whole number of vectors");
  int l = 0;
  for (; l + 2 * N <= PACK_LANES; l += 2 * N) {
    auto s0 = hn::Zero(d);
    auto s1 = hn::Zero(d);
    for (int k = 0; k < entries; ++k) {
      const int32_t* Po = Poffset + k * PACK_LANES + l;
      const float* Pw = Pweight + k * PACK_LANES + l;
      const auto v0 = hn::GatherIndex(d, Psrc + Pbase[k], hn::LoadU(di, Po));
      const auto v1 = hn::GatherIndex(d, Psrc + Pbase[k], hn::LoadU(di, Po + N));
      s0 = hn::Add(hn::Mul(v0, hn::LoadU(d, Pw)), s0);
      s1 = hn::Add(hn::Mul(v1, hn::LoadU(d, Pw + N)), s1);
    }
    hn::StoreU(s0, d, Pout + l);
    hn::StoreU(s1, d, Pout + l + N);
  }
  for (; l < PACK_LANES; l += N) {
    auto s = hn::Zero(d);
    for (int k = 0; k < entries; ++k) {
      const auto v =
          hn::GatherIndex(d, Psrc + Pbase[k], hn::LoadU(di, Poffset + k * PACK_LANES + l));
      s = hn::Add(hn::Mul(v, hn::LoadU(d, Pweight + k * PACK_LANES + l)), s);
    }
    hn::StoreU(s, d, Pout + l);
  }
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
#define LINSCALE_HAVE_WINDOW_PATH 1

// Entry k of a window group without gathers: each 32-sample window from
// base[k] is two plain loads and one two-vector permute (the offset's low five
// bits pick the sample); bits 5 and 6 of the offset choose among the windows.
HWY_INLINE __m512 window_entry(const float* HWY_RESTRICT Pat, __m512i offset, int windows) {
  __m512 v = _mm512_permutex2var_ps(_mm512_loadu_ps(Pat), offset, _mm512_loadu_ps(Pat + 16));
  if (windows == 1) return v;
  const __mmask16 bit5 = _mm512_movepi32_mask(_mm512_slli_epi32(offset, 26));
  const __m512 v1 =
      _mm512_permutex2var_ps(_mm512_loadu_ps(Pat + 32), offset, _mm512_loadu_ps(Pat + 48));
  v = _mm512_mask_blend_ps(bit5, v, v1);
  if (windows == 2) return v;
  __m512 v2 = _mm512_permutex2var_ps(_mm512_loadu_ps(Pat + 64), offset, _mm512_loadu_ps(Pat + 80));
  if (windows == 4) {
    const __m512 v3 =
        _mm512_permutex2var_ps(_mm512_loadu_ps(Pat + 96), offset, _mm512_loadu_ps(Pat + 112));
    v2 = _mm512_mask_blend_ps(bit5, v2, v3);
  }
  const __mmask16 bit6 = _mm512_movepi32_mask(_mm512_slli_epi32(offset, 25));
  return _mm512_mask_blend_ps(bit6, v, v2);
}

struct WindowGroup {
  const int32_t* Pbase;
  const int32_t* Poffset;
  const float* Pweight;
  int entries;
  int windows;
};

HWY_INLINE WindowGroup window_group(const PackedContributors& packed, int g) {
  const int64_t start = packed.group_start[g];
  return {packed.base + start, packed.offset + start * PACK_LANES,
          packed.weight + start * PACK_LANES, packed.group_start[g + 1] - packed.group_start[g],
          packed.windows[g]};
}

HWY_INLINE __m512 window_product(const float* Psrc, const WindowGroup& w, int k) {
  const __m512 v =
      window_entry(Psrc + w.Pbase[k], _mm512_loadu_si512(w.Poffset + k * PACK_LANES), w.windows);
  return _mm512_mul_ps(v, _mm512_loadu_ps(w.Pweight + k * PACK_LANES));
}

// Lane l of entry k of a group whose windows are held in registers: W holds
// 2 * T vectors of 16 samples from the group's one base.
template <int T>
HWY_INLINE __m512 held_entry(const __m512* W, __m512i offset) {
  __m512 v = _mm512_permutex2var_ps(W[0], offset, W[1]);
  if (T == 1) return v;
  const __mmask16 bit5 = _mm512_movepi32_mask(_mm512_slli_epi32(offset, 26));
  v = _mm512_mask_blend_ps(bit5, v, _mm512_permutex2var_ps(W[2], offset, W[3]));
  if (T == 2) return v;
  __m512 v2 = _mm512_permutex2var_ps(W[4], offset, W[5]);
  if (T == 4) v2 = _mm512_mask_blend_ps(bit5, v2, _mm512_permutex2var_ps(W[6], offset, W[7]));
  const __mmask16 bit6 = _mm512_movepi32_mask(_mm512_slli_epi32(offset, 25));
  return _mm512_mask_blend_ps(bit6, v, v2);
}

template <int T>
HWY_INLINE __m512 held_product(const __m512* W, const WindowGroup& w, int k) {
  const __m512 v = held_entry<T>(W, _mm512_loadu_si512(w.Poffset + k * PACK_LANES));
  return _mm512_mul_ps(v, _mm512_loadu_ps(w.Pweight + k * PACK_LANES));
}

// Two held-window groups with T windows each: windows loaded once per group,
// then one or a few permutes per entry; two independent add chains.
template <int T>
HWY_NOINLINE void FilterHeldPair(float* HWY_RESTRICT Pout0, float* HWY_RESTRICT Pout1,
                                 const float* HWY_RESTRICT Psrc, const WindowGroup& w0,
                                 const WindowGroup& w1) {
  __m512 W0[2 * T], W1[2 * T];
  for (int i = 0; i < 2 * T; ++i) {
    W0[i] = _mm512_loadu_ps(Psrc + w0.Pbase[0] + 16 * i);
    W1[i] = _mm512_loadu_ps(Psrc + w1.Pbase[0] + 16 * i);
  }
  __m512 s0 = _mm512_setzero_ps();
  __m512 s1 = _mm512_setzero_ps();
  const int both = w0.entries < w1.entries ? w0.entries : w1.entries;
  int k = 0;
  for (; k < both; ++k) {
    s0 = _mm512_add_ps(held_product<T>(W0, w0, k), s0);
    s1 = _mm512_add_ps(held_product<T>(W1, w1, k), s1);
  }
  for (int k0 = k; k0 < w0.entries; ++k0) s0 = _mm512_add_ps(held_product<T>(W0, w0, k0), s0);
  for (int k1 = k; k1 < w1.entries; ++k1) s1 = _mm512_add_ps(held_product<T>(W1, w1, k1), s1);
  _mm512_storeu_ps(Pout0, s0);
  _mm512_storeu_ps(Pout1, s1);
}

HWY_INLINE void filter_held_pair(float* Pdst, const float* Psrc, const PackedContributors& packed,
                                 int g0, int g1) {
  const WindowGroup w0 = window_group(packed, g0);
  const WindowGroup w1 = window_group(packed, g1);
  float* Pout0 = Pdst + g0 * PACK_LANES;
  float* Pout1 = Pdst + g1 * PACK_LANES;
  switch (w0.windows) {
    case 1:
      FilterHeldPair<1>(Pout0, Pout1, Psrc, w0, w1);
      break;
    case 2:
      FilterHeldPair<2>(Pout0, Pout1, Psrc, w0, w1);
      break;
    case 3:
      FilterHeldPair<3>(Pout0, Pout1, Psrc, w0, w1);
      break;
    default:
      FilterHeldPair<4>(Pout0, Pout1, Psrc, w0, w1);
      break;
  }
}

// Two window groups at once: two independent add chains, each in list order.
HWY_INLINE void FilterWindowPair(float* HWY_RESTRICT Pout0, float* HWY_RESTRICT Pout1,
                                 const float* HWY_RESTRICT Psrc, const WindowGroup& w0,
                                 const WindowGroup& w1) {
  __m512 s0 = _mm512_setzero_ps();
  __m512 s1 = _mm512_setzero_ps();
  const int both = w0.entries < w1.entries ? w0.entries : w1.entries;
  int k = 0;
  for (; k < both; ++k) {
    s0 = _mm512_add_ps(window_product(Psrc, w0, k), s0);
    s1 = _mm512_add_ps(window_product(Psrc, w1, k), s1);
  }
  for (int k0 = k; k0 < w0.entries; ++k0) s0 = _mm512_add_ps(window_product(Psrc, w0, k0), s0);
  for (int k1 = k; k1 < w1.entries; ++k1) s1 = _mm512_add_ps(window_product(Psrc, w1, k1), s1);
  _mm512_storeu_ps(Pout0, s0);
  _mm512_storeu_ps(Pout1, s1);
}
#endif

void FilterRowPacked(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Psrc,
                     const PackedContributors& packed, PeriodicScratch* Pscratch) {
  if (packed.periodic) {
    FilterRowPeriodic(Pdst, Psrc, *packed.periodic, *Pscratch);
    return;
  }
  const int full_groups = packed.dst_len / PACK_LANES;
#ifdef LINSCALE_HAVE_WINDOW_PATH
  // Window groups wait here for a partner of the same kind and window count.
  int pending_held[PACK_MAX_WINDOWS + 1] = {-1, -1, -1, -1, -1};
  int pending_entry = -1;
#endif
  for (int g = 0; g < packed.group_count; ++g) {
    const int64_t start = packed.group_start[g];
    const int entries = packed.group_start[g + 1] - packed.group_start[g];
    const int32_t* Pbase = packed.base + start;
    const int32_t* Poffset = packed.offset + start * PACK_LANES;
    const float* Pweight = packed.weight + start * PACK_LANES;
#ifdef LINSCALE_HAVE_WINDOW_PATH
    if (packed.window_kind[g] == WINDOWS_HELD) {
      int& pending = pending_held[packed.windows[g]];
      if (pending < 0) {
        pending = g;
      } else {
        filter_held_pair(Pdst, Psrc, packed, pending, g);
        pending = -1;
      }
      continue;
    }
    if (packed.window_kind[g] == WINDOWS_PER_ENTRY) {
      if (pending_entry < 0) {
        pending_entry = g;
      } else {
        FilterWindowPair(Pdst + pending_entry * PACK_LANES, Pdst + g * PACK_LANES, Psrc,
                         window_group(packed, pending_entry), window_group(packed, g));
        pending_entry = -1;
      }
      continue;
    }
#endif
    if (g < full_groups) {
      FilterGroup(Pdst + g * PACK_LANES, Psrc, Pbase, Poffset, Pweight, entries);
    } else {
      // The last, partial group: its padding lanes must not reach past the row.
      HWY_ALIGN float Ptail[PACK_LANES];
      FilterGroup(Ptail, Psrc, Pbase, Poffset, Pweight, entries);
      for (int l = 0; l < packed.dst_len - g * PACK_LANES; ++l) Pdst[g * PACK_LANES + l] = Ptail[l];
    }
  }
#ifdef LINSCALE_HAVE_WINDOW_PATH
  // Groups left without a partner take the gathers.
  int leftovers[PACK_MAX_WINDOWS + 2];
  for (int t = 0; t <= PACK_MAX_WINDOWS; ++t) leftovers[t] = pending_held[t];
  leftovers[PACK_MAX_WINDOWS + 1] = pending_entry;
  for (int g : leftovers) {
    if (g < 0) continue;
    const WindowGroup w = window_group(packed, g);
    FilterGroup(Pdst + g * PACK_LANES, Psrc, w.Pbase, w.Poffset, w.Pweight, w.entries);
  }
#undef LINSCALE_HAVE_WINDOW_PATH
#endif
}

void ClampRow(float* HWY_RESTRICT Pdst, int n, float lo, float hi) {
  const DF d;
  const int N = static_cast<int>(hn::Lanes(d));
  const auto vlo = hn::Set(d, lo);
  const auto vhi = hn::Set(d, hi);
  int k = 0;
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

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <cstdlib>
#include <new>

#include "engine_hooks.h"
#include "heap_block.h"
#include "linscale/assert.h"

namespace linscale {

HWY_EXPORT(CombineRows);
HWY_EXPORT(FilterRowPacked);
HWY_EXPORT(ClampRow);
HWY_EXPORT(TargetName);

namespace {

int longest_in_group(const ContributorList* table, int dst_len, int g) {
  int longest = 0;
  for (int d = g * PACK_LANES; d < dst_len && d < (g + 1) * PACK_LANES; ++d) {
    if (table[d].count > longest) longest = table[d].count;
  }
  return longest;
}

// Re-bases the entries of full group g so that its offsets and window loads
// fit the permute path; the number of windows, or 0 when they cannot.
int fit_windows(int32_t* Pbase, int32_t* Poffset, int entries, int src_len) {
  int32_t widest = 0;
  for (int64_t at = 0; at < int64_t{entries} * PACK_LANES; ++at) {
    if (Poffset[at] > widest) widest = Poffset[at];
  }
  const int windows = widest / 32 + 1;
  if (windows > PACK_MAX_WINDOWS || src_len < 32 * windows) return 0;
  for (int k = 0; k < entries; ++k) {
    // Near the row's end, move the window back so its loads stay in the row.
    const int32_t shift = Pbase[k] + 32 * windows - src_len;
    if (shift <= 0) continue;
    for (int l = 0; l < PACK_LANES; ++l) {
      if (Poffset[k * PACK_LANES + l] + shift >= 32 * windows) return 0;
    }
    Pbase[k] -= shift;
    for (int l = 0; l < PACK_LANES; ++l) Poffset[k * PACK_LANES + l] += shift;
  }
  return windows;
}

// Re-bases every entry of full group g on one base, so the group's windows
// can be loaded once and held in registers; the number of windows, or 0
// when its samples span more than PACK_MAX_WINDOWS windows.
int fit_held_windows(int32_t* Pbase, int32_t* Poffset, int entries, int src_len) {
  int32_t lowest = INT32_MAX, highest = 0;
  for (int k = 0; k < entries; ++k) {
    for (int l = 0; l < PACK_LANES; ++l) {
      const int32_t index = Pbase[k] + Poffset[k * PACK_LANES + l];
      if (index < lowest) lowest = index;
      if (index > highest) highest = index;
    }
  }
  const int windows = (highest - lowest) / 32 + 1;
  if (windows > PACK_MAX_WINDOWS || src_len < 32 * windows) return 0;
  // Near the row's end, move the windows back so their loads stay in the row.
  if (lowest + 32 * windows > src_len) lowest = src_len - 32 * windows;
  for (int k = 0; k < entries; ++k) {
    for (int l = 0; l < PACK_LANES; ++l) Poffset[k * PACK_LANES + l] += Pbase[k] - lowest;
    Pbase[k] = lowest;
  }
  return windows;
}

}  // namespace

PackedContributors* build_packed_contributors(const ContributorList* table, int src_len,
                                              int dst_len) {
  PeriodicLayout* Pperiodic = build_periodic_layout(table, src_len, dst_len);
  const int group_count = Pperiodic ? 0 : (dst_len + PACK_LANES - 1) / PACK_LANES;
  int64_t total = 0;  // padded entries over all groups
  for (int g = 0; g < group_count; ++g) total += longest_in_group(table, dst_len, g);
  if (total > INT32_MAX / PACK_LANES) return nullptr;

  // The record, the per-group and per-entry arrays, then the lane arrays,
  // each on a 64-byte boundary so no vector load splits a cache line.
  const size_t group_bytes = sizeof(int32_t) * (group_count + 1);
  const size_t entry_bytes = sizeof(int32_t) * static_cast<size_t>(total);
  const size_t lane_bytes = entry_bytes * PACK_LANES;
  const size_t starts_at = round_up(sizeof(PackedContributors), CACHE_LINE);
  const size_t windows_at = round_up(starts_at + group_bytes, CACHE_LINE);
  const size_t kind_at = round_up(windows_at + group_bytes, CACHE_LINE);
  const size_t base_at = round_up(kind_at + group_bytes, CACHE_LINE);
  const size_t offset_at = round_up(base_at + entry_bytes, CACHE_LINE);
  const size_t weight_at = round_up(offset_at + lane_bytes, CACHE_LINE);
  void* block = std::malloc(weight_at + lane_bytes + CACHE_LINE);
  if (!block) {
    free_periodic_layout(Pperiodic);
    return nullptr;
  }
  char* Pat = cache_line_start(block);

  PackedContributors* Ppacked = new (Pat) PackedContributors;
  Ppacked->block = block;
  Ppacked->dst_len = dst_len;
  Ppacked->group_count = group_count;
  Ppacked->window_groups = 0;
  Ppacked->held_window_groups = 0;
  Ppacked->window_kind = reinterpret_cast<int32_t*>(Pat + kind_at);
  Ppacked->group_start = reinterpret_cast<int32_t*>(Pat + starts_at);
  Ppacked->windows = reinterpret_cast<int32_t*>(Pat + windows_at);
  Ppacked->base = reinterpret_cast<int32_t*>(Pat + base_at);
  Ppacked->offset = reinterpret_cast<int32_t*>(Pat + offset_at);
  Ppacked->weight = reinterpret_cast<float*>(Pat + weight_at);
  Ppacked->periodic = Pperiodic;

  int32_t start = 0;
  for (int g = 0; g < group_count; ++g) {
    const int longest = longest_in_group(table, dst_len, g);
    Ppacked->group_start[g] = start;
    int32_t* Pbase = Ppacked->base + start;
    int32_t* Poffset = Ppacked->offset + static_cast<int64_t>(start) * PACK_LANES;
    float* Pweight = Ppacked->weight + static_cast<int64_t>(start) * PACK_LANES;
    for (int k = 0; k < longest; ++k) {
      int32_t index[PACK_LANES];
      int32_t lowest = INT32_MAX;
      for (int l = 0; l < PACK_LANES; ++l) {
        const int d = g * PACK_LANES + l;
        const int count = d < dst_len ? table[d].count : 0;
        // Padding repeats a real index of the lane (or 0), so every read stays in the row.
        if (count == 0) {
          index[l] = 0;
        } else {
          index[l] = table[d].entries[k < count ? k : count - 1].src_index;
        }
        Pweight[k * PACK_LANES + l] = k < count ? table[d].entries[k].weight : 0.0f;
        if (index[l] < lowest) lowest = index[l];
      }
      Pbase[k] = lowest;
      for (int l = 0; l < PACK_LANES; ++l) Poffset[k * PACK_LANES + l] = index[l] - lowest;
    }
    Ppacked->windows[g] = 0;
    Ppacked->window_kind[g] = WINDOWS_NONE;
    if ((g + 1) * PACK_LANES <= dst_len) {
      // Cheapest first: one held window (one permute per entry), then one
      // window per entry (two loads and a permute), then several held ones
      // (loaded once, a permute each per entry), then several per entry.
      int32_t widest = 0, lowest = INT32_MAX, highest = 0;
      for (int k = 0; k < longest; ++k) {
        for (int l = 0; l < PACK_LANES; ++l) {
          const int32_t offset = Poffset[k * PACK_LANES + l];
          if (offset > widest) widest = offset;
          if (Pbase[k] + offset < lowest) lowest = Pbase[k] + offset;
          if (Pbase[k] + offset > highest) highest = Pbase[k] + offset;
        }
      }
      int windows = 0;
      if (highest - lowest < 32) {
        windows = fit_held_windows(Pbase, Poffset, longest, src_len);
        if (windows > 0) {
          Ppacked->window_kind[g] = WINDOWS_HELD;
          ++Ppacked->held_window_groups;
        }
      }
      if (windows == 0 && widest < 32) {
        windows = fit_windows(Pbase, Poffset, longest, src_len);
        if (windows > 0) Ppacked->window_kind[g] = WINDOWS_PER_ENTRY;
      }
      if (windows == 0) {
        windows = fit_held_windows(Pbase, Poffset, longest, src_len);
        if (windows > 0) {
          Ppacked->window_kind[g] = WINDOWS_HELD;
          ++Ppacked->held_window_groups;
        }
      }
      if (windows == 0) {
        windows = fit_windows(Pbase, Poffset, longest, src_len);
        if (windows > 0) Ppacked->window_kind[g] = WINDOWS_PER_ENTRY;
      }
      Ppacked->windows[g] = windows;
      if (windows > 0) ++Ppacked->window_groups;
    }
    start += longest;
  }
  Ppacked->group_start[group_count] = start;
  Ppacked->windows[group_count] = 0;
  Ppacked->window_kind[group_count] = WINDOWS_NONE;
  return Ppacked;
}

void free_packed_contributors(PackedContributors* Ppacked) {
  if (!Ppacked) return;
  free_periodic_layout(Ppacked->periodic);
  std::free(Ppacked->block);
}

void combine_rows_fast(float* Pdst, const float* const* Prows, const float* weights, int count,
                       int n) {
  if (hooks::reference_row_ops_forced()) {
    scale_set_row(Pdst, Prows[0], weights[0], n);
    for (int i = 1; i < count; ++i) scale_add_row(Pdst, Prows[i], weights[i], n);
    return;
  }
  HWY_DYNAMIC_DISPATCH(CombineRows)(Pdst, Prows, weights, count, n);
}

void filter_row_fast(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len,
                     const PackedContributors* Ppacked, PeriodicScratch* Pscratch) {
  if (hooks::reference_row_ops_forced() || !Ppacked) {
    filter_row(Pdst, Psrc, contrib, dst_len);
    return;
  }
  LINSCALE_ASSERT(!Ppacked->periodic || Pscratch);
  HWY_DYNAMIC_DISPATCH(FilterRowPacked)(Pdst, Psrc, *Ppacked, Pscratch);
}

void clamp_row_fast(float* Pdst, int n, float lo, float hi) {
  if (hooks::reference_row_ops_forced()) {
    clamp_row(Pdst, n, lo, hi);
    return;
  }
  HWY_DYNAMIC_DISPATCH(ClampRow)(Pdst, n, lo, hi);
}

const char* row_ops_target_name() {
  if (hooks::reference_row_ops_forced()) return "reference";
  return HWY_DYNAMIC_DISPATCH(TargetName)();
}

}  // namespace linscale

#endif  // HWY_ONCE
