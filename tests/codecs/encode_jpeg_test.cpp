// The JPEG encoder's files read back with libjpeg: the coding choices as the
// decoder sees them in the header, the samples within a stated error, the
// quality in the quantisation tables, and the metadata markers.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "codecs/encode/codec_encoders.h"
#include "encode_test_support.h"

namespace {

using encode_test::Bytes;
using encode_test::Image;
using encode_test::Metadata;
using linscale_cli::EncodeSettings;
using linscale_cli::JPEG_ENCODER;

struct DecodedJpeg {
  bool ok;
  int components;
  bool progressive;
  int luma_h, luma_v;      // sampling factors of the first component
  int chroma_h, chroma_v;  // of the others (equal in every file here)
  int luma_ac_symbols;     // symbols in the first AC table (baseline files)
  int luma_quant_dc;       // first entry of the first quantisation table
  Image image;
  Metadata meta;
};

struct DecodeErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void decode_error_exit(j_common_ptr Pcinfo) {
  std::longjmp(reinterpret_cast<DecodeErrorManager*>(Pcinfo->err)->jump, 1);
}

bool starts_with(const jpeg_saved_marker_ptr Pmarker, const void* Pprefix, size_t size) {
  return Pmarker->data_length >= size && std::memcmp(Pmarker->data, Pprefix, size) == 0;
}

// Fills *Pjpeg from the file; false (with libjpeg's state destroyed by the
// caller) when libjpeg fails. Apart, so that no local lives across setjmp.
bool read_jpeg(jpeg_decompress_struct* Pcinfo, DecodeErrorManager* Perror, const Bytes& file,
               DecodedJpeg* Pjpeg) {
  if (setjmp(Perror->jump)) return false;
  jpeg_create_decompress(Pcinfo);
  jpeg_mem_src(Pcinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_save_markers(Pcinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(Pcinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(Pcinfo, TRUE);
  Pjpeg->components = Pcinfo->num_components;
  Pjpeg->progressive = Pcinfo->progressive_mode;
  Pjpeg->luma_h = Pcinfo->comp_info[0].h_samp_factor;
  Pjpeg->luma_v = Pcinfo->comp_info[0].v_samp_factor;
  if (Pcinfo->num_components == 3) {
    Pjpeg->chroma_h = Pcinfo->comp_info[1].h_samp_factor;
    Pjpeg->chroma_v = Pcinfo->comp_info[1].v_samp_factor;
  }
  // A progressive file defines its AC tables with later scans.
  if (!Pcinfo->progressive_mode && Pcinfo->ac_huff_tbl_ptrs[0]) {
    Pjpeg->luma_ac_symbols = 0;
    for (int length = 1; length <= 16; ++length)
      Pjpeg->luma_ac_symbols += Pcinfo->ac_huff_tbl_ptrs[0]->bits[length];
  }
  Pjpeg->luma_quant_dc = Pcinfo->quant_tbl_ptrs[0]->quantval[0];
  static const char XMP_HEADER[] = "http://ns.adobe.com/xap/1.0/";
  for (jpeg_saved_marker_ptr Pmarker = Pcinfo->marker_list; Pmarker; Pmarker = Pmarker->next) {
    if (Pmarker->marker != JPEG_APP0 + 1) continue;
    if (starts_with(Pmarker, "Exif\0\0", 6))
      Pjpeg->meta.exif.assign(Pmarker->data + 6, Pmarker->data + Pmarker->data_length);
    if (starts_with(Pmarker, XMP_HEADER, sizeof(XMP_HEADER)))
      Pjpeg->meta.xmp.assign(Pmarker->data + sizeof(XMP_HEADER),
                             Pmarker->data + Pmarker->data_length);
  }
  JOCTET* Picc = nullptr;
  unsigned int icc_size = 0;
  if (jpeg_read_icc_profile(Pcinfo, &Picc, &icc_size)) {
    Pjpeg->meta.icc.assign(Picc, Picc + icc_size);
    std::free(Picc);
  }
  jpeg_start_decompress(Pcinfo);
  Image& image = Pjpeg->image;
  image = Image{static_cast<int32_t>(Pcinfo->output_width),
                static_cast<int32_t>(Pcinfo->output_height),
                Pcinfo->output_components,
                8,
                {}};
  Bytes row(static_cast<size_t>(image.width) * image.n);
  while (Pcinfo->output_scanline < Pcinfo->output_height) {
    JSAMPROW Prow = row.data();
    jpeg_read_scanlines(Pcinfo, &Prow, 1);
    image.samples.insert(image.samples.end(), row.begin(), row.end());
  }
  jpeg_finish_decompress(Pcinfo);
  return true;
}

DecodedJpeg decode_jpeg(const Bytes& file) {
  DecodedJpeg jpeg{false, 0, false, 0, 0, 0, 0, -1, 0, {}, {}};
  jpeg_decompress_struct cinfo{};
  DecodeErrorManager error{};
  cinfo.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = decode_error_exit;
  jpeg.ok = read_jpeg(&cinfo, &error, file, &jpeg);
  jpeg_destroy_decompress(&cinfo);
  return jpeg;
}

// Each choice of the settings shows in the decoded header: progressive scans
// or one baseline scan, luma sampled 2x2 over chroma (4:2:0) or 1x1 (4:4:4),
// grey as one component, Huffman tables built for the image (the standard
// AC table holds all 162 symbols; a smooth image uses far fewer). The samples
// of a smooth image come back close: mean and largest error as stated per
// row at the default quality, 85 (4:2:0 errs more, at colour changes).
TEST(JpegEncoder, CodingChoicesShowInTheHeaderAndSamplesStayClose) {
  struct Case {
    int32_t n;
    bool progressive, subsample;
    int luma_sampling;
    double max_mean_error;
    int32_t max_error;
  };
  // Measured with libjpeg-turbo 2.1: 0.97/6 (4:2:0), 0.78/4 (4:4:4), 0.38/2 (grey).
  const Case cases[] = {
      {3, false, true, 2, 1.2, 8}, {3, false, false, 1, 1.0, 6}, {3, true, true, 2, 1.2, 8},
      {3, true, false, 1, 1.0, 6}, {1, false, true, 1, 0.5, 3},  {1, true, false, 1, 0.5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " progressive=" + std::to_string(c.progressive) +
                 " subsample=" + std::to_string(c.subsample));
    EncodeSettings settings;
    settings.progressive = c.progressive;
    settings.subsample = c.subsample;
    // Sides that are not multiples of the 16-pixel block: edge blocks are padded.
    const Image image = encode_test::smooth_image(61, 45, c.n);
    const encode_test::EncodeResult result =
        encode_test::encode_image(JPEG_ENCODER, image, &settings);
    ASSERT_TRUE(result.finished);
    const DecodedJpeg jpeg = decode_jpeg(result.file);
    ASSERT_TRUE(jpeg.ok);
    EXPECT_EQ(jpeg.components, c.n);
    EXPECT_EQ(jpeg.progressive, c.progressive);
    EXPECT_EQ(jpeg.luma_h, c.luma_sampling);
    EXPECT_EQ(jpeg.luma_v, c.luma_sampling);
    if (c.n == 3) {
      EXPECT_EQ(jpeg.chroma_h, 1);
      EXPECT_EQ(jpeg.chroma_v, 1);
    }
    if (!c.progressive) {
      EXPECT_GT(jpeg.luma_ac_symbols, 0);
      EXPECT_LT(jpeg.luma_ac_symbols, 162);
    }
    const encode_test::SampleError error = encode_test::sample_error(image, jpeg.image);
    EXPECT_LE(error.mean, c.max_mean_error);
    EXPECT_LE(error.max, c.max_error);
  }
}

// The quality scales libjpeg's quantisation tables: the luminance DC step
// of the standard table (16) is kept at 50, scaled to 5 at the default 85,
// to 1 at 100 and to 80 at 10; a lower quality errs more.
TEST(JpegEncoder, QualityScalesTheQuantisationTables) {
  struct Case {
    int32_t quality;
    int quant_dc;
  };
  const Image image = encode_test::smooth_image(40, 32, 3);
  double previous_error = -1;
  for (const Case c : {Case{100, 1}, Case{-1, 5}, Case{50, 16}, Case{10, 80}}) {
    SCOPED_TRACE(c.quality);
    EncodeSettings settings;
    settings.quality = c.quality;
    const DecodedJpeg jpeg =
        decode_jpeg(encode_test::encode_image(JPEG_ENCODER, image, &settings).file);
    ASSERT_TRUE(jpeg.ok);
    EXPECT_EQ(jpeg.luma_quant_dc, c.quant_dc);
    const double error = encode_test::sample_error(image, jpeg.image).mean;
    EXPECT_GT(error, previous_error);
    previous_error = error;
  }
}

// EXIF and XMP come back from their APP1 markers and the profile from its
// APP2 markers, byte for byte; a profile longer than one marker is spread
// over several; an EXIF or XMP block one byte longer than one marker holds
// is left out, and the rest is still written.
TEST(JpegEncoder, MetadataMarkersRoundTrip) {
  const Metadata meta = encode_test::sample_metadata();
  Metadata long_profile = meta;
  long_profile.icc.resize(200000);
  for (size_t i = 0; i < long_profile.icc.size(); ++i)
    long_profile.icc[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  // A marker holds 65533 bytes: XMP's header takes 29 of them, EXIF's 6.
  Metadata longest = meta;
  longest.xmp.resize(65533 - 29, ' ');
  longest.exif.resize(65533 - 6);
  Metadata too_long = meta;
  too_long.xmp.resize(longest.xmp.size() + 1, ' ');
  too_long.exif.resize(longest.exif.size() + 1);
  struct Case {
    const char* name;
    const Metadata* Pgiven;
    Metadata expected;
  };
  const Case cases[] = {
      {"all three", &meta, meta},
      {"profile over four markers", &long_profile, long_profile},
      {"EXIF and XMP as long as fits", &longest, longest},
      {"EXIF and XMP too long", &too_long, Metadata{meta.icc, {}, {}}},
      {"none", nullptr, Metadata{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const linscale_cli::ImageMetadata view =
        c.Pgiven ? encode_test::metadata_view(*c.Pgiven) : linscale_cli::ImageMetadata{};
    const encode_test::EncodeResult result = encode_test::encode_image(
        JPEG_ENCODER, encode_test::smooth_image(17, 9, 3), nullptr, c.Pgiven ? &view : nullptr);
    ASSERT_TRUE(result.finished);
    const DecodedJpeg jpeg = decode_jpeg(result.file);
    ASSERT_TRUE(jpeg.ok);
    EXPECT_TRUE(jpeg.meta.icc == c.expected.icc);
    EXPECT_EQ(jpeg.meta.exif, c.expected.exif);
    EXPECT_TRUE(jpeg.meta.xmp == c.expected.xmp);
  }
}

}  // namespace
