// Every raw AVX2 intrinsic of the engine, each behind a named helper.
// Vector code elsewhere is portable Highway; it calls these only where a
// measurement showed Highway cannot match them, and only on targets where
// LINSCALE_TARGET_HAS_AVX2 holds (simd/target_caps.h), so newer targets keep the
// fast paths. Included inside per-target code by the files that use it;
// everything here is inline or a template, as several files include it.
// Re-included once per target, hence the toggle guard.
#if defined(LINSCALE_SIMD_X86_AVX2_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef LINSCALE_SIMD_X86_AVX2_INL_H_
#undef LINSCALE_SIMD_X86_AVX2_INL_H_
#else
#define LINSCALE_SIMD_X86_AVX2_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

#include "layout/periodic_layout.h"
#include "simd/target_caps.h"

#if LINSCALE_TARGET_HAS_AVX2
#include <immintrin.h>

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {

// The periodic layout's phase rows split and interleaved by 8 x 4 transposes
// of plain loads, since AVX2's gathers are slow. Raw because the same
// transposes in portable Highway (Combine, InterleaveLower/Upper) measured
// 4 to 14% slower on whole passes. Samples are moved, never computed.

// Eight rows of four floats, row i at Pat + i * stride, transposed: c[j]
// holds float j of rows 0..7. Rows i and i + 4 share a vector, one per
// 128-bit half, so each column costs one unpack and one shuffle.
HWY_INLINE void transpose_8x4(const float* HWY_RESTRICT Pat, int64_t stride, __m256* c) {
  __m256 a[4];
  for (int i = 0; i < 4; ++i) {
    a[i] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(Pat + i * stride)),
                                _mm_loadu_ps(Pat + (i + 4) * stride), 1);
  }
  const __m256 t0 = _mm256_unpacklo_ps(a[0], a[1]);
  const __m256 t1 = _mm256_unpackhi_ps(a[0], a[1]);
  const __m256 t2 = _mm256_unpacklo_ps(a[2], a[3]);
  const __m256 t3 = _mm256_unpackhi_ps(a[2], a[3]);
  c[0] = _mm256_shuffle_ps(t0, t2, 0x44);
  c[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
  c[2] = _mm256_shuffle_ps(t1, t3, 0x44);
  c[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// The row read as per_phase rows of p samples and transposed in tiles of
// 8 positions by 4 phases; the last tile of a position block starts at
// p - 4, rewriting a few phases with the same bits. Short periods (p < 4)
// read a tile's rows past the period, so the row's last block is left to
// the caller. Returns how many samples of each phase row are done.
inline HWY_NOINLINE int split_phases_8x4_tiles(const PeriodicLayout& layout,
                                               float* HWY_RESTRICT Pphases,
                                               const float* HWY_RESTRICT Psrc) {
  const int p = layout.in_period;
  const int per_phase = layout.outputs_per_phase;
  const int blocks_end = p < 4 ? per_phase - 1 : per_phase;
  const int columns = p < 4 ? p : 4;
  int m = 0;
  for (; m + 8 <= blocks_end; m += 8) {
    for (int c = 0; c < p; c += 4) {
      const int at = c + 4 <= p || p < 4 ? c : p - 4;
      __m256 col[4];
      transpose_8x4(Psrc + static_cast<int64_t>(p) * m + at, p, col);
      for (int j = 0; j < columns; ++j) {
        _mm256_storeu_ps(Pphases + static_cast<int64_t>(at + j) * layout.phase_len + m, col[j]);
      }
    }
  }
  return m;
}

// The inverse for more than four output phases: 4 phases by 8 positions
// transposed, each position's 4 floats stored at Pdst[r + q*m]; the last
// tile of a block starts at phase q - 4. Returns how many positions are done.
inline HWY_NOINLINE int interleave_phases_8x4_tiles(float* HWY_RESTRICT Pdst,
                                                    const float* HWY_RESTRICT Prun_out, int q,
                                                    int per_phase) {
  int m = 0;
  for (; m + 8 <= per_phase; m += 8) {
    for (int c = 0; c < q; c += 4) {
      const int at = c + 4 <= q ? c : q - 4;
      const float* Pphase = Prun_out + static_cast<int64_t>(at) * per_phase + m;
      const __m256 r0 = _mm256_loadu_ps(Pphase);
      const __m256 r1 = _mm256_loadu_ps(Pphase + per_phase);
      const __m256 r2 = _mm256_loadu_ps(Pphase + 2 * per_phase);
      const __m256 r3 = _mm256_loadu_ps(Pphase + 3 * per_phase);
      const __m256 t0 = _mm256_unpacklo_ps(r0, r1);
      const __m256 t1 = _mm256_unpackhi_ps(r0, r1);
      const __m256 t2 = _mm256_unpacklo_ps(r2, r3);
      const __m256 t3 = _mm256_unpackhi_ps(r2, r3);
      // Position i in the low half of column i, position i + 4 in its high half.
      const __m256 c0 = _mm256_shuffle_ps(t0, t2, 0x44);
      const __m256 c1 = _mm256_shuffle_ps(t0, t2, 0xEE);
      const __m256 c2 = _mm256_shuffle_ps(t1, t3, 0x44);
      const __m256 c3 = _mm256_shuffle_ps(t1, t3, 0xEE);
      float* Pto = Pdst + static_cast<int64_t>(q) * m + at;
      _mm_storeu_ps(Pto, _mm256_castps256_ps128(c0));
      _mm_storeu_ps(Pto + q, _mm256_castps256_ps128(c1));
      _mm_storeu_ps(Pto + 2 * q, _mm256_castps256_ps128(c2));
      _mm_storeu_ps(Pto + 3 * q, _mm256_castps256_ps128(c3));
      _mm_storeu_ps(Pto + 4 * q, _mm256_extractf128_ps(c0, 1));
      _mm_storeu_ps(Pto + 5 * q, _mm256_extractf128_ps(c1, 1));
      _mm_storeu_ps(Pto + 6 * q, _mm256_extractf128_ps(c2, 1));
      _mm_storeu_ps(Pto + 7 * q, _mm256_extractf128_ps(c3, 1));
    }
  }
  return m;
}

}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#endif  // LINSCALE_TARGET_HAS_AVX2
#endif  // toggle guard
