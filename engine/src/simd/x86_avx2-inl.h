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

#include "simd/target_caps.h"

#if LINSCALE_TARGET_HAS_AVX2
#include <immintrin.h>

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {

// ---- Horizontal and vertical passes ---------------------------------------




// ---- Colour conversions ---------------------------------------------------




}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#endif  // LINSCALE_TARGET_HAS_AVX2
#endif  // toggle guard
