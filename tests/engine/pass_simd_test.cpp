// Every instruction set the binary carries must give the scalar reference's
// bits: the row routines on their own, then whole engines in both pass orders.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine_switches.h"
#include "for_each_target.h"
#include "group_kinds.h"
#include "passes/horizontal_pass.h"
#include "passes/row_passes.h"
#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "linscale/scaler.h"
#include "plan/band_engine.h"
#include "passes/vertical_pass.h"

namespace linscale {
namespace {

std::vector<float> random_row(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-0.25f, 1.25f);
  std::vector<float> row(n);
  for (float& v : row) v = dist(rng);
  return row;
}

::testing::AssertionResult same_bits(const std::vector<float>& want,
                                     const std::vector<float>& got) {
  if (want.size() != got.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t k = 0; k < want.size(); ++k) {
    if (std::memcmp(&want[k], &got[k], sizeof(float)) != 0) {
      return ::testing::AssertionFailure()
             << "sample " << k << ": want " << want[k] << " got " << got[k];
    }
  }
  return ::testing::AssertionSuccess();
}

enum Layout { GROUPS, WINDOWS, PERIODIC, RUNS };
struct Axis {
  int src_len;
  int dst_len;
  Layout layout;  // WINDOWS: some groups take the permute path (on targets that have it);
                  // RUNS: some read lane runs
};
// Reductions and enlargements, a destination narrower than one lane group,
// lengths that leave a partial last group, and rows long enough for the
// permute path with one to four windows, including windows moved back from
// the row's end; 3000 -> 161 is too wide a reduction for it. Ratios with a
// short period (5/1, 3/2, 1/4, 32/1, 1/1, 25/8, 24/1, 36/1) take the periodic layout
// unshifted (PERIODIC: with the shifted kernel it depends on the rounding),
// with cut lists at both ends, several output phases to interleave, and
// (25/12) weights that rounding makes differ from output to output. Large
// reductions without a short period read lane runs away from the edges and
// gather at them, with runs moved back from the row's end; 1000 -> 7 and
// 500 -> 1 are a single partial group.
const Axis AXES[] = {
    {97, 23, GROUPS},      {23, 97, GROUPS},     {300, 17, GROUPS},     {5, 50, GROUPS},
    {1, 33, GROUPS},       {1000, 237, WINDOWS}, {1000, 170, WINDOWS},  {333, 1000, WINDOWS},
    {701, 650, WINDOWS},   {3000, 161, RUNS},    {1000, 200, PERIODIC}, {960, 640, PERIODIC},
    {300, 1200, PERIODIC}, {2048, 64, PERIODIC}, {40, 40, PERIODIC},    {50, 5, GROUPS},
    {1500, 480, PERIODIC}, {1200, 50, PERIODIC}, {3600, 100, PERIODIC}, {4000, 1920, PERIODIC},
    {4000, 333, RUNS},     {16384, 100, RUNS},   {1000, 7, GROUPS},     {500, 1, GROUPS},
    {2001, 93, RUNS}};
const int EDGE_MODES[] = {EDGE_WRAP, EDGE_REFLECT, EDGE_CLAMP};

// Under slow emulation (scripts/cross-test.sh sets LINSCALE_QUICK_TARGET_TESTS
// for the SVE CPUs and s390x) each filter takes one edge mode, in turn, so
// every filter and every edge mode still run, a third as often.
bool edge_mode_skipped(int f, int e) {
  static const bool quick = [] {
    const char* Pquick = std::getenv("LINSCALE_QUICK_TARGET_TESTS");
    return Pquick && *Pquick && std::string(Pquick) != "0";
  }();
  return quick && e != f % 3;
}

TEST(HorizontalPassSimd, MatchesReferenceForEveryFilterEdgeAndTarget) {
  int held_groups = 0, per_entry_groups = 0;  // both window kinds must be exercised
  int periodic_tables = 0, interleaved_with_cut_ends = 0, broken_phases = 0;
  int per_output_weights = 0;
  int moved_runs = 0;  // lane runs that start before their list, near the row's end
  for (int f = 0; f < FILTER_COUNT; ++f) {
    for (int e = 0; e < 3; ++e) {
      if (edge_mode_skipped(f, e)) continue;
      const int edge = EDGE_MODES[e];
      for (const Axis& axis : AXES) {
        SCOPED_TRACE(std::string(filter_table[f].name) + " edge " + std::to_string(edge) + " " +
                     std::to_string(axis.src_len) + "->" + std::to_string(axis.dst_len));
        // A widened, shifted kernel too: longer lists and uneven windows.
        for (float scale : {1.0f, 1.7f}) {
          ContributorList* table =
              build_contributor_table(axis.src_len, axis.dst_len, edge, filter_table[f].kernel,
                                      filter_table[f].support, scale, scale == 1.0f ? 0.0f : 0.3f);
          ASSERT_NE(table, nullptr);
          PackedContributors* packed = build_packed_contributors(table, axis.src_len, axis.dst_len);
          ASSERT_NE(packed, nullptr);
          const GroupKindCounts kinds = count_group_kinds(*packed);
          if (axis.layout == WINDOWS) {
            EXPECT_GT(kinds.windows_held + kinds.windows_per_entry, 0);
          }
          if (axis.layout == RUNS) {
            EXPECT_GT(kinds.lane_runs, 0);
          }
          for (int g = 0; g < packed->group_count; ++g) {
            if (packed->group_kind[g] != GROUP_LANE_RUNS) continue;
            for (int l = 0; l < PACK_LANES && g * PACK_LANES + l < axis.dst_len; ++l) {
              const ContributorList& list = table[g * PACK_LANES + l];
              moved_runs += packed->lane_start[g * PACK_LANES + l] < list.entries[0].src_index;
            }
          }
          if (scale == 1.0f) {
            EXPECT_EQ(packed->periodic != nullptr, axis.layout == PERIODIC);
          }
          if (packed->periodic) {
            ++periodic_tables;
            if (packed->periodic->out_period > 1 && packed->periodic->uncovered_count > 0) {
              ++interleaved_with_cut_ends;
            }
            if (packed->periodic->run_count > packed->periodic->out_period) ++broken_phases;
            for (int j = 0; j < packed->periodic->run_count; ++j) {
              per_output_weights += packed->periodic->runs[j].per_output;
            }
          }
          held_groups += kinds.windows_held;
          per_entry_groups += kinds.windows_per_entry;
          const std::vector<float> src = random_row(axis.src_len, 7u * f + edge);
          std::vector<float> want(axis.dst_len);
          filter_row(want.data(), src.data(), table, axis.dst_len);
          PeriodicScratch* Pscratch =
              packed->periodic ? build_periodic_scratch(packed->periodic) : nullptr;
          for_each_target(horizontal_pass_target_name, [&] {
            std::vector<float> got(axis.dst_len, -1.0f);
            resolve_row_passes().filter_row(got.data(), src.data(), table, axis.dst_len, packed,
                                            Pscratch);
            EXPECT_TRUE(same_bits(want, got));
          });
          free_periodic_scratch(Pscratch);
          free_packed_contributors(packed);
          free_contributor_table(table);
        }
      }
    }
  }
  EXPECT_GT(held_groups, 0);
  EXPECT_GT(per_entry_groups, 0);
  EXPECT_GT(periodic_tables, 0);
  EXPECT_GT(interleaved_with_cut_ends, 0);
  EXPECT_GT(broken_phases, 0);
  EXPECT_GT(per_output_weights, 0);
  EXPECT_GT(moved_runs, 0);
}

// Lane runs over hand-made ascending lists: gaps inside lists, lists of very
// different lengths (so most lanes end in padding), lists ending on the row's
// last sample (their runs moved back), and a partial last group. The lists
// lie too far apart for windows.
TEST(HorizontalPassSimd, LaneRunsWithGapsAndRowEndsMatchReference) {
  constexpr int SRC = 4000;
  constexpr int DST = 37;
  std::mt19937 rng(42);
  std::vector<Contributor> pool;
  std::vector<int> counts(DST), firsts(DST);
  for (int d = 0; d < DST; ++d) {
    const int count = d >= 20 && d < 26 ? 5 : 1 + static_cast<int>(rng() % 9);
    const bool at_end = d % 5 == 1;
    int index = at_end ? SRC - 1 - 2 * count : 100 * d + static_cast<int>(rng() % 50);
    firsts[d] = static_cast<int>(pool.size());
    counts[d] = count;
    for (int k = 0; k < count; ++k) {
      const float weight = (static_cast<float>(rng() % 1000) - 300.0f) / 997.0f;
      pool.push_back(Contributor{weight == 0.0f ? 0.5f : weight, static_cast<uint16_t>(index)});
      index += d % 3 == 0 ? 2 : 1;  // every third list has gaps
    }
    if (at_end) pool.back().src_index = SRC - 1;
  }
  std::vector<ContributorList> table(DST);
  for (int d = 0; d < DST; ++d) {
    table[d].entries = pool.data() + firsts[d];
    table[d].count = static_cast<uint16_t>(counts[d]);
  }
  // Then lists that repeat an index in the middle group: one is summed on
  // its own beside the runs; with more than RUN_MAX_IRREGULAR_LANES the group gathers.
  for (int repeats : {0, 1, RUN_MAX_IRREGULAR_LANES + 1}) {
    for (int d = 20; d < 20 + repeats; ++d) {
      if (table[d].count > 1) table[d].entries[1].src_index = table[d].entries[0].src_index;
    }
    PackedContributors* packed = build_packed_contributors(table.data(), SRC, DST);
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(packed->group_count, 3);
    EXPECT_EQ(packed->group_kind[0], GROUP_LANE_RUNS);
    EXPECT_EQ(packed->group_kind[1],
              repeats > RUN_MAX_IRREGULAR_LANES ? GROUP_GATHER : GROUP_LANE_RUNS);
    EXPECT_EQ(packed->group_kind[2], GROUP_LANE_RUNS);
    if (repeats <= RUN_MAX_IRREGULAR_LANES) {
      EXPECT_EQ(packed->lane_start[20] == RUN_FROM_TABLE, repeats == 1);
    }
    EXPECT_LT(packed->lane_start[1], table[1].entries[0].src_index);
    const std::vector<float> src = random_row(SRC, 5u);
    std::vector<float> want(DST);
    filter_row(want.data(), src.data(), table.data(), DST);
    for_each_target(horizontal_pass_target_name, [&] {
      std::vector<float> got(DST, -1.0f);
      resolve_row_passes().filter_row(got.data(), src.data(), table.data(), DST, packed, nullptr);
      EXPECT_TRUE(same_bits(want, got));
    });
    free_packed_contributors(packed);
  }
}

// The periodic layout moves samples between the row and its phase rows in
// tiles on some targets: every in and out period up to past two tiles
// (p = 2..9 and 13, q = 5, 6, 7, 9 and 13), with per_phase (the tile
// positions) not a multiple of eight, or one with p < 4 whose last tile
// would read past the row.
TEST(HorizontalPassSimd, PeriodicTilesMatchReferenceForEveryPeriod) {
  const int AXES_BY_PERIOD[][2] = {
      {1002, 501},  {1503, 501},  {2004, 501}, {2505, 501}, {3006, 501}, {3507, 501},
      {4008, 501},  {4509, 501},  {6513, 501}, {960, 480},  {1080, 360}, {501, 2505},
      {300, 1800},  {1002, 3507}, {167, 1503}, {101, 1313}, {110, 1430}};
  for (const auto& axis : AXES_BY_PERIOD) {
    const int src_len = axis[0], dst_len = axis[1];
    SCOPED_TRACE(std::to_string(src_len) + "->" + std::to_string(dst_len));
    const FilterEntry& filter = filter_table[0];
    ContributorList* table = build_contributor_table(src_len, dst_len, EDGE_REFLECT, filter.kernel,
                                                     filter.support, 1.0f, 0.0f);
    ASSERT_NE(table, nullptr);
    PackedContributors* packed = build_packed_contributors(table, src_len, dst_len);
    ASSERT_NE(packed, nullptr);
    ASSERT_NE(packed->periodic, nullptr);
    PeriodicScratch* Pscratch = build_periodic_scratch(packed->periodic);
    ASSERT_NE(Pscratch, nullptr);
    const std::vector<float> src = random_row(src_len, 11u * src_len + dst_len);
    std::vector<float> want(dst_len);
    filter_row(want.data(), src.data(), table, dst_len);
    for_each_target(horizontal_pass_target_name, [&] {
      std::vector<float> got(dst_len, -1.0f);
      resolve_row_passes().filter_row(got.data(), src.data(), table, dst_len, packed, Pscratch);
      EXPECT_TRUE(same_bits(want, got));
    });
    free_periodic_scratch(Pscratch);
    free_packed_contributors(packed);
    free_contributor_table(table);
  }
}

TEST(VerticalPassSimd, CombineMatchesSetThenAdd) {
  // Widths around every vector and unroll boundary; list lengths from 1 up.
  for (int n : {1, 3, 4, 15, 16, 17, 63, 64, 65, 200}) {
    for (int count : {1, 2, 5, 13, 40}) {
      std::vector<std::vector<float>> rows;
      std::vector<const float*> Prows;
      std::vector<float> weights;
      for (int i = 0; i < count; ++i) {
        rows.push_back(random_row(n, 1000u + 31u * i + n));
        weights.push_back(random_row(1, 5000u + i)[0] - 0.3f);
      }
      for (const auto& r : rows) Prows.push_back(r.data());
      std::vector<float> want(n);
      scale_set_row(want.data(), Prows[0], weights[0], n);
      for (int i = 1; i < count; ++i) scale_add_row(want.data(), Prows[i], weights[i], n);
      for_each_target(vertical_pass_target_name, [&] {
        std::vector<float> got(n, -1.0f);
        resolve_row_passes().combine_rows(got.data(), Prows.data(), weights.data(), count, n);
        EXPECT_TRUE(same_bits(want, got)) << "n " << n << " count " << count;
      });
    }
  }
}

TEST(VerticalPassSimd, ClampMatchesReferenceIncludingNanAndSignedZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> in = {-0.25f, 1.5f,  0.5f,       -0.0f,       0.0f,   1.0f, nan,
                           inf,    -inf,  1e-30f,     -1e-30f,     0.999f, 2.0f, -3.0f,
                           nan,    0.25f, 1.0000001f, -0.0000001f, 0.75f};
  for (int lohi = 0; lohi < 2; ++lohi) {
    const float lo = lohi ? -0.5f : 0.0f;
    const float hi = lohi ? 0.5f : 1.0f;
    std::vector<float> want = in;
    clamp_row(want.data(), static_cast<int>(want.size()), lo, hi);
    for_each_target(vertical_pass_target_name, [&] {
      std::vector<float> got = in;
      resolve_row_passes().clamp_row(got.data(), static_cast<int>(got.size()), lo, hi);
      EXPECT_TRUE(same_bits(want, got));
    });
  }
}

// Both passes' target, or a mark that they ran on different ones.
const char* row_passes_target_name() {
  const char* name = horizontal_pass_target_name();
  return std::strcmp(name, vertical_pass_target_name()) == 0 ? name : "passes differ";
}

TEST(PassDispatch, RunsOnTheBestSupportedTargetUnlessForced) {
  const std::vector<int64_t> targets = switches::supported_targets();
  ASSERT_FALSE(targets.empty());
  const char* best = switches::target_name(targets.front());
  EXPECT_STREQ(horizontal_pass_target_name(), best);
  EXPECT_STREQ(vertical_pass_target_name(), best);
  // The fallback is always there, and last: the baseline the compiler's flags
  // already require (plain code on x86-64 and s390x, NEON on 64-bit Arm).
  const std::string fallback = switches::target_name(targets.back());
  EXPECT_EQ(targets.back(), HWY_STATIC_TARGET) << fallback;
  switches::force_reference_row_ops(true);
  EXPECT_STREQ(horizontal_pass_target_name(), "reference");
  EXPECT_STREQ(vertical_pass_target_name(), "reference");
  switches::force_reference_row_ops(false);
  switches::force_target(targets.back());
  EXPECT_EQ(horizontal_pass_target_name(), fallback);
  switches::force_target(0);
  EXPECT_STREQ(horizontal_pass_target_name(), best);
}

struct ImageCase {
  int src_x, src_y, dst_x, dst_y;
};

// Every destination row of a whole run, rows pushed and pulled as the tool does.
std::vector<float> run_engine(const ImageCase& c, const char* filter, int edge,
                              const std::vector<float>& image, bool* Pvertical_first) {
  Scaler s(c.src_x, c.src_y, c.dst_x, c.dst_y, edge, 0.0f, 1.0f, filter);
  EXPECT_EQ(s.status(), STATUS_OK);
  if (s.status() != STATUS_OK) return {};
  *Pvertical_first = vertical_first(s);
  std::vector<float> out;
  for (int y = 0; y < c.src_y; ++y) {
    EXPECT_TRUE(s.push_src_row(image.data() + static_cast<size_t>(y) * c.src_x));
    while (const float* Prow = s.pull_dst_row()) out.insert(out.end(), Prow, Prow + c.dst_x);
  }
  EXPECT_EQ(out.size(), static_cast<size_t>(c.dst_x) * c.dst_y);
  return out;
}

class EngineAcrossTargets : public ::testing::Test {
 protected:
  void TearDown() override {
    switches::force_pass_order(switches::PASS_ORDER_AUTO);
    switches::force_reference_row_ops(false);
    switches::force_target(0);
  }
};

TEST_F(EngineAcrossTargets, WholeRunsMatchReferenceForEveryFilterEdgeAndPassOrder) {
  // x reduced and y enlarged, the other way round, and a destination narrower
  // than one lane group (plain table path inside the same engine).
  const ImageCase cases[] = {{61, 23, 19, 50}, {23, 47, 70, 17}, {40, 9, 9, 40}, {300, 12, 130, 7}};
  for (const ImageCase& c : cases) {
    const std::vector<float> image = random_row(c.src_x * c.src_y, c.src_x + 100u * c.dst_x);
    for (int f = 0; f < FILTER_COUNT; ++f) {
      for (int edge : EDGE_MODES) {
        for (switches::PassOrder order :
             {switches::PASS_ORDER_HORIZONTAL_FIRST, switches::PASS_ORDER_VERTICAL_FIRST}) {
          SCOPED_TRACE(std::string(filter_table[f].name) + " edge " + std::to_string(edge) +
                       " order " + std::to_string(order) + " " + std::to_string(c.src_x) + "x" +
                       std::to_string(c.src_y));
          switches::force_pass_order(order);
          bool vertical_first = false;
          switches::force_reference_row_ops(true);
          const std::vector<float> want =
              run_engine(c, filter_table[f].name, edge, image, &vertical_first);
          ASSERT_EQ(vertical_first, order == switches::PASS_ORDER_VERTICAL_FIRST);
          switches::force_reference_row_ops(false);
          for_each_target(row_passes_target_name, [&] {
            EXPECT_TRUE(
                same_bits(want, run_engine(c, filter_table[f].name, edge, image, &vertical_first)));
          });
        }
      }
    }
  }
}

TEST_F(EngineAcrossTargets, NonFiniteSamplesNeitherCrashNorEscapeTheClamp) {
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3e38f, -3e38f};
  // Packed groups, and periodic layouts with short and long periods.
  for (const ImageCase& c :
       {ImageCase{67, 31, 33, 12}, ImageCase{66, 31, 33, 12}, ImageCase{1200, 9, 50, 4}}) {
    std::vector<float> image = random_row(c.src_x * c.src_y, 99u);
    for (size_t k = 0; k < image.size(); k += 13) image[k] = specials[k % 5];
    for (switches::PassOrder order :
         {switches::PASS_ORDER_HORIZONTAL_FIRST, switches::PASS_ORDER_VERTICAL_FIRST}) {
      switches::force_pass_order(order);
      for_each_target(row_passes_target_name, [&] {
        bool vertical_first = false;
        for (float v : run_engine(c, "lanczos3", EDGE_REFLECT, image, &vertical_first)) {
          ASSERT_TRUE(std::isnan(v) || (v >= 0.0f && v <= 1.0f)) << v;
        }
      });
    }
  }
}

}  // namespace
}  // namespace linscale
