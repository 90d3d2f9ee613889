// What the codec encoders share: the lookup by name, the requests they
// refuse at begin, and the ways a run can end early (abort at any point, a
// row asked for past the last, a finish with rows missing). Run under
// AddressSanitizer these also show that every path frees what it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/encode/codec_encoders.h"
#include "encode_test_support.h"

namespace {

using encode_test::Image;
using linscale_cli::EncodedBytes;
using linscale_cli::EncodeRequest;
using linscale_cli::EncodeSettings;
using linscale_cli::OutputEncoder;

const OutputEncoder* const CODEC_ENCODERS[] = {
    &linscale_cli::JPEG_ENCODER, &linscale_cli::PNG_ENCODER, &linscale_cli::WEBP_ENCODER};

// The three codec names find their encoders with the layout and limits the
// pipeline plans with; "tga" falls through to the file layer; anything else,
// a near miss included, finds nothing.
TEST(CodecEncoders, FoundByExactName) {
  struct Case {
    const char* name;
    const OutputEncoder* Pexpected;
    bool grey_as_rgb, alpha, sixteen_bit;
    int32_t max_side;
  };
  const Case cases[] = {
      {"jpeg", &linscale_cli::JPEG_ENCODER, false, false, false, 65500},
      {"png", &linscale_cli::PNG_ENCODER, false, true, true, INT32_MAX},
      {"webp", &linscale_cli::WEBP_ENCODER, true, true, false, 16383},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputEncoder* Pencoder = linscale_cli::find_codec_encoder(c.name);
    ASSERT_EQ(Pencoder, c.Pexpected);
    EXPECT_STREQ(Pencoder->name, c.name);
    EXPECT_FALSE(Pencoder->layout.bgr);
    EXPECT_EQ(Pencoder->layout.grey_as_rgb, c.grey_as_rgb);
    EXPECT_EQ(Pencoder->supports_alpha, c.alpha);
    EXPECT_EQ(Pencoder->supports_16_bit, c.sixteen_bit);
    EXPECT_EQ(Pencoder->max_side, c.max_side);
  }
  const OutputEncoder* Ptga = linscale_cli::find_codec_encoder("tga");
  ASSERT_NE(Ptga, nullptr);
  EXPECT_EQ(Ptga, linscale_cli::find_output_encoder("tga"));
  for (const char* name : {"JPEG", "jpg", "png ", "webpx", "", "gif"})
    EXPECT_EQ(linscale_cli::find_codec_encoder(name), nullptr) << '"' << name << '"';
  EXPECT_EQ(linscale_cli::find_codec_encoder(nullptr), nullptr);
}

// A request an encoder cannot take is refused at begin, before anything is
// allocated for it: sizes outside 1..max_side, channel counts outside 1..4,
// alpha or 16 bits where the format has none, a pixel size that is not the
// encoder's layout, settings out of range. The plain request begins.
TEST(CodecEncoders, BeginRefusesWhatTheEncoderCannotTake) {
  for (const OutputEncoder* Pencoder : CODEC_ENCODERS) {
    SCOPED_TRACE(Pencoder->name);
    const int32_t rgb_bytes = 3;
    const EncodeRequest plain{4, 3, 3, rgb_bytes, 8, nullptr, nullptr};
    void* Pstate = Pencoder->begin(plain);
    ASSERT_NE(Pstate, nullptr);
    Pencoder->abort(Pstate);

    // Quality is JPEG's and WebP's setting, the level PNG's: each encoder
    // checks only its own.
    const bool png = Pencoder == &linscale_cli::PNG_ENCODER;
    struct Case {
      std::string what;
      EncodeRequest request;
      int32_t quality, png_level;
    };
    std::vector<Case> cases = {
        {"width 0", {0, 3, 3, rgb_bytes, 8, nullptr, nullptr}, -1, -1},
        {"height 0", {4, 0, 3, rgb_bytes, 8, nullptr, nullptr}, -1, -1},
        {"height -1", {4, -1, 3, rgb_bytes, 8, nullptr, nullptr}, -1, -1},
        {"0 channels", {4, 3, 0, 0, 8, nullptr, nullptr}, -1, -1},
        {"5 channels", {4, 3, 5, 5, 8, nullptr, nullptr}, -1, -1},
        {"RGB in 4 bytes", {4, 3, 3, 4, 8, nullptr, nullptr}, -1, -1},
        {"12 bits", {4, 3, 3, rgb_bytes, 12, nullptr, nullptr}, -1, -1},
        // Grey's pixel is 1 byte, or 3 where the encoder wants grey as RGB.
        {"grey in the other layout",
         {4, 3, 1, Pencoder->layout.grey_as_rgb ? 1 : 3, 8, nullptr, nullptr},
         -1,
         -1},
    };
    if (png) {
      cases.push_back({"PNG level 10", plain, -1, 10});
      cases.push_back({"PNG level -2", plain, -1, -2});
    } else {
      cases.push_back({"quality 0", plain, 0, -1});
      cases.push_back({"quality 101", plain, 101, -1});
    }
    if (Pencoder->max_side < INT32_MAX) {
      const int32_t too_long = Pencoder->max_side + 1;
      cases.push_back(
          {"width max_side + 1", {too_long, 1, 3, rgb_bytes, 8, nullptr, nullptr}, -1, -1});
      cases.push_back(
          {"height max_side + 1", {1, too_long, 3, rgb_bytes, 8, nullptr, nullptr}, -1, -1});
    }
    if (!Pencoder->supports_alpha)
      cases.push_back({"grey and alpha", {4, 3, 2, 2, 8, nullptr, nullptr}, -1, -1});
    if (!Pencoder->supports_16_bit)
      cases.push_back({"16 bits", {4, 3, 3, rgb_bytes * 2, 16, nullptr, nullptr}, -1, -1});
    for (Case& c : cases) {
      EncodeSettings settings;
      settings.quality = c.quality;
      settings.png_level = c.png_level;
      c.request.Psettings = &settings;
      void* Prefused = Pencoder->begin(c.request);
      EXPECT_EQ(Prefused, nullptr) << c.what;
      if (Prefused) Pencoder->abort(Prefused);
    }
  }
}

// Every way a run can end once begun: aborted at once or midway, a row
// asked for past the last (null, then null again; finish or abort after it),
// finish with rows missing. Each fails cleanly and leaves the bytes empty.
TEST(CodecEncoders, RunsThatEndEarlyFailCleanly) {
  enum Ending { ABORT, FINISH };
  struct Case {
    const char* what;
    int32_t rows_written;  // height + 1: one row asked for past the last
    Ending ending;
  };
  const int32_t height = 6;
  const Case cases[] = {
      {"abort after begin", 0, ABORT},
      {"abort midway", 3, ABORT},
      {"abort after every row", height, ABORT},
      {"abort after a row past the last", height + 1, ABORT},
      {"finish after a row past the last", height + 1, FINISH},
      {"finish with a row missing", height - 1, FINISH},
      {"finish with no rows", 0, FINISH},
  };
  const encode_test::Metadata meta = encode_test::sample_metadata();
  const linscale_cli::ImageMetadata view = encode_test::metadata_view(meta);
  for (const OutputEncoder* Pencoder : CODEC_ENCODERS)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Pencoder->name) + ": " + c.what);
      const Image image = encode_test::smooth_image(10, height, 3);
      const int32_t pixel_bytes = encode_test::pixel_bytes_for(*Pencoder, image);
      void* Pstate = Pencoder->begin(EncodeRequest{10, height, 3, pixel_bytes, 8, nullptr, &view});
      ASSERT_NE(Pstate, nullptr);
      for (int32_t y = 0; y < c.rows_written; ++y) {
        uint8_t* Prow = Pencoder->next_row(Pstate);
        if (y < height) {
          ASSERT_NE(Prow, nullptr) << "row " << y;
          std::fill(Prow, Prow + 10 * pixel_bytes, static_cast<uint8_t>(y * 20));
        } else {
          EXPECT_EQ(Prow, nullptr);
          EXPECT_EQ(Pencoder->next_row(Pstate), nullptr) << "after a failed row";
        }
      }
      if (c.ending == ABORT) {
        Pencoder->abort(Pstate);
      } else {
        EncodedBytes bytes{nullptr, 0};
        EXPECT_FALSE(Pencoder->finish(Pstate, &bytes));
        EXPECT_EQ(bytes.Pdata, nullptr);
        EXPECT_EQ(bytes.size, 0u);
      }
    }
}

}  // namespace
