// Builds the packed groups of horizontal_layouts.h: lane runs, permute
// windows or plain gather entries per group, or hands the table to the
// periodic layout when the ratio has one. Plain code: the layout is the same
// for every target, and targets without permutes gather the window groups.
// One look at each list first sizes every part, so the block is allocated
// once and each weight is written once.
#include "layout/horizontal_layouts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/heap_block.h"

namespace linscale {

namespace {

// What one look at a group's lists tells the packing.
struct GroupShape {
  int longest;       // longest list
  int run_length;    // weight rows as GROUP_LANE_RUNS, or 0 when some list does not ascend
  bool try_windows;  // a full group whose first entries lie close enough for windows
};

// Whether a list's source indices rise strictly, so it can be a lane run.
bool ascends(const ContributorList& list) {
  for (int k = 1; k < list.count; ++k) {
    if (list.entries[k].src_index <= list.entries[k - 1].src_index) return false;
  }
  return true;
}

GroupShape shape_of(const ContributorList* table, int src_len, int dst_len, int g) {
  GroupShape shape{0, 0, false};
  int irregular_lanes = 0;
  int32_t span = 0, lowest_first = INT32_MAX, highest_first = 0;
  const int end = dst_len < (g + 1) * PACK_LANES ? dst_len : (g + 1) * PACK_LANES;
  for (int d = g * PACK_LANES; d < end; ++d) {
    const ContributorList& list = table[d];
    if (list.count > shape.longest) shape.longest = list.count;
    if (list.count == 0) continue;
    const int32_t first = list.entries[0].src_index;
    if (first < lowest_first) lowest_first = first;
    if (first > highest_first) highest_first = first;
    if (!ascends(list)) {
      ++irregular_lanes;
      continue;
    }
    const int32_t last = list.entries[list.count - 1].src_index;
    if (last - first + 1 > span) span = last - first + 1;
  }
  // Both window kinds need at least the spread of the first entries to fit,
  // so wider groups (large reductions) skip the fitting.
  shape.try_windows =
      end == (g + 1) * PACK_LANES && (highest_first - lowest_first) / 32 + 1 <= PACK_MAX_WINDOWS;
  const int32_t run_length = (span + RUN_STEP - 1) / RUN_STEP * RUN_STEP;
  // Runs far longer than the lists (wide gaps) would cost more than gathers;
  // so would many lanes summed one by one.
  if (irregular_lanes <= RUN_MAX_IRREGULAR_LANES && span > 0 && run_length <= src_len &&
      run_length <= 2 * shape.longest + RUN_STEP) {
    shape.run_length = run_length;
  }
  return shape;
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

// Entry k of group g for the gathers and windows: lane l reads
// Psrc[Pbase[k] + Poffset[k][l]]; padding repeats a real index of the lane
// (or 0), so every read stays in the row.
void fill_entries(const ContributorList* table, int dst_len, int g, int longest, int32_t* Pbase,
                  int32_t* Poffset, float* Pweight) {
  for (int k = 0; k < longest; ++k) {
    int32_t index[PACK_LANES];
    int32_t lowest = INT32_MAX;
    for (int l = 0; l < PACK_LANES; ++l) {
      const int d = g * PACK_LANES + l;
      const int count = d < dst_len ? table[d].count : 0;
      index[l] = count == 0 ? 0 : table[d].entries[k < count ? k : count - 1].src_index;
      Pweight[k * PACK_LANES + l] = k < count ? table[d].entries[k].weight : 0.0f;
      if (index[l] < lowest) lowest = index[l];
    }
    Pbase[k] = lowest;
    for (int l = 0; l < PACK_LANES; ++l) Poffset[k * PACK_LANES + l] = index[l] - lowest;
  }
}

// Fits a full group's entries to permute windows; the number of windows and
// their kind, or 0 and GROUP_GATHER. Cheapest first: one held window (one
// permute per entry), then one window per entry (two loads and a permute),
// then several held ones (loaded once, a permute each per entry), then
// several per entry.
int fit_group_windows(int32_t* Pbase, int32_t* Poffset, int longest, int src_len, int32_t* Pkind) {
  int32_t widest = 0, lowest = INT32_MAX, highest = 0;
  for (int k = 0; k < longest; ++k) {
    for (int l = 0; l < PACK_LANES; ++l) {
      const int32_t offset = Poffset[k * PACK_LANES + l];
      if (offset > widest) widest = offset;
      if (Pbase[k] + offset < lowest) lowest = Pbase[k] + offset;
      if (Pbase[k] + offset > highest) highest = Pbase[k] + offset;
    }
  }
  *Pkind = GROUP_GATHER;
  int windows = 0;
  if (highest - lowest < 32) {
    windows = fit_held_windows(Pbase, Poffset, longest, src_len);
    if (windows > 0) *Pkind = GROUP_WINDOWS_HELD;
  }
  if (windows == 0 && widest < 32) {
    windows = fit_windows(Pbase, Poffset, longest, src_len);
    if (windows > 0) *Pkind = GROUP_WINDOWS_PER_ENTRY;
  }
  if (windows == 0) {
    windows = fit_held_windows(Pbase, Poffset, longest, src_len);
    if (windows > 0) *Pkind = GROUP_WINDOWS_HELD;
  }
  if (windows == 0) {
    windows = fit_windows(Pbase, Poffset, longest, src_len);
    if (windows > 0) *Pkind = GROUP_WINDOWS_PER_ENTRY;
  }
  return windows;
}

// Group g as GROUP_LANE_RUNS of run_length weight rows: each weight at its
// source index's place in its lane's run, zeros elsewhere.
void fill_runs(const ContributorList* table, int src_len, int dst_len, int g, int run_length,
               int32_t* Plane_start, float* Pweight) {
  std::memset(Pweight, 0, sizeof(float) * PACK_LANES * static_cast<size_t>(run_length));
  for (int l = 0; l < PACK_LANES; ++l) {
    const int d = g * PACK_LANES + l;
    const int count = d < dst_len ? table[d].count : 0;
    Plane_start[l] = 0;
    if (count == 0) continue;
    if (!ascends(table[d])) {
      Plane_start[l] = RUN_FROM_TABLE;
      continue;
    }
    const Contributor* Pentry = table[d].entries;
    const int32_t first = Pentry[0].src_index;
    // Near the row's end the run starts early, so it stays in the row.
    const int32_t start = first < src_len - run_length ? first : src_len - run_length;
    Plane_start[l] = start;
    for (int k = 0; k < count; ++k) {
      Pweight[(Pentry[k].src_index - start) * PACK_LANES + l] = Pentry[k].weight;
    }
  }
}

}  // namespace

PackedContributors* build_packed_contributors(const ContributorList* table, int src_len,
                                              int dst_len) {
  PeriodicLayout* Pperiodic = build_periodic_layout(table, src_len, dst_len);
  const int group_count = Pperiodic ? 0 : (dst_len + PACK_LANES - 1) / PACK_LANES;
  GroupShape* Pshapes = nullptr;
  if (group_count > 0) {
    Pshapes = static_cast<GroupShape*>(std::malloc(sizeof(GroupShape) * group_count));
    if (!Pshapes) {
      free_periodic_layout(Pperiodic);
      return nullptr;
    }
  }
  // Room for each group's largest use: windows tried first, then runs, else gathers.
  int64_t weight_rows = 0, index_rows = 0;
  for (int g = 0; g < group_count; ++g) {
    const GroupShape shape = shape_of(table, src_len, dst_len, g);
    Pshapes[g] = shape;
    const bool entries = shape.try_windows || shape.run_length == 0;
    if (entries) index_rows += shape.longest;
    weight_rows += entries && shape.longest > shape.run_length ? shape.longest : shape.run_length;
  }
  if (weight_rows > INT32_MAX / PACK_LANES || index_rows > INT32_MAX / PACK_LANES) {
    std::free(Pshapes);
    free_periodic_layout(Pperiodic);
    return nullptr;
  }

  // The record, the per-group and per-entry arrays, then the lane arrays,
  // each on a 64-byte boundary so no vector load splits a cache line.
  const size_t group_bytes = sizeof(int32_t) * (group_count + 1);
  const size_t lane_start_bytes = sizeof(int32_t) * PACK_LANES * static_cast<size_t>(group_count);
  const size_t base_bytes = sizeof(int32_t) * static_cast<size_t>(index_rows);
  const size_t offset_bytes = base_bytes * PACK_LANES;
  const size_t weight_bytes = sizeof(float) * PACK_LANES * static_cast<size_t>(weight_rows);
  const size_t starts_at = round_up(sizeof(PackedContributors), CACHE_LINE);
  const size_t index_start_at = round_up(starts_at + group_bytes, CACHE_LINE);
  const size_t windows_at = round_up(index_start_at + group_bytes, CACHE_LINE);
  const size_t kind_at = round_up(windows_at + group_bytes, CACHE_LINE);
  const size_t lane_start_at = round_up(kind_at + group_bytes, CACHE_LINE);
  const size_t base_at = round_up(lane_start_at + lane_start_bytes, CACHE_LINE);
  const size_t offset_at = round_up(base_at + base_bytes, CACHE_LINE);
  const size_t weight_at = round_up(offset_at + offset_bytes, CACHE_LINE);
  void* block = std::malloc(weight_at + weight_bytes + CACHE_LINE);
  if (!block) {
    std::free(Pshapes);
    free_periodic_layout(Pperiodic);
    return nullptr;
  }
  char* Pat = cache_line_start(block);

  PackedContributors* Ppacked = new (Pat) PackedContributors;
  Ppacked->block = block;
  Ppacked->dst_len = dst_len;
  Ppacked->group_count = group_count;
  Ppacked->group_start = reinterpret_cast<int32_t*>(Pat + starts_at);
  Ppacked->index_start = reinterpret_cast<int32_t*>(Pat + index_start_at);
  Ppacked->windows = reinterpret_cast<int32_t*>(Pat + windows_at);
  Ppacked->group_kind = reinterpret_cast<int32_t*>(Pat + kind_at);
  Ppacked->lane_start = reinterpret_cast<int32_t*>(Pat + lane_start_at);
  Ppacked->base = reinterpret_cast<int32_t*>(Pat + base_at);
  Ppacked->offset = reinterpret_cast<int32_t*>(Pat + offset_at);
  Ppacked->weight = reinterpret_cast<float*>(Pat + weight_at);
  Ppacked->periodic = Pperiodic;
  Ppacked->table = table;

  int32_t start = 0, index_start = 0;
  for (int g = 0; g < group_count; ++g) {
    const GroupShape& shape = Pshapes[g];
    Ppacked->group_start[g] = start;
    Ppacked->index_start[g] = index_start;
    Ppacked->windows[g] = 0;
    Ppacked->group_kind[g] = GROUP_GATHER;
    float* Pweight = Ppacked->weight + static_cast<int64_t>(start) * PACK_LANES;
    if (shape.try_windows || shape.run_length == 0) {
      int32_t* Pbase = Ppacked->base + index_start;
      int32_t* Poffset = Ppacked->offset + static_cast<int64_t>(index_start) * PACK_LANES;
      fill_entries(table, dst_len, g, shape.longest, Pbase, Poffset, Pweight);
      int windows = 0;
      if (shape.try_windows) {
        windows =
            fit_group_windows(Pbase, Poffset, shape.longest, src_len, &Ppacked->group_kind[g]);
      }
      if (windows > 0 || shape.run_length == 0) {
        Ppacked->windows[g] = windows;
        start += shape.longest;
        index_start += shape.longest;
        continue;
      }
    }
    // Runs, over any entries written above (which no window fitted).
    fill_runs(table, src_len, dst_len, g, shape.run_length,
              Ppacked->lane_start + static_cast<int64_t>(g) * PACK_LANES, Pweight);
    Ppacked->group_kind[g] = GROUP_LANE_RUNS;
    start += shape.run_length;
  }
  Ppacked->group_start[group_count] = start;
  Ppacked->index_start[group_count] = index_start;
  Ppacked->windows[group_count] = 0;
  Ppacked->group_kind[group_count] = GROUP_GATHER;
  std::free(Pshapes);
  return Ppacked;
}

void free_packed_contributors(PackedContributors* Ppacked) {
  if (!Ppacked) return;
  free_periodic_layout(Ppacked->periodic);
  std::free(Ppacked->block);
}

}  // namespace linscale
