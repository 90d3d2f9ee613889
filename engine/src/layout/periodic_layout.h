// The horizontal pass of a ratio with a short period, laid out as plain row
// sums so it vectorises like the vertical pass.
//
// When src_len / dst_len reduces to p / q with small p and q, output
// r + q*m (0 <= r < q) of the row's interior has a list of the same length
// for every m, and its k-th source index steps by p with m. Split the source row into
// p phase rows (phase s holds Psrc[s], Psrc[s + p], ...) and each output
// phase r becomes
//
//   out_r[m] = 0 + row_0[m] * w_0 + row_1[m] * w_1 + ...
//
// where row_k is a phase row shifted to the k-th source index: the products
// and sums of filter_row for each output, in the same order. Rounding in the
// window centres can change a weight's last bit from one output to the next;
// such a run keeps a weight per output (w_k becomes w_k[m]). Outputs near
// the ends, whose lists are cut or folded by the edge mode, are listed in
// `uncovered` and summed from the table itself.
#pragma once

#include <cstdint>

#include "linscale/contributors.h"

namespace linscale {

// Longest periods worth splitting: p phase rows of the source, q output phases.
constexpr int PERIODIC_MAX_IN_PERIOD = 128;
constexpr int PERIODIC_MAX_OUT_PERIOD = 16;
// Shortest run worth a row sum: one vector of outputs.
constexpr int PERIODIC_MIN_RUN = 16;

// Outputs phase + q * (first_m + i) for i in 0..count-1: lists of one
// length whose source indices step by p.
struct PeriodicRun {
  int phase;
  int first_m;
  int count;
  int entries;           // list length
  int first_entry;       // the run's entries in row_offset
  int per_output;        // weights: 0 one per entry; 1 one per entry and output
  int64_t first_weight;  // the run's weights: entry k's at weight[first_weight + k] or,
                         // per output, weight[first_weight + k * count + i]
};

struct PeriodicLayout {
  int src_len;
  int dst_len;
  int in_period;          // p; 1 reads the source row itself
  int out_period;         // q; 1 writes the destination row directly
  int phase_len;          // floats per phase row (p > 1)
  int outputs_per_phase;  // dst_len / q
  int run_count;
  PeriodicRun* runs;             // by output phase, then position
  int32_t* row_offset;           // per entry: where row_k starts, in the phase rows (or the source)
  float* weight;                 // per run, as PeriodicRun::first_weight says
  int uncovered_count;           // outputs outside the runs
  int32_t* uncovered;            // their indices
  const ContributorList* table;  // the table the layout was made from, for `uncovered`
  int entry_count;               // entries over all runs
  void* block;                   // the heap block, for free
};

// The periodic layout of a finished table, or null when the ratio has no short
// period, the interior is not uniform, or memory runs out (the caller then
// uses another layout). The table must outlive the layout.
PeriodicLayout* build_periodic_layout(const ContributorList* table, int src_len, int dst_len);
// Null is a no-op.
void free_periodic_layout(PeriodicLayout* Playout);

// Memory one engine rewrites on every row it runs through a layout; the
// layout itself stays read-only, so engines on several threads can share it.
struct PeriodicScratch {
  const float** rows;  // per entry
  float* phases;       // in_period * phase_len (in_period > 1)
  float* run_out;      // dst_len (out_period > 1)
  void* block;         // the heap block, for free
};

// Scratch for `layout`, or null when memory runs out.
PeriodicScratch* build_periodic_scratch(const PeriodicLayout* Playout);
// Null is a no-op.
void free_periodic_scratch(PeriodicScratch* Pscratch);

}  // namespace linscale
