// The run-time half of Highway's dispatch, done here: which of the compiled
// instruction sets this CPU and OS can run. HWY_DYNAMIC_DISPATCH calls these
// three functions; defining them ourselves keeps Highway header-only for us,
// so no process pays for loading libhwy.so (whose start-up measures a timer
// for ~2 ms). Each set needs every feature its code is compiled with. A
// program that links libhwy as well gets these definitions, not the library's.
#include <cpuid.h>
#include <hwy/targets.h>

#include <atomic>
#include <cstdint>

namespace {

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

// Non-zero while a test restricts the targets.
std::atomic<int64_t> g_targets_for_test{0};

}  // namespace

namespace hwy {

int64_t SupportedTargets() {
  static const int64_t detected = detect_targets();
  const int64_t forced = g_targets_for_test.load();
  return forced != 0 ? forced : detected;
}

ChosenTarget& GetChosenTarget() {
  static ChosenTarget chosen;
  return chosen;
}

void SetSupportedTargetsForTest(int64_t targets) {
  g_targets_for_test.store(targets);
  GetChosenTarget().Update(SupportedTargets());
}

}  // namespace hwy
