// Vectorised row routines: a schedule of the arithmetic in row_ops.cpp.
// Highway compiles this file once per instruction set (foreach_target.h) and
// the exported table below picks the best one the CPU has, per call.
//
// Every product goes through Mul and then Add, never MulAdd: a fused
// multiply-add rounds once where the reference rounds twice.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "row_ops_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "row_ops_simd.h"

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;

// The same sum as scale_set_row + scale_add_row for one sample.
inline float combine_sample(const float* const* Prows, const float* weights, int count, int x) {
  float sum = Prows[0][x] * weights[0];
  for (int i = 1; i < count; ++i) sum = Prows[i][x] * weights[i] + sum;
  return sum;
}

void CombineRows(float* HWY_RESTRICT Pdst, const float* const* Prows, const float* weights,
                 int count, int n) {
  const DF d;
  const int N = static_cast<int>(hn::Lanes(d));
  int x = 0;
  // Four vectors of columns at a time: four independent sums hide the add latency.
  for (; x + 4 * N <= n; x += 4 * N) {
    auto w = hn::Set(d, weights[0]);
    const float* Prow = Prows[0] + x;
    auto s0 = hn::Mul(hn::LoadU(d, Prow), w);
    auto s1 = hn::Mul(hn::LoadU(d, Prow + N), w);
    auto s2 = hn::Mul(hn::LoadU(d, Prow + 2 * N), w);
    auto s3 = hn::Mul(hn::LoadU(d, Prow + 3 * N), w);
    for (int i = 1; i < count; ++i) {
      w = hn::Set(d, weights[i]);
      Prow = Prows[i] + x;
      s0 = hn::Add(hn::Mul(hn::LoadU(d, Prow), w), s0);
      s1 = hn::Add(hn::Mul(hn::LoadU(d, Prow + N), w), s1);
      s2 = hn::Add(hn::Mul(hn::LoadU(d, Prow + 2 * N), w), s2);
      s3 = hn::Add(hn::Mul(hn::LoadU(d, Prow + 3 * N), w), s3);
    }
    hn::StoreU(s0, d, Pdst + x);
    hn::StoreU(s1, d, Pdst + x + N);
    hn::StoreU(s2, d, Pdst + x + 2 * N);
    hn::StoreU(s3, d, Pdst + x + 3 * N);
  }
  for (; x + N <= n; x += N) {
    auto s = hn::Mul(hn::LoadU(d, Prows[0] + x), hn::Set(d, weights[0]));
    for (int i = 1; i < count; ++i) {
      s = hn::Add(hn::Mul(hn::LoadU(d, Prows[i] + x), hn::Set(d, weights[i])), s);
    }
    hn::StoreU(s, d, Pdst + x);
  }
  for (; x < n; ++x) Pdst[x] = combine_sample(Prows, weights, count, x);
}

// One group of PACK_LANES outputs: lane l of entry k reads Psrc[index[k][l]].
// Each vector of lanes carries its own running sums, entry by entry in list
// order; two vectors at a time keep two independent add chains in flight.
HWY_INLINE void FilterGroup(float* HWY_RESTRICT Pout, const float* HWY_RESTRICT Psrc,
                            const int32_t* HWY_RESTRICT Pindex, const float* HWY_RESTRICT Pweight,
                            int entries) {
  const DF d;
  const hn::RebindToSigned<DF> di;
  constexpr int N = static_cast<int>(hn::MaxLanes(d));
  static_assert(PACK_LANES % N == 0, "a group must be a whole number of vectors");
  int l = 0;
  for (; l + 2 * N <= PACK_LANES; l += 2 * N) {
    auto s0 = hn::Zero(d);
    auto s1 = hn::Zero(d);
    for (int k = 0; k < entries; ++k) {
      const int32_t* Pi = Pindex + k * PACK_LANES + l;
      const float* Pw = Pweight + k * PACK_LANES + l;
      const auto v0 = hn::GatherIndex(d, Psrc, hn::LoadU(di, Pi));
      const auto v1 = hn::GatherIndex(d, Psrc, hn::LoadU(di, Pi + N));
      s0 = hn::Add(hn::Mul(v0, hn::LoadU(d, Pw)), s0);
      s1 = hn::Add(hn::Mul(v1, hn::LoadU(d, Pw + N)), s1);
    }
    hn::StoreU(s0, d, Pout + l);
    hn::StoreU(s1, d, Pout + l + N);
  }
  for (; l < PACK_LANES; l += N) {
    auto s = hn::Zero(d);
    for (int k = 0; k < entries; ++k) {
      const auto v = hn::GatherIndex(d, Psrc, hn::LoadU(di, Pindex + k * PACK_LANES + l));
      s = hn::Add(hn::Mul(v, hn::LoadU(d, Pweight + k * PACK_LANES + l)), s);
    }
    hn::StoreU(s, d, Pout + l);
  }
}

void FilterRowPacked(float* HWY_RESTRICT Pdst, const float* HWY_RESTRICT Psrc,
                     const PackedContributors& packed) {
  const int full_groups = packed.dst_len / PACK_LANES;
  for (int g = 0; g < packed.group_count; ++g) {
    const int32_t start = packed.group_start[g];
    const int entries = packed.group_start[g + 1] - start;
    const int32_t* Pindex = packed.index + static_cast<int64_t>(start) * PACK_LANES;
    const float* Pweight = packed.weight + static_cast<int64_t>(start) * PACK_LANES;
    if (g < full_groups) {
      FilterGroup(Pdst + g * PACK_LANES, Psrc, Pindex, Pweight, entries);
    } else {
      // The last, partial group: its padding lanes must not reach past the row.
      HWY_ALIGN float Ptail[PACK_LANES];
      FilterGroup(Ptail, Psrc, Pindex, Pweight, entries);
      for (int l = 0; l < packed.dst_len - g * PACK_LANES; ++l) Pdst[g * PACK_LANES + l] = Ptail[l];
    }
  }
}

void ClampRow(float* HWY_RESTRICT Pdst, int n, float lo, float hi) {
  const DF d;
  const int N = static_cast<int>(hn::Lanes(d));
  const auto vlo = hn::Set(d, lo);
  const auto vhi = hn::Set(d, hi);
  int k = 0;
  for (; k + N <= n; k += N) {
    const auto v = hn::LoadU(d, Pdst + k);
    // Lower bound first; comparisons with NaN are false, so NaN passes.
    hn::StoreU(hn::IfThenElse(hn::Lt(v, vlo), vlo, hn::IfThenElse(hn::Gt(v, vhi), vhi, v)), d,
               Pdst + k);
  }
  for (; k < n; ++k) {
    const float v = Pdst[k];
    if (v < lo) {
      Pdst[k] = lo;
    } else if (v > hi) {
      Pdst[k] = hi;
    }
  }
}

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <cstdlib>
#include <new>

#include "engine_hooks.h"
#include "row_ops.h"

namespace linscale {

HWY_EXPORT(CombineRows);
HWY_EXPORT(FilterRowPacked);
HWY_EXPORT(ClampRow);
HWY_EXPORT(TargetName);

namespace {

int longest_in_group(const ContributorList* table, int dst_len, int g) {
  int longest = 0;
  for (int d = g * PACK_LANES; d < dst_len && d < (g + 1) * PACK_LANES; ++d) {
    if (table[d].count > longest) longest = table[d].count;
  }
  return longest;
}

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

PackedContributors* build_packed_contributors(const ContributorList* table, int dst_len) {
  const int group_count = (dst_len + PACK_LANES - 1) / PACK_LANES;
  int64_t total = 0;  // padded entries over all groups
  for (int g = 0; g < group_count; ++g) total += longest_in_group(table, dst_len, g);
  if (total > INT32_MAX / PACK_LANES) return nullptr;

  // The record, the group offsets, then the lane-contiguous index and weight
  // arrays, each array on a 64-byte boundary so no vector load splits a line.
  constexpr size_t ALIGN = 64;
  const size_t lane_bytes = static_cast<size_t>(total) * PACK_LANES * sizeof(float);
  const size_t starts_at = round_up(sizeof(PackedContributors), ALIGN);
  const size_t index_at = round_up(starts_at + sizeof(int32_t) * (group_count + 1), ALIGN);
  const size_t weight_at = round_up(index_at + lane_bytes, ALIGN);
  void* block = std::malloc(weight_at + lane_bytes + ALIGN);
  if (!block) return nullptr;
  char* base = static_cast<char*>(block);
  base += (ALIGN - reinterpret_cast<uintptr_t>(base) % ALIGN) % ALIGN;

  PackedContributors* Ppacked = new (base) PackedContributors;
  Ppacked->block = block;
  Ppacked->dst_len = dst_len;
  Ppacked->group_count = group_count;
  Ppacked->group_start = reinterpret_cast<int32_t*>(base + starts_at);
  Ppacked->index = reinterpret_cast<int32_t*>(base + index_at);
  Ppacked->weight = reinterpret_cast<float*>(base + weight_at);

  int32_t start = 0;
  for (int g = 0; g < group_count; ++g) {
    const int longest = longest_in_group(table, dst_len, g);
    Ppacked->group_start[g] = start;
    for (int l = 0; l < PACK_LANES; ++l) {
      const int d = g * PACK_LANES + l;
      const int count = d < dst_len ? table[d].count : 0;
      // Padding repeats a real index of the lane (or 0), so every read stays in the row.
      const int32_t pad_index = count > 0 ? table[d].entries[count - 1].src_index : 0;
      for (int k = 0; k < longest; ++k) {
        const int64_t at = (static_cast<int64_t>(start) + k) * PACK_LANES + l;
        Ppacked->index[at] = k < count ? table[d].entries[k].src_index : pad_index;
        Ppacked->weight[at] = k < count ? table[d].entries[k].weight : 0.0f;
      }
    }
    start += longest;
  }
  Ppacked->group_start[group_count] = start;
  return Ppacked;
}

void free_packed_contributors(PackedContributors* Ppacked) {
  if (Ppacked) std::free(Ppacked->block);
}

void combine_rows_fast(float* Pdst, const float* const* Prows, const float* weights, int count,
                       int n) {
  if (hooks::reference_row_ops_forced()) {
    scale_set_row(Pdst, Prows[0], weights[0], n);
    for (int i = 1; i < count; ++i) scale_add_row(Pdst, Prows[i], weights[i], n);
    return;
  }
  HWY_DYNAMIC_DISPATCH(CombineRows)(Pdst, Prows, weights, count, n);
}

void filter_row_fast(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len,
                     const PackedContributors* Ppacked) {
  if (hooks::reference_row_ops_forced() || !Ppacked) {
    filter_row(Pdst, Psrc, contrib, dst_len);
    return;
  }
  HWY_DYNAMIC_DISPATCH(FilterRowPacked)(Pdst, Psrc, *Ppacked);
}

void clamp_row_fast(float* Pdst, int n, float lo, float hi) {
  if (hooks::reference_row_ops_forced()) {
    clamp_row(Pdst, n, lo, hi);
    return;
  }
  HWY_DYNAMIC_DISPATCH(ClampRow)(Pdst, n, lo, hi);
}

const char* row_ops_target_name() {
  if (hooks::reference_row_ops_forced()) return "reference";
  return HWY_DYNAMIC_DISPATCH(TargetName)();
}

}  // namespace linscale

#endif  // HWY_ONCE
