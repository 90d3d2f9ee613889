// Everything about one resize that does not change from channel to channel or
// band to band: sizes, contributor tables, the packed horizontal layout and
// the pass order. Built once, then only read, so any number of engines on any
// number of threads can share it.
#pragma once

#include "base/heap_block.h"
#include "linscale/contributors.h"
#include "passes/row_passes.h"

namespace linscale {

struct PackedContributors;

struct ScalePlan {
  int src_x;
  int src_y;
  int dst_x;
  int dst_y;
  int edge_mode;
  float clamp_lo;  // outputs clamped to [clamp_lo, clamp_hi] when clamp_hi > clamp_lo
  float clamp_hi;
  const ContributorList* contrib_x;
  const ContributorList* contrib_y;
  bool owns_contrib_x;  // false: borrowed from another engine, not freed here
  bool owns_contrib_y;
  bool vertical_first;           // the whole image's pass order, for every band too
  int intermediate_x;            // row length between the passes
  int longest_y;                 // longest y list
  PackedContributors* packed_x;  // null when dst_x is narrower than one lane group
  RowPasses row_passes;          // the row routines every engine of the plan runs
};

// One axis of a resize, every field named so that a scale and an offset
// cannot trade places unnoticed.
struct AxisRequest {
  int src_length = 0;
  int dst_length = 0;
  // For a table the plan builds: the kernel widened (> 1) or narrowed (< 1),
  // and the source sampling positions shifted by this many samples.
  float kernel_scale = 1.0f;
  float src_offset = 0.0f;
  // A finished table to borrow instead; it must fit the lengths and outlive
  // the plan. The scale and offset are then not used.
  const ContributorList* shared_table = nullptr;
};

struct ScalePlanRequest {
  AxisRequest x;
  AxisRequest y;
  int edge_mode = EDGE_CLAMP;
  // Outputs clamped to [sample_lo, sample_hi] when sample_hi > sample_lo.
  float sample_lo = 0.0f;
  float sample_hi = 0.0f;
  const char* filter_name = nullptr;  // null: DEFAULT_FILTER_NAME
  // Build the y table on a second thread meanwhile (the same tables; a resize
  // that will run on several threads anyway need not wait for both in turn).
  bool two_threads = false;
};

// Null is a no-op.
void free_scale_plan(ScalePlan* Pplan);

using OwnedScalePlan = Owned<ScalePlan, free_scale_plan>;

// Builds the plan a request describes. Returns a status; on success *Pplan
// holds the plan, on failure it holds none and nothing is left allocated.
int build_scale_plan(const ScalePlanRequest& request, OwnedScalePlan* Pplan);

// 1..max_length: a length the engine takes (a count of samples or channels).
inline bool length_valid(int length, int max_length) { return length >= 1 && length <= max_length; }

}  // namespace linscale
