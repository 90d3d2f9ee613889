// Which of the compiled instruction sets this CPU and its OS can run, found
// once per process by our own detection, so no process pays for loading
// libhwy.so (whose start-up measures a timer for ~2 ms). A target counts only
// when every feature its code is compiled with is present.
#include "passes/dispatch.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#include <sys/prctl.h>
#endif

namespace linscale {
namespace {

#if defined(__x86_64__) || defined(__i386__)

struct CpuFeatures {
  uint32_t leaf1_ecx = 0, leaf1_edx = 0, leaf7_ebx = 0, leaf7_ecx = 0;
  uint64_t os_state = 0;  // XCR0: register state the OS saves on a context switch
};

bool has(uint32_t reg, int bit) { return (reg >> bit) & 1u; }

CpuFeatures read_features() {
  CpuFeatures f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    f.leaf1_ecx = c;
    f.leaf1_edx = d;
  }
  if (__get_cpuid_max(0, nullptr) >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    f.leaf7_ebx = b;
    f.leaf7_ecx = c;
  }
  if (has(f.leaf1_ecx, 27)) {  // OSXSAVE: XGETBV is available
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    f.os_state = (uint64_t{hi} << 32) | lo;
  }
  return f;
}

int64_t detect_targets() {
  const CpuFeatures f = read_features();
  int64_t targets = HWY_SCALAR | HWY_EMU128;  // plain code runs anywhere
  const bool ssse3 = has(f.leaf1_edx, 26) && has(f.leaf1_ecx, 0) && has(f.leaf1_ecx, 9);
  if (!ssse3) return targets;
  targets |= HWY_SSSE3;
  // SSE4.1, SSE4.2, PCLMULQDQ, AES
  const bool sse4 = has(f.leaf1_ecx, 19) && has(f.leaf1_ecx, 20) && has(f.leaf1_ecx, 1) &&
                    has(f.leaf1_ecx, 25);
  if (!sse4) return targets;
  targets |= HWY_SSE4;
  // AVX, FMA, F16C; AVX2, BMI1, BMI2; the OS saves the XMM and YMM state.
  const bool avx2 = has(f.leaf1_ecx, 28) && has(f.leaf1_ecx, 12) && has(f.leaf1_ecx, 29) &&
                    has(f.leaf7_ebx, 5) && has(f.leaf7_ebx, 3) && has(f.leaf7_ebx, 8) &&
                    (f.os_state & 0x6) == 0x6;
  if (!avx2) return targets;
  targets |= HWY_AVX2;
  // AVX-512 F, DQ, BW, VL; the OS saves the mask and all ZMM registers.
  const bool avx3 = has(f.leaf7_ebx, 16) && has(f.leaf7_ebx, 17) && has(f.leaf7_ebx, 30) &&
                    has(f.leaf7_ebx, 31) && (f.os_state & 0xE6) == 0xE6;
  if (!avx3) return targets;
  targets |= HWY_AVX3;
  // VBMI, VBMI2, VAES, VPCLMULQDQ, VNNI, BITALG, VPOPCNTDQ. The target is also
  // compiled for AVX-VNNI, which no code here uses (it has no int8 dot products).
  const bool avx3_dl = has(f.leaf7_ecx, 1) && has(f.leaf7_ecx, 6) && has(f.leaf7_ecx, 9) &&
                       has(f.leaf7_ecx, 10) && has(f.leaf7_ecx, 11) && has(f.leaf7_ecx, 12) &&
                       has(f.leaf7_ecx, 14);
  if (avx3_dl) targets |= HWY_AVX3_DL;
  return targets;
}

#elif defined(__aarch64__) && defined(__linux__)

// The kernel's feature bits (asm/hwcap.h), spelt out for older headers.
constexpr unsigned long HWCAP_SVE_BIT = 1ul << 22;
constexpr unsigned long HWCAP2_SVE2_BIT = 1ul << 1;
constexpr int PR_SVE_GET_VL_CODE = 51;
constexpr long PR_SVE_VL_LEN_MASK_BITS = 0xffff;

// This thread's SVE vector length in bytes, or 0 when the kernel will not say.
long sve_vector_bytes() {
  const long vl = prctl(PR_SVE_GET_VL_CODE, 0, 0, 0, 0);
  return vl < 0 ? 0 : (vl & PR_SVE_VL_LEN_MASK_BITS);
}

int64_t detect_targets() {
  // A64 always has NEON.
  int64_t targets = HWY_SCALAR | HWY_EMU128 | HWY_NEON;
  const unsigned long hwcap = getauxval(AT_HWCAP);
  const unsigned long hwcap2 = getauxval(AT_HWCAP2);
  if (!(hwcap & HWCAP_SVE_BIT)) return targets;
  targets |= HWY_SVE;
  const bool sve2 = (hwcap2 & HWCAP2_SVE2_BIT) != 0;
  if (sve2) targets |= HWY_SVE2;
  // The fixed-length targets are compiled for one vector length and are
  // right only on a CPU that has exactly that length.
  const long bytes = sve_vector_bytes();
  if (bytes == 32) targets |= HWY_SVE_256;
  if (sve2 && bytes == 16) targets |= HWY_SVE2_128;
  return targets;
}

#else

// Architectures without run-time detection here (s390x, POWER, RISC-V ...):
// the targets the compiler's own flags already require, and the portable
// ones (Highway 1.0.3 has no s390x vector target, so that is EMU128 there).
int64_t detect_targets() { return HWY_ENABLED_BASELINE | HWY_SCALAR | HWY_EMU128; }

#endif

}  // namespace

int64_t supported_targets() {
  static const int64_t supported = detect_targets() & HWY_TARGETS;
  return supported;
}

namespace {

// The slots calls may use, 0 until the first call detects them. An override
// rewrites it, so a choice costs the same with or without one.
std::atomic<int64_t> g_enabled_slots{0};

}  // namespace

int64_t enabled_slots() {
  const int64_t slots = g_enabled_slots.load(std::memory_order_relaxed);
  if (HWY_LIKELY(slots != 0)) return slots;
  const int64_t detected = slots_of_targets(supported_targets());
  g_enabled_slots.store(detected, std::memory_order_relaxed);
  return detected;
}

void override_target(int64_t target) {
  const int64_t slots = slots_of_targets(target == 0 ? supported_targets() : target);
  g_enabled_slots.store(slots, std::memory_order_relaxed);
}

}  // namespace linscale
