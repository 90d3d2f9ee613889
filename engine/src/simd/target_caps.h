// What the instruction set of the current Highway pass can do, asked as
// "this target or better", so that a newer x86 target (after a Highway
// upgrade) keeps every fast path its older siblings take. Expand these only
// inside per-target code (after HWY_BEFORE_NAMESPACE), where HWY_TARGET is
// the target being compiled: the macros are read where they are used, so
// one definition serves every pass.
#ifndef LINSCALE_SIMD_TARGET_CAPS_H_
#define LINSCALE_SIMD_TARGET_CAPS_H_

#include <hwy/highway.h>

// x86 targets are ordered best first (lower bit = newer); EMU128 and SCALAR
// sit far above every real x86 target, so they never qualify.
#define LINSCALE_X86_TARGET_AT_LEAST(T) (HWY_ARCH_X86 && HWY_TARGET <= (T))
// AVX2 with FMA and BMI2, or any AVX-512 target.
#define LINSCALE_TARGET_HAS_AVX2 LINSCALE_X86_TARGET_AT_LEAST(HWY_AVX2)
// AVX-512 F, BW, DQ and VL.
#define LINSCALE_TARGET_HAS_AVX512 LINSCALE_X86_TARGET_AT_LEAST(HWY_AVX3)
// AVX-512 with VBMI, VBMI2 and the other Ice Lake additions.
#define LINSCALE_TARGET_HAS_AVX512_DL LINSCALE_X86_TARGET_AT_LEAST(HWY_AVX3_DL)

#endif  // LINSCALE_SIMD_TARGET_CAPS_H_
