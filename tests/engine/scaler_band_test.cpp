// Engines on a shared plan, each making a band of destination rows, must give
// exactly the rows of one engine making the whole image.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine_switches.h"
#include "float_bits.h"
#include "linscale/scaler.h"
#include "plan/band_engine.h"
#include "plan/scale_plan.h"

namespace {

using namespace linscale;

float sample(int r, int x) { return static_cast<float>((r * 13 + x * 7) % 17) / 16.0f; }

std::vector<float> source_row(int r, int src_x) {
  std::vector<float> row(src_x);
  for (int x = 0; x < src_x; ++x) row[x] = sample(r, x);
  return row;
}

// A plan with tables of its own and outputs clamped to 0..1.
int build_plan(int src_x, int src_y, int dst_x, int dst_y, const char* filter,
               OwnedScalePlan* Pplan) {
  ScalePlanRequest request;
  request.x.src_length = src_x;
  request.x.dst_length = dst_x;
  request.y.src_length = src_y;
  request.y.dst_length = dst_y;
  request.sample_hi = 1.0f;
  request.filter_name = filter;
  return build_scale_plan(request, Pplan);
}

// Pushes the engine's own source rows and collects every row it delivers.
std::vector<std::vector<float>> run_engine(BandEngine& s, int src_x, int dst_x) {
  std::vector<std::vector<float>> out;
  for (int r = s.first_src_row(); r < s.end_src_row(); ++r) {
    const std::vector<float> row = source_row(r, src_x);
    EXPECT_TRUE(s.push_src_row(row.data()));
    while (const SampleValue* d = s.pull_dst_row()) out.emplace_back(d, d + dst_x);
  }
  EXPECT_EQ(s.pull_dst_row(), nullptr);
  return out;
}

struct Case {
  const char* what;
  int src_x, src_y, dst_x, dst_y;
  const char* filter;
  switches::PassOrder order;
};

// Band bounds for `bands` nearly equal bands of dst_y rows.
std::vector<int> band_bounds(int dst_y, int bands) {
  std::vector<int> bounds;
  for (int b = 0; b <= bands; ++b) bounds.push_back(static_cast<int>(int64_t{dst_y} * b / bands));
  return bounds;
}

TEST(ScalerBands, BandsConcatenateToTheWholeImage) {
  const Case cases[] = {
      {"reduction", 97, 83, 40, 17, "lanczos3", switches::PASS_ORDER_AUTO},
      {"periodic reduction", 200, 120, 40, 24, "blackman", switches::PASS_ORDER_AUTO},
      {"enlargement", 13, 11, 50, 37, "catmullrom", switches::PASS_ORDER_AUTO},
      {"vertical first", 64, 90, 30, 45, "lanczos4", switches::PASS_ORDER_VERTICAL_FIRST},
      {"horizontal first", 64, 90, 30, 45, "lanczos4", switches::PASS_ORDER_HORIZONTAL_FIRST},
      {"one row", 20, 1, 7, 1, "tent", switches::PASS_ORDER_AUTO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    switches::force_pass_order(c.order);
    Scaler whole(c.src_x, c.src_y, c.dst_x, c.dst_y, EDGE_CLAMP, 0.0f, 1.0f, c.filter);
    ASSERT_EQ(whole.status(), STATUS_OK);
    std::vector<std::vector<float>> want;
    for (int r = 0; r < c.src_y; ++r) {
      const std::vector<float> row = source_row(r, c.src_x);
      ASSERT_TRUE(whole.push_src_row(row.data()));
      while (const SampleValue* d = whole.pull_dst_row()) want.emplace_back(d, d + c.dst_x);
    }
    OwnedScalePlan plan;
    ASSERT_EQ(build_plan(c.src_x, c.src_y, c.dst_x, c.dst_y, c.filter, &plan), STATUS_OK);
    EXPECT_EQ(plan->vertical_first, vertical_first(whole));
    for (int bands : {1, 2, 3, 8}) {
      if (bands > c.dst_y) continue;
      SCOPED_TRACE(bands);
      const std::vector<int> bounds = band_bounds(c.dst_y, bands);
      std::vector<std::vector<float>> got;
      int previous_first = 0;
      for (int b = 0; b < bands; ++b) {
        BandEngine band(plan, bounds[b], bounds[b + 1]);
        ASSERT_EQ(band.status(), STATUS_OK);
        // Bands further down start further down, and a band of part of the
        // image reads only part of the source when the filter is short.
        EXPECT_GE(band.first_src_row(), previous_first);
        previous_first = band.first_src_row();
        const auto rows = run_engine(band, c.src_x, c.dst_x);
        EXPECT_EQ(static_cast<int>(rows.size()), bounds[b + 1] - bounds[b]);
        got.insert(got.end(), rows.begin(), rows.end());
      }
      EXPECT_TRUE(same_bits(want, got));
    }
  }
  switches::force_pass_order(switches::PASS_ORDER_AUTO);
}

TEST(ScalerBands, ABandReadsOnlyTheSourceRowsItNeeds) {
  OwnedScalePlan plan;
  ASSERT_EQ(build_plan(100, 1000, 100, 100, "box", &plan), STATUS_OK);
  // A tenfold box reduction: destination row d averages source rows 10d..10d+9.
  BandEngine band(plan, 40, 50);
  ASSERT_EQ(band.status(), STATUS_OK);
  EXPECT_EQ(band.first_src_row(), 400);
  EXPECT_EQ(band.end_src_row(), 500);
  BandEngine whole(plan, 0, 100);
  EXPECT_EQ(whole.first_src_row(), 0);
  EXPECT_EQ(whole.end_src_row(), 1000);
}

TEST(ScalerBands, EnginesOnOnePlanRunOnSeveralThreads) {
  // Two engines share every table and layout (a periodic one here) while
  // they run at the same time; each must still give the single-thread rows.
  OwnedScalePlan plan;
  ASSERT_EQ(build_plan(400, 300, 80, 60, "lanczos3", &plan), STATUS_OK);
  BandEngine alone(plan, 0, 60);
  const auto want = run_engine(alone, 400, 80);
  std::vector<std::vector<float>> got[2];
  std::thread workers[2];
  for (int t = 0; t < 2; ++t) {
    workers[t] = std::thread([&, t] {
      for (int repeat = 0; repeat < 5; ++repeat) {
        BandEngine s(plan, 0, 60);
        got[t] = run_engine(s, 400, 80);
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_TRUE(same_bits(want, got[0]));
  EXPECT_TRUE(same_bits(want, got[1]));
}

TEST(ScalerBands, BadBandsAreRefused) {
  OwnedScalePlan plan;
  ASSERT_EQ(build_plan(10, 10, 5, 5, "tent", &plan), STATUS_OK);
  const struct {
    const ScalePlan* plan;
    int first, end;
  } bad[] = {{nullptr, 0, 5}, {plan, -1, 3}, {plan, 3, 3}, {plan, 4, 2}, {plan, 0, 6}};
  const std::vector<float> row(10, 0.5f);
  for (const auto& b : bad) {
    BandEngine s(b.plan, b.first, b.end);
    EXPECT_EQ(s.status(), STATUS_INVALID_ARGUMENT);
    EXPECT_FALSE(s.push_src_row(row.data()));
    EXPECT_EQ(s.pull_dst_row(), nullptr);
  }
}

TEST(ScalePlan, FailuresLeaveNothingAndGiveTheEngineStatus) {
  // A plan already held is let go first, so a failure leaves none.
  OwnedScalePlan plan(new ScalePlan{});
  EXPECT_EQ(build_plan(0, 10, 5, 5, "tent", &plan), STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(plan.get(), nullptr);
  EXPECT_EQ(build_plan(10, 10, 5, 5, "Tent", &plan), STATUS_UNKNOWN_FILTER);
  EXPECT_EQ(build_plan(16384, 1, 1, 1, "blackman", &plan), STATUS_LIST_TOO_LONG);
  EXPECT_EQ(plan.get(), nullptr);
}

}  // namespace
