// Runs the library example of README.md (compiled from the README's text),
// and follows the README's links to files of the tree.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

bool make_thumbnail(const uint8_t* rgba, int w, int h, uint8_t* thumb, int tw, int th);

namespace {

// The bytes the command gives a constant opaque picture of this colour: a
// constant stays constant through the filter (weights sum to 1), so only the
// two conversion tables are in play: (c / 255)^1.75, then back through the
// 4096-step table, here computed independently in double.
uint8_t round_trip(uint8_t c) {
  const float linear = static_cast<float>(std::pow(static_cast<double>(c / 255.0f), 1.75));
  const int index = static_cast<int>(4096.0f * linear + 0.5f);
  const double back = std::pow(index / 4096.0, static_cast<double>(0.5714286f));
  return static_cast<uint8_t>(static_cast<float>(back) * 255.0f + 0.5f);
}

TEST(ReadmeExample, MakesAThumbnailOfAConstantPicture) {
  const int w = 64, h = 48, tw = 20, th = 15;
  const uint8_t pixel[4] = {200, 120, 30, 255};
  std::vector<uint8_t> picture(w * h * 4), thumb(tw * th * 4, 0);
  for (int i = 0; i < w * h; ++i) std::memcpy(&picture[i * 4], pixel, 4);
  ASSERT_TRUE(make_thumbnail(picture.data(), w, h, thumb.data(), tw, th));
  for (int i = 0; i < tw * th; ++i) {
    for (int k = 0; k < 3; ++k) ASSERT_EQ(thumb[i * 4 + k], round_trip(pixel[k])) << i << " " << k;
    ASSERT_EQ(thumb[i * 4 + 3], 255) << i;
  }
}

TEST(ReadmeExample, ReportsAFailedResize) {
  // 30000 pixels to 1 with lanczos3 needs a contributor list of about 180000
  // entries, more than a list can hold.
  std::vector<uint8_t> row(30000 * 4, 128), thumb(4, 0);
  EXPECT_FALSE(make_thumbnail(row.data(), 30000, 1, thumb.data(), 1, 1));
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
