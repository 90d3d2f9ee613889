// Overrides of choices the engine otherwise makes itself (the pass order,
// the vector row routines, the vector target), so that each choice can be
// run against the others: plain state that the dispatch point, the row
// wrappers and the plan read. Written only through engine_switches.h
// (tests/support), never by anything installed or by the tool. Atomics, so a
// switch made on one thread is seen by engines running on others.
#pragma once

#include <atomic>
#include <cstdint>

namespace linscale {
namespace switch_state {

enum PassOrder : int {
  PASS_ORDER_AUTO = 0,
  PASS_ORDER_HORIZONTAL_FIRST = 1,
  PASS_ORDER_VERTICAL_FIRST = 2
};

// Overrides the cost-based pass order of plans built afterwards.
inline std::atomic<int> g_pass_order{PASS_ORDER_AUTO};
// Runs the scalar reference row routines in place of the vector ones.
inline std::atomic<bool> g_reference_row_ops{false};
inline bool reference_row_ops_forced() {
  return g_reference_row_ops.load(std::memory_order_relaxed);
}
// One Highway target bit (HWY_AVX2, HWY_SCALAR, ...) every vector call runs
// on, or 0 for the best one this CPU supports.
inline std::atomic<int64_t> g_forced_target{0};

}  // namespace switch_state
}  // namespace linscale
