// Contributor tables: edge mapping, the worked tables with their fix-ups,
// failures, and the layout of the entry pool.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "float_bits.h"
#include "linscale/contributors.h"
#include "linscale/filters.h"

namespace {

using namespace linscale;

struct TableDeleter {
  void operator()(const ContributorList* t) const { free_contributor_table(t); }
};
using Table = std::unique_ptr<const ContributorList, TableDeleter>;

FilterKernel kernel_of(const char* name) {
  const FilterEntry* f = find_filter(name);
  return f ? f->kernel : nullptr;
}
float support_of(const char* name) {
  const FilterEntry* f = find_filter(name);
  return f ? f->support : 0.0f;
}

Table build(int src_len, int dst_len, const char* filter, int edge_mode = EDGE_CLAMP,
            float kernel_scale = 1.0f, float src_offset = 0.0f) {
  BuildFailure why = BUILD_OK;
  const ContributorList* t = build_contributor_table(src_len, dst_len, edge_mode, kernel_of(filter),
                                                     support_of(filter), kernel_scale, src_offset,
                                                     &why);
  EXPECT_NE(t, nullptr) << filter << " " << src_len << "->" << dst_len << " failure " << why;
  return Table(t);
}

struct E {
  int src_index;
  float weight;
};

// Entries must be exactly these, in this order, weights bit for bit.
void expect_list(const ContributorList* t, int i, std::initializer_list<E> want) {
  SCOPED_TRACE("list " + std::to_string(i));
  ASSERT_EQ(t[i].count, want.size());
  int k = 0;
  for (const E& e : want) {
    EXPECT_EQ(t[i].entries[k].src_index, e.src_index) << "entry " << k;
    EXPECT_EQ(bits(t[i].entries[k].weight), bits(e.weight))
        << "entry " << k << ": " << t[i].entries[k].weight << " want " << e.weight;
    ++k;
  }
}

// Each list's slice of the pool is as long as its window.
void expect_slices(const ContributorList* t, std::initializer_list<int> window_lengths) {
  const Contributor* at = t[0].entries;
  int i = 0;
  for (int len : window_lengths) {
    EXPECT_EQ(t[i].entries, at) << "list " << i;
    at += len;
    ++i;
  }
}

TEST(EdgeMapping, PositiveModulo) {
  struct {
    int a, b, want;
  } cases[] = {{0, 1, 0},   {7, 1, 0},  {-7, 1, 0}, {0, 5, 0},  {4, 5, 4},   {5, 5, 0},
               {12, 5, 2},  {-1, 5, 4}, {-5, 5, 0}, {-6, 5, 4}, {-10, 5, 0}, {-11, 5, 4},
               {2147483647, 2, 1}, {-2147483647, 2, 1}, {-3, 2147483647, 2147483644}};
  for (const auto& c : cases) EXPECT_EQ(positive_modulo(c.a, c.b), c.want) << c.a << " mod " << c.b;
}

TEST(EdgeMapping, TableForLengthFive) {
  struct {
    int j, wrap, reflect, clamp;
  } rows[] = {{-6, 4, 4, 0}, {-5, 0, 4, 0}, {-4, 1, 4, 0}, {-3, 2, 3, 0}, {-2, 3, 2, 0},
              {-1, 4, 1, 0}, {5, 0, 4, 4},  {6, 1, 3, 4},  {7, 2, 2, 4},  {8, 3, 1, 4},
              {9, 4, 0, 4},  {10, 0, 0, 4}, {12, 2, 0, 4}, {-100, 0, 4, 0}, {100, 0, 0, 4}};
  for (const auto& r : rows) {
    SCOPED_TRACE("j=" + std::to_string(r.j));
    EXPECT_EQ(map_edge_index(r.j, 5, EDGE_WRAP), r.wrap);
    EXPECT_EQ(map_edge_index(r.j, 5, EDGE_REFLECT), r.reflect);
    EXPECT_EQ(map_edge_index(r.j, 5, EDGE_CLAMP), r.clamp);
    // Unknown modes behave like clamping.
    EXPECT_EQ(map_edge_index(r.j, 5, 7), r.clamp);
    EXPECT_EQ(map_edge_index(r.j, 5, -1), r.clamp);
    EXPECT_EQ(map_edge_index(r.j, 5, 3), r.clamp);
  }
  for (int j = 0; j < 5; ++j)
    for (int mode : {EDGE_WRAP, EDGE_REFLECT, EDGE_CLAMP, 7}) EXPECT_EQ(map_edge_index(j, 5, mode), j);
}

TEST(EdgeMapping, LengthOneMapsEverythingToZero) {
  for (int mode : {EDGE_WRAP, EDGE_REFLECT, EDGE_CLAMP, 7})
    for (int j : {-100, -2, -1, 0, 1, 2, 100}) EXPECT_EQ(map_edge_index(j, 1, mode), 0) << j;
}

TEST(ContributorTable, BoxSameLengthKeepsOnlyTheCentre) {
  Table t = build(4, 4, "box");
  for (int i = 0; i < 4; ++i) expect_list(t.get(), i, {{i, 1.0f}});
  expect_slices(t.get(), {3, 3, 3, 3});  // windows i-1..i+1
}

TEST(ContributorTable, BoxHalvingAndThirds) {
  Table half = build(4, 2, "box");
  expect_list(half.get(), 0, {{0, 0.5f}, {1, 0.5f}});
  expect_list(half.get(), 1, {{2, 0.5f}, {3, 0.5f}});

  // Three float-nearest thirds add up to exactly 1, so nothing is fixed up.
  Table thirds = build(6, 2, "box");
  expect_list(thirds.get(), 0, {{0, 0.333333343f}, {1, 0.333333343f}, {2, 0.333333343f}});
  expect_list(thirds.get(), 1, {{3, 0.333333343f}, {4, 0.333333343f}, {5, 0.333333343f}});
}

TEST(ContributorTable, KernelArgumentIsCentreMinusPosition) {
  // With offset 0.5 the centre is i + 0.5: position i + 1 has argument -0.5
  // (box 1) and position i has 0.5 (box 0). The last list's position 4 lies
  // past the end.
  for (int mode : {EDGE_CLAMP, EDGE_REFLECT, EDGE_WRAP}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Table t = build(4, 4, "box", mode, 1.0f, 0.5f);
    expect_list(t.get(), 0, {{1, 1.0f}});
    expect_list(t.get(), 1, {{2, 1.0f}});
    expect_list(t.get(), 2, {{3, 1.0f}});
    expect_list(t.get(), 3, {{mode == EDGE_WRAP ? 0 : 3, 1.0f}});
    expect_slices(t.get(), {2, 2, 2, 2});  // windows i..i+1
  }
}

TEST(ContributorTable, TentDoublingInEveryEdgeMode) {
  // Windows -2..1, -1..2, -1..2, 0..3. Entries naming the same sample stay
  // separate, in source-position order.
  {
    Table t = build(2, 4, "tent", EDGE_CLAMP);
    expect_list(t.get(), 0, {{0, 0.25f}, {0, 0.75f}});
    expect_list(t.get(), 1, {{0, 0.75f}, {1, 0.25f}});
    expect_list(t.get(), 2, {{0, 0.25f}, {1, 0.75f}});
    expect_list(t.get(), 3, {{1, 0.75f}, {1, 0.25f}});
    expect_slices(t.get(), {4, 4, 4, 4});
  }
  {
    Table t = build(2, 4, "tent", EDGE_REFLECT);
    expect_list(t.get(), 0, {{1, 0.25f}, {0, 0.75f}});
    expect_list(t.get(), 1, {{0, 0.75f}, {1, 0.25f}});
    expect_list(t.get(), 2, {{0, 0.25f}, {1, 0.75f}});
    expect_list(t.get(), 3, {{1, 0.75f}, {1, 0.25f}});
  }
  {
    Table t = build(2, 4, "tent", EDGE_WRAP);
    expect_list(t.get(), 0, {{1, 0.25f}, {0, 0.75f}});
    expect_list(t.get(), 1, {{0, 0.75f}, {1, 0.25f}});
    expect_list(t.get(), 2, {{0, 0.25f}, {1, 0.75f}});
    expect_list(t.get(), 3, {{1, 0.75f}, {0, 0.25f}});
  }
}

TEST(ContributorTable, KernelScaleWidensTheWindow) {
  // Windows i-2..i+2; the outer positions have argument +-1, where tent is 0.
  Table t = build(4, 4, "tent", EDGE_CLAMP, 2.0f);
  expect_list(t.get(), 0, {{0, 0.25f}, {0, 0.5f}, {1, 0.25f}});
  expect_list(t.get(), 1, {{0, 0.25f}, {1, 0.5f}, {2, 0.25f}});
  expect_list(t.get(), 2, {{1, 0.25f}, {2, 0.5f}, {3, 0.25f}});
  expect_list(t.get(), 3, {{2, 0.25f}, {3, 0.5f}, {3, 0.25f}});
  expect_slices(t.get(), {5, 5, 5, 5});
}

TEST(ContributorTable, FixUpRaisesTheLargestWeightOnce) {
  // Kernel sums 2.5, r = 0.400000006. List 0's stored weights run to
  // 0.99999994, so 2^-24 goes onto its largest weight (0.359999985 before);
  // list 1 sums to exactly 1 and is left alone.
  Table t = build(5, 2, "tent", EDGE_CLAMP);
  expect_list(t.get(), 0,
              {{0, 0.120000005f}, {0, 0.280000001f}, {1, 0.360000044f}, {2, 0.200000003f},
               {3, 0.0399999879f}});
  expect_list(t.get(), 1,
              {{1, 0.0399999879f}, {2, 0.200000003f}, {3, 0.359999985f}, {4, 0.280000001f},
               {4, 0.120000005f}});
  expect_slices(t.get(), {7, 7});  // windows -2..4 and 0..6
}

TEST(ContributorTable, FixUpOnATieLowersTheFirstLargest) {
  // Ten float-nearest tenths run to 1.00000012; the first of the equal
  // largest weights absorbs the difference.
  Table t = build(10, 1, "box", EDGE_CLAMP);
  expect_list(t.get(), 0,
              {{0, 0.0999998823f}, {1, 0.100000001f}, {2, 0.100000001f}, {3, 0.100000001f},
               {4, 0.100000001f}, {5, 0.100000001f}, {6, 0.100000001f}, {7, 0.100000001f},
               {8, 0.100000001f}, {9, 0.100000001f}});
}

TEST(ContributorTable, SourceLengthOneNamesOnlySampleZero) {
  for (const FilterEntry& filter : filter_table) {
    for (int mode : {EDGE_WRAP, EDGE_REFLECT, EDGE_CLAMP}) {
      for (int dst_len : {1, 3, 7}) {
        SCOPED_TRACE(std::string(filter.name) + " mode " + std::to_string(mode) + " dst " +
                     std::to_string(dst_len));
        Table t = build(1, dst_len, filter.name, mode);
        ASSERT_NE(t, nullptr);
        for (int i = 0; i < dst_len; ++i) {
          ASSERT_GE(t.get()[i].count, 1);
          for (int k = 0; k < t.get()[i].count; ++k) EXPECT_EQ(t.get()[i].entries[k].src_index, 0);
        }
      }
    }
  }
}

float zero_kernel(float) { return 0.0f; }
float odd_kernel(float t) { return t; }

TEST(ContributorTable, ListWithoutWeightsFailsTheBuild) {
  BuildFailure why = BUILD_OK;
  EXPECT_EQ(build_contributor_table(8, 3, EDGE_CLAMP, zero_kernel, 2.0f, 1.0f, 0.0f, &why), nullptr);
  EXPECT_EQ(why, BUILD_NO_WEIGHTS);

  // Box narrowed to 0.75 on an enlargement: the centre of list 2 (0.5) lies
  // exactly between two samples, both outside the kernel, while lists 0 and 1
  // have weights: one empty list in the middle fails the whole build.
  why = BUILD_OK;
  EXPECT_EQ(build_contributor_table(2, 5, EDGE_CLAMP, kernel_of("box"), 0.5f, 0.75f, 0.0f, &why),
            nullptr);
  EXPECT_EQ(why, BUILD_NO_WEIGHTS);

  // The failure reason is optional.
  EXPECT_EQ(build_contributor_table(8, 3, EDGE_CLAMP, zero_kernel, 2.0f, 1.0f, 0.0f), nullptr);

  // Non-zero kernel values that cancel: their sum is 0, so normalising would
  // give infinite weights and NaN samples. Catmull-Rom narrowed to half on
  // 62 -> 81 reaches this (values just either side of its zero at 1).
  why = BUILD_OK;
  EXPECT_EQ(build_contributor_table(3, 3, EDGE_CLAMP, odd_kernel, 1.0f, 1.0f, 0.0f, &why), nullptr);
  EXPECT_EQ(why, BUILD_NO_WEIGHTS);
  why = BUILD_OK;
  EXPECT_EQ(build_contributor_table(62, 81, 8, kernel_of("catmullrom"), 2.0f, 0.5f, 0.0f, &why),
            nullptr);
  EXPECT_EQ(why, BUILD_NO_WEIGHTS);
}

TEST(ContributorTable, ListLongerThan65535EntriesFailsTheBuild) {
  // 16384 -> 1 with blackman: a window of 98306 positions, nearly all weighted.
  BuildFailure why = BUILD_OK;
  EXPECT_EQ(build_contributor_table(16384, 1, EDGE_CLAMP, kernel_of("blackman"),
                                    support_of("blackman"), 1.0f, 0.0f, &why),
            nullptr);
  EXPECT_EQ(why, BUILD_LIST_TOO_LONG);

  // Below the limit the same kind of reduction still builds: 10920 -> 1 has a
  // window of about 65522 positions.
  Table ok = build(10920, 1, "blackman");
  ASSERT_NE(ok, nullptr);
  EXPECT_GT(ok.get()[0].count, 60000);
  EXPECT_LE(ok.get()[0].count, 65535);
  float sum = 0.0f;
  for (int k = 0; k < ok.get()[0].count; ++k) {
    EXPECT_LT(ok.get()[0].entries[k].src_index, 10920);
    EXPECT_NE(ok.get()[0].entries[k].weight, 0.0f);
    sum += ok.get()[0].entries[k].weight;
  }
  EXPECT_NEAR(sum, 1.0f, 1e-3f);
}

TEST(ContributorTable, EveryEntryIsInRangeAndNonZero) {
  // Wide kernels over short axes wrap and reflect several times over.
  for (int mode : {EDGE_WRAP, EDGE_REFLECT, EDGE_CLAMP}) {
    for (int src_len : {1, 2, 3, 7}) {
      for (int dst_len : {1, 2, 5, 13}) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " " + std::to_string(src_len) + "->" +
                     std::to_string(dst_len));
        Table t = build(src_len, dst_len, "lanczos12", mode, 1.5f, -0.3f);
        ASSERT_NE(t, nullptr);
        for (int i = 0; i < dst_len; ++i) {
          ASSERT_GE(t.get()[i].count, 1);
          for (int k = 0; k < t.get()[i].count; ++k) {
            EXPECT_LT(t.get()[i].entries[k].src_index, src_len);
            EXPECT_NE(t.get()[i].entries[k].weight, 0.0f);
          }
        }
      }
    }
  }
}

}  // namespace
