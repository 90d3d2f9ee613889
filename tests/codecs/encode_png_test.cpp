// The PNG encoder's files read back with libspng's decoder: every layout and
// depth to the exact samples, the deflate level, and the metadata chunks.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/encode/codec_encoders.h"
#include "encode_test_support.h"

namespace {

using encode_test::Bytes;
using encode_test::Image;
using encode_test::Metadata;
using linscale_cli::EncodeSettings;
using linscale_cli::PNG_ENCODER;

struct DecodedPng {
  bool ok;
  spng_ihdr ihdr;
  Image image;
  Metadata meta;
  std::string icc_name;
  std::string xmp_keyword;
};

// The file decoded as stored (16-bit samples most significant byte first,
// turned into numbers here), with its iCCP, eXIf and iTXt chunks.
DecodedPng decode_png(const Bytes& file) {
  DecodedPng png{false, {}, {}, {}, "", ""};
  spng_ctx* Pctx = spng_ctx_new(0);
  size_t size = 0;
  Bytes raw;
  if (spng_set_png_buffer(Pctx, file.data(), file.size()) == SPNG_OK &&
      spng_get_ihdr(Pctx, &png.ihdr) == SPNG_OK &&
      spng_decoded_image_size(Pctx, SPNG_FMT_RAW, &size) == SPNG_OK) {
    raw.resize(size);
    png.ok = spng_decode_image(Pctx, raw.data(), size, SPNG_FMT_RAW, 0) == SPNG_OK &&
             spng_decode_chunks(Pctx) == SPNG_OK;
  }
  if (png.ok) {
    const int32_t channels[7] = {1, 0, 3, 0, 2, 0, 4};
    const int32_t n = channels[png.ihdr.color_type];
    png.image = Image{static_cast<int32_t>(png.ihdr.width),
                      static_cast<int32_t>(png.ihdr.height),
                      n,
                      png.ihdr.bit_depth,
                      {}};
    for (size_t i = 0; i < size; i += png.ihdr.bit_depth / 8)
      png.image.samples.push_back(png.ihdr.bit_depth == 16 ? (raw[i] << 8) | raw[i + 1] : raw[i]);
    spng_iccp iccp{};
    if (spng_get_iccp(Pctx, &iccp) == SPNG_OK) {
      png.icc_name = iccp.profile_name;
      png.meta.icc.assign(iccp.profile, iccp.profile + iccp.profile_len);
    }
    spng_exif exif{};
    if (spng_get_exif(Pctx, &exif) == SPNG_OK)
      png.meta.exif.assign(exif.data, exif.data + exif.length);
    uint32_t text_count = 0;
    if (spng_get_text(Pctx, nullptr, &text_count) == SPNG_OK && text_count == 1) {
      spng_text text{};
      spng_get_text(Pctx, &text, &text_count);
      if (text.type == SPNG_ITXT) {
        png.xmp_keyword = text.keyword;
        png.meta.xmp.assign(text.text, text.text + text.length);
      }
    }
  }
  spng_ctx_free(Pctx);
  return png;
}

// Grey, grey+alpha, RGB and RGBA at both depths come back sample for sample,
// with the colour type and depth they were written with. 16-bit rows arrive
// in the machine's order and must be stored most significant byte first.
TEST(PngEncoder, EveryLayoutAndDepthDecodesToTheSamplesEncoded) {
  const uint8_t colour_types[] = {SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                                  SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};
  struct Size {
    int32_t width, height;
  };
  for (const Size size : {Size{1, 1}, Size{37, 19}})
    for (const int32_t bits : {8, 16})
      for (const int32_t n : {1, 2, 3, 4}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                     " n=" + std::to_string(n) + " bits=" + std::to_string(bits));
        const Image image = encode_test::busy_image(size.width, size.height, n, bits);
        const encode_test::EncodeResult result = encode_test::encode_image(PNG_ENCODER, image);
        ASSERT_TRUE(result.finished);
        const DecodedPng png = decode_png(result.file);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.ihdr.color_type, colour_types[n - 1]);
        EXPECT_EQ(png.ihdr.bit_depth, bits);
        EXPECT_EQ(png.ihdr.interlace_method, SPNG_INTERLACE_NONE);
        EXPECT_EQ(png.image.width, size.width);
        EXPECT_EQ(png.image.height, size.height);
        EXPECT_EQ(png.image.samples, image.samples);
      }
}

// The level reaches deflate: -1 is level 6, 0 stores, 9 packs otherwise;
// every level decodes to the same samples.
TEST(PngEncoder, DeflateLevelFromTheSettings) {
  const Image image = encode_test::smooth_image(96, 64, 3);
  auto encode_at = [&](int32_t level) {
    EncodeSettings settings;
    settings.png_level = level;
    const encode_test::EncodeResult result =
        encode_test::encode_image(PNG_ENCODER, image, &settings);
    EXPECT_TRUE(result.finished) << level;
    EXPECT_EQ(decode_png(result.file).image.samples, image.samples) << level;
    return result.file;
  };
  const Bytes stored = encode_at(0), level_6 = encode_at(6), level_9 = encode_at(9);
  EXPECT_EQ(encode_at(-1), level_6);
  EXPECT_GT(stored.size(), static_cast<size_t>(96 * 64 * 3));
  EXPECT_LT(level_9.size(), stored.size() / 2);
  EXPECT_NE(level_9, level_6);
}

// The profile, EXIF and XMP come back byte for byte from iCCP, eXIf and the
// iTXt chunk with XMP's keyword; an EXIF block libspng refuses (not TIFF
// data) is left out while the rest is kept; no metadata, no chunks.
TEST(PngEncoder, MetadataChunksRoundTrip) {
  const Metadata meta = encode_test::sample_metadata();
  Metadata bad_exif = meta;
  bad_exif.exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
  struct Case {
    const char* name;
    const Metadata* Pgiven;
    Metadata expected;
  };
  const Case cases[] = {
      {"all three", &meta, meta},
      {"bad EXIF", &bad_exif, Metadata{meta.icc, {}, meta.xmp}},
      {"none", nullptr, Metadata{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const linscale_cli::ImageMetadata view =
        c.Pgiven ? encode_test::metadata_view(*c.Pgiven) : linscale_cli::ImageMetadata{};
    const encode_test::EncodeResult result = encode_test::encode_image(
        PNG_ENCODER, encode_test::busy_image(9, 5, 4, 16), nullptr, c.Pgiven ? &view : nullptr);
    ASSERT_TRUE(result.finished);
    const DecodedPng png = decode_png(result.file);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.meta.icc, c.expected.icc);
    EXPECT_EQ(png.meta.exif, c.expected.exif);
    EXPECT_EQ(png.meta.xmp, c.expected.xmp);
    EXPECT_EQ(png.icc_name, c.expected.icc.empty() ? "" : "ICC profile");
    EXPECT_EQ(png.xmp_keyword, c.expected.xmp.empty() ? "" : "XML:com.adobe.xmp");
  }
}

}  // namespace
