// WebP through libwebp: lossless files to the exact samples, lossy ones as
// Pillow decodes them, an animation's first frame, metadata, cut files.
#include <gtest/gtest.h>

#include "decode_test_support.h"

namespace {

using namespace decode_test;
using namespace linscale_cli;

// Counts the samples that differ from the v8 pattern, using the image's own size and channels. An
// empty or too small image can therefore give 0, so callers must check those first.
int32_t pattern_mismatches(const Decoded& d) {
  int32_t mismatches = 0;
  for (int32_t y = 0; y < d.height; ++y)
    for (int32_t x = 0; x < d.width; ++x)
      for (int32_t c = 0; c < d.channels; ++c) mismatches += d.at(x, y, c) != v8(x, y, c);
  return mismatches;
}

// Three rows per read do not divide the 11 rows, so the last read comes up short.
TEST(DecodeWebp, LosslessFilesAndAnAnimationsFirstFrameAreExact) {
  struct WebpCase {
    const char* file;
    int32_t channels;
    bool animated;
  };
  // The animation's second frame is flat red: any of it would show.
  for (const WebpCase& test :
       {WebpCase{"decode_lossless_rgba.webp", 4, false}, WebpCase{"decode_meta.webp", 3, false},
        WebpCase{"decode_animated.webp", 3, true}}) {
    SCOPED_TRACE(test.file);
    const Decoded d = decode_all(fixture(test.file), 3);
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.format, "webp");
    // The size and channel checks are fatal because pattern_mismatches trusts them.
    ASSERT_EQ(d.width, W);
    ASSERT_EQ(d.height, H);
    ASSERT_EQ(d.channels, test.channels);
    EXPECT_EQ(d.has_alpha, test.channels == 4);
    EXPECT_EQ(d.animated, test.animated);
    EXPECT_EQ(pattern_mismatches(d), 0);
  }
}

TEST(DecodeWebp, LossyMatchesPillowsDecode) {
  const Decoded d = decode_all(fixture("decode_lossy.webp"));
  ASSERT_TRUE(d.ok) << d.message;
  ASSERT_EQ(d.channels, 3);
  // The raw file is bare samples without a header. If its length differs from the decoded pixels,
  // max_difference returns 256, so a wrong size fails here too.
  EXPECT_LE(max_difference(d, fixture("decode_lossy.webp.raw")), 1);
}

TEST(DecodeWebp, ProfileExifAndXmpComeFromTheirChunks) {
  const Decoded d = decode_all(fixture("decode_meta.webp"));
  ASSERT_TRUE(d.ok) << d.message;
  // Fatal, because the next line reads bytes 36 to 39, where an ICC profile carries its signature.
  ASSERT_EQ(d.icc.size(), 564u);
  EXPECT_EQ(std::string(d.icc.begin() + 36, d.icc.begin() + 40), "acsp");
  // The file's EXIF chunk starts "Exif\0\0", which is dropped.
  EXPECT_EQ(d.exif, fixture("decode_exif.tiff"));
  EXPECT_EQ(d.xmp, fixture("decode_xmp.xml"));
}

TEST(DecodeWebp, ACutFileIsTruncated) {
  for (const char* file :
       {"decode_lossless_rgba.webp", "decode_animated.webp", "decode_lossy.webp"}) {
    const std::vector<uint8_t> whole = fixture(file);
    // One byte short, half the file, and 20 bytes: the 12-byte RIFF header plus the first chunk's
    // 8-byte header, with none of its contents.
    for (size_t keep : {whole.size() - 1, whole.size() / 2, size_t{20}}) {
      const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + keep);
      const Decoded d = decode_all(bytes);
      // Whether the cut is noticed on opening or while reading rows is left open; either way the
      // cause must be truncation, not damage.
      EXPECT_FALSE(d.ok) << file << " cut at " << keep;
      EXPECT_EQ(d.failure, DECODE_TRUNCATED) << file << " cut at " << keep << ": " << d.message;
    }
  }
}

}  // namespace
