// Scaler: pass order, row flow, scan buffer, clamping, statuses, shared
// tables and reset. Bit-exact output over many shapes is checked against a
// plain re-computation in reference_test.cpp; these tests pin the flow.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "float_bits.h"
#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "linscale/scaler.h"
#include "plan/band_engine.h"
#include "passes/vertical_pass.h"
#include "passes/horizontal_pass.h"

namespace {

using namespace linscale;

int sum_counts(const ContributorList* t, int n) {
  int s = 0;
  for (int i = 0; i < n; ++i) s += t[i].count;
  return s;
}

std::vector<float> row_of(int n, float v) { return std::vector<float>(n, v); }

// Pushes every source row (row r filled by `value(r, x)`) and pulls after each
// push; returns all destination rows.
template <typename F>
std::vector<std::vector<float>> run(Scaler& s, int src_x, int src_y, int dst_x, F value) {
  std::vector<std::vector<float>> out;
  std::vector<float> row(src_x);
  for (int r = 0; r < src_y; ++r) {
    for (int x = 0; x < src_x; ++x) row[x] = value(r, x);
    EXPECT_TRUE(s.push_src_row(row.data()));
    while (const SampleValue* d = s.pull_dst_row()) out.emplace_back(d, d + dst_x);
  }
  return out;
}

float pattern(int r, int x) { return static_cast<float>((r * 7 + x * 3) % 11) / 10.0f - 0.05f; }

TEST(ScalerPassOrder, DecidedByIntegerCostEstimate) {
  struct {
    int src_x, src_y, dst_x, dst_y;
    const char* filter;
    int X, Y;  // entry totals; -1: not checked
    bool vertical_first;
  } cases[] = {
      // H = 36 + 96 = 132 against V = 48 + 72 = 120.
      {3, 3, 6, 6, "tent", 12, 12, true},
      // Equal sizes tie whatever the totals; the source is not narrower.
      {5, 7, 5, 7, "lanczos3", -1, -1, false},
      {9, 2, 9, 2, "box", 9, 2, false},
      // H = 3840 x 480 + 4 x 2880 x 320 / 3 = 3072000 against 3379200.
      {640, 480, 320, 240, "blackman", 3840, 2880, false},
      // H = 2 + 10 = 12 against V = 10 + 4 = 14.
      {1, 2, 1, 4, "tent", 1, 8, false},
      // A tie with a narrower source goes vertical first: H = V = 10.
      {1, 1, 2, 3, "box", 2, 3, true},
      // The division by 3 truncates the whole product 4 x Y x width: H = 3 + 40
      // and V = 40 / 3 + 30 = 43 tie (a real-valued V, or (4 x Y / 3) x width,
      // would pick the other order).
      {1, 1, 3, 10, "box", 3, 10, true},
      // H = 3 + 24 / 3 = 11 and V = 16 / 3 + 6 = 11.
      {2, 1, 3, 2, "box", 3, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " " + std::to_string(c.src_x) + "x" +
                 std::to_string(c.src_y) + "->" + std::to_string(c.dst_x) + "x" +
                 std::to_string(c.dst_y));
    Scaler s(c.src_x, c.src_y, c.dst_x, c.dst_y, EDGE_CLAMP, 0.0f, 1.0f, c.filter);
    ASSERT_EQ(s.status(), STATUS_OK);
    if (c.X >= 0) {
      EXPECT_EQ(sum_counts(s.contrib_x(), c.dst_x), c.X);
      EXPECT_EQ(sum_counts(s.contrib_y(), c.dst_y), c.Y);
    }
    EXPECT_EQ(vertical_first(s), c.vertical_first);
    EXPECT_EQ(intermediate_x(s), c.vertical_first ? c.src_x : c.dst_x);
  }
}

TEST(ScalerFlow, DuplicateRowsAreConsumedEntryByEntry) {
  // y lists: row 0 twice; rows 0 and 1; rows 0 and 1; row 1 twice.
  Scaler s(1, 2, 1, 4, EDGE_CLAMP, 0.0f, 1.0f, "tent");
  ASSERT_EQ(s.status(), STATUS_OK);
  ASSERT_FALSE(vertical_first(s));
  const float zero = 0.0f, one = 1.0f;

  EXPECT_EQ(s.pull_dst_row(), nullptr);  // nothing has arrived
  EXPECT_EQ(rows_held(s), 0);
  ASSERT_TRUE(s.push_src_row(&zero));
  EXPECT_EQ(rows_held(s), 1);
  const SampleValue* d0 = s.pull_dst_row();
  ASSERT_NE(d0, nullptr);
  EXPECT_EQ(bits(d0[0]), bits(0.0f));
  EXPECT_EQ(rows_held(s), 1);  // row 0 still has two uses
  EXPECT_EQ(s.pull_dst_row(), nullptr);  // row 1 missing
  EXPECT_EQ(rows_held(s), 1);

  ASSERT_TRUE(s.push_src_row(&one));
  EXPECT_EQ(rows_held(s), 2);
  const SampleValue* d1 = s.pull_dst_row();
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(bits(d1[0]), bits(0.25f));
  EXPECT_EQ(rows_held(s), 2);
  // The engine hands out its one destination row again; the previous result
  // is overwritten.
  EXPECT_EQ(d1, d0);
  const SampleValue* d2 = s.pull_dst_row();
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(bits(d2[0]), bits(0.75f));
  EXPECT_EQ(bits(d1[0]), bits(0.75f));
  EXPECT_EQ(rows_held(s), 1);  // row 0 spent
  const SampleValue* d3 = s.pull_dst_row();
  ASSERT_NE(d3, nullptr);
  EXPECT_EQ(bits(d3[0]), bits(1.0f));
  EXPECT_EQ(rows_held(s), 0);

  EXPECT_EQ(s.pull_dst_row(), nullptr);
  EXPECT_FALSE(s.push_src_row(&one));
  EXPECT_EQ(s.pull_dst_row(), nullptr);
  EXPECT_EQ(s.status(), STATUS_OK);
}

TEST(ScalerFlow, TypicalReductionStreamsWithABoundedWindow) {
  // 640x480 -> 320x240 "blackman" in three channels: channel 0 builds the
  // tables, channels 1 and 2 borrow them, and all deliver at the same pushes.
  // Destination row d needs source rows up to 2d + 6 (clamped to 479).
  Scaler c0(640, 480, 320, 240, EDGE_CLAMP, 0.0f, 1.0f, "blackman");
  ASSERT_EQ(c0.status(), STATUS_OK);
  Scaler c1(640, 480, 320, 240, EDGE_CLAMP, 0.0f, 1.0f, "blackman", c0.contrib_x(), c0.contrib_y());
  Scaler c2(640, 480, 320, 240, EDGE_CLAMP, 0.0f, 1.0f, "blackman", c0.contrib_x(), c0.contrib_y());
  ASSERT_EQ(c1.status(), STATUS_OK);
  ASSERT_EQ(c2.status(), STATUS_OK);
  Scaler* ch[3] = {&c0, &c1, &c2};

  EXPECT_EQ(c0.pull_dst_row(), nullptr);
  std::vector<float> row(640);
  int made = 0, max_held = 0;
  for (int r = 0; r < 480; ++r) {
    for (int c = 0; c < 3; ++c) {
      for (int x = 0; x < 640; ++x) row[x] = static_cast<float>((x + r + c) % 5) * 0.25f;
      ASSERT_TRUE(ch[c]->push_src_row(row.data()));
    }
    max_held = std::max(max_held, rows_held(c0));  // before the pulls release rows
    for (;;) {
      const SampleValue* out0 = c0.pull_dst_row();
      const SampleValue* out1 = c1.pull_dst_row();
      const SampleValue* out2 = c2.pull_dst_row();
      ASSERT_EQ(out0 == nullptr, out1 == nullptr) << "row " << r;
      ASSERT_EQ(out0 == nullptr, out2 == nullptr) << "row " << r;
      if (!out0) break;
      for (int x = 0; x < 320; ++x) ASSERT_TRUE(out0[x] >= 0.0f && out0[x] <= 1.0f);
      ++made;
    }
    int expected = 0;
    for (int d = 0; d < 240; ++d) expected += std::min(2 * d + 6, 479) <= r;
    ASSERT_EQ(made, expected) << "after source row " << r;
    for (Scaler* s : ch) ASSERT_EQ(rows_held(*s), rows_held(c0));
  }
  EXPECT_EQ(made, 240);
  EXPECT_EQ(max_held, 12);
  for (Scaler* s : ch) {
    EXPECT_EQ(rows_held(*s), 0);
    EXPECT_EQ(s->status(), STATUS_OK);
  }
}

TEST(ScalerFlow, RowsNoListNamesAreDroppedUnread) {
  // Box with a y offset of 0.5: destination row i takes source row i + 1
  // (row 3 for the last), so source row 0 is needed by nobody.
  Scaler s(3, 4, 3, 4, EDGE_CLAMP, 0.0f, 0.0f, "box", nullptr, nullptr, 1.0f, 1.0f, 0.0f, 0.5f);
  ASSERT_EQ(s.status(), STATUS_OK);
  const auto nan_row = row_of(3, std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(s.push_src_row(nan_row.data()));
  EXPECT_EQ(rows_held(s), 0);
  EXPECT_EQ(s.pull_dst_row(), nullptr);
  std::vector<float> got;
  for (int r = 1; r < 4; ++r) {
    const auto src = row_of(3, static_cast<float>(r));
    EXPECT_TRUE(s.push_src_row(src.data()));
    while (const SampleValue* d = s.pull_dst_row()) got.push_back(d[1]);
  }
  EXPECT_EQ(got, (std::vector<float>{1.0f, 2.0f, 3.0f, 3.0f}));
  EXPECT_EQ(rows_held(s), 0);
  EXPECT_FALSE(s.push_src_row(nan_row.data()));
  EXPECT_EQ(s.status(), STATUS_OK);
}

TEST(ScalerFlow, RowsAfterTheLastDestinationRowAreStillAccepted) {
  // Offset -1: destination row i takes source row i - 1 (row 0 for i = 0), so
  // every destination row is out after three pushes; the fourth source row is
  // taken and dropped, and only a fifth push is refused.
  Scaler s(2, 4, 2, 4, EDGE_CLAMP, 0.0f, 0.0f, "box", nullptr, nullptr, 1.0f, 1.0f, 0.0f, -1.0f);
  ASSERT_EQ(s.status(), STATUS_OK);
  std::vector<float> got;
  for (int r = 0; r < 3; ++r) {
    const auto src = row_of(2, static_cast<float>(r));
    EXPECT_TRUE(s.push_src_row(src.data()));
    while (const SampleValue* d = s.pull_dst_row()) got.push_back(d[0]);
  }
  EXPECT_EQ(got, (std::vector<float>{0.0f, 0.0f, 1.0f, 2.0f}));
  EXPECT_EQ(s.pull_dst_row(), nullptr);
  const auto last = row_of(2, 3.0f);
  EXPECT_TRUE(s.push_src_row(last.data()));
  EXPECT_EQ(rows_held(s), 0);
  EXPECT_FALSE(s.push_src_row(last.data()));
  EXPECT_EQ(s.pull_dst_row(), nullptr);
  EXPECT_EQ(s.status(), STATUS_OK);
}

TEST(ScalerClamp, BoundsApplyOnlyWhenHighExceedsLow) {
  // Box at equal sizes passes samples through unchanged before clamping.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> src = {-0.25f, 1.5f, nan, 0.5f};
  struct {
    float lo, hi;
    std::vector<float> want;
  } cases[] = {
      {0.0f, 1.0f, {0.0f, 1.0f, nan, 0.5f}},
      {-0.1f, 0.75f, {-0.1f, 0.75f, nan, 0.5f}},
      {0.5f, 0.5f, {-0.25f, 1.5f, nan, 0.5f}},  // equal bounds: no clamping
      {1.0f, 0.0f, {-0.25f, 1.5f, nan, 0.5f}},  // inverted: no clamping
      {0.0f, nan, {-0.25f, 1.5f, nan, 0.5f}},   // NaN bound: no clamping
      {nan, 1.0f, {-0.25f, 1.5f, nan, 0.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("bounds " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
    Scaler s(4, 1, 4, 1, EDGE_CLAMP, c.lo, c.hi, "box");
    ASSERT_EQ(s.status(), STATUS_OK);
    ASSERT_TRUE(s.push_src_row(src.data()));
    const SampleValue* d = s.pull_dst_row();
    ASSERT_NE(d, nullptr);
    for (int x = 0; x < 4; ++x) {
      if (std::isnan(c.want[x]))
        EXPECT_TRUE(std::isnan(d[x])) << x;
      else
        EXPECT_EQ(bits(d[x]), bits(c.want[x])) << x << ": " << d[x];
    }
  }
}

TEST(ScalerStatus, FilterNameIsLookedUpExactly) {
  // A missing name means "lanczos4".
  Scaler def(7, 5, 3, 9, EDGE_REFLECT, 0.0f, 1.0f, nullptr);
  ASSERT_EQ(def.status(), STATUS_OK);
  const FilterEntry* l4 = find_filter("lanczos4");
  const ContributorList* want = build_contributor_table(7, 3, EDGE_REFLECT, l4->kernel, l4->support,
                                                        1.0f, 0.0f);
  ASSERT_NE(want, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(def.contrib_x()[i].count, want[i].count);
    for (int k = 0; k < want[i].count; ++k) {
      EXPECT_EQ(def.contrib_x()[i].entries[k].src_index, want[i].entries[k].src_index);
      EXPECT_EQ(bits(def.contrib_x()[i].entries[k].weight), bits(want[i].entries[k].weight));
    }
  }
  free_contributor_table(want);

  for (const char* bad : {"Lanczos4", "BLACKMAN", "lanczos", "box ", ""}) {
    SCOPED_TRACE(bad);
    Scaler s(7, 5, 3, 9, EDGE_CLAMP, 0.0f, 1.0f, bad);
    EXPECT_EQ(s.status(), STATUS_UNKNOWN_FILTER);
    EXPECT_EQ(s.contrib_x(), nullptr);
    EXPECT_EQ(s.contrib_y(), nullptr);
    s.reset();  // does nothing on a failed engine
    EXPECT_EQ(s.status(), STATUS_UNKNOWN_FILTER);

    // The name is checked even when both tables are handed in; the tables
    // stay the owner's.
    Scaler b(7, 5, 3, 9, EDGE_REFLECT, 0.0f, 1.0f, bad, def.contrib_x(), def.contrib_y());
    EXPECT_EQ(b.status(), STATUS_UNKNOWN_FILTER);
  }
  // The owner's tables survived the failed borrowers.
  Scaler fresh(7, 5, 3, 9, EDGE_REFLECT, 0.0f, 1.0f, "lanczos4");
  const auto out = run(def, 7, 5, 3, pattern);
  EXPECT_EQ(out.size(), 9u);
  EXPECT_TRUE(same_bits(out, run(fresh, 7, 5, 3, pattern)));
}

TEST(ScalerStatus, TableBuildFailures) {
  // A destination sample without weights has its own status, not an
  // allocation failure, on either axis; a failed engine keeps no table.
  struct {
    const char* what;
    int src_x, src_y, dst_x, dst_y;
    const char* filter;
    float kx, ky;
  } no_weights[] = {
      {"box narrowed on an x enlargement", 2, 3, 5, 3, "box", 0.75f, 1.0f},
      {"box narrowed on a y enlargement", 3, 2, 3, 5, "box", 1.0f, 0.75f},
      // Halving puts every window centre half way between two samples, and the
      // tent at the smallest scale is 0 there: an accepted argument, no weights.
      {"tent at the smallest scale", 8, 8, 4, 4, "tent", MIN_KERNEL_SCALE, MIN_KERNEL_SCALE},
  };
  const auto row = row_of(8, 0.5f);
  for (const auto& c : no_weights) {
    SCOPED_TRACE(c.what);
    Scaler s(c.src_x, c.src_y, c.dst_x, c.dst_y, EDGE_CLAMP, 0.0f, 1.0f, c.filter, nullptr, nullptr,
             c.kx, c.ky);
    EXPECT_EQ(s.status(), STATUS_NO_WEIGHTS);
    EXPECT_EQ(s.contrib_x(), nullptr);
    EXPECT_EQ(s.contrib_y(), nullptr);
    EXPECT_FALSE(s.push_src_row(row.data()));
    EXPECT_EQ(s.pull_dst_row(), nullptr);
    s.reset();
    EXPECT_EQ(s.status(), STATUS_NO_WEIGHTS);
  }
  // A list over 65535 entries, on either axis.
  {
    Scaler s(16384, 1, 1, 1, EDGE_CLAMP, 0.0f, 1.0f, "blackman");
    EXPECT_EQ(s.status(), STATUS_LIST_TOO_LONG);
    EXPECT_EQ(s.contrib_y(), nullptr);
  }
  {
    Scaler s(1, 16384, 1, 1, EDGE_CLAMP, 0.0f, 1.0f, "blackman");
    EXPECT_EQ(s.status(), STATUS_LIST_TOO_LONG);
    s.reset();
    EXPECT_EQ(s.status(), STATUS_LIST_TOO_LONG);
  }
}

TEST(ScalerSharing, BorrowersMatchTheOwnerAndNeverFreeTheTables) {
  auto owner = std::make_unique<Scaler>(13, 11, 5, 4, EDGE_WRAP, 0.0f, 1.0f, "lanczos3", nullptr,
                                        nullptr, 1.5f, 0.75f, -0.3f, 0.5f);
  ASSERT_EQ(owner->status(), STATUS_OK);
  const ContributorList *cx = nullptr, *cy = nullptr;
  owner->get_contrib_tables(&cx, &cy);
  EXPECT_EQ(cx, owner->contrib_x());
  EXPECT_EQ(cy, owner->contrib_y());
  owner->get_contrib_tables(nullptr, &cy);
  owner->get_contrib_tables(&cx, nullptr);
  EXPECT_EQ(cy, owner->contrib_y());

  // Borrowers ignore their own scale and offset arguments for borrowed axes.
  auto b1 = std::make_unique<Scaler>(13, 11, 5, 4, EDGE_WRAP, 0.0f, 1.0f, "lanczos3", cx, cy);
  auto b2 = std::make_unique<Scaler>(13, 11, 5, 4, EDGE_WRAP, 0.0f, 1.0f, "lanczos3", cx, nullptr,
                                     1.0f, 0.75f, 0.0f, 0.5f);
  ASSERT_EQ(b1->status(), STATUS_OK);
  ASSERT_EQ(b2->status(), STATUS_OK);
  EXPECT_EQ(b1->contrib_x(), cx);
  EXPECT_EQ(b1->contrib_y(), cy);
  EXPECT_EQ(b2->contrib_x(), cx);
  EXPECT_NE(b2->contrib_y(), cy);  // built its own, equal y table

  const auto want = run(*owner, 13, 11, 5, pattern);
  ASSERT_EQ(want.size(), 4u);
  EXPECT_TRUE(same_bits(run(*b1, 13, 11, 5, pattern), want));
  EXPECT_TRUE(same_bits(run(*b2, 13, 11, 5, pattern), want));

  // The owner goes first; the borrowers must not touch the freed tables.
  owner.reset();
  b1.reset();
  b2.reset();

  // A caller-owned table outlives the engine that borrowed it.
  const FilterEntry* f = find_filter("tent");
  const ContributorList* tx = build_contributor_table(4, 8, EDGE_CLAMP, f->kernel, f->support, 1.0f, 0.0f);
  ASSERT_NE(tx, nullptr);
  {
    Scaler s(4, 4, 8, 4, EDGE_CLAMP, 0.0f, 1.0f, "tent", tx, nullptr);
    ASSERT_EQ(s.status(), STATUS_OK);
    EXPECT_EQ(run(s, 4, 4, 8, pattern).size(), 4u);
  }
  EXPECT_EQ(sum_counts(tx, 8), 16);
  free_contributor_table(tx);
}

TEST(ScalerReset, RewindsToIdenticalOutput) {
  struct {
    int src_x, src_y, dst_x, dst_y;
    const char* filter;
  } cases[] = {{3, 3, 6, 6, "tent"}, {13, 11, 5, 4, "lanczos3"}, {9, 14, 20, 5, "mitchell"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    Scaler s(c.src_x, c.src_y, c.dst_x, c.dst_y, EDGE_REFLECT, 0.0f, 1.0f, c.filter);
    ASSERT_EQ(s.status(), STATUS_OK);
    const bool vf = vertical_first(s);
    const auto first = run(s, c.src_x, c.src_y, c.dst_x, pattern);
    ASSERT_EQ(first.size(), static_cast<size_t>(c.dst_y));

    s.reset();
    EXPECT_EQ(rows_held(s), 0);
    EXPECT_TRUE(same_bits(run(s, c.src_x, c.src_y, c.dst_x, pattern), first));

    // Rewinding half way through drops the held rows and starts over.
    s.reset();
    std::vector<float> junk(c.src_x, 0.875f);
    for (int r = 0; r < c.src_y / 2; ++r) {
      ASSERT_TRUE(s.push_src_row(junk.data()));
      while (s.pull_dst_row()) {
      }
    }
    s.reset();
    EXPECT_EQ(rows_held(s), 0);
    EXPECT_EQ(s.pull_dst_row(), nullptr);
    EXPECT_TRUE(same_bits(run(s, c.src_x, c.src_y, c.dst_x, pattern), first));
    EXPECT_EQ(rows_held(s), 0);  // use counts were recounted, not added to
    EXPECT_EQ(vertical_first(s), vf);
    EXPECT_EQ(s.status(), STATUS_OK);
  }
}

TEST(ScalerScanBuffer, FullBufferRefusesUntilAPullFreesSlots) {
  // 16386 -> 2 rows with box: each destination row averages about 8193 source
  // rows. Without pulling, the 16385th needed row finds no free slot.
  const int src_y = 16386;
  Scaler s(1, src_y, 1, 2, EDGE_CLAMP, 0.0f, 0.0f, "box");
  ASSERT_EQ(s.status(), STATUS_OK);
  const ContributorList* cy = s.contrib_y();
  auto value = [](int r) { return static_cast<float>(r % 13) * 0.0625f; };
  auto expected = [&](int d) {
    const ContributorList& l = cy[d];
    float v = value(l.entries[0].src_index) * l.entries[0].weight;
    for (int k = 1; k < l.count; ++k) v = value(l.entries[k].src_index) * l.entries[k].weight + v;
    return 0.0f + v * 1.0f;  // the horizontal 1 -> 1 box pass
  };

  int r = 0;
  float v = 0.0f;
  for (; r < src_y; ++r) {
    v = value(r);
    if (!s.push_src_row(&v)) break;
  }
  ASSERT_LT(r, src_y);
  EXPECT_EQ(rows_held(s), MAX_SCAN_BUF_SIZE);
  EXPECT_EQ(s.status(), STATUS_SCAN_BUF_FULL);
  EXPECT_FALSE(s.push_src_row(&v));  // still full, the row did not advance
  EXPECT_EQ(rows_held(s), MAX_SCAN_BUF_SIZE);

  s.reset();  // ignored: the status is no longer OK
  EXPECT_EQ(rows_held(s), MAX_SCAN_BUF_SIZE);

  const SampleValue* d0 = s.pull_dst_row();
  ASSERT_NE(d0, nullptr);
  EXPECT_EQ(bits(d0[0]), bits(expected(0)));
  EXPECT_LT(rows_held(s), MAX_SCAN_BUF_SIZE);
  EXPECT_EQ(s.pull_dst_row(), nullptr);

  // The refused row goes in now, and the rest after it.
  for (; r < src_y; ++r) {
    v = value(r);
    ASSERT_TRUE(s.push_src_row(&v)) << "row " << r;
  }
  const SampleValue* d1 = s.pull_dst_row();
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(bits(d1[0]), bits(expected(1)));
  EXPECT_EQ(s.pull_dst_row(), nullptr);
  EXPECT_EQ(rows_held(s), 0);
  EXPECT_EQ(s.status(), STATUS_SCAN_BUF_FULL);  // sticky
}

TEST(RowOps, EveryProductIsRoundedBeforeItIsAdded) {
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11 on its own; a fused
  // multiply-add would keep the 2^-24 after cancelling.
  const float a = 1.0f + 0x1p-12f;
  const float src[2] = {a, a};
  float dst[2] = {-(1.0f + 0x1p-11f), 5.0f};
  scale_add_row(dst, src, a, 1);
  EXPECT_EQ(bits(dst[0]), bits(0.0f));
  EXPECT_EQ(dst[1], 5.0f);  // n limits the row

  scale_set_row(dst, src, a, 2);
  EXPECT_EQ(bits(dst[0]), bits(1.0f + 0x1p-11f));

  // filter_row starts each sum at +0, so a single -0 product comes out +0.
  Contributor e[2] = {{-0.5f, 0}, {1.0f, 1}};
  ContributorList lists[2] = {{1, &e[0]}, {2, &e[0]}};
  const float row[2] = {0.0f, -(1.0f + 0x1p-11f)};
  float out[2] = {7.0f, 7.0f};
  filter_row(out, row, lists, 2);
  EXPECT_EQ(bits(out[0]), bits(0.0f));
  EXPECT_EQ(bits(out[1]), bits(-(1.0f + 0x1p-11f)));

  // The lower bound is tested first, and only strictly.
  float c[6] = {-0.25f, 1.5f, std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.5f, 9.0f};
  clamp_row(c, 5, 0.0f, 1.0f);
  EXPECT_EQ(bits(c[0]), bits(0.0f));
  EXPECT_EQ(bits(c[1]), bits(1.0f));
  EXPECT_TRUE(std::isnan(c[2]));
  EXPECT_EQ(bits(c[3]), bits(-0.0f));
  EXPECT_EQ(bits(c[4]), bits(0.5f));
  EXPECT_EQ(c[5], 9.0f);  // n limits the row
  float inverted[2] = {0.5f, -3.0f};
  clamp_row(inverted, 2, 1.0f, 0.0f);
  EXPECT_EQ(inverted[0], 1.0f);
  EXPECT_EQ(inverted[1], 1.0f);
}

}  // namespace
