// The contributor table builder and edge mapping.
//
// Two passes over the destination samples: the first finds every source
// window and so the size of the one entry pool; the second fills each list
// with normalised, non-zero weights and nudges the largest weight so the list
// sums to exactly 1 where float rounding left it off.
#include "linscale/contributors.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "linscale/assert.h"

namespace linscale {
namespace {

struct SourceWindow {
  float src_center;
  int32_t first;
  int32_t last;
};

// floor/ceil results are narrowed to float, then truncated to int. Beyond
// 2^30 the window is hopeless anyway, so such a bound is refused instead of
// overflowing the conversion.
bool window_bound(double integral, int32_t* Pbound) {
  const float narrowed = static_cast<float>(integral);
  if (!(std::fabs(narrowed) < 1073741824.0f)) return false;
  *Pbound = static_cast<int32_t>(narrowed);
  return true;
}

// The documented preconditions; every comparison is false for NaN.
bool arguments_valid(int32_t src_len, int32_t dst_len, FilterKernel kernel, float support,
                     float kernel_scale, float src_offset) {
  return src_len >= 1 && src_len <= MAX_SOURCE_LENGTH && dst_len >= 1 &&
         dst_len <= MAX_DESTINATION_LENGTH && kernel != nullptr && support > 0.0f &&
         std::isfinite(support) && kernel_scale >= MIN_KERNEL_SCALE &&
         kernel_scale <= MAX_KERNEL_SCALE && src_offset >= -MAX_SOURCE_OFFSET &&
         src_offset <= MAX_SOURCE_OFFSET;
}

ContributorList* fail(BuildFailure why, BuildFailure* Pfailure, void* Ppool,
                      ContributorList* Plists, SourceWindow* Pwindows) {
  std::free(Ppool);
  std::free(Plists);
  std::free(Pwindows);
  if (Pfailure) *Pfailure = why;
  return nullptr;
}

}  // namespace

int32_t positive_modulo(int32_t a, int32_t b) {
  if (a >= 0) return a % b;
  const int32_t r = static_cast<int32_t>(-static_cast<int64_t>(a) % b);
  return r != 0 ? b - r : 0;
}

int32_t map_edge_index(int32_t j, int32_t n, int32_t edge_mode) {
  if (j < 0) {
    if (edge_mode == EDGE_WRAP) return positive_modulo(j, n);
    if (edge_mode == EDGE_REFLECT) {
      const int64_t mirrored = -static_cast<int64_t>(j);
      return mirrored < n ? static_cast<int32_t>(mirrored) : n - 1;
    }
    return 0;
  }
  if (j < n) return j;
  if (edge_mode == EDGE_WRAP) return positive_modulo(j, n);
  if (edge_mode == EDGE_REFLECT) {
    const int64_t mirrored = 2 * static_cast<int64_t>(n) - 1 - j;
    return mirrored >= 0 ? static_cast<int32_t>(mirrored) : 0;
  }
  return n - 1;
}

ContributorList* build_contributor_table(int32_t src_len, int32_t dst_len, int32_t edge_mode,
                                         FilterKernel kernel, float support, float kernel_scale,
                                         float src_offset, BuildFailure* Pfailure) {
  if (Pfailure) *Pfailure = BUILD_OK;
  if (!arguments_valid(src_len, dst_len, kernel, support, kernel_scale, src_offset)) {
    return fail(BUILD_INVALID_ARGUMENT, Pfailure, nullptr, nullptr, nullptr);
  }
  auto* Plists = static_cast<ContributorList*>(std::calloc(dst_len, sizeof(ContributorList)));
  if (!Plists) return fail(BUILD_NO_MEMORY, Pfailure, nullptr, nullptr, nullptr);
  auto* Pwindows = static_cast<SourceWindow*>(std::calloc(dst_len, sizeof(SourceWindow)));
  if (!Pwindows) return fail(BUILD_NO_MEMORY, Pfailure, nullptr, Plists, nullptr);

  const float inv_kernel_scale = 1.0f / kernel_scale;
  const float scale = static_cast<float>(dst_len) / static_cast<float>(src_len);
  const bool reduced = 1.0f > scale;
  const float half_width = reduced ? (support / scale) * kernel_scale : support * kernel_scale;

  int64_t total = 0;
  int64_t longest = 0;
  for (int32_t i = 0; i < dst_len; ++i) {
    SourceWindow& w = Pwindows[i];
    w.src_center = ((static_cast<float>(i) + 0.5f) / scale - 0.5f) + src_offset;
    const float lo = w.src_center - half_width;
    const float hi = w.src_center + half_width;
    if (!window_bound(std::floor(static_cast<double>(lo)), &w.first) ||
        !window_bound(std::ceil(static_cast<double>(hi)), &w.last)) {
      return fail(BUILD_LIST_TOO_LONG, Pfailure, nullptr, Plists, Pwindows);
    }
    const int64_t length = static_cast<int64_t>(w.last) - w.first + 1;
    total += length;
    if (length > longest) longest = length;
  }
  // Kept within int32 so that slot arithmetic and the pool size never overflow.
  if (total > INT32_MAX / static_cast<int64_t>(sizeof(Contributor))) {
    return fail(BUILD_LIST_TOO_LONG, Pfailure, nullptr, Plists, Pwindows);
  }
  if (total <= 0) return fail(BUILD_NO_WEIGHTS, Pfailure, nullptr, Plists, Pwindows);
  // Room after the windows for one window's kernel values, each computed once.
  auto* Pgrown = static_cast<SourceWindow*>(
      std::realloc(Pwindows, sizeof(SourceWindow) * dst_len + sizeof(float) * longest));
  if (!Pgrown) return fail(BUILD_NO_MEMORY, Pfailure, nullptr, Plists, Pwindows);
  Pwindows = Pgrown;
  float* Pvalues = reinterpret_cast<float*>(Pwindows + dst_len);
  auto* Pcpool = static_cast<Contributor*>(std::calloc(total, sizeof(Contributor)));
  if (!Pcpool) return fail(BUILD_NO_MEMORY, Pfailure, nullptr, Plists, Pwindows);

  Contributor* Pcpool_next = Pcpool;
  for (int32_t i = 0; i < dst_len; ++i) {
    const SourceWindow& w = Pwindows[i];
    ContributorList& list = Plists[i];
    int largest_pos = -1;
    float largest = -1e20f;

    list.count = 0;
    list.entries = Pcpool_next;
    Pcpool_next += w.last - w.first + 1;
    LINSCALE_ASSERT((Pcpool_next - Pcpool) <= total);

    // The kernel's argument runs from the window's centre to the source
    // position (centre minus j), which matters for the asymmetric "box".
    auto kernel_at = [&](int32_t j) {
      const float distance = w.src_center - static_cast<float>(j);
      return reduced ? kernel((distance * scale) * inv_kernel_scale)
                     : kernel(distance * inv_kernel_scale);
    };

    float sum = 0.0f;
    for (int32_t j = w.first; j <= w.last; ++j) {
      Pvalues[j - w.first] = kernel_at(j);
      sum = Pvalues[j - w.first] + sum;
    }
    const float r = 1.0f / sum;
    // Kernel values that cancel (or nearly) would give infinite weights and
    // NaN samples: such a window has no usable weights, like an all-zero one.
    if (!std::isfinite(r)) return fail(BUILD_NO_WEIGHTS, Pfailure, Pcpool, Plists, Pwindows);

    float running = 0.0f;
    for (int32_t j = w.first; j <= w.last; ++j) {
      const float weight = Pvalues[j - w.first] * r;
      if (weight == 0.0f) continue;
      const int n = list.count;
      if (n == MAX_CONTRIBUTORS_PER_LIST) {
        return fail(BUILD_LIST_TOO_LONG, Pfailure, Pcpool, Plists, Pwindows);
      }
      list.entries[n].src_index = static_cast<uint16_t>(map_edge_index(j, src_len, edge_mode));
      list.entries[n].weight = weight;
      list.count = static_cast<uint16_t>(n + 1);
      running = running + weight;
      if (weight > largest) {
        largest = weight;
        largest_pos = n;
      }
    }

    if (largest_pos == -1 || list.count == 0) {
      return fail(BUILD_NO_WEIGHTS, Pfailure, Pcpool, Plists, Pwindows);
    }
    if (running != 1.0f) {
      list.entries[largest_pos].weight = (1.0f - running) + list.entries[largest_pos].weight;
    }
  }

  std::free(Pwindows);
  return Plists;
}

void free_contributor_table(const ContributorList* table) {
  if (!table) return;
  std::free(table[0].entries);
  std::free(const_cast<ContributorList*>(table));
}

}  // namespace linscale
