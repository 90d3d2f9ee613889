// The row routines an engine runs, resolved once when its plan is built: the
// vector routines of the best target this CPU supports, or what the
// overrides (a target, or the scalar reference) say. Engines then call
// through these pointers, so neither the dispatch nor the overrides cost
// anything per row. Overrides take effect for plans built afterwards.
#pragma once

#include <cstdint>

#include "layout/horizontal_layouts.h"
#include "layout/periodic_layout.h"
#include "linscale/contributors.h"

namespace linscale {

// The fast paths a target's routines are compiled with (the fast_paths of
// HorizontalPassOps and VerticalPassOps), each with the least x86 target
// whose capabilities give it: every target at or above that one must have it.
enum PassFastPath : uint32_t {
  // The clamp as min/max, whose x86 operand rules keep NaN and -0 as the
  // reference does (SSSE3).
  FAST_PATH_CLAMP_MIN_MAX = 1u << 0,
  // Periodic rows split into phase rows and interleaved again by tiles of
  // plain loads, not gathers (AVX2).
  FAST_PATH_PHASE_TILES = 1u << 1,
  // Short periods split by two-vector permutes, window groups read without
  // gathers, lane runs eight entries per load (AVX-512).
  FAST_PATH_PERMUTES = 1u << 2,
};

struct RowPasses {
  // filter_row over the packed layout when there is one (HorizontalPassOps).
  void (*filter_row)(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len,
                     const PackedContributors* Ppacked, PeriodicScratch* Pscratch);
  // scale_combine_rows and clamp_row, or their vector twins (VerticalPassOps).
  void (*combine_rows)(float* Pdst, const float* const* Prows, const float* weights, int count,
                       int n);
  void (*clamp_row)(float* Pdst, int n, float lo, float hi);
  const char* horizontal_target;  // instruction set names, or "reference"
  const char* vertical_target;
};

// The routines for an engine built now.
RowPasses resolve_row_passes();

// Makes plans built afterwards run the scalar reference routines (on), or
// the vector ones again (off).
void override_with_reference_row_passes(bool on);

}  // namespace linscale
