// The engine's side of the test and benchmark switches: plain state that the
// dispatch point, the row wrappers and the plan read. Only the test switches
// library (tests/support/engine_switches.h) writes it; nothing installed can,
// and the tool never does. Atomics, so a switch made on one thread is seen by
// engines running on others.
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
