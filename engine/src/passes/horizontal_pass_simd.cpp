// The horizontal pass's routines per instruction set, over the layouts of
// horizontal_layouts.h: packed groups through lane runs
// (horizontal_runs-inl.h), gathers or, with two-vector permutes, windows;
// periodic layouts as row sums over phase rows.
// Highway compiles this file once per target (foreach_target.h);
// row_passes.h picks the target once per plan. Each lane is its own output
// sample, so the results are the reference's bits.
//
// Every product goes through Mul and then Add, never MulAdd: a fused
// multiply-add rounds once where the reference rounds twice.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "passes/horizontal_pass_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstdint>

#include "layout/horizontal_layouts.h"
#include "layout/periodic_layout.h"
#include "linscale/assert.h"
#include "passes/combine_rows-inl.h"
#include "passes/dispatch.h"
#include "passes/horizontal_pass.h"
#include "passes/horizontal_runs-inl.h"
#include "passes/row_passes.h"
#include "simd/target_caps.h"
#include "simd/x86_avx2-inl.h"
#include "simd/x86_avx512-inl.h"

// The fast paths each target takes, chosen by what its instruction set can
// do, so a newer target keeps them; its ops entry records them.
// Phase tiles: 16 x 16 by AVX-512 shuffles, 8 x 4 from plain 128-bit loads
// where gathers are slow (AVX2), else gathers.
#undef LINSCALE_PHASE_TILES
#undef LINSCALE_PERMUTES
#if LINSCALE_TARGET_HAS_AVX512
#define LINSCALE_PHASE_TILES 16
#define LINSCALE_PERMUTES 1
#elif LINSCALE_TARGET_HAS_AVX2
#define LINSCALE_PHASE_TILES 8
#define LINSCALE_PERMUTES 0
#else
#define LINSCALE_PHASE_TILES 0
#define LINSCALE_PERMUTES 0
#endif

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Positions from 0 by whole vectors of kQ (2..4) phases; returns how many are done.
template <int kQ>
HWY_INLINE int interleave_phases_by_stores(float* HWY_RESTRICT Pdst,
                                           const float* HWY_RESTRICT Pfrom, int per_phase) {
  const DF d;
  const int N = static_cast<int>(hn::Lanes(d));
  auto phase = [&](int j) { return Pfrom + static_cast<int64_t>(j) * per_phase; };
  int m = 0;
  for (; m + N <= per_phase; m += N) {
    float* Pto = Pdst + static_cast<int64_t>(kQ) * m;
    const auto v0 = hn::LoadU(d, phase(0) + m);
    const auto v1 = hn::LoadU(d, phase(1) + m);
    if (kQ == 2) hn::StoreInterleaved2(v0, v1, d, Pto);
    if (kQ == 3) hn::StoreInterleaved3(v0, v1, hn::LoadU(d, phase(2) + m), d, Pto);
    if (kQ == 4) {
      hn::StoreInterleaved4(v0, v1, hn::LoadU(d, phase(2) + m), hn::LoadU(d, phase(3) + m), d, Pto);
    }
  }
  return m;
}

// Pdst[r + q*m] = run_out[r * per_phase + m] for every phase r and position m.
HWY_NOINLINE void interleave_phases(float* HWY_RESTRICT Pdst, const PeriodicLayout& layout,
                                    const float* HWY_RESTRICT Prun_out) {
  const int q = layout.out_period;
  const int per_phase = layout.outputs_per_phase;
  const float* Pfrom = Prun_out;
  auto phase = [&](int j) { return Pfrom + static_cast<int64_t>(j) * per_phase; };
  int m = 0;
  if (q == 2) m = interleave_phases_by_stores<2>(Pdst, Pfrom, per_phase);
  if (q == 3) m = interleave_phases_by_stores<3>(Pdst, Pfrom, per_phase);
  if (q == 4) m = interleave_phases_by_stores<4>(Pdst, Pfrom, per_phase);
#if LINSCALE_PHASE_TILES == 16
  if (q > 4) m = interleave_phases_16x16_tiles(Pdst, Prun_out, q, per_phase);
#elif LINSCALE_PHASE_TILES == 8
  if (q > 4) m = interleave_phases_8x4_tiles(Pdst, Prun_out, q, per_phase);
#endif
  for (; m < per_phase; ++m) {
    for (int j = 0; j < q; ++j) Pdst[j + q * m] = phase(j)[m];
  }
}

// Phase row s gathered by whole vectors; returns how many samples are done.
HWY_INLINE int split_phase_by_gathers(float* HWY_RESTRICT Pphase, const float* HWY_RESTRICT Psrc,
                                      int s, int p, int per_phase) {
  const DF d;
  const hn::RebindToSigned<DF> di;
  const int N = static_cast<int>(hn::Lanes(d));
  const auto step = hn::Mul(hn::Iota(di, 0), hn::Set(di, p));
  int i = 0;
  for (; i + N <= per_phase; i += N) {
    hn::StoreU(hn::GatherIndex(d, Psrc + s + static_cast<int64_t>(p) * i, step), d, Pphase + i);
  }
  return i;
}

// Splits the row into the layout's phase rows: Pphases[s * phase_len + i] = Psrc[s + p*i].
HWY_INLINE void split_phases(const PeriodicLayout& layout, float* HWY_RESTRICT Pphases,
                             const float* HWY_RESTRICT Psrc) {
  const int p = layout.in_period;
  const int per_phase = layout.outputs_per_phase;
#if LINSCALE_PHASE_TILES == 16
  // Short periods: a few two-vector permutes per phase vector; longer ones: tiles.
  const int tiled =
      p > SPLIT_PERMUTE_MAX_PERIOD ? split_phases_16x16_tiles(layout, Pphases, Psrc) : 0;
#elif LINSCALE_PHASE_TILES == 8
  const int tiled = split_phases_8x4_tiles(layout, Pphases, Psrc);
#endif
  for (int s = 0; s < p; ++s) {
    float* Pphase = Pphases + static_cast<int64_t>(s) * layout.phase_len;
#if LINSCALE_PHASE_TILES == 16
    int i = p > SPLIT_PERMUTE_MAX_PERIOD ? tiled
                                         : split_phase_short_period(Pphase, Psrc, s, p, per_phase);
#elif LINSCALE_PHASE_TILES == 8
    int i = tiled;
#else
    int i = split_phase_by_gathers(Pphase, Psrc, s, p, per_phase);
#endif
    for (; i < per_phase; ++i) Pphase[i] = Psrc[s + static_cast<int64_t>(p) * i];
  }
}

// The horizontal pass over a periodic layout: one row sum per output phase,
// then the phases interleaved, then the outputs near the ends from the table.
void filter_row_periodic(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Psrc,
                         const PeriodicLayout& layout, const PeriodicScratch& scratch) {
  const int p = layout.in_period;
  const int q = layout.out_period;
  const int per_phase = layout.outputs_per_phase;
  const float* Pfrom = Psrc;
  if (p > 1) {
    split_phases(layout, scratch.phases, Psrc);
    Pfrom = scratch.phases;
  }
  for (int j = 0; j < layout.run_count; ++j) {
    const PeriodicRun& run = layout.runs[j];
    const float** Prows = scratch.rows + run.first_entry;
    for (int k = 0; k < run.entries; ++k) Prows[k] = Pfrom + layout.row_offset[run.first_entry + k];
    float* Pout = q == 1 ? Pdst : scratch.run_out + static_cast<int64_t>(run.phase) * per_phase;
    const float* Pweight = layout.weight + run.first_weight;
    if (run.per_output) {
      combine_rows<true, true>(Pout + run.first_m, Prows, Pweight, run.entries, run.count);
    } else {
      combine_rows<true>(Pout + run.first_m, Prows, Pweight, run.entries, run.count);
    }
  }
  // All phases at once; outputs outside the runs get stale values, rewritten below.
  if (q > 1) interleave_phases(Pdst, layout, scratch.run_out);
  for (int u = 0; u < layout.uncovered_count; ++u) {
    const int out = layout.uncovered[u];
    filter_row(Pdst + out, Psrc, layout.table + out, 1);
  }
}

// One group of PACK_LANES outputs: lane l of entry k reads
// Psrc[base[k] + offset[k][l]]. Each vector of lanes carries its own running
// sums, entry by entry in list order; two vectors at a time keep two
// independent add chains in flight. Vectors are capped at PACK_LANES; when
// their lane count is known only at run time (SVE) and does not divide the
// group, the last one ends at the group's end, and the lanes it repeats get
// the same bits again.
HWY_INLINE void gather_group(float* HWY_RESTRICT Pout, const float* HWY_RESTRICT Psrc,
                             const int32_t* HWY_RESTRICT Pbase, const int32_t* HWY_RESTRICT Poffset,
                             const float* HWY_RESTRICT Pweight, int entries) {
  const hn::CappedTag<float, PACK_LANES> d;
  const hn::RebindToSigned<decltype(d)> di;
  const int N = static_cast<int>(hn::Lanes(d));
  auto lanes_from = [&](int l) {
    auto s = hn::Zero(d);
    for (int k = 0; k < entries; ++k) {
      const auto v =
          hn::GatherIndex(d, Psrc + Pbase[k], hn::LoadU(di, Poffset + k * PACK_LANES + l));
      s = hn::Add(hn::Mul(v, hn::LoadU(d, Pweight + k * PACK_LANES + l)), s);
    }
    hn::StoreU(s, d, Pout + l);
  };
  int l = 0;
  for (; l + 2 * N <= PACK_LANES; l += 2 * N) {
    auto s0 = hn::Zero(d);
    auto s1 = hn::Zero(d);
    for (int k = 0; k < entries; ++k) {
      const int32_t* Po = Poffset + k * PACK_LANES + l;
      const float* Pw = Pweight + k * PACK_LANES + l;
      const auto v0 = hn::GatherIndex(d, Psrc + Pbase[k], hn::LoadU(di, Po));
      const auto v1 = hn::GatherIndex(d, Psrc + Pbase[k], hn::LoadU(di, Po + N));
      s0 = hn::Add(hn::Mul(v0, hn::LoadU(d, Pw)), s0);
      s1 = hn::Add(hn::Mul(v1, hn::LoadU(d, Pw + N)), s1);
    }
    hn::StoreU(s0, d, Pout + l);
    hn::StoreU(s1, d, Pout + l + N);
  }
  for (; l + N <= PACK_LANES; l += N) lanes_from(l);
  if (l < PACK_LANES) lanes_from(PACK_LANES - N);
}

// Outputs of group g into the row; the last, partial group goes through a
// tail buffer so that its padding lanes do not reach past the row.
template <class FilterGroup>
HWY_INLINE void filter_group_into_row(float* HWY_RESTRICT Pdst, const PackedContributors& packed,
                                      int g, const FilterGroup& filter_group) {
  const int lanes = packed.dst_len - g * PACK_LANES;
  if (lanes >= PACK_LANES) {
    filter_group(Pdst + g * PACK_LANES, PACK_LANES);
    return;
  }
  HWY_ALIGN float Ptail[PACK_LANES];
  filter_group(Ptail, lanes);
  for (int l = 0; l < lanes; ++l) Pdst[g * PACK_LANES + l] = Ptail[l];
}

HWY_INLINE void gather_group_into_row(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Psrc,
                                      const PackedContributors& packed, int g) {
  const int64_t start = packed.group_start[g];
  const int entries = packed.group_start[g + 1] - packed.group_start[g];
  const int32_t* Pbase = packed.base + packed.index_start[g];
  const int32_t* Poffset = packed.offset + int64_t{packed.index_start[g]} * PACK_LANES;
  const float* Pweight = packed.weight + start * PACK_LANES;
  filter_group_into_row(Pdst, packed, g, [&](float* Pout, int /*lanes*/) {
    gather_group(Pout, Psrc, Pbase, Poffset, Pweight, entries);
  });
}

// Every group of a packed row by its kind: lane runs, gathers, and window
// groups by permutes where the target has them (else they gather).
void filter_row_packed(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Psrc,
                       const PackedContributors& packed) {
  for (int g = 0; g < packed.group_count; ++g) {
    const int32_t kind = packed.group_kind[g];
    if (kind == GROUP_LANE_RUNS) {
      const int32_t* Pstart = packed.lane_start + int64_t{g} * PACK_LANES;
      const float* Pweight = packed.weight + int64_t{packed.group_start[g]} * PACK_LANES;
      const int entries = packed.group_start[g + 1] - packed.group_start[g];
      filter_group_into_row(Pdst, packed, g, [&](float* Pout, int lanes) {
        filter_lane_runs(Pout, Psrc, Pstart, Pweight, entries);
        sum_irregular_lanes(Pout, Psrc, Pstart, packed.table + g * PACK_LANES, lanes);
      });
      continue;
    }
    const bool by_permutes =
        LINSCALE_PERMUTES && (kind == GROUP_WINDOWS_HELD || kind == GROUP_WINDOWS_PER_ENTRY);
    if (!by_permutes) gather_group_into_row(Pdst, Psrc, packed, g);
  }
#if LINSCALE_PERMUTES
  int unpaired[WINDOW_GROUPS_UNPAIRED_MAX];
  const int unpaired_count = filter_window_groups_in_pairs(Pdst, Psrc, packed, unpaired);
  for (int i = 0; i < unpaired_count; ++i) gather_group_into_row(Pdst, Psrc, packed, unpaired[i]);
#endif
}

void filter_row_through_layout(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Psrc,
                               const ContributorList* contrib, int dst_len,
                               const PackedContributors* Ppacked, PeriodicScratch* Pscratch) {
  if (!Ppacked) {
    filter_row(Pdst, Psrc, contrib, dst_len);
  } else if (Ppacked->periodic) {
    LINSCALE_ASSERT(Pscratch);
    filter_row_periodic(Pdst, Psrc, *Ppacked->periodic, *Pscratch);
  } else {
    filter_row_packed(Pdst, Psrc, *Ppacked);
  }
}

constexpr HorizontalPassOps kHorizontalPassOps = {
    &filter_row_through_layout, HWY_TARGET,
    (LINSCALE_PHASE_TILES ? FAST_PATH_PHASE_TILES : 0u) |
        (LINSCALE_PERMUTES ? FAST_PATH_PERMUTES : 0u)};

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace linscale {

LINSCALE_DISPATCH_TABLE(kHorizontalPassOps);

const DispatchTable<HorizontalPassOps>& horizontal_pass_table() { return kHorizontalPassOpsTable; }

}  // namespace linscale

#endif  // HWY_ONCE
