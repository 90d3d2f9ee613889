// PNG through libspng: every colour type and depth to the samples that were
// stored, metadata, and the files the decoder must refuse.
#include <gtest/gtest.h>

#include "decode_test_support.h"

namespace {

using namespace decode_test;
using namespace linscale_cli;

// The palettes of data/make_decode_fixtures.py.
int32_t palette_sample(int32_t i, int32_t c) {
  const int32_t rgb[3] = {(i * 3) & 255, (255 - i * 5) & 255, (i * 7) & 255};
  return rgb[c];
}
int32_t index_of(int32_t x, int32_t y, int32_t n) { return (x + y * 3) % n; }

struct PngCase {
  const char* file;
  int32_t channels;
  int32_t bits;
  ColourModel model;
  int32_t (*expected)(int32_t x, int32_t y, int32_t c);
};

const PngCase PNG_CASES[] = {
    {"decode_grey8.png", 1, 8, COLOUR_GREY, v8},
    {"decode_grey16.png", 1, 16, COLOUR_GREY, v16},
    {"decode_ga8.png", 2, 8, COLOUR_GREY, v8},
    {"decode_ga16.png", 2, 16, COLOUR_GREY, v16},
    {"decode_rgb8.png", 3, 8, COLOUR_RGB, v8},
    {"decode_rgb16.png", 3, 16, COLOUR_RGB, v16},
    {"decode_rgba8.png", 4, 8, COLOUR_RGB, v8},
    {"decode_rgba16.png", 4, 16, COLOUR_RGB, v16},
    {"decode_rgba8_interlaced.png", 4, 8, COLOUR_RGB, v8},
    {"decode_grey16_interlaced.png", 1, 16, COLOUR_GREY, v16},
    // 1-bit grey scaled to 0 and 255.
    {"decode_grey1.png", 1, 8, COLOUR_GREY,
     [](int32_t x, int32_t y, int32_t) { return ((x * y + x) & 1) * 255; }},
    // 16 colours in 4 bits, no tRNS: RGB.
    {"decode_palette4.png", 3, 8, COLOUR_RGB,
     [](int32_t x, int32_t y, int32_t c) { return palette_sample(index_of(x, y, 16), c); }},
    // 200 colours, tRNS for the first 100: RGBA, opaque past the tRNS entries.
    {"decode_palette8_trns.png", 4, 8, COLOUR_RGB,
     [](int32_t x, int32_t y, int32_t c) {
       const int32_t i = index_of(x, y, 200);
       if (c < 3) return palette_sample(i, c);
       return i < 100 ? (i * 16 + 8) & 255 : 255;
     }},
    // RGB with a tRNS key colour, that of pixel (3, 2): RGBA, transparent where it matches.
    {"decode_rgb8_trns.png", 4, 8, COLOUR_RGB,
     [](int32_t x, int32_t y, int32_t c) {
       if (c < 3) return v8(x, y, c);
       const bool key =
           v8(x, y, 0) == v8(3, 2, 0) && v8(x, y, 1) == v8(3, 2, 1) && v8(x, y, 2) == v8(3, 2, 2);
       return key ? 0 : 255;
     }},
};

TEST(DecodePng, EveryLayoutDecodesToTheStoredSamples) {
  for (const PngCase& test : PNG_CASES) {
    const std::vector<uint8_t> bytes = fixture(test.file);
    ASSERT_FALSE(bytes.empty()) << test.file;
    // Row by row and many rows at once must agree.
    for (int32_t batch : {1, 4, 100}) {
      SCOPED_TRACE(std::string(test.file) + ", rows per read " + std::to_string(batch));
      const Decoded d = decode_all(bytes, batch);
      ASSERT_TRUE(d.ok) << d.message;
      EXPECT_EQ(d.format, "png");
      ASSERT_EQ(d.width, W);
      ASSERT_EQ(d.height, H);
      ASSERT_EQ(d.channels, test.channels);
      ASSERT_EQ(d.bits, test.bits);
      EXPECT_EQ(d.model, test.model);
      EXPECT_EQ(d.has_alpha, test.channels == 2 || test.channels == 4);
      int32_t mismatches = 0;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
          for (int32_t c = 0; c < test.channels; ++c)
            if (d.at(x, y, c) != test.expected(x, y, c) && mismatches++ < 3)
              ADD_FAILURE() << "(" << x << ", " << y << ") sample " << c << ": " << d.at(x, y, c)
                            << ", stored " << test.expected(x, y, c);
      EXPECT_EQ(mismatches, 0);
    }
  }
}

TEST(DecodePng, AnAnimatedPngGivesItsFirstFrameAndSaysSo) {
  // The second frame is flat red: any of it would show.
  const Decoded d = decode_all(fixture("decode_animated.png"));
  ASSERT_TRUE(d.ok) << d.message;
  EXPECT_TRUE(d.animated);
  ASSERT_EQ(d.channels, 3);
  int32_t mismatches = 0;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      for (int32_t c = 0; c < 3; ++c) mismatches += d.at(x, y, c) != v8(x, y, c);
  EXPECT_EQ(mismatches, 0);
  EXPECT_FALSE(decode_all(fixture("decode_rgb8.png")).animated);
}

TEST(DecodePng, ProfileExifAndXmpComeOutWhole) {
  const Decoded d = decode_all(fixture("decode_meta.png"));
  ASSERT_TRUE(d.ok) << d.message;
  // The iCCP profile, inflated: 564 bytes, its header stating that size.
  ASSERT_EQ(d.icc.size(), 564u);
  EXPECT_EQ(uint32_t{d.icc[0]} << 24 | d.icc[1] << 16 | d.icc[2] << 8 | d.icc[3], 564u);
  EXPECT_EQ(std::string(d.icc.begin() + 36, d.icc.begin() + 40), "acsp");
  EXPECT_EQ(d.exif, fixture("decode_exif.tiff"));
  EXPECT_EQ(d.xmp, fixture("decode_xmp.xml"));
  EXPECT_EQ(d.at(W - 1, H - 1, 2), v8(W - 1, H - 1, 2));
  // EXIF and XMP after the image data are found on open too.
  const Decoded after = decode_all(fixture("decode_meta_after_image.png"));
  ASSERT_TRUE(after.ok) << after.message;
  EXPECT_EQ(after.exif, fixture("decode_exif.tiff"));
  EXPECT_EQ(after.xmp, fixture("decode_xmp.xml"));
}

TEST(DecodePng, AnInflateBombIsRefusedBeforeAnyRow) {
  // One pixel whose stream inflates to 4 MiB: refused once the inflate passes
  // the rows' bytes plus the file layer's slack, at the first read.
  const Decoded d = decode_all(fixture("decode_bomb.png"));
  EXPECT_TRUE(d.opened);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.failure, DECODE_DAMAGED);
  EXPECT_EQ(d.message, "damaged PNG data: the compressed data inflates far beyond the image");
  EXPECT_TRUE(d.pixels.empty());
}

TEST(DecodePng, CutAndDamagedFilesNameTheirCause) {
  const std::vector<uint8_t> whole = fixture("decode_rgb8.png");
  ASSERT_GT(whole.size(), 100u);
  struct Cut {
    size_t keep;
    DecodeFailure failure;
  };
  // Without IEND, inside the image data, inside the first IDAT chunk's header.
  for (const Cut& cut : {Cut{whole.size() - 12, DECODE_TRUNCATED},
                         Cut{whole.size() - 40, DECODE_TRUNCATED}, Cut{37, DECODE_TRUNCATED}}) {
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut.keep);
    const Decoded d = decode_all(bytes);
    EXPECT_FALSE(d.ok) << cut.keep;
    EXPECT_EQ(d.failure, cut.failure) << cut.keep;
    EXPECT_EQ(d.message, "truncated data") << cut.keep;
  }
  // One byte of the compressed data changed: its chunk's CRC no longer matches.
  std::vector<uint8_t> damaged = whole;
  damaged[33 + 8 + 40] ^= 0x55;
  const Decoded d = decode_all(damaged);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.failure, DECODE_DAMAGED);
  EXPECT_EQ(d.message.rfind("damaged PNG data: ", 0), 0u) << d.message;
}

TEST(DecodePng, AHugeHeaderIsRefusedByTheLimitsBeforeItsDataIsLookedAt) {
  // 20000 x 20000 pixels declared over 69 bytes.
  const std::vector<uint8_t> bytes = fixture("decode_huge_header.png");
  const Decoded pixels = decode_all(bytes, 4, DecodeSettings{0, 100000000});
  EXPECT_EQ(pixels.failure, DECODE_TOO_LARGE);
  EXPECT_EQ(pixels.message, "too large: 20000x20000 pixels, above the limit of 100000000");
  const Decoded side = decode_all(bytes, 4, DecodeSettings{16384, 0});
  EXPECT_EQ(side.failure, DECODE_TOO_LARGE);
  EXPECT_EQ(side.message, "too large: 20000x20000 pixels, a side above the limit of 16384");
  // Within the limits, the missing data is found before anything is allocated for it.
  const Decoded unlimited = decode_all(bytes);
  EXPECT_EQ(unlimited.failure, DECODE_TRUNCATED);
}

}  // namespace
