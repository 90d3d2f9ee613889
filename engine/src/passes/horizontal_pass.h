// The horizontal pass's arithmetic: each output sample of a row summed from
// its x contributor list. filter_row, the scalar reference here, defines the
// results; the vector routines (horizontal_pass_simd.cpp, chosen by
// dispatch.h) run the same sums over the layouts of horizontal_layouts.h and
// give the same bits. Every product is rounded to float before it is added;
// each sum starts at 0 and runs in list order.
#pragma once

#include <cstdint>

#include "layout/horizontal_layouts.h"
#include "linscale/contributors.h"
#include "layout/periodic_layout.h"

namespace linscale {

// Scalar reference.
// Pdst[d] = 0 + Psrc[e0] * w0 + Psrc[e1] * w1 ... over list d, for d in 0..dst_len-1
void filter_row(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len);

// Vector twin, chosen for the CPU: filter_row(Pdst, Psrc, contrib, dst_len),
// run over Ppacked (the same table packed) when it is not null, else over
// `contrib` itself. Pscratch is the caller's own scratch for Ppacked's
// periodic layout (build_periodic_scratch; needed only when it has one), so
// engines can share one packing.
void filter_row_fast(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len,
                     const PackedContributors* Ppacked, PeriodicScratch* Pscratch);

// Name of the instruction set the horizontal routines run on now
// ("reference" while the scalar routines are forced).
const char* horizontal_pass_target_name();

// What each target of horizontal_pass_simd.cpp provides (see dispatch.h).
struct HorizontalPassOps {
  void (*filter_row_packed)(float* Pdst, const float* Psrc, const PackedContributors& packed,
                            PeriodicScratch* Pscratch);
  int64_t target;  // the Highway target bit the routine is compiled for
};

}  // namespace linscale
