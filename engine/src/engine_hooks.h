// Switches for tests and benchmarks only; the tool never touches them.
// Both are process-wide and read by engines constructed (pass order) or rows
// run (reference ops) afterwards; set them before starting any work.
#pragma once

namespace linscale {
namespace hooks {

enum PassOrder {
  PASS_ORDER_AUTO = 0,
  PASS_ORDER_HORIZONTAL_FIRST = 1,
  PASS_ORDER_VERTICAL_FIRST = 2
};

// Overrides the engine's cost-based choice of pass order.
void force_pass_order(PassOrder order);
PassOrder forced_pass_order();

// Runs the scalar reference row routines in place of the vector ones.
void force_reference_row_ops(bool on);
bool reference_row_ops_forced();

}  // namespace hooks
}  // namespace linscale
