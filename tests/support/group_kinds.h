// How many groups of a packed layout are of each kind, counted from its arrays.
#pragma once

#include "layout/horizontal_layouts.h"

struct GroupKindCounts {
  int gather = 0;
  int windows_held = 0;
  int windows_per_entry = 0;
  int lane_runs = 0;
};

inline GroupKindCounts count_group_kinds(const linscale::PackedContributors& packed) {
  GroupKindCounts counts;
  for (int g = 0; g < packed.group_count; ++g) {
    switch (packed.group_kind[g]) {
      case linscale::GROUP_WINDOWS_HELD:
        ++counts.windows_held;
        break;
      case linscale::GROUP_WINDOWS_PER_ENTRY:
        ++counts.windows_per_entry;
        break;
      case linscale::GROUP_LANE_RUNS:
        ++counts.lane_runs;
        break;
      default:
        ++counts.gather;
        break;
    }
  }
  return counts;
}
