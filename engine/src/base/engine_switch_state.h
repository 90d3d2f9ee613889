// The engine's pass-order override: plain state that the plan reads once per
// plan. Nothing installed writes it. Atomic, so an override made on one
// thread is seen by plans built on others.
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

}  // namespace switch_state
}  // namespace linscale
