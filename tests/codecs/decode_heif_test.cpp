// HEIF and AVIF through libheif, where this machine's libheif decodes them;
// where it does not, the file is refused as unsupported with the reason.
#include <gtest/gtest.h>

#include <cstring>

#include "decode_test_support.h"

namespace {

using namespace decode_test;
using namespace linscale_cli;

// data/make_decode_heif_fixtures.cpp's gradient.
int32_t gradient(int32_t x, int32_t y, int32_t c) {
  const int32_t samples[4] = {x * 8, y * 10, 128, 255 - x * 4};
  return samples[c];
}

bool decodes(const char* format) { return std::strstr(decodable_formats(), format) != nullptr; }

struct HeifCase {
  const char* file;
  const char* format;
  int32_t channels;
  const char* unsupported;  // the message where there is no decoder
};

const HeifCase HEIF_CASES[] = {
    {"decode_gradient.heic", "heif", 3, "unsupported format: HEIF without an HEVC decoder"},
    {"decode_gradient.avif", "avif", 4, "unsupported format: AVIF without an AV1 decoder"},
};

TEST(DecodeHeif, DecodesWithItsMetadataOrIsRefusedByName) {
  for (const HeifCase& test : HEIF_CASES) {
    SCOPED_TRACE(test.file);
    const Decoded d = decode_all(fixture(test.file), 5);
    if (!decodes(test.format)) {
      EXPECT_EQ(d.failure, DECODE_UNSUPPORTED);
      EXPECT_EQ(d.message, test.unsupported);
      continue;
    }
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.format, test.format);
    ASSERT_EQ(d.width, 32);
    ASSERT_EQ(d.height, 24);
    ASSERT_EQ(d.channels, test.channels);
    EXPECT_EQ(d.has_alpha, test.channels == 4);
    EXPECT_EQ(d.orientation, 1);
    // Lossy at quality 95: a few levels off at most, where a swapped channel
    // or a mirrored row would be off by dozens.
    int32_t worst = 0;
    for (int32_t y = 0; y < d.height; ++y)
      for (int32_t x = 0; x < d.width; ++x)
        for (int32_t c = 0; c < d.channels; ++c)
          worst = std::max(worst, std::abs(d.at(x, y, c) - gradient(x, y, c)));
    EXPECT_LE(worst, 8);
    ASSERT_EQ(d.icc.size(), 564u);
    EXPECT_EQ(std::string(d.icc.begin() + 36, d.icc.begin() + 40), "acsp");
    // The EXIF block without libheif's 4-byte offset before the TIFF structure.
    EXPECT_EQ(d.exif, fixture("decode_exif.tiff"));
    EXPECT_EQ(d.xmp, fixture("decode_xmp.xml"));
  }
}

TEST(DecodeHeif, ACutFileIsTruncated) {
  for (const HeifCase& test : HEIF_CASES) {
    if (!decodes(test.format)) continue;
    const std::vector<uint8_t> whole = fixture(test.file);
    // Inside the 'meta' box, inside the coded image.
    for (size_t keep : {whole.size() / 3, whole.size() - 5}) {
      const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + keep);
      const Decoded d = decode_all(bytes);
      EXPECT_FALSE(d.ok) << test.file << " cut at " << keep;
      EXPECT_EQ(d.failure, DECODE_TRUNCATED)
          << test.file << " cut at " << keep << ": " << d.message;
    }
  }
}

}  // namespace
