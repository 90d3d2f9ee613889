// The test and benchmark switches (see engine_switches.h).
#include "engine_switches.h"

#include <hwy/targets.h>

#include "passes/dispatch.h"
#include "passes/row_passes.h"

namespace linscale {
namespace switches {

void force_pass_order(PassOrder order) { switch_state::g_pass_order.store(order); }

void force_reference_row_ops(bool on) { override_with_reference_row_passes(on); }

std::vector<int64_t> supported_targets() {
  std::vector<int64_t> targets;
  // Lower bits are better targets.
  for (int64_t left = linscale::supported_targets(); left != 0; left &= left - 1) {
    targets.push_back(left & -left);
  }
  return targets;
}

void force_target(int64_t target) { override_target(target); }

const char* target_name(int64_t target) { return hwy::TargetName(target); }

}  // namespace switches
}  // namespace linscale
