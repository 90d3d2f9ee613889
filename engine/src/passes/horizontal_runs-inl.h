// The horizontal pass over GROUP_LANE_RUNS groups (horizontal_layouts.h):
// lane l of a group reads Psrc[lane_start[l] + k] for entry k. Four entries
// at a time, each lane's four samples are loaded as one 128-bit block, and a
// 4 x 4 transpose within each block turns them into four vectors that hold
// entry k + j across the lanes: no gathers, one load per lane and step.
// Wider targets put the blocks of 4 * B lanes side by side in one vector.
//
// Included by horizontal_pass_simd.cpp inside each target's compilation
// (hence the toggle guard). Each lane is its own output sample: Mul then
// Add, in list order from 0, the scalar reference's bits.
#if defined(LINSCALE_PASSES_HORIZONTAL_RUNS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef LINSCALE_PASSES_HORIZONTAL_RUNS_INL_H_
#undef LINSCALE_PASSES_HORIZONTAL_RUNS_INL_H_
#else
#define LINSCALE_PASSES_HORIZONTAL_RUNS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

#include "layout/horizontal_layouts.h"
#include "linscale/contributors.h"
#include "simd/target_caps.h"
#include "simd/x86_avx512-inl.h"

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The irregular lanes of a lane-runs group (lane_start RUN_FROM_TABLE),
// summed from their lists side by side: up to RUN_MAX_IRREGULAR_LANES
// independent add chains instead of one list after another.
HWY_INLINE void sum_irregular_lanes(float* HWY_RESTRICT Pout, const float* HWY_RESTRICT Psrc,
                                    const int32_t* HWY_RESTRICT Pstart,
                                    const ContributorList* Plists, int lanes) {
  const Contributor* Pentries[RUN_MAX_IRREGULAR_LANES];
  int counts[RUN_MAX_IRREGULAR_LANES];
  int at[RUN_MAX_IRREGULAR_LANES];
  int irregular = 0, longest = 0;
  for (int l = 0; l < lanes; ++l) {
    if (Pstart[l] != RUN_FROM_TABLE) continue;
    Pentries[irregular] = Plists[l].entries;
    counts[irregular] = Plists[l].count;
    at[irregular] = l;
    if (counts[irregular] > longest) longest = counts[irregular];
    ++irregular;
  }
  if (irregular == 0) return;
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
  static_assert(RUN_MAX_IRREGULAR_LANES == 4, "one running sum per irregular lane");
  for (int k = 0; k < longest; ++k) {
    if (k < counts[0]) s0 = Psrc[Pentries[0][k].src_index] * Pentries[0][k].weight + s0;
    if (irregular > 1 && k < counts[1]) {
      s1 = Psrc[Pentries[1][k].src_index] * Pentries[1][k].weight + s1;
    }
    if (irregular > 2 && k < counts[2]) {
      s2 = Psrc[Pentries[2][k].src_index] * Pentries[2][k].weight + s2;
    }
    if (irregular > 3 && k < counts[3]) {
      s3 = Psrc[Pentries[3][k].src_index] * Pentries[3][k].weight + s3;
    }
  }
  Pout[at[0]] = s0;
  if (irregular > 1) Pout[at[1]] = s1;
  if (irregular > 2) Pout[at[2]] = s2;
  if (irregular > 3) Pout[at[3]] = s3;
}

#if HWY_TARGET == HWY_SCALAR

// One lane per vector: sixteen plain running sums, independent of each other.
HWY_INLINE void filter_lane_runs(float* HWY_RESTRICT Pout, const float* HWY_RESTRICT Psrc,
                                 const int32_t* HWY_RESTRICT Pstart,
                                 const float* HWY_RESTRICT Pweight, int entries) {
  float sum[PACK_LANES] = {};
  int32_t start[PACK_LANES];
  for (int l = 0; l < PACK_LANES; ++l) start[l] = Pstart[l] == RUN_FROM_TABLE ? 0 : Pstart[l];
  for (int k = 0; k < entries; ++k) {
    for (int l = 0; l < PACK_LANES; ++l) {
      sum[l] = Psrc[start[l] + k] * Pweight[k * PACK_LANES + l] + sum[l];
    }
  }
  for (int l = 0; l < PACK_LANES; ++l) Pout[l] = sum[l];
}

#else

// Blocks of four lanes per vector: four on AVX-512, two on AVX2, one on every
// other target (where 128 bits is the one width that all vector sizes share).
#if LINSCALE_TARGET_HAS_AVX512
constexpr int RUN_BLOCKS = 4;
#elif LINSCALE_TARGET_HAS_AVX2
constexpr int RUN_BLOCKS = 2;
#else
constexpr int RUN_BLOCKS = 1;
#endif
using RunTag = hn::CappedTag<float, 4 * RUN_BLOCKS>;

// Block b of the result: 4 samples from Plane[4 * b], Plane being one lane
// pointer per vector lane, four apart.
template <int BLOCKS>
HWY_INLINE hn::VFromD<hn::CappedTag<float, 4 * BLOCKS> > load_blocks(const float* const* Plane,
                                                                     int64_t k) {
  if constexpr (BLOCKS == 1) {
    return hn::LoadU(hn::CappedTag<float, 4>(), Plane[0] + k);
  } else {
    const hn::CappedTag<float, 4 * BLOCKS> d;
    return hn::Combine(d, load_blocks<BLOCKS / 2>(Plane + 2 * BLOCKS, k),
                       load_blocks<BLOCKS / 2>(Plane, k));
  }
}

// Rows r_i hold lane 4b + i's samples k..k+3 in block b: transposed within
// each block they give entries k..k+3 across the lanes, weighted and added in
// entry order.
HWY_INLINE hn::VFromD<RunTag> transpose_and_add(hn::VFromD<RunTag> sum, hn::VFromD<RunTag> r0,
                                                hn::VFromD<RunTag> r1, hn::VFromD<RunTag> r2,
                                                hn::VFromD<RunTag> r3,
                                                const float* HWY_RESTRICT Pweight, int64_t k) {
  const RunTag d;
  const hn::Repartition<uint64_t, RunTag> du;
  const auto t0 = hn::BitCast(du, hn::InterleaveLower(d, r0, r1));
  const auto t1 = hn::BitCast(du, hn::InterleaveLower(d, r2, r3));
  const auto t2 = hn::BitCast(du, hn::InterleaveUpper(d, r0, r1));
  const auto t3 = hn::BitCast(du, hn::InterleaveUpper(d, r2, r3));
  const float* Pw = Pweight + k * PACK_LANES;
  const auto c0 = hn::BitCast(d, hn::InterleaveLower(du, t0, t1));
  sum = hn::Add(hn::Mul(c0, hn::LoadU(d, Pw)), sum);
  const auto c1 = hn::BitCast(d, hn::InterleaveUpper(du, t0, t1));
  sum = hn::Add(hn::Mul(c1, hn::LoadU(d, Pw + PACK_LANES)), sum);
  const auto c2 = hn::BitCast(d, hn::InterleaveLower(du, t2, t3));
  sum = hn::Add(hn::Mul(c2, hn::LoadU(d, Pw + 2 * PACK_LANES)), sum);
  const auto c3 = hn::BitCast(d, hn::InterleaveUpper(du, t2, t3));
  return hn::Add(hn::Mul(c3, hn::LoadU(d, Pw + 3 * PACK_LANES)), sum);
}

// Four entries from k for the 4 * RUN_BLOCKS lanes whose run pointers are Plane[0..].
HWY_INLINE hn::VFromD<RunTag> run_step(hn::VFromD<RunTag> sum, const float* const* Plane,
                                       const float* HWY_RESTRICT Pweight, int64_t k) {
  return transpose_and_add(sum, load_blocks<RUN_BLOCKS>(Plane + 0, k),
                           load_blocks<RUN_BLOCKS>(Plane + 1, k),
                           load_blocks<RUN_BLOCKS>(Plane + 2, k),
                           load_blocks<RUN_BLOCKS>(Plane + 3, k), Pweight, k);
}

#if LINSCALE_TARGET_HAS_AVX512
// Eight entries from k: one load per lane serves both steps (half the loads
// and fewer shuffles than two run_steps).
HWY_INLINE hn::VFromD<RunTag> run_step_8_entries(hn::VFromD<RunTag> sum, const float* const* Plane,
                                                 const float* HWY_RESTRICT Pweight, int64_t k) {
  hn::VFromD<RunTag> a[4], b[4];
  load_run_rows_8_entries(Plane, k, a, b);
  sum = transpose_and_add(sum, a[0], a[1], a[2], a[3], Pweight, k);
  return transpose_and_add(sum, b[0], b[1], b[2], b[3], Pweight, k + 4);
}
#endif

// Lane pointers in vector order: vector lane 4b + i reads group lane
// 4b + i, as block b of row i. Entries is a multiple of RUN_STEP. The
// group's PACK_LANES / (4 * RUN_BLOCKS) vectors run side by side, as
// independent add chains.
HWY_INLINE void filter_lane_runs(float* HWY_RESTRICT Pout, const float* HWY_RESTRICT Psrc,
                                 const int32_t* HWY_RESTRICT Pstart,
                                 const float* HWY_RESTRICT Pweight, int entries) {
  const RunTag d;
  constexpr int W = 4 * RUN_BLOCKS;
  static_assert(RUN_STEP == 4, "one step is a 4 x 4 transpose");
  static_assert(W == PACK_LANES || 2 * W == PACK_LANES || 4 * W == PACK_LANES,
                "one, two or four vectors per group");
  const float* Plane[PACK_LANES];
  // Irregular lanes, summed from the table, read the row's start with weight 0 meanwhile.
  for (int l = 0; l < PACK_LANES; ++l)
    Plane[l] = Psrc + (Pstart[l] == RUN_FROM_TABLE ? 0 : Pstart[l]);
  if constexpr (W == PACK_LANES) {
    auto s0 = hn::Zero(d);
    int k = 0;
#if LINSCALE_TARGET_HAS_AVX512
    for (; k + 2 * RUN_STEP <= entries; k += 2 * RUN_STEP) {
      s0 = run_step_8_entries(s0, Plane, Pweight, k);
    }
#endif
    for (; k < entries; k += RUN_STEP) s0 = run_step(s0, Plane, Pweight, k);
    hn::StoreU(s0, d, Pout);
  } else if constexpr (2 * W == PACK_LANES) {
    auto s0 = hn::Zero(d);
    auto s1 = hn::Zero(d);
    for (int k = 0; k < entries; k += RUN_STEP) {
      s0 = run_step(s0, Plane, Pweight, k);
      s1 = run_step(s1, Plane + W, Pweight + W, k);
    }
    hn::StoreU(s0, d, Pout);
    hn::StoreU(s1, d, Pout + W);
  } else {
    auto s0 = hn::Zero(d);
    auto s1 = hn::Zero(d);
    auto s2 = hn::Zero(d);
    auto s3 = hn::Zero(d);
    for (int k = 0; k < entries; k += RUN_STEP) {
      s0 = run_step(s0, Plane, Pweight, k);
      s1 = run_step(s1, Plane + W, Pweight + W, k);
      s2 = run_step(s2, Plane + 2 * W, Pweight + 2 * W, k);
      s3 = run_step(s3, Plane + 3 * W, Pweight + 3 * W, k);
    }
    hn::StoreU(s0, d, Pout);
    hn::StoreU(s1, d, Pout + W);
    hn::StoreU(s2, d, Pout + 2 * W);
    hn::StoreU(s3, d, Pout + 3 * W);
  }
}

#endif  // HWY_TARGET == HWY_SCALAR

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#endif  // LINSCALE_PASSES_HORIZONTAL_RUNS_INL_H_ toggle
