// Temporary: removed once the conversions use dispatch.h. Until then
// color_convert_simd.cpp still dispatches through HWY_EXPORT /
// HWY_DYNAMIC_DISPATCH, which need these three functions of libhwy; they are
// answered from dispatch.cpp's detection and follow the same forced target as
// dispatch.h, so tests that force each target reach both. The test switches
// (tests/support/engine_switches.cpp) call GetChosenTarget().Update after
// forcing a target; that line goes with this file.
#include <hwy/targets.h>

#include <cstdint>

#include "dispatch.h"
#include "engine_switch_state.h"

namespace hwy {

int64_t SupportedTargets() {
  const int64_t forced = linscale::switch_state::g_forced_target.load();
  return forced != 0 ? forced : linscale::supported_targets();
}

ChosenTarget& GetChosenTarget() {
  static ChosenTarget chosen;
  return chosen;
}

void SetSupportedTargetsForTest(int64_t targets) {
  linscale::switch_state::g_forced_target.store(targets);
  GetChosenTarget().Update(SupportedTargets());
}

}  // namespace hwy
