// Resolves the row routines once per plan (row_passes.h).
#include "passes/row_passes.h"

#include <hwy/targets.h>

#include <atomic>

#include "passes/horizontal_pass.h"
#include "passes/vertical_pass.h"

namespace linscale {
namespace {

// Relaxed access is enough because the flag publishes no other data; a plan built while it changes
// may see either value.
std::atomic<bool> g_reference_row_passes{false};

}  // namespace

RowPasses resolve_row_passes() {
  if (g_reference_row_passes.load(std::memory_order_relaxed)) {
    // Returning here bypasses both dispatch tables, so the reference flag outranks whatever target
    // they would choose.
    return {&filter_row_from_table, &scale_combine_rows, &clamp_row, "reference", "reference"};
  }
  // Each table makes its own choice, so the two reported target names need not match.
  const HorizontalPassOps& horizontal = horizontal_pass_table().chosen();
  const VerticalPassOps& vertical = vertical_pass_table().chosen();
  return {horizontal.filter_row, vertical.combine_rows, vertical.clamp_row,
          hwy::TargetName(horizontal.target), hwy::TargetName(vertical.target)};
}

void override_with_reference_row_passes(bool on) {
  g_reference_row_passes.store(on, std::memory_order_relaxed);
}

// Resolves afresh on each call, so an existing plan may be running something else.
const char* horizontal_pass_target_name() { return resolve_row_passes().horizontal_target; }

const char* vertical_pass_target_name() { return resolve_row_passes().vertical_target; }

}  // namespace linscale
