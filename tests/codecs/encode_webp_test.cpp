// The WebP encoder's files read back with libwebp's decoder and demuxer:
// lossless to the exact samples (transparent pixels keeping their colour),
// lossy within a stated error, the quality setting, the metadata chunks and
// the format's largest side.
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/demux.h>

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
using linscale_cli::WEBP_ENCODER;

struct DecodedWebp {
  bool ok;
  bool has_alpha;
  uint32_t metadata_flags;  // ICCP_FLAG, EXIF_FLAG, XMP_FLAG of the VP8X header
  Image rgba;               // always four samples per pixel
  Metadata meta;
};

Bytes demuxed_chunk(WebPDemuxer* Pdemux, const char* fourcc) {
  WebPChunkIterator chunk;
  Bytes bytes;
  if (WebPDemuxGetChunk(Pdemux, fourcc, 1, &chunk))
    bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);
  return bytes;
}

DecodedWebp decode_webp(const Bytes& file) {
  DecodedWebp webp{false, false, 0, {}, {}};
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) return webp;
  webp.has_alpha = features.has_alpha;
  int width = 0, height = 0;
  uint8_t* Ppixels = WebPDecodeRGBA(file.data(), file.size(), &width, &height);
  if (!Ppixels) return webp;
  webp.rgba = Image{width, height, 4, 8, {}};
  webp.rgba.samples.assign(Ppixels, Ppixels + static_cast<size_t>(width) * height * 4);
  WebPFree(Ppixels);
  const WebPData data{file.data(), file.size()};
  WebPDemuxer* Pdemux = WebPDemux(&data);
  if (!Pdemux) return webp;
  webp.metadata_flags =
      WebPDemuxGetI(Pdemux, WEBP_FF_FORMAT_FLAGS) & (ICCP_FLAG | EXIF_FLAG | XMP_FLAG);
  webp.meta = Metadata{demuxed_chunk(Pdemux, "ICCP"), demuxed_chunk(Pdemux, "EXIF"),
                       demuxed_chunk(Pdemux, "XMP ")};
  WebPDemuxDelete(Pdemux);
  webp.ok = true;
  return webp;
}

// The image as RGBA, as the decoder gives it: grey spread over R, G and B,
// alpha 255 where the image has none.
Image as_rgba(const Image& image) {
  Image rgba{image.width, image.height, 4, 8, {}};
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      for (int32_t c = 0; c < 3; ++c) rgba.samples.push_back(image.at(x, y, image.n <= 2 ? 0 : c));
      rgba.samples.push_back(image.n % 2 == 0 ? image.at(x, y, image.n - 1) : 255);
    }
  return rgba;
}

// Lossless files decode to the exact samples for every channel count, grey
// coming as three equal bytes; every third pixel of the alpha images is fully
// transparent and must keep its colour, which libwebp drops unless told.
TEST(WebpEncoder, LosslessDecodesToTheExactSamples) {
  struct Size {
    int32_t width, height;
  };
  EncodeSettings settings;
  settings.lossless = true;
  for (const Size size : {Size{1, 1}, Size{37, 19}})
    for (const int32_t n : {1, 2, 3, 4}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                   " n=" + std::to_string(n));
      Image image = encode_test::busy_image(size.width, size.height, n, 8);
      if (n % 2 == 0)
        for (size_t i = n - 1; i < image.samples.size(); i += 3 * n) image.samples[i] = 0;
      const encode_test::EncodeResult result =
          encode_test::encode_image(WEBP_ENCODER, image, &settings);
      ASSERT_TRUE(result.finished);
      const DecodedWebp webp = decode_webp(result.file);
      ASSERT_TRUE(webp.ok);
      EXPECT_EQ(webp.has_alpha, n % 2 == 0);
      EXPECT_EQ(webp.rgba.width, size.width);
      EXPECT_EQ(webp.rgba.height, size.height);
      EXPECT_EQ(webp.rgba.samples, as_rgba(image).samples);
    }
}

// Lossy files of a smooth image come back close, mean and largest error as
// stated at the default quality, 80; alpha is kept at full quality. The
// quality reaches the encoder: -1 gives the bytes of 80, and 95 errs less
// than 20.
TEST(WebpEncoder, LossyStaysWithinTheStatedErrorAtEachQuality) {
  struct Case {
    int32_t n;
    double max_mean_error;
    int32_t max_error;
  };
  // Measured with libwebp 1.2.4 over R,G,B,A: 1.29/9 (RGB), 1.29/10 (RGBA),
  // 0.80/6 (grey).
  for (const Case c : {Case{3, 1.6, 12}, Case{4, 1.6, 12}, Case{1, 1.0, 8}}) {
    SCOPED_TRACE("n=" + std::to_string(c.n));
    const Image image = encode_test::smooth_image(61, 45, c.n);
    auto encode_at = [&](int32_t quality) {
      EncodeSettings settings;
      settings.quality = quality;
      const encode_test::EncodeResult result =
          encode_test::encode_image(WEBP_ENCODER, image, &settings);
      EXPECT_TRUE(result.finished);
      return result.file;
    };
    const Bytes by_default = encode_at(-1);
    EXPECT_EQ(by_default, encode_at(80));
    const DecodedWebp webp = decode_webp(by_default);
    ASSERT_TRUE(webp.ok);
    EXPECT_EQ(webp.has_alpha, c.n == 4);
    const encode_test::SampleError error = encode_test::sample_error(as_rgba(image), webp.rgba);
    EXPECT_LE(error.mean, c.max_mean_error);
    EXPECT_LE(error.max, c.max_error);
    const Image image_rgba = as_rgba(image);
    for (size_t i = 3; i < image_rgba.samples.size(); i += 4)
      ASSERT_EQ(webp.rgba.samples[i], image_rgba.samples[i]) << "alpha of pixel " << i / 4;
    EXPECT_LT(encode_test::sample_error(image_rgba, decode_webp(encode_at(95)).rgba).mean,
              encode_test::sample_error(image_rgba, decode_webp(encode_at(20)).rgba).mean);
  }
}

// ICC, EXIF and XMP come back byte for byte from their chunks, lossy or
// lossless, each flagged in the extended header where readers look for it.
TEST(WebpEncoder, MetadataChunksRoundTrip) {
  const Metadata meta = encode_test::sample_metadata();
  const Metadata exif_only{{}, meta.exif, {}};
  struct Case {
    const char* name;
    const Metadata* Pgiven;
    bool lossless;
  };
  const Case cases[] = {
      {"all three, lossy", &meta, false},
      {"all three, lossless", &meta, true},
      {"EXIF alone", &exif_only, false},
      {"none", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeSettings settings;
    settings.lossless = c.lossless;
    const linscale_cli::ImageMetadata view =
        c.Pgiven ? encode_test::metadata_view(*c.Pgiven) : linscale_cli::ImageMetadata{};
    const Image image = encode_test::busy_image(11, 6, 4, 8);
    const encode_test::EncodeResult result =
        encode_test::encode_image(WEBP_ENCODER, image, &settings, c.Pgiven ? &view : nullptr);
    ASSERT_TRUE(result.finished);
    const DecodedWebp webp = decode_webp(result.file);
    ASSERT_TRUE(webp.ok);
    const Metadata expected = c.Pgiven ? *c.Pgiven : Metadata{};
    EXPECT_TRUE(webp.meta.icc == expected.icc);
    EXPECT_EQ(webp.meta.exif, expected.exif);
    EXPECT_TRUE(webp.meta.xmp == expected.xmp);
    const uint32_t flags = (expected.icc.empty() ? 0 : ICCP_FLAG) |
                           (expected.exif.empty() ? 0 : EXIF_FLAG) |
                           (expected.xmp.empty() ? 0 : XMP_FLAG);
    EXPECT_EQ(webp.metadata_flags, flags);
    EXPECT_TRUE(webp.has_alpha);
    if (c.lossless) {
      EXPECT_EQ(webp.rgba.samples, as_rgba(image).samples);
    }
  }
}

// WebP's largest side, 16383 pixels, is written and read back whole.
TEST(WebpEncoder, LargestSideEncodes) {
  EXPECT_EQ(WEBP_ENCODER.max_side, 16383);
  EncodeSettings settings;
  settings.lossless = true;
  const Image image = encode_test::busy_image(16383, 2, 3, 8);
  const encode_test::EncodeResult result =
      encode_test::encode_image(WEBP_ENCODER, image, &settings);
  ASSERT_TRUE(result.finished);
  const DecodedWebp webp = decode_webp(result.file);
  ASSERT_TRUE(webp.ok);
  EXPECT_EQ(webp.rgba.samples, as_rgba(image).samples);
}

}  // namespace
