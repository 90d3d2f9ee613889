// The horizontal pass's arithmetic: each output sample of a row summed from
// its x contributor list. filter_row, the scalar reference here, defines the
// results; the vector routines (horizontal_pass_simd.cpp, resolved for an
// engine by row_passes.h) run the same sums over the layouts of
// horizontal_layouts.h and give the same bits. Every product is rounded to
// float before it is added; each sum starts at 0 and runs in list order.
#pragma once

#include <cstdint>

#include "layout/horizontal_layouts.h"
#include "layout/periodic_layout.h"
#include "linscale/contributors.h"
#include "passes/dispatch.h"

namespace linscale {

// Scalar reference.
// Pdst[d] = 0 + Psrc[e0] * w0 + Psrc[e1] * w1 ... over list d, for d in 0..dst_len-1
void filter_row(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len);

// The reference with the vector routines' parameters: Ppacked and Pscratch unused.
void filter_row_from_table(float* Pdst, const float* Psrc, const ContributorList* contrib,
                           int dst_len, const PackedContributors* Ppacked,
                           PeriodicScratch* Pscratch);

// Name of the instruction set the horizontal routines of engines built now
// run on ("reference" while the scalar routines are overriding them).
const char* horizontal_pass_target_name();

// What each target of horizontal_pass_simd.cpp provides (see dispatch.h):
// filter_row's twin, run over Ppacked (the same table packed) when it is not
// null, else over `contrib` itself. Pscratch is the caller's own scratch for
// Ppacked's periodic layout (build_periodic_scratch; needed only when it has
// one), so engines can share one packing.
struct HorizontalPassOps {
  void (*filter_row)(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len,
                     const PackedContributors* Ppacked, PeriodicScratch* Pscratch);
  int64_t target;       // the Highway target bit the routine is compiled for
  uint32_t fast_paths;  // the PassFastPath bits (row_passes.h) it is compiled with
};

// Every target's routines, for the CPU's choice and for checking what each has.
const DispatchTable<HorizontalPassOps>& horizontal_pass_table();

}  // namespace linscale
