// What open_image_decoder does before any format's library: the format found
// from the bytes, the unsupported ones named, the limits; and the formats
// left to the file layer's stb_image loader.
#include <gtest/gtest.h>

#include <cstring>

#include "decode_test_support.h"

namespace {

using namespace decode_test;
using namespace linscale_cli;

// The file is read four rows at a time while H is 11, so the last read asks for more rows than
// remain. The channel count is the one the file stores: the BMP stays at 3 and gains no alpha.
TEST(DecodeFormats, StbImageFormatsDecodeToTheStoredSamples) {
  struct StbCase {
    const char* file;
    const char* format;
    int32_t channels;
  };
  for (const StbCase& test :
       {StbCase{"decode_rgb.bmp", "bmp", 3}, StbCase{"decode_rgba.tga", "tga", 4}}) {
    SCOPED_TRACE(test.file);
    const Decoded d = decode_all(fixture(test.file), 4);
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.format, test.format);
    ASSERT_EQ(d.width, W);
    ASSERT_EQ(d.height, H);
    ASSERT_EQ(d.channels, test.channels);
    EXPECT_EQ(d.has_alpha, test.channels == 4);
    // Counted instead of expected one by one, so a wrong decode gives one failure and not up to 13
    // x 11 x 4 = 572 of them.
    int32_t mismatches = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        for (int32_t c = 0; c < test.channels; ++c) mismatches += d.at(x, y, c) != v8(x, y, c);
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(DecodeFormats, HandMadePsdAndHdrFilesDecodeThroughStbImage) {
  // PSD: 2 x 1 RGB, uncompressed, planes one after the other, no sections.
  std::string psd("8BPS\0\x01\0\0\0\0\0\0\0\x03\0\0\0\x01\0\0\0\x02\0\x08\0\x03", 26);
  // The twelve zeros are three 4-byte section lengths, each saying the section is empty, and the
  // next two bytes give compression 0, raw. Those two need the explicit length, since a plain
  // literal would end at its first zero. The planes are red 10 20, green 30 40, blue 50 60 (hex),
  // so the first pixel is 10 30 50.
  psd += std::string(12, '\0') + std::string("\0\0", 2) + "\x10\x20\x30\x40\x50\x60";
  // Radiance HDR: 2 x 1 flat RGBE pixels, 1.0 grey and black.
  std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
  // Three mantissas of 0x80 share the exponent 0x81: 128 x 2^(129 - 136) = 1.0, which stays 1.0
  // through the curve and becomes 255. An exponent of 0 is black.
  hdr += std::string("\x80\x80\x80\x81\0\0\0\0", 8);
  struct Made {
    std::string bytes;
    const char* format;
    std::vector<int32_t> samples;
  };
  // stb_image gives PSD as RGBA, opaque; HDR as 8-bit RGB through its 1/2.2 curve.
  for (const Made& test : {Made{psd, "psd", {0x10, 0x30, 0x50, 255, 0x20, 0x40, 0x60, 255}},
                           Made{hdr, "hdr", {255, 255, 255, 0, 0, 0}}}) {
    SCOPED_TRACE(test.format);
    const Decoded d = decode_all(std::vector<uint8_t>(test.bytes.begin(), test.bytes.end()));
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.format, test.format);
    ASSERT_EQ(d.width, 2);
    ASSERT_EQ(d.height, 1);
    // The expected list sets the channel count: 8 samples over 2 pixels means 4 channels, 6 means
    // 3. It is fatal because the loop below indexes the pixels by the list's length.
    ASSERT_EQ(size_t(d.channels) * 2, test.samples.size());
    for (size_t i = 0; i < test.samples.size(); ++i) EXPECT_EQ(d.pixels[i], test.samples[i]) << i;
  }
}

TEST(DecodeFormats, StbImageFormatsRefuseCutAndDamagedFiles) {
  const std::vector<uint8_t> bmp = fixture("decode_rgb.bmp");
  // At three bytes a pixel a row takes at least 13 x 3 = 39 bytes, so 30 fewer leaves the headers
  // whole and cuts into the pixel data.
  const Decoded cut = decode_all(std::vector<uint8_t>(bmp.begin(), bmp.end() - 30));
  EXPECT_EQ(cut.failure, DECODE_TRUNCATED);
  EXPECT_EQ(cut.message, "truncated data");
  // 7 bits per pixel: no BMP has that.
  std::vector<uint8_t> damaged = bmp;
  // The 14-byte file header is followed by the info header, whose bit count sits 14 bytes in; this
  // is its low byte.
  damaged[28] = 7;
  const Decoded d = decode_all(damaged);
  EXPECT_EQ(d.failure, DECODE_DAMAGED);
  EXPECT_EQ(d.message, "damaged BMP data");
}

TEST(DecodeFormats, DataNoDecoderTakesIsUnsupportedAndNamedWhenKnown) {
  struct Bytes {
    // A std::string, not a char pointer, because several cases contain zero bytes and carry their
    // length explicitly.
    std::string data;
    const char* message;
  };
  // The PNX case differs from PNG's signature in one letter, so a near match must not count as
  // PNG. GIF, PNM and TIFF are recognised from their first bytes and named although nothing here
  // decodes them.
  const Bytes cases[] = {
      {"", "unsupported format"},
      {"This is a text file, not an image.\n", "unsupported format"},
      {std::string("\x89PNX\r\n\x1a\n", 8) + std::string(40, '\0'), "unsupported format"},
      {std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14), "unsupported format: GIF"},
      {std::string("P6\n1 1\n255\n\x10\x20\x30", 14), "unsupported format: PNM"},
      {std::string("II*\0\x08\0\0\0", 8), "unsupported format: TIFF"},
  };
  for (const Bytes& test : cases) {
    const std::vector<uint8_t> bytes(test.data.begin(), test.data.end());
    const Decoded d = decode_all(bytes);
    EXPECT_FALSE(d.opened) << test.message;
    EXPECT_EQ(d.failure, DECODE_UNSUPPORTED) << test.message;
    EXPECT_EQ(d.message, test.message);
  }
}

// A limit of 0 means none, so each refusal below comes from the one limit that is set. For the
// JPEG, 29 x 17 = 493 pixels: a pixel limit of 492 or a side limit of 28 refuses it, while 493 and
// 29 together let it through.
TEST(DecodeFormats, LimitsRefuseEveryFormatFromItsHeader) {
  struct Sized {
    const char* file;
    int32_t width;
    int32_t height;
  };
  const Sized files[] = {{"decode_rgb.jpg", 29, 17},          {"decode_rgb8.png", W, H},
                         {"decode_lossless_rgba.webp", W, H}, {"decode_rgb.bmp", W, H},
                         {"decode_rgba.tga", W, H},           {"decode_gradient.avif", 32, 24}};
  for (const Sized& test : files) {
    SCOPED_TRACE(test.file);
    // Without an AV1 decoder the file would be refused as unsupported, not as too large.
    if (std::strstr(test.file, ".avif") && !std::strstr(decodable_formats(), "avif")) continue;
    const std::vector<uint8_t> bytes = fixture(test.file);
    // The leading 64-bit 1 makes the whole product 64-bit, the type of the pixel limit.
    const uint64_t pixels = uint64_t{1} * test.width * test.height;
    const int32_t side = std::max(test.width, test.height);
    const std::string size = std::to_string(test.width) + "x" + std::to_string(test.height);

    const Decoded over_pixels = decode_all(bytes, 4, DecodeSettings{0, pixels - 1});
    // Refused while opening, so no row can have been read.
    EXPECT_FALSE(over_pixels.opened);
    EXPECT_EQ(over_pixels.failure, DECODE_TOO_LARGE);
    EXPECT_EQ(over_pixels.message,
              "too large: " + size + " pixels, above the limit of " + std::to_string(pixels - 1));
    const Decoded over_side = decode_all(bytes, 4, DecodeSettings{side - 1, 0});
    EXPECT_EQ(over_side.failure, DECODE_TOO_LARGE);
    EXPECT_EQ(over_side.message, "too large: " + size + " pixels, a side above the limit of " +
                                     std::to_string(side - 1));
    // Exactly at both limits is allowed.
    EXPECT_TRUE(decode_all(bytes, 4, DecodeSettings{side, pixels}).ok);
  }
}

// This calls the row interface directly, because decode_all stops at the image's height and at its
// first failed read, and so never makes the calls tested here.
TEST(DecodeFormats, RowsStopAtTheEndAndAfterAFailure) {
  const std::vector<uint8_t> bytes = fixture("decode_grey8.png");
  DecodeError error{};
  ImageDecoding* Pdec =
      open_image_decoder(image_bytes(bytes.data(), bytes.size()), DecodeSettings{0, 0}, &error);
  ASSERT_NE(Pdec, nullptr) << error.message;
  // One byte per pixel, so the stride is W itself, and the buffer really has room for the 100 rows
  // asked for.
  std::vector<uint8_t> rows(size_t{W} * 100);
  int32_t got = 0;
  // More rows asked than there are: all of them, no more.
  ASSERT_TRUE(read_image_rows(Pdec, rows.data(), W, 100, &got, &error));
  EXPECT_EQ(got, H);
  // The last row lands right behind the ones before it: byte 13 x 10 + 5 = 135 holds v8(5, 10, 0)
  // = 925 & 255 = 157.
  EXPECT_EQ(rows[size_t{W} * (H - 1) + 5], v8(5, H - 1, 0));
  // Reading past the end is a failure with no rows, not a success with none, so a caller has to
  // count rows against the height.
  EXPECT_FALSE(read_image_rows(Pdec, rows.data(), W, 1, &got, &error));
  EXPECT_EQ(got, 0);
  close_image_decoder(Pdec);
  // Closing a null decoder must do nothing.
  close_image_decoder(nullptr);

  // After a failed read, no further rows: a baseline JPEG cut 60 bytes
  // before its end opens, and fails in its rows.
  const std::vector<uint8_t> jpeg = fixture("decode_rgb.jpg");
  const std::vector<uint8_t> cut(jpeg.begin(), jpeg.end() - 60);
  Pdec = open_image_decoder(image_bytes(cut.data(), cut.size()), DecodeSettings{0, 0}, &error);
  ASSERT_NE(Pdec, nullptr) << error.message;
  std::vector<uint8_t> jpeg_rows(size_t{29} * 3 * 17);
  EXPECT_FALSE(read_image_rows(Pdec, jpeg_rows.data(), 29 * 3, 17, &got, &error));
  EXPECT_EQ(error.failure, DECODE_TRUNCATED);
  // Even a single row is refused now: the failure sticks to the decoder, and got is set back to 0.
  EXPECT_FALSE(read_image_rows(Pdec, jpeg_rows.data(), 29 * 3, 1, &got, &error));
  EXPECT_EQ(got, 0);
  close_image_decoder(Pdec);
}

TEST(DecodeFormats, TheFormatListNamesWhatThisBuildDecodes) {
  const std::string formats = decodable_formats();
  // A search from the end that may start no later than position 0 is a prefix test. Between this
  // prefix and the four names below there is room for formats that depend on the build, such as
  // heif and avif.
  EXPECT_EQ(formats.rfind("jpeg png webp ", 0), 0u) << formats;
  EXPECT_NE(formats.find(" bmp psd tga hdr"), std::string::npos) << formats;
  // The file layer's stb_image build leaves GIF out.
  EXPECT_EQ(formats.find("gif"), std::string::npos) << formats;
}

}  // namespace
