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

#include "simd/target_caps.h"

#if LINSCALE_TARGET_HAS_AVX512
#include <immintrin.h>

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {

// ---- Horizontal and vertical passes ---------------------------------------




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
