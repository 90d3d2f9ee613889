// Runs the library example of README.md (compiled from the README's text),
// and follows the README's links to files of the tree.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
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

// Targets of the Markdown links and pictures "](target)" in `text`.
std::vector<std::string> link_targets(const std::string& text) {
  std::vector<std::string> targets;
  for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    const size_t end = text.find(')', at + 2);
    if (end == std::string::npos) break;
    targets.push_back(text.substr(at + 2, end - at - 2));
  }
  return targets;
}

TEST(ReadmeLinks, LeadToFilesOfTheTree) {
  // Each document with the folder its relative links start from.
  const std::string root = std::string(LINSCALE_SOURCE_DIR) + "/";
  for (const char* document : {"README.md", "doc/performance.md"}) {
    SCOPED_TRACE(document);
    std::ifstream in(root + document);
    ASSERT_TRUE(in) << "missing";
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc_path = document;
    const std::string folder = root + doc_path.substr(0, doc_path.rfind('/') + 1);
    int relative = 0;
    for (std::string target : link_targets(text.str())) {
      if (target.rfind("http", 0) == 0 || target.empty() || target[0] == '#') continue;
      target = target.substr(0, target.find('#'));
      struct stat st;
      EXPECT_EQ(stat((folder + target).c_str(), &st), 0) << target;
      ++relative;
    }
    EXPECT_GT(relative, 0);
  }
}

}  // namespace
