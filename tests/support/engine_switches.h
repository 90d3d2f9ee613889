// Switches for tests and benchmarks only (CMake target
// linscale_test_switches): force one vector target, the scalar reference row
// routines, or a pass order, through the engine's private overrides, which
// nothing installed exposes. Process-wide, and read when a plan is built:
// set them before building the engines they should affect (pass order and
// row routines: plans built afterwards; a target also steers the other
// dispatched calls, such as the colour conversions, from then on).
#pragma once

#include <cstdint>
#include <vector>

#include "base/engine_switch_state.h"

namespace linscale {
namespace switches {

using PassOrder = switch_state::PassOrder;
using switch_state::PASS_ORDER_AUTO;
using switch_state::PASS_ORDER_HORIZONTAL_FIRST;
using switch_state::PASS_ORDER_VERTICAL_FIRST;

// Overrides the engine's cost-based choice of pass order.
void force_pass_order(PassOrder order);

// Runs the scalar reference row routines in place of the vector ones.
void force_reference_row_ops(bool on);

// The vector targets this binary carries and this CPU supports, as Highway
// target bits, best first.
std::vector<int64_t> supported_targets();
// Runs every vector routine on `target` (one of supported_targets()); 0 goes
// back to the CPU's best.
void force_target(int64_t target);
// The name Highway gives a target bit ("AVX2", "SCALAR", ...).
const char* target_name(int64_t target);

}  // namespace switches
}  // namespace linscale
