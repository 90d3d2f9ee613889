// Calls that break a documented precondition get a failed status, never
// undefined behaviour or an assertion; the bounds themselves are accepted.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "float_bits.h"
#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "linscale/scaler.h"
#include "plan/band_engine.h"

namespace {

using namespace linscale;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

struct EngineArgs {
  const char* what;
  int src_x, src_y, dst_x, dst_y;
  float kx, ky, ox, oy;
};

TEST(EnginePreconditions, ViolatingConstructionsAreRefused) {
  const EngineArgs cases[] = {
      {"src_x 0", 0, 4, 4, 4, 1, 1, 0, 0},
      {"src_y negative", 4, -1, 4, 4, 1, 1, 0, 0},
      {"dst_x INT_MIN", 4, 4, std::numeric_limits<int>::min(), 4, 1, 1, 0, 0},
      {"dst_y 0", 4, 4, 4, 0, 1, 1, 0, 0},
      {"src_x over 65536", MAX_SOURCE_LENGTH + 1, 4, 4, 4, 1, 1, 0, 0},
      {"src_y over 65536", 4, MAX_SOURCE_LENGTH + 1, 4, 4, 1, 1, 0, 0},
      {"dst_x over cap", 4, 4, MAX_DESTINATION_LENGTH + 1, 4, 1, 1, 0, 0},
      {"dst_y INT_MAX", 4, 4, 4, std::numeric_limits<int>::max(), 1, 1, 0, 0},
      {"kernel x scale 0", 4, 4, 4, 4, 0, 1, 0, 0},
      {"kernel y scale negative", 4, 4, 4, 4, 1, -1, 0, 0},
      {"kernel x scale NaN", 4, 4, 4, 4, NaN, 1, 0, 0},
      {"kernel y scale infinite", 4, 4, 4, 4, 1, INF, 0, 0},
      {"kernel x scale below range", 4, 4, 4, 4, MIN_KERNEL_SCALE / 2, 1, 0, 0},
      {"kernel y scale above range", 4, 4, 4, 4, 1, MAX_KERNEL_SCALE * 2, 0, 0},
      {"offset x NaN", 4, 4, 4, 4, 1, 1, NaN, 0},
      {"offset y -infinite", 4, 4, 4, 4, 1, 1, 0, -INF},
      {"offset x beyond range", 4, 4, 4, 4, 1, 1, MAX_SOURCE_OFFSET * 2, 0},
  };
  const std::vector<float> row(64, 0.5f);
  for (const EngineArgs& c : cases) {
    Scaler s(c.src_x, c.src_y, c.dst_x, c.dst_y, EDGE_CLAMP, 0.0f, 1.0f, "tent", nullptr, nullptr,
             c.kx, c.ky, c.ox, c.oy);
    EXPECT_EQ(s.status(), STATUS_INVALID_ARGUMENT) << c.what;
    EXPECT_EQ(s.contrib_y(), nullptr) << c.what;
    // A failed engine refuses rows instead of touching buffers it never made.
    EXPECT_FALSE(s.push_src_row(row.data())) << c.what;
    EXPECT_EQ(s.pull_dst_row(), nullptr) << c.what;
    s.reset();
    EXPECT_EQ(s.status(), STATUS_INVALID_ARGUMENT) << c.what;
  }
}

TEST(EnginePreconditions, BoundsOfTheRangesAreAccepted) {
  const EngineArgs cases[] = {
      {"kernel scales at the bounds", 4, 4, 4, 4, MIN_KERNEL_SCALE, MAX_KERNEL_SCALE, 0, 0},
      {"offsets at the bounds", 4, 4, 4, 4, 1, 1, MAX_SOURCE_OFFSET, -MAX_SOURCE_OFFSET},
  };
  for (const EngineArgs& c : cases) {
    Scaler s(c.src_x, c.src_y, c.dst_x, c.dst_y, EDGE_CLAMP, 0.0f, 1.0f, "tent", nullptr, nullptr,
             c.kx, c.ky, c.ox, c.oy);
    ASSERT_EQ(s.status(), STATUS_OK) << c.what;
    const std::vector<float> row(4, 0.25f);
    int pulled = 0;
    for (int y = 0; y < 4; ++y) {
      ASSERT_TRUE(s.push_src_row(row.data())) << c.what;
      while (const float* out = s.pull_dst_row()) {
        for (int x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(out[x], 0.25f) << c.what;
        ++pulled;
      }
    }
    EXPECT_EQ(pulled, 4) << c.what;
  }
}

TEST(EnginePreconditions, LongestSourceAxisUsesEverySixteenBitIndex) {
  // 65536 -> 2 with box: each output averages one half, so the last source
  // sample (index 65535) decides the second half's value.
  std::vector<float> row(MAX_SOURCE_LENGTH, 0.0f);
  for (int x = MAX_SOURCE_LENGTH / 2; x < MAX_SOURCE_LENGTH; ++x) row[x] = 1.0f;
  Scaler s(MAX_SOURCE_LENGTH, 1, 2, 1, EDGE_CLAMP, 0.0f, 1.0f, "box");
  ASSERT_EQ(s.status(), STATUS_OK);
  ASSERT_TRUE(s.push_src_row(row.data()));
  const float* out = s.pull_dst_row();
  ASSERT_NE(out, nullptr);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], 1.0f);
}

// Pushes src_y rows of distinct values, pulling after each push; with
// null_first, a null row is offered before each real one and once after the
// last, and must be refused without touching anything.
std::vector<std::vector<float>> run_rows(Scaler& s, int src_x, int src_y, int dst_x,
                                         bool null_first) {
  std::vector<std::vector<float>> out;
  std::vector<float> row(src_x);
  for (int r = 0; r <= src_y; ++r) {
    if (null_first) {
      const int held = rows_held(s);
      EXPECT_FALSE(s.push_src_row(nullptr)) << "before row " << r;
      EXPECT_EQ(s.status(), STATUS_OK) << "before row " << r;
      EXPECT_EQ(rows_held(s), held) << "before row " << r;
      EXPECT_EQ(s.pull_dst_row(), nullptr) << "before row " << r;
    }
    if (r == src_y) break;
    for (int x = 0; x < src_x; ++x) row[x] = static_cast<float>(r * 16 + x) / 64.0f;
    EXPECT_TRUE(s.push_src_row(row.data())) << "row " << r;
    while (const float* d = s.pull_dst_row()) out.emplace_back(d, d + dst_x);
  }
  EXPECT_FALSE(s.push_src_row(row.data()));  // exactly src_y rows were taken
  return out;
}

TEST(EnginePreconditions, NullRowIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    int src_x, src_y, dst_x, dst_y;
    float ky;
    bool vertical_first;  // the pass order decides what a stored row holds
  };
  const Case cases[] = {
      // Tent narrowed to a quarter: only rows 1 and 2 are read, so rows 0 and
      // 3 would be dropped unread; a null must not stand in for them either.
      {"unread rows", 2, 4, 2, 1, 0.25f, true},
      {"every row read, vertical first", 3, 3, 6, 6, 1.0f, true},
      {"every row read, horizontal first", 13, 11, 5, 4, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scaler clean(c.src_x, c.src_y, c.dst_x, c.dst_y, EDGE_CLAMP, 0.0f, 1.0f, "tent", nullptr,
                 nullptr, 1.0f, c.ky);
    Scaler s(c.src_x, c.src_y, c.dst_x, c.dst_y, EDGE_CLAMP, 0.0f, 1.0f, "tent", nullptr, nullptr,
             1.0f, c.ky);
    ASSERT_EQ(s.status(), STATUS_OK);
    ASSERT_EQ(clean.status(), STATUS_OK);
    EXPECT_EQ(vertical_first(s), c.vertical_first);
    const auto want = run_rows(clean, c.src_x, c.src_y, c.dst_x, false);
    ASSERT_EQ(want.size(), static_cast<size_t>(c.dst_y));

    EXPECT_TRUE(same_bits(run_rows(s, c.src_x, c.src_y, c.dst_x, true), want));
    // The refusals left nothing for reset to trip over.
    s.reset();
    EXPECT_EQ(s.status(), STATUS_OK);
    EXPECT_TRUE(same_bits(run_rows(s, c.src_x, c.src_y, c.dst_x, false), want));
  }
  // On an engine that already failed, a null row is refused and the status stays.
  Scaler failed(4, 4, 4, 4, EDGE_CLAMP, 0.0f, 1.0f, "no such filter");
  ASSERT_EQ(failed.status(), STATUS_UNKNOWN_FILTER);
  EXPECT_FALSE(failed.push_src_row(nullptr));
  EXPECT_EQ(failed.status(), STATUS_UNKNOWN_FILTER);
}

float flat_kernel(float) { return 1.0f; }

TEST(EnginePreconditions, BuilderRefusesBadKernelsAndSupports) {
  struct Case {
    const char* what;
    FilterKernel kernel;
    float support;
  };
  const Case cases[] = {
      {"null kernel", nullptr, 1.0f},   {"support 0", flat_kernel, 0.0f},
      {"support -1", flat_kernel, -1.0f}, {"support NaN", flat_kernel, NaN},
      {"support infinite", flat_kernel, INF},
  };
  for (const Case& c : cases) {
    BuildFailure why = BUILD_OK;
    EXPECT_EQ(build_contributor_table(4, 4, EDGE_CLAMP, c.kernel, c.support, 1.0f, 0.0f, &why),
              nullptr)
        << c.what;
    EXPECT_EQ(why, BUILD_INVALID_ARGUMENT) << c.what;
  }
  BuildFailure why = BUILD_OK;
  ContributorList* t = build_contributor_table(4, 4, EDGE_CLAMP, flat_kernel, 1.0f, 1.0f, 0.0f, &why);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(why, BUILD_OK);
  free_contributor_table(t);
}

}  // namespace
