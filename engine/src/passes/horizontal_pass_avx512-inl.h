// The horizontal pass's AVX-512 paths, written with raw intrinsics because
// they lean on two-vector permutes (vpermt2ps), mask registers and 16 x 16
// transposes that have no portable form as fast: splitting a row into the
// phase rows of a periodic layout, interleaving the output phases again, and
// reading packed groups through 32-sample windows instead of gathers.
//
// Included by horizontal_pass_simd.cpp for its AVX3 and AVX3_DL targets only,
// once each inside that target's compilation, so it has no include guard.
// Like the rest of that file, each lane is its own output sample: the
// products and sums are the scalar reference's, in its order.
#include <hwy/highway.h>

#include <cstdint>
#include <utility>

#include "layout/horizontal_layouts.h"
#include "layout/periodic_layout.h"

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {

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

// Sixteen positions of all q phases (5..16) of a periodic layout's run
// outputs are a tile, transposed into Pdst[r + q*m]. Returns how many
// positions are done.
HWY_INLINE int interleave_phase_tiles(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Prun_out,
                                      int q, int per_phase) {
  auto phase = [&](int j) { return Prun_out + static_cast<int64_t>(j) * per_phase; };
  const __mmask16 phases = static_cast<__mmask16>((1u << q) - 1);
  int m = 0;
  for (; m + 16 <= per_phase; m += 16) {
    __m512 r[16];
    for (int j = 0; j < 16; ++j) r[j] = j < q ? _mm512_loadu_ps(phase(j) + m) : _mm512_setzero_ps();
    transpose_16x16(r);
    for (int i = 0; i < 16; ++i) {
      _mm512_mask_storeu_ps(Pdst + static_cast<int64_t>(q) * (m + i), phases, r[i]);
    }
  }
  return m;
}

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
  const int64_t index_start = packed.index_start[g];
  return {packed.base + index_start, packed.offset + index_start * PACK_LANES,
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

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();
