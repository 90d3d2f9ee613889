// Every raw AVX-512 (F, BW, DQ, VL; the _DL parts need AVX512_DL) intrinsic of the engine, each behind a named helper.
// Vector code elsewhere is portable Highway; it calls these only where a
// measurement showed Highway cannot match them, and only on targets where
// LINSCALE_TARGET_HAS_AVX512 holds (simd/target_caps.h), so newer targets keep the
// fast paths. Included inside per-target code by the files that use it;
// everything here is inline or a template, as several files include it.
// Re-included once per target, hence the toggle guard.
#if defined(LINSCALE_SIMD_X86_AVX512_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef LINSCALE_SIMD_X86_AVX512_INL_H_
#undef LINSCALE_SIMD_X86_AVX512_INL_H_
#else
#define LINSCALE_SIMD_X86_AVX512_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <utility>

#include "layout/horizontal_layouts.h"
#include "layout/periodic_layout.h"
#include "simd/target_caps.h"

#if LINSCALE_TARGET_HAS_AVX512
#include <immintrin.h>

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {

// ---- Horizontal and vertical passes ---------------------------------------
namespace hn = hwy::HWY_NAMESPACE;

// Raw because Highway 1.0.3 has no two-vector permute (vpermt2ps) and no
// shuffle of 128-bit blocks across two vectors: the row split into phase
// rows, the phases interleaved again, packed groups read through 32-sample
// windows instead of gathers, and lane runs eight entries per load. Each
// lane is its own output sample: products and sums are the reference's.

// Longest period split by two-vector permutes (up to four pairs per vector).
constexpr int SPLIT_PERMUTE_MAX_PERIOD = 8;

// Sixteen samples of phase row s come from a block of p vectors: lane l wants
// float p*l + s of it, taken by two-vector permutes over PAIRS vector pairs.
template <int PAIRS>
HWY_NOINLINE int split_phase_by_permutes_of(float* HWY_RESTRICT Pphase,
                                            const float* HWY_RESTRICT Psrc, int s, int p,
                                            int per_phase) {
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
HWY_INLINE int split_phase_by_permutes(float* Pphase, const float* Psrc, int s, int p,
                                       int per_phase, std::integer_sequence<int, PAIRS...>) {
  using Split = int (*)(float*, const float*, int, int, int);
  static constexpr Split SPLITS[] = {&split_phase_by_permutes_of<PAIRS + 1>...};
  return SPLITS[(15 * p + s) / 32](Pphase, Psrc, s, p, per_phase);
}

// Phase row s (period p <= SPLIT_PERMUTE_MAX_PERIOD) in whole vectors; returns
// how many of its samples are done.
HWY_INLINE int split_phase_short_period(float* Pphase, const float* Psrc, int s, int p,
                                        int per_phase) {
  return split_phase_by_permutes(Pphase, Psrc, s, p, per_phase,
                                 std::make_integer_sequence<int, SPLIT_PERMUTE_MAX_PERIOD / 2>());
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
inline HWY_NOINLINE int split_phases_16x16_tiles(const PeriodicLayout& layout,
                                                 float* HWY_RESTRICT Pphases,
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
HWY_INLINE int interleave_phases_16x16_tiles(float* HWY_RESTRICT Pdst,
                                             const float* HWY_RESTRICT Prun_out, int q,
                                             int per_phase) {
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

// One window group of a packed row, as its arrays say.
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
HWY_NOINLINE void filter_held_pair_of(float* HWY_RESTRICT Pout0, float* HWY_RESTRICT Pout1,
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

// Held-window groups g0 and g1, which have the same number of windows.
HWY_INLINE void filter_held_pair(float* Pdst, const float* Psrc, const PackedContributors& packed,
                                 int g0, int g1) {
  const WindowGroup w0 = window_group(packed, g0);
  const WindowGroup w1 = window_group(packed, g1);
  float* Pout0 = Pdst + g0 * PACK_LANES;
  float* Pout1 = Pdst + g1 * PACK_LANES;
  switch (w0.windows) {
    case 1:
      filter_held_pair_of<1>(Pout0, Pout1, Psrc, w0, w1);
      break;
    case 2:
      filter_held_pair_of<2>(Pout0, Pout1, Psrc, w0, w1);
      break;
    case 3:
      filter_held_pair_of<3>(Pout0, Pout1, Psrc, w0, w1);
      break;
    default:
      filter_held_pair_of<4>(Pout0, Pout1, Psrc, w0, w1);
      break;
  }
}

// Two per-entry window groups g0 and g1 at once: two independent add chains,
// each in list order.
HWY_INLINE void filter_per_entry_pair(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Psrc,
                                      const PackedContributors& packed, int g0, int g1) {
  const WindowGroup w0 = window_group(packed, g0);
  const WindowGroup w1 = window_group(packed, g1);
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
  _mm512_storeu_ps(Pdst + g0 * PACK_LANES, s0);
  _mm512_storeu_ps(Pdst + g1 * PACK_LANES, s1);
}

// Most groups without a partner that filter_window_groups_in_pairs leaves:
// one held group per window count and one per-entry group.
constexpr int WINDOW_GROUPS_UNPAIRED_MAX = PACK_MAX_WINDOWS + 1;

// Every window group of a packed row, in pairs of one kind and window count
// (two add chains in flight); a group waits for the next partner of its
// kind. Writes the groups left without one to Punpaired (room for
// WINDOW_GROUPS_UNPAIRED_MAX) and returns how many, for the caller to gather.
HWY_INLINE int filter_window_groups_in_pairs(float* HWY_RESTRICT Pdst,
                                             const float* HWY_RESTRICT Psrc,
                                             const PackedContributors& packed, int* Punpaired) {
  int waiting_held[PACK_MAX_WINDOWS] = {-1, -1, -1, -1};  // by window count - 1
  int waiting_per_entry = -1;
  for (int g = 0; g < packed.group_count; ++g) {
    if (packed.group_kind[g] == GROUP_WINDOWS_HELD) {
      int& waiting = waiting_held[packed.windows[g] - 1];
      if (waiting < 0) {
        waiting = g;
      } else {
        filter_held_pair(Pdst, Psrc, packed, waiting, g);
        waiting = -1;
      }
    } else if (packed.group_kind[g] == GROUP_WINDOWS_PER_ENTRY) {
      if (waiting_per_entry < 0) {
        waiting_per_entry = g;
      } else {
        filter_per_entry_pair(Pdst, Psrc, packed, waiting_per_entry, g);
        waiting_per_entry = -1;
      }
    }
  }
  int unpaired = 0;
  for (int g : waiting_held) {
    if (g >= 0) Punpaired[unpaired++] = g;
  }
  if (waiting_per_entry >= 0) Punpaired[unpaired++] = waiting_per_entry;
  return unpaired;
}

// Eight entries from k of the sixteen lane runs Plane[0..15] as the rows of
// two four-entry steps: one 256-bit load per lane serves both, and two block
// shuffles per pair of loads sort the blocks. Prows_k[i] block b holds lane
// 4b + i's samples k..k+3; Prows_k4 the same from k + 4.
HWY_INLINE void load_run_rows_8_entries(const float* const* Plane, int64_t k,
                                        hn::Vec512<float>* Prows_k, hn::Vec512<float>* Prows_k4) {
  for (int i = 0; i < 4; ++i) {
    // Blocks: lane i's k.., lane i's k+4.., then the same for lane 4 + i.
    const __m512 z01 = _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(_mm256_loadu_ps(Plane[i] + k))),
                           _mm256_castps_pd(_mm256_loadu_ps(Plane[4 + i] + k)), 1));
    const __m512 z23 = _mm512_castpd_ps(_mm512_insertf64x4(
        _mm512_castps_pd(_mm512_castps256_ps512(_mm256_loadu_ps(Plane[8 + i] + k))),
        _mm256_castps_pd(_mm256_loadu_ps(Plane[12 + i] + k)), 1));
    Prows_k[i] = hn::Vec512<float>{_mm512_shuffle_f32x4(z01, z23, _MM_SHUFFLE(2, 0, 2, 0))};
    Prows_k4[i] = hn::Vec512<float>{_mm512_shuffle_f32x4(z01, z23, _MM_SHUFFLE(3, 1, 3, 1))};
  }
}

// ---- Colour conversions ---------------------------------------------------

// Where Highway 1.0.3 has no single instruction for these: it lacks byte and
// word permutes across the vector, a masked add, and narrows with permutes
// where AVX-512 truncates in one instruction.

#if LINSCALE_TARGET_HAS_AVX512_DL
// Each byte of index picks one of the 128 bytes of lo:hi by its low 7 bits.
HWY_INLINE hwy::HWY_NAMESPACE::Vec512<uint8_t> permute_bytes_of_pair(
    hwy::HWY_NAMESPACE::Vec512<uint8_t> lo, hwy::HWY_NAMESPACE::Vec512<uint8_t> index,
    hwy::HWY_NAMESPACE::Vec512<uint8_t> hi) {
  return hwy::HWY_NAMESPACE::Vec512<uint8_t>{_mm512_permutex2var_epi8(lo.raw, index.raw, hi.raw)};
}
#endif  // LINSCALE_TARGET_HAS_AVX512_DL

// Each word of index picks one of the 32 words of table by its low 5 bits.
HWY_INLINE hwy::HWY_NAMESPACE::Vec512<uint16_t> permute_words(
    hwy::HWY_NAMESPACE::Vec512<uint16_t> table, hwy::HWY_NAMESPACE::Vec512<uint16_t> index) {
  return hwy::HWY_NAMESPACE::Vec512<uint16_t>{_mm512_permutexvar_epi16(index.raw, table.raw)};
}

// Each word of index picks one of the 64 words of lo:hi by its low 6 bits.
HWY_INLINE hwy::HWY_NAMESPACE::Vec512<uint16_t> permute_words_of_pair(
    hwy::HWY_NAMESPACE::Vec512<uint16_t> lo, hwy::HWY_NAMESPACE::Vec512<uint16_t> index,
    hwy::HWY_NAMESPACE::Vec512<uint16_t> hi) {
  return hwy::HWY_NAMESPACE::Vec512<uint16_t>{_mm512_permutex2var_epi16(lo.raw, index.raw, hi.raw)};
}

// sum + step in the lanes where a <= b (unsigned), sum elsewhere: one masked add.
HWY_INLINE hwy::HWY_NAMESPACE::Vec512<uint16_t> add_where_at_most(
    hwy::HWY_NAMESPACE::Vec512<uint16_t> sum, hwy::HWY_NAMESPACE::Vec512<uint16_t> a,
    hwy::HWY_NAMESPACE::Vec512<uint16_t> b, hwy::HWY_NAMESPACE::Vec512<uint16_t> step) {
  const __mmask32 at_most = _mm512_cmple_epu16_mask(a.raw, b.raw);
  return hwy::HWY_NAMESPACE::Vec512<uint16_t>{
      _mm512_mask_add_epi16(sum.raw, at_most, sum.raw, step.raw)};
}

// The low 16 bits of each 32-bit lane, in order.
HWY_INLINE hwy::HWY_NAMESPACE::Vec256<uint16_t> truncate_to_words(
    hwy::HWY_NAMESPACE::Vec512<int32_t> v) {
  return hwy::HWY_NAMESPACE::Vec256<uint16_t>{_mm512_cvtepi32_epi16(v.raw)};
}

// The low 8 bits of each 16-bit lane, in order.
HWY_INLINE hwy::HWY_NAMESPACE::Vec256<uint8_t> truncate_to_bytes(
    hwy::HWY_NAMESPACE::Vec512<uint16_t> v) {
  return hwy::HWY_NAMESPACE::Vec256<uint8_t>{_mm512_cvtepi16_epi8(v.raw)};
}

}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#endif  // LINSCALE_TARGET_HAS_AVX512
#endif  // toggle guard
