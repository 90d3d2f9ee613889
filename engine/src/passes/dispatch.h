// The one place that decides which compiled instruction set the vector code
// runs on. The CPU is examined once per process (dispatch.cpp); each call
// through a table then picks the best target that this CPU supports and the
// table's file was compiled for, or the one an override names. Highway
// is used for its headers only: nothing here needs libhwy or defines
// anything in namespace hwy.
//
// How a vector file (a Highway foreach_target file) joins:
//   1. In a plain header, a struct of function pointers plus the target:
//        struct FooOps {
//          void (*run)(float* Pdst, int n);
//          int64_t target;  // HWY_TARGET, for hwy::TargetName
//        };
//   2. Per target, inside namespace linscale::HWY_NAMESPACE, one constant
//      (constant-initialised, so it is ready before any static constructor):
//        constexpr FooOps kFooOps = {&Run, HWY_TARGET};
//   3. In the file's HWY_ONCE part, at namespace linscale scope, one line:
//        LINSCALE_DISPATCH_TABLE(kFooOps);
//      and every call goes through the table it defines:
//        kFooOpsTable.chosen().run(Pdst, n);
// The row passes resolve their tables once per plan (row_passes.h) instead
// of calling chosen() per row.
#pragma once

#include <hwy/highway.h>

#include <cstdint>
#include <type_traits>

namespace linscale {

// A table has one slot per target of Highway's HWY_CHOOSE_TARGET_LIST (best
// first), then one for the fallback: the compile-time baseline, which is the
// plain code (SCALAR) on x86-64 and s390x and NEON on 64-bit Arm. Slot s is bit
// s of a slot mask; the best slot of a mask is its lowest set bit.
#ifdef HWY_CHOOSE_TARGET_LIST
#define LINSCALE_CHOOSE_TARGET_LIST(OPS) HWY_CHOOSE_TARGET_LIST(OPS)
#else  // an architecture Highway knows no vector targets for: the fallback alone
#define LINSCALE_CHOOSE_TARGET_LIST(OPS) nullptr
#endif
constexpr int DISPATCH_SLOTS = HWY_MAX_DYNAMIC_TARGETS + 1;
constexpr int64_t FALLBACK_SLOT = int64_t{1} << HWY_MAX_DYNAMIC_TARGETS;

// The slots of a set of Highway target bits (HWY_AVX2 | HWY_SSE4 ...). The
// plain targets have the fallback slot alone: where Highway knows no vector
// targets (s390x), its shift would put SCALAR's bit on slot 0, which is empty.
constexpr int64_t slots_of_targets(int64_t targets) {
  return (HWY_CHOSEN_TARGET_SHIFT(targets & ~(HWY_SCALAR | HWY_EMU128)) >> 1) | FALLBACK_SLOT;
}

// Targets that this CPU (and its OS) can run and the vector code is compiled
// for, as Highway target bits; detected once.
int64_t supported_targets();
// The slots a call may use now: the supported targets, or the overriding one.
int64_t enabled_slots();
// Makes every table choice afterwards take `target` (one Highway target bit
// that is supported), or the best supported target again for 0.
void override_target(int64_t target);

template <class Ops>
struct DispatchTable {
  const Ops* ops[DISPATCH_SLOTS];
  int64_t compiled_slots;  // the targets the table's own file was compiled for

  const Ops& chosen() const {
    const uint64_t usable = static_cast<uint64_t>(enabled_slots() & compiled_slots);
    return *ops[hwy::Num0BitsBelowLS1Bit_Nonzero64(usable)];
  }
};

}  // namespace linscale

// Defines OPS##Table, a DispatchTable over the per-target constants OPS (see
// the top of this file). Expanded in the HWY_ONCE part of the file that
// defines them, at namespace linscale scope.
#define LINSCALE_DISPATCH_TABLE(OPS)                                                 \
  static constexpr ::linscale::DispatchTable<                                        \
      std::remove_const_t<decltype(HWY_STATIC_DISPATCH(OPS))> >                      \
      HWY_CONCAT(OPS, Table) = {                                                     \
          {LINSCALE_CHOOSE_TARGET_LIST(OPS), HWY_CHOOSE_FALLBACK(OPS)},              \
          ::linscale::slots_of_targets(HWY_TARGETS)}
