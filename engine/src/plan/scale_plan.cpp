// Building the read-only part of a resize, shared by every engine of it.
#include "plan/scale_plan.h"

#include <cstdlib>
#include <new>
#include <thread>
#include <utility>

#include "base/engine_switch_state.h"
#include "layout/horizontal_layouts.h"
#include "linscale/status.h"

namespace linscale {
namespace {

// 64-bit: a 16384-sample axis with a wide filter passes 2^31 entries times rows.
int64_t sum_counts(const ContributorList* table, int n) {
  int64_t total = 0;
  for (int i = 0; i < n; ++i) total += table[i].count;
  return total;
}

int status_for(BuildFailure why) {
  switch (why) {
    case BUILD_LIST_TOO_LONG:
      return STATUS_LIST_TOO_LONG;
    case BUILD_INVALID_ARGUMENT:
      return STATUS_INVALID_ARGUMENT;
    case BUILD_NO_WEIGHTS:
      return STATUS_NO_WEIGHTS;
    default:
      return STATUS_NO_MEMORY;
  }
}

// Sizes come from callers (ultimately from files): refused, not asserted; so
// are the scale and offset of a table the plan is to build. The builder checks
// these too; checking them first gives a violation the same status whatever
// else would fail. False for NaN.
bool axis_valid(const AxisRequest& axis) {
  if (!length_valid(axis.src_length, MAX_SOURCE_LENGTH) ||
      !length_valid(axis.dst_length, MAX_DESTINATION_LENGTH)) {
    return false;
  }
  return axis.shared_table ||
         (axis.kernel_scale >= MIN_KERNEL_SCALE && axis.kernel_scale <= MAX_KERNEL_SCALE &&
          axis.src_offset >= -MAX_SOURCE_OFFSET && axis.src_offset <= MAX_SOURCE_OFFSET);
}

// A borrowed table is taken as it is; otherwise one is built from the filter.
int take_table(const ContributorList*& Ptable, bool& owned, const AxisRequest& axis, int edge_mode,
               const FilterEntry& filter) {
  if (axis.shared_table) {
    Ptable = axis.shared_table;
    owned = false;
    return STATUS_OK;
  }
  BuildFailure why = BUILD_OK;
  Ptable = build_contributor_table(axis.src_length, axis.dst_length, edge_mode, filter.kernel,
                                   filter.support, axis.kernel_scale, axis.src_offset, &why);
  owned = Ptable != nullptr;
  return Ptable ? STATUS_OK : status_for(why);
}

// Vertical multiply-adds are weighted 4/3 against horizontal ones.
void decide_pass_order(ScalePlan* Pplan) {
  const int64_t X = sum_counts(Pplan->contrib_x, Pplan->dst_x);
  const int64_t Y = sum_counts(Pplan->contrib_y, Pplan->dst_y);
  const int64_t H = X * Pplan->src_y + (4 * Y * Pplan->dst_x) / 3;
  const int64_t V = (4 * Y * Pplan->src_x) / 3 + X * Pplan->dst_y;
  bool vertical_first = (H > V) || (H == V && Pplan->src_x < Pplan->dst_x);
  const int forced = switch_state::g_pass_order.load(std::memory_order_relaxed);
  if (forced != switch_state::PASS_ORDER_AUTO) {
    vertical_first = forced == switch_state::PASS_ORDER_VERTICAL_FIRST;
  }
  Pplan->vertical_first = vertical_first;
  Pplan->intermediate_x = vertical_first ? Pplan->src_x : Pplan->dst_x;
}

int fill_plan(ScalePlan* Pplan, const ScalePlanRequest& request) {
  // Looked up even when both tables are borrowed, so a bad name never goes unnoticed.
  const FilterEntry* filter = find_filter(request.filter_name);
  if (!filter) return STATUS_UNKNOWN_FILTER;
  auto take_y = [&] {
    return take_table(Pplan->contrib_y, Pplan->owns_contrib_y, request.y, Pplan->edge_mode,
                      *filter);
  };
  // On two threads the y table is built beside the x table and its packing;
  // the statuses are still reported x first, then y, then the packing.
  int y_status = STATUS_OK;
  std::thread y_builder;
  if (request.two_threads && !request.y.shared_table) {
    try {
      y_builder = std::thread([&] { y_status = take_y(); });
    } catch (...) {
      // No second thread: the y table is built below, on this one.
    }
  }
  const int x_status =
      take_table(Pplan->contrib_x, Pplan->owns_contrib_x, request.x, Pplan->edge_mode, *filter);
  // Narrower destinations keep the plain table: padding a whole group for a
  // few long lists would cost more memory than it saves time.
  int packing_status = STATUS_OK;
  if (x_status == STATUS_OK && Pplan->dst_x >= PACK_LANES) {
    Pplan->packed_x = build_packed_contributors(Pplan->contrib_x, Pplan->src_x, Pplan->dst_x);
    if (!Pplan->packed_x) packing_status = STATUS_NO_MEMORY;
  }
  if (y_builder.joinable()) {
    y_builder.join();
  } else if (x_status == STATUS_OK) {
    y_status = take_y();
  }
  if (x_status != STATUS_OK) return x_status;
  if (y_status != STATUS_OK) return y_status;
  if (packing_status != STATUS_OK) return packing_status;
  decide_pass_order(Pplan);
  for (int d = 0; d < Pplan->dst_y; ++d) {
    if (Pplan->contrib_y[d].count > Pplan->longest_y) Pplan->longest_y = Pplan->contrib_y[d].count;
  }
  return STATUS_OK;
}

}  // namespace

int build_scale_plan(const ScalePlanRequest& request, OwnedScalePlan* Pplan) {
  Pplan->reset();
  if (!axis_valid(request.x) || !axis_valid(request.y)) return STATUS_INVALID_ARGUMENT;
  OwnedScalePlan plan(new (std::nothrow) ScalePlan{});
  if (!plan) return STATUS_NO_MEMORY;
  plan->src_x = request.x.src_length;
  plan->src_y = request.y.src_length;
  plan->dst_x = request.x.dst_length;
  plan->dst_y = request.y.dst_length;
  plan->edge_mode = request.edge_mode;
  plan->clamp_lo = request.sample_lo;
  plan->clamp_hi = request.sample_hi;
  plan->row_passes = resolve_row_passes();
  const int status = fill_plan(plan, request);
  if (status == STATUS_OK) *Pplan = std::move(plan);
  return status;
}

void free_scale_plan(ScalePlan* Pplan) {
  if (!Pplan) return;
  if (Pplan->owns_contrib_x) free_contributor_table(Pplan->contrib_x);
  if (Pplan->owns_contrib_y) free_contributor_table(Pplan->contrib_y);
  free_packed_contributors(Pplan->packed_x);
  delete Pplan;
}

}  // namespace linscale
