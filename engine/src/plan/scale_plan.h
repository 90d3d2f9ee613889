// Everything about one resize that does not change from channel to channel or
// band to band: sizes, contributor tables, the packed horizontal layout and
// the pass order. Built once, then only read, so any number of engines on any
// number of threads can share it.
#pragma once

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

// Builds a plan for a src -> dst resize. Null tables are built here from the
// filter; given ones are borrowed (they must fit the sizes and outlive the
// plan). Returns a status; on success *PPplan owns the plan, on failure it is
// null and nothing is left allocated. With two_threads the y table is built on
// a second thread meanwhile (the same tables; a resize that will run on
// several threads anyway need not wait for both in turn).
int build_scale_plan(int src_x, int src_y, int dst_x, int dst_y, int edge_mode, float sample_lo,
                     float sample_hi, const char* filter_name,
                     const ContributorList* shared_contrib_x,
                     const ContributorList* shared_contrib_y, float kernel_x_scale,
                     float kernel_y_scale, float src_x_offset, float src_y_offset,
                     ScalePlan** PPplan, bool two_threads = false);

// Null is a no-op.
void free_scale_plan(ScalePlan* Pplan);

}  // namespace linscale
