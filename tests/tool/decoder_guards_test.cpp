// The guards in front of the decoder: every valid seed passes, every kept
// input that reaches a decoder fault is refused.
#include "files/decode/decoder_guards.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace {

using linscale_cli::image_bytes;
using linscale_cli::safe_to_decode;

// Looks at the top level of dir only, in whatever order the file system gives. A missing directory
// throws, which fails the calling test.
std::vector<std::string> files_in(const char* dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Dot files are skipped because they are not image inputs.
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
      files.push_back(entry.path().string());
  }
  return files;
}

// A failed read is recorded as a test failure here, so it cannot pass for a refusal in the callers
// that expect false.
bool safe(const std::string& path) {
  tool_test::Bytes bytes;
  EXPECT_TRUE(tool_test::read_file(path, &bytes)) << path;
  return safe_to_decode(image_bytes(bytes.data(), bytes.size()));
}

TEST(DecoderGuards, ValidSeedsOfEveryFormatPass) {
  const std::vector<std::string> seeds = files_in(LINSCALE_SEED_DIR);
  // Without a minimum, an empty directory would pass with nothing tested.
  ASSERT_GE(seeds.size(), 6u);
  for (const std::string& path : seeds) EXPECT_TRUE(safe(path)) << path;
}

TEST(DecoderGuards, InputsThatReachDecoderFaultsAreRefused) {
  int checked = 0;
  for (const std::string& path : files_in(LINSCALE_REGRESSION_DIR)) {
    const std::string name = std::filesystem::path(path).filename().string();
    // rfind with position 0 matches only at the start of the name, so it is a prefix test. Other
    // kept inputs are skipped, with no claim about them.
    const bool faulty = name.rfind("jpeg_dht_", 0) == 0 || name.rfind("hdr_rle_", 0) == 0 ||
                        name.rfind("png_", 0) == 0;
    if (!faulty) continue;
    EXPECT_FALSE(safe(path)) << name;
    ++checked;
  }
  // Counts all prefixes together, so one of them may have no file.
  EXPECT_GE(checked, 3);
}

TEST(DecoderGuards, PngChunkLongerThanTheRestOfTheFileIsRefused) {
  // Signature, then an IHDR chunk whose length runs far past the end.
  tool_test::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0x00, 0x00, 0x00, 0x0D,
                          'I',  'H', 'D', 'R', 0,    0,    0,    1,    0,    0,    0,    1,
                          8,    2,   0,   0,   0,    0,    0,    0,    0};
  // The 33 bytes fit exactly: 8 signature, 4 length, 4 type, 13 data, 4 CRC. The zero CRC and
  // absent IEND must not matter here.
  EXPECT_TRUE(linscale_cli::png_chunks_fit(image_bytes(png.data(), png.size())));
  png[8] = 0x7F;  // length 0x7F00000D
  EXPECT_FALSE(linscale_cli::png_chunks_fit(image_bytes(png.data(), png.size())));
}

}  // namespace
