// The horizontal pass's routines per instruction set, over the layouts of
// horizontal_layouts.h: packed groups through lane runs (horizontal_runs-inl.h),
// gathers or, on AVX-512, permute windows; periodic layouts as row sums over
// phase rows.
// Highway compiles this file once per target (foreach_target.h); dispatch.h
// picks the target per call. Each lane is its own output sample, so the
// results are the reference's bits.
//
// Every product goes through Mul and then Add, never MulAdd: a fused
// multiply-add rounds once where the reference rounds twice.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "passes/horizontal_pass_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstdint>

#include "passes/combine_rows-inl.h"
#include "passes/dispatch.h"
#include "layout/horizontal_layouts.h"
#include "passes/horizontal_pass.h"
#include "linscale/assert.h"
#include "layout/periodic_layout.h"

// The raw AVX-512 paths, for the targets that have them.
#undef LINSCALE_AVX512_PATHS
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
#define LINSCALE_AVX512_PATHS 1
#include "passes/horizontal_pass_avx512-inl.h"
#else
#define LINSCALE_AVX512_PATHS 0
#endif
// The raw AVX2 paths: tiles of plain loads where the portable code would gather.
#undef LINSCALE_AVX2_PATHS
#if HWY_TARGET == HWY_AVX2
#define LINSCALE_AVX2_PATHS 1
#include "passes/horizontal_pass_avx2-inl.h"
#else
#define LINSCALE_AVX2_PATHS 0
#endif
#include "passes/horizontal_runs-inl.h"

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {

// Positions from 0 by whole vectors of kQ (2..4) phases; returns how many are done.
template <int kQ>
HWY_INLINE int interleave_phase_vectors(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Pfrom,
                                        int per_phase) {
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
      hn::StoreInterleaved4(v0, v1, hn::LoadU(d, phase(2) + m), hn::LoadU(d, phase(3) + m), d,
                            Pto);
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
  if (q == 2) m = interleave_phase_vectors<2>(Pdst, Pfrom, per_phase);
  if (q == 3) m = interleave_phase_vectors<3>(Pdst, Pfrom, per_phase);
  if (q == 4) m = interleave_phase_vectors<4>(Pdst, Pfrom, per_phase);
#if LINSCALE_AVX512_PATHS
  if (q > 4) m = interleave_phase_tiles(Pdst, Prun_out, q, per_phase);
#elif LINSCALE_AVX2_PATHS
  if (q > 4) m = interleave_phases_tiles(Pdst, Prun_out, q, per_phase);
#endif
  for (; m < per_phase; ++m) {
    for (int j = 0; j < q; ++j) Pdst[j + q * m] = phase(j)[m];
  }
}

// Splits the row into the layout's phase rows: Pphases[s * phase_len + i] = Psrc[s + p*i].
HWY_INLINE void split_phases(const PeriodicLayout& layout, float* HWY_RESTRICT Pphases,
                             const float* HWY_RESTRICT Psrc) {
  const int p = layout.in_period;
  const int per_phase = layout.outputs_per_phase;
#if LINSCALE_AVX512_PATHS
  // Short periods: a few two-vector permutes per phase vector; longer ones: tiles.
  const int transposed =
      p > SPLIT_PERMUTE_MAX_PERIOD ? split_phases_transposed(layout, Pphases, Psrc) : 0;
#elif LINSCALE_AVX2_PATHS
  const int transposed = split_phases_tiles(layout, Pphases, Psrc);
#endif
  for (int s = 0; s < p; ++s) {
    float* Pphase = Pphases + static_cast<int64_t>(s) * layout.phase_len;
    int i = 0;
#if LINSCALE_AVX512_PATHS
    if (p > SPLIT_PERMUTE_MAX_PERIOD) {
      i = transposed;
    } else {
      i = split_phase_vectors(Pphase, Psrc, s, p, per_phase,
                              std::make_integer_sequence<int, SPLIT_PERMUTE_MAX_PERIOD / 2>());
    }
#elif LINSCALE_AVX2_PATHS
    i = transposed;
#else
    const DF d;
    const hn::RebindToSigned<DF> di;
    const int N = static_cast<int>(hn::Lanes(d));
    const auto step = hn::Mul(hn::Iota(di, 0), hn::Set(di, p));
    for (; i + N <= per_phase; i += N) {
      hn::StoreU(hn::GatherIndex(d, Psrc + s + static_cast<int64_t>(p) * i, step), d, Pphase + i);
    }
#endif
    for (; i < per_phase; ++i) Pphase[i] = Psrc[s + static_cast<int64_t>(p) * i];
  }
}

// The horizontal pass over a periodic layout: one row sum per output phase,
// then the phases interleaved, then the outputs near the ends from the table.
void FilterRowPeriodic(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Psrc,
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
HWY_INLINE void FilterGroup(float* HWY_RESTRICT Pout, const float* HWY_RESTRICT Psrc,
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

void FilterRowPacked(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Psrc,
                     const PackedContributors& packed, PeriodicScratch* Pscratch) {
  if (packed.periodic) {
    FilterRowPeriodic(Pdst, Psrc, *packed.periodic, *Pscratch);
    return;
  }
  const int full_groups = packed.dst_len / PACK_LANES;
#if LINSCALE_AVX512_PATHS
  // Window groups wait here for a partner of the same kind and window count.
  int pending_held[PACK_MAX_WINDOWS + 1] = {-1, -1, -1, -1, -1};
  int pending_entry = -1;
#endif
  for (int g = 0; g < packed.group_count; ++g) {
    const int64_t start = packed.group_start[g];
    const int entries = packed.group_start[g + 1] - packed.group_start[g];
    const int32_t* Pbase = packed.base + packed.index_start[g];
    const int32_t* Poffset = packed.offset + int64_t{packed.index_start[g]} * PACK_LANES;
    const float* Pweight = packed.weight + start * PACK_LANES;
    if (packed.window_kind[g] == LANE_RUNS) {
      const int32_t* Pstart = packed.lane_start + int64_t{g} * PACK_LANES;
      HWY_ALIGN float Ptail[PACK_LANES];
      float* Pout = g < full_groups ? Pdst + g * PACK_LANES : Ptail;
      FilterRuns(Pout, Psrc, Pstart, Pweight, entries);
      const int lanes = g < full_groups ? PACK_LANES : packed.dst_len - g * PACK_LANES;
      SumOddLanes(Pout, Psrc, Pstart, packed.table + g * PACK_LANES, lanes);
      if (Pout == Ptail) {
        for (int l = 0; l < lanes; ++l) Pdst[g * PACK_LANES + l] = Ptail[l];
      }
      continue;
    }
#if LINSCALE_AVX512_PATHS
    if (packed.window_kind[g] == WINDOWS_HELD) {
      int& pending = pending_held[packed.windows[g]];
      if (pending < 0) {
        pending = g;
      } else {
        filter_held_pair(Pdst, Psrc, packed, pending, g);
        pending = -1;
      }
      continue;
    }
    if (packed.window_kind[g] == WINDOWS_PER_ENTRY) {
      if (pending_entry < 0) {
        pending_entry = g;
      } else {
        FilterWindowPair(Pdst + pending_entry * PACK_LANES, Pdst + g * PACK_LANES, Psrc,
                         window_group(packed, pending_entry), window_group(packed, g));
        pending_entry = -1;
      }
      continue;
    }
#endif
    if (g < full_groups) {
      FilterGroup(Pdst + g * PACK_LANES, Psrc, Pbase, Poffset, Pweight, entries);
    } else {
      // The last, partial group: its padding lanes must not reach past the row.
      HWY_ALIGN float Ptail[PACK_LANES];
      FilterGroup(Ptail, Psrc, Pbase, Poffset, Pweight, entries);
      for (int l = 0; l < packed.dst_len - g * PACK_LANES; ++l) Pdst[g * PACK_LANES + l] = Ptail[l];
    }
  }
#if LINSCALE_AVX512_PATHS
  // Groups left without a partner take the gathers.
  int leftovers[PACK_MAX_WINDOWS + 2];
  for (int t = 0; t <= PACK_MAX_WINDOWS; ++t) leftovers[t] = pending_held[t];
  leftovers[PACK_MAX_WINDOWS + 1] = pending_entry;
  for (int g : leftovers) {
    if (g < 0) continue;
    const WindowGroup w = window_group(packed, g);
    FilterGroup(Pdst + g * PACK_LANES, Psrc, w.Pbase, w.Poffset, w.Pweight, w.entries);
  }
#endif
}

constexpr HorizontalPassOps kHorizontalPassOps = {&FilterRowPacked, HWY_TARGET};

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace linscale {

LINSCALE_DISPATCH_TABLE(kHorizontalPassOps);

void filter_row_fast(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len,
                     const PackedContributors* Ppacked, PeriodicScratch* Pscratch) {
  if (switch_state::reference_row_ops_forced() || !Ppacked) {
    filter_row(Pdst, Psrc, contrib, dst_len);
    return;
  }
  LINSCALE_ASSERT(!Ppacked->periodic || Pscratch);
  kHorizontalPassOpsTable.chosen().filter_row_packed(Pdst, Psrc, *Ppacked, Pscratch);
}

const char* horizontal_pass_target_name() {
  if (switch_state::reference_row_ops_forced()) return "reference";
  return hwy::TargetName(kHorizontalPassOpsTable.chosen().target);
}

}  // namespace linscale

#endif  // HWY_ONCE
