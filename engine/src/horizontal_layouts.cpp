// Builds the packed groups of horizontal_layouts.h, fitting each full group
// to the permute windows where its samples allow, or hands the table to the
// periodic layout when the ratio has one. Plain code: the layout is the same
// for every target, and targets without permutes ignore the windows.
#include "horizontal_layouts.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "heap_block.h"

namespace linscale {

namespace {

int longest_in_group(const ContributorList* table, int dst_len, int g) {
  int longest = 0;
  for (int d = g * PACK_LANES; d < dst_len && d < (g + 1) * PACK_LANES; ++d) {
    if (table[d].count > longest) longest = table[d].count;
  }
  return longest;
}

// Re-bases the entries of full group g so that its offsets and window loads
// fit the permute path; the number of windows, or 0 when they cannot.
int fit_windows(int32_t* Pbase, int32_t* Poffset, int entries, int src_len) {
  int32_t widest = 0;
  for (int64_t at = 0; at < int64_t{entries} * PACK_LANES; ++at) {
    if (Poffset[at] > widest) widest = Poffset[at];
  }
  const int windows = widest / 32 + 1;
  if (windows > PACK_MAX_WINDOWS || src_len < 32 * windows) return 0;
  for (int k = 0; k < entries; ++k) {
    // Near the row's end, move the window back so its loads stay in the row.
    const int32_t shift = Pbase[k] + 32 * windows - src_len;
    if (shift <= 0) continue;
    for (int l = 0; l < PACK_LANES; ++l) {
      if (Poffset[k * PACK_LANES + l] + shift >= 32 * windows) return 0;
    }
    Pbase[k] -= shift;
    for (int l = 0; l < PACK_LANES; ++l) Poffset[k * PACK_LANES + l] += shift;
  }
  return windows;
}

// Re-bases every entry of full group g on one base, so the group's windows
// can be loaded once and held in registers; the number of windows, or 0
// when its samples span more than PACK_MAX_WINDOWS windows.
int fit_held_windows(int32_t* Pbase, int32_t* Poffset, int entries, int src_len) {
  int32_t lowest = INT32_MAX, highest = 0;
  for (int k = 0; k < entries; ++k) {
    for (int l = 0; l < PACK_LANES; ++l) {
      const int32_t index = Pbase[k] + Poffset[k * PACK_LANES + l];
      if (index < lowest) lowest = index;
      if (index > highest) highest = index;
    }
  }
  const int windows = (highest - lowest) / 32 + 1;
  if (windows > PACK_MAX_WINDOWS || src_len < 32 * windows) return 0;
  // Near the row's end, move the windows back so their loads stay in the row.
  if (lowest + 32 * windows > src_len) lowest = src_len - 32 * windows;
  for (int k = 0; k < entries; ++k) {
    for (int l = 0; l < PACK_LANES; ++l) Poffset[k * PACK_LANES + l] += Pbase[k] - lowest;
    Pbase[k] = lowest;
  }
  return windows;
}

}  // namespace

PackedContributors* build_packed_contributors(const ContributorList* table, int src_len,
                                              int dst_len) {
  PeriodicLayout* Pperiodic = build_periodic_layout(table, src_len, dst_len);
  const int group_count = Pperiodic ? 0 : (dst_len + PACK_LANES - 1) / PACK_LANES;
  int64_t total = 0;  // padded entries over all groups
  for (int g = 0; g < group_count; ++g) total += longest_in_group(table, dst_len, g);
  if (total > INT32_MAX / PACK_LANES) return nullptr;

  // The record, the per-group and per-entry arrays, then the lane arrays,
  // each on a 64-byte boundary so no vector load splits a cache line.
  const size_t group_bytes = sizeof(int32_t) * (group_count + 1);
  const size_t entry_bytes = sizeof(int32_t) * static_cast<size_t>(total);
  const size_t lane_bytes = entry_bytes * PACK_LANES;
  const size_t starts_at = round_up(sizeof(PackedContributors), CACHE_LINE);
  const size_t windows_at = round_up(starts_at + group_bytes, CACHE_LINE);
  const size_t kind_at = round_up(windows_at + group_bytes, CACHE_LINE);
  const size_t base_at = round_up(kind_at + group_bytes, CACHE_LINE);
  const size_t offset_at = round_up(base_at + entry_bytes, CACHE_LINE);
  const size_t weight_at = round_up(offset_at + lane_bytes, CACHE_LINE);
  void* block = std::malloc(weight_at + lane_bytes + CACHE_LINE);
  if (!block) {
    free_periodic_layout(Pperiodic);
    return nullptr;
  }
  char* Pat = cache_line_start(block);

  PackedContributors* Ppacked = new (Pat) PackedContributors;
  Ppacked->block = block;
  Ppacked->dst_len = dst_len;
  Ppacked->group_count = group_count;
  Ppacked->window_groups = 0;
  Ppacked->held_window_groups = 0;
  Ppacked->window_kind = reinterpret_cast<int32_t*>(Pat + kind_at);
  Ppacked->group_start = reinterpret_cast<int32_t*>(Pat + starts_at);
  Ppacked->windows = reinterpret_cast<int32_t*>(Pat + windows_at);
  Ppacked->base = reinterpret_cast<int32_t*>(Pat + base_at);
  Ppacked->offset = reinterpret_cast<int32_t*>(Pat + offset_at);
  Ppacked->weight = reinterpret_cast<float*>(Pat + weight_at);
  Ppacked->periodic = Pperiodic;

  int32_t start = 0;
  for (int g = 0; g < group_count; ++g) {
    const int longest = longest_in_group(table, dst_len, g);
    Ppacked->group_start[g] = start;
    int32_t* Pbase = Ppacked->base + start;
    int32_t* Poffset = Ppacked->offset + static_cast<int64_t>(start) * PACK_LANES;
    float* Pweight = Ppacked->weight + static_cast<int64_t>(start) * PACK_LANES;
    for (int k = 0; k < longest; ++k) {
      int32_t index[PACK_LANES];
      int32_t lowest = INT32_MAX;
      for (int l = 0; l < PACK_LANES; ++l) {
        const int d = g * PACK_LANES + l;
        const int count = d < dst_len ? table[d].count : 0;
        // Padding repeats a real index of the lane (or 0), so every read stays in the row.
        if (count == 0) {
          index[l] = 0;
        } else {
          index[l] = table[d].entries[k < count ? k : count - 1].src_index;
        }
        Pweight[k * PACK_LANES + l] = k < count ? table[d].entries[k].weight : 0.0f;
        if (index[l] < lowest) lowest = index[l];
      }
      Pbase[k] = lowest;
      for (int l = 0; l < PACK_LANES; ++l) Poffset[k * PACK_LANES + l] = index[l] - lowest;
    }
    Ppacked->windows[g] = 0;
    Ppacked->window_kind[g] = WINDOWS_NONE;
    if ((g + 1) * PACK_LANES <= dst_len) {
      // Cheapest first: one held window (one permute per entry), then one
      // window per entry (two loads and a permute), then several held ones
      // (loaded once, a permute each per entry), then several per entry.
      int32_t widest = 0, lowest = INT32_MAX, highest = 0;
      for (int k = 0; k < longest; ++k) {
        for (int l = 0; l < PACK_LANES; ++l) {
          const int32_t offset = Poffset[k * PACK_LANES + l];
          if (offset > widest) widest = offset;
          if (Pbase[k] + offset < lowest) lowest = Pbase[k] + offset;
          if (Pbase[k] + offset > highest) highest = Pbase[k] + offset;
        }
      }
      int windows = 0;
      if (highest - lowest < 32) {
        windows = fit_held_windows(Pbase, Poffset, longest, src_len);
        if (windows > 0) {
          Ppacked->window_kind[g] = WINDOWS_HELD;
          ++Ppacked->held_window_groups;
        }
      }
      if (windows == 0 && widest < 32) {
        windows = fit_windows(Pbase, Poffset, longest, src_len);
        if (windows > 0) Ppacked->window_kind[g] = WINDOWS_PER_ENTRY;
      }
      if (windows == 0) {
        windows = fit_held_windows(Pbase, Poffset, longest, src_len);
        if (windows > 0) {
          Ppacked->window_kind[g] = WINDOWS_HELD;
          ++Ppacked->held_window_groups;
        }
      }
      if (windows == 0) {
        windows = fit_windows(Pbase, Poffset, longest, src_len);
        if (windows > 0) Ppacked->window_kind[g] = WINDOWS_PER_ENTRY;
      }
      Ppacked->windows[g] = windows;
      if (windows > 0) ++Ppacked->window_groups;
    }
    start += longest;
  }
  Ppacked->group_start[group_count] = start;
  Ppacked->windows[group_count] = 0;
  Ppacked->window_kind[group_count] = WINDOWS_NONE;
  return Ppacked;
}

void free_packed_contributors(PackedContributors* Ppacked) {
  if (!Ppacked) return;
  free_periodic_layout(Ppacked->periodic);
  std::free(Ppacked->block);
}

}  // namespace linscale

