// The x contributor table re-laid for the vector horizontal pass, built once
// per plan in plain code and then only read. Two layouts: packed groups of
// PACK_LANES outputs (here), or, when the ratio has a short period, the
// periodic layout of periodic_layout.h, which the packing then carries.
//
// Each output sample gets the same products and sums, in the same order, as
// the scalar reference: lanes hold different output samples, never parts of
// one sample's sum. So the results are bit-identical for finite input.
// Non-finite input is safe (no out-of-range reads) but may spread NaN into
// neighbouring outputs through weight-0 padding entries.
#pragma once

#include <cstdint>

#include "linscale/contributors.h"
#include "layout/periodic_layout.h"

namespace linscale {

// Outputs per group of the packed horizontal layout: a multiple of every
// target's float lane count, so one layout serves every target.
constexpr int PACK_LANES = 16;

// An x contributor table re-laid for the vectorised horizontal pass; read-only
// once built, so engines on several threads can share it. Outputs
// are taken in groups of PACK_LANES; each group is padded to its longest list
// with weight-0 entries (an exact no-op on a running sum, which is never -0).
// Entry k of a group has one base source index and, per lane, the offset from
// it and the weight, side by side: lane l reads Psrc[base + offset[l]].
//
// Each group is of one kind (GroupKind). Targets with two-vector permutes
// read a group without gathers when its samples fit at most
// PACK_MAX_WINDOWS windows of 32 inside the row: either all its entries
// share one base, so the windows are loaded once and held
// (GROUP_WINDOWS_HELD: enlargements and reductions up to about fourfold), or
// each entry's offsets from its own base fit (GROUP_WINDOWS_PER_ENTRY: up to
// about sixfold), the windows then loaded per entry.
//
// Other groups whose lists ascend (larger reductions) are GROUP_LANE_RUNS:
// lane l reads the run Psrc[lane_start[l] + k] for entry k, so a target loads
// a few samples per lane and transposes them instead of gathering. Gaps and
// the ends of shorter lists get weight 0, and a list near the row's end
// starts its run early with weight-0 entries in front (0 + x * 0 is +0 for
// finite x, so the sum still starts at +0). The run length is a multiple of
// RUN_STEP and never passes the row's end. Up to RUN_MAX_IRREGULAR_LANES
// irregular lanes, whose indices repeat or turn (at the edges), have
// lane_start RUN_FROM_TABLE: they are summed from the table on their own.
// Groups of no other kind are GROUP_GATHER: base and offsets per entry, read
// by gathers (and window groups too, on targets without permutes).
constexpr int PACK_MAX_WINDOWS = 4;
constexpr int RUN_STEP = 4;
constexpr int RUN_MAX_IRREGULAR_LANES = 4;
constexpr int32_t RUN_FROM_TABLE = -1;
enum GroupKind : int32_t {
  GROUP_GATHER = 0,
  GROUP_WINDOWS_HELD = 1,
  GROUP_WINDOWS_PER_ENTRY = 2,
  GROUP_LANE_RUNS = 3,
};
struct PackedContributors {
  int dst_len;
  int group_count;
  int32_t* group_start;          // group_count + 1 weight rows; group g has [start[g], start[g+1])
  int32_t* index_start;          // group_count + 1: where a group's base and offset entries begin
  int32_t* group_kind;           // per group: a GroupKind
  int32_t* windows;              // per group: 32-sample windows its offsets need, or 0
  int32_t* lane_start;           // PACK_LANES per group: lane run starts (GROUP_LANE_RUNS only)
  int32_t* base;                 // per entry: index the offsets count from (not GROUP_LANE_RUNS)
  int32_t* offset;               // PACK_LANES per entry (not GROUP_LANE_RUNS)
  float* weight;                 // PACK_LANES per weight row
  const ContributorList* table;  // the table packed, for lanes summed on their own
  PeriodicLayout* periodic;      // when not null, used instead of the groups (group_count is 0)
  void* block;                   // the heap block, for free
};

// Packs a finished table of dst_len lists over src_len source samples, in the
// periodic layout when the ratio has one; null when memory runs out. The
// table is only read, and must outlive the packing.
PackedContributors* build_packed_contributors(const ContributorList* table, int src_len,
                                              int dst_len);
// Null is a no-op.
void free_packed_contributors(PackedContributors* Ppacked);

}  // namespace linscale
