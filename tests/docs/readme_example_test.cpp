// Runs the library example of README.md (compiled from the README's text).
#include <gtest/gtest.h>

#include <vector>

bool resize_planes(const float* const in[3], float* const out[3], int w, int h, int dw, int dh);

namespace {

TEST(ReadmeExample, ScalesThreeConstantPlanesToConstants) {
  const int w = 40, h = 30, dw = 17, dh = 11;
  const float values[3] = {0.25f, 0.5f, 0.75f};
  std::vector<float> planes[3], results[3];
  for (int c = 0; c < 3; ++c) {
    planes[c].assign(w * h, values[c]);
    results[c].assign(dw * dh, -1.0f);
  }
  const float* in[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  float* out[3] = {results[0].data(), results[1].data(), results[2].data()};
  ASSERT_TRUE(resize_planes(in, out, w, h, dw, dh));
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < dw * dh; ++i) ASSERT_NEAR(results[c][i], values[c], 1e-6f) << c << " " << i;
}

TEST(ReadmeExample, ReportsAFailedSetup) {
  // 30000 samples to 1 with lanczos3 needs a contributor list of about 180000
  // entries, more than a list can hold, so the engines cannot be set up.
  std::vector<float> plane(30000, 0.5f);
  float result[3] = {-1, -1, -1};
  const float* in[3] = {plane.data(), plane.data(), plane.data()};
  float* out[3] = {&result[0], &result[1], &result[2]};
  EXPECT_FALSE(resize_planes(in, out, 30000, 1, 1, 1));
}

}  // namespace
