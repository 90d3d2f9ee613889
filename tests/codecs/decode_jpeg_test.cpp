// JPEG through the libjpeg API: against Pillow's decode of the same files
// (data/*.jpg.raw), CMYK and Adobe's inverted CMYK told apart, metadata, and
// cut or damaged files refused with their cause.
#include <gtest/gtest.h>

#include "decode_test_support.h"

namespace {

using namespace decode_test;
using namespace linscale_cli;

constexpr int32_t JW = 29, JH = 17;

// Where the first scan's header (SOS) starts; the size when there is none.
size_t start_of_scan(const std::vector<uint8_t>& bytes) {
  for (size_t at = 2; at + 1 < bytes.size(); ++at)
    if (bytes[at] == 0xFF && bytes[at + 1] == 0xDA) return at;
  return bytes.size();
}

struct JpegCase {
  const char* file;
  const char* pillow_raw;
  int32_t channels;
  ColourModel model;
  bool cmyk_inverted;
};

const JpegCase JPEG_CASES[] = {
    {"decode_rgb.jpg", "decode_rgb.jpg.raw", 3, COLOUR_RGB, false},
    {"decode_grey.jpg", "decode_grey.jpg.raw", 1, COLOUR_GREY, false},
    {"decode_progressive.jpg", "decode_progressive.jpg.raw", 3, COLOUR_RGB, false},
    // The same scan data twice: with Adobe's APP14 (stored inverted) and without it.
    {"decode_cmyk_adobe.jpg", "decode_cmyk.jpg.raw", 4, COLOUR_CMYK, true},
    {"decode_cmyk_plain.jpg", "decode_cmyk.jpg.raw", 4, COLOUR_CMYK, false},
};

TEST(DecodeJpeg, SamplesMatchPillowsDecodeOfTheSameFile) {
  for (const JpegCase& test : JPEG_CASES) {
    const std::vector<uint8_t> expected = fixture(test.pillow_raw);
    ASSERT_EQ(expected.size(), size_t{JW} * JH * test.channels) << test.pillow_raw;
    for (int32_t batch : {1, 7, 100}) {
      SCOPED_TRACE(std::string(test.file) + ", rows per read " + std::to_string(batch));
      const Decoded d = decode_all(fixture(test.file), batch);
      ASSERT_TRUE(d.ok) << d.message;
      EXPECT_EQ(d.format, "jpeg");
      EXPECT_EQ(d.width, JW);
      EXPECT_EQ(d.height, JH);
      ASSERT_EQ(d.channels, test.channels);
      EXPECT_EQ(d.bits, 8);
      EXPECT_EQ(d.model, test.model);
      EXPECT_FALSE(d.has_alpha);
      EXPECT_EQ(d.cmyk_inverted, test.cmyk_inverted);
      // Both link libjpeg-turbo; a 1 LSB allowance covers another IDCT build.
      EXPECT_LE(max_difference(d, expected), 1);
    }
  }
}

TEST(DecodeJpeg, ProfileExifAndXmpComeFromTheirMarkers) {
  const Decoded d = decode_all(fixture("decode_rgb.jpg"));
  ASSERT_TRUE(d.ok) << d.message;
  ASSERT_EQ(d.icc.size(), 564u);
  EXPECT_EQ(std::string(d.icc.begin() + 36, d.icc.begin() + 40), "acsp");
  // Without the "Exif\0\0" before the TIFF structure, and the XMP packet
  // without its namespace header.
  EXPECT_EQ(d.exif, fixture("decode_exif.tiff"));
  EXPECT_EQ(d.xmp, fixture("decode_xmp.xml"));
  // A file without any has none.
  const Decoded bare = decode_all(fixture("decode_grey.jpg"));
  EXPECT_TRUE(bare.icc.empty() && bare.exif.empty() && bare.xmp.empty());
}

TEST(DecodeJpeg, ACutFileIsTruncatedWhereverItEnds) {
  const std::vector<uint8_t> whole = fixture("decode_rgb.jpg");
  const std::vector<uint8_t> progressive = fixture("decode_progressive.jpg");
  const size_t scan = start_of_scan(whole);
  ASSERT_LT(scan + 100, whole.size());
  struct Cut {
    const std::vector<uint8_t>* Pfile;
    size_t keep;
  };
  // Inside the metadata, inside the scan, just before EOI; a progressive
  // file's later scans.
  for (const Cut& cut :
       {Cut{&whole, 100}, Cut{&whole, (scan + whole.size()) / 2}, Cut{&whole, whole.size() - 2},
        Cut{&progressive, progressive.size() - 60}}) {
    const std::vector<uint8_t> bytes(cut.Pfile->begin(), cut.Pfile->begin() + cut.keep);
    const Decoded d = decode_all(bytes);
    EXPECT_FALSE(d.ok) << cut.keep;
    EXPECT_EQ(d.failure, DECODE_TRUNCATED) << cut.keep << ": " << d.message;
    EXPECT_EQ(d.message, "truncated data");
  }
  // Cut inside the scan of a baseline file, it opens and fails on the rows.
  EXPECT_TRUE(decode_all(std::vector<uint8_t>(whole.begin(), whole.begin() + scan + 100)).opened);
}

TEST(DecodeJpeg, DamagedDataGivesLibjpegsWords) {
  std::vector<uint8_t> bytes = fixture("decode_grey.jpg");
  // The frame header's sample precision: 7 bits is no JPEG.
  size_t sof = 2;
  while (sof + 4 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 4, bytes.size());
  bytes[sof + 4] = 7;
  const Decoded d = decode_all(bytes);
  EXPECT_FALSE(d.opened);
  EXPECT_EQ(d.failure, DECODE_DAMAGED);
  EXPECT_EQ(d.message, "damaged JPEG data: Unsupported JPEG data precision 7");
}

TEST(DecodeJpeg, AProgressiveFileWithThousandsOfScansIsRefused) {
  // The last scan of a progressive file repeated 600 times: each would cost
  // a pass over the whole image.
  const std::vector<uint8_t> file = fixture("decode_progressive.jpg");
  size_t last_scan = 0;
  for (size_t at = 2; at + 1 < file.size(); ++at)
    if (file[at] == 0xFF && file[at + 1] == 0xDA) last_scan = at;
  ASSERT_GT(last_scan, 0u);
  std::vector<uint8_t> bytes(file.begin(), file.begin() + last_scan);
  for (int32_t copy = 0; copy < 600; ++copy)
    bytes.insert(bytes.end(), file.begin() + last_scan, file.end() - 2);
  bytes.insert(bytes.end(), file.end() - 2, file.end());  // EOI
  const Decoded d = decode_all(bytes);
  EXPECT_FALSE(d.opened);
  EXPECT_EQ(d.failure, DECODE_DAMAGED);
  EXPECT_EQ(d.message, "damaged JPEG data: more than 500 scans");
}

}  // namespace
