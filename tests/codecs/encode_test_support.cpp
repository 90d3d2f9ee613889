/*
 * Generates deterministic test images and sample metadata, pushes an image through any encoder's
 * function table, and measures how far decoded samples stray from the originals. encode_image is
 * the centre: it gets the pixel size from pixel_bytes_for and the packed rows from encoder_rows,
 * and these two must agree on the layout or the row copies go astray. The helpers share no state,
 * and report trouble through non-fatal gtest checks, so a caller still gets a result to inspect.
 */
#include "encode_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace encode_test {

using linscale_cli::EncodedBytes;
using linscale_cli::EncodeRequest;
using linscale_cli::ImageMetadata;
using linscale_cli::OutputEncoder;

Image busy_image(int32_t width, int32_t height, int32_t n, int32_t bits) {
  Image image{width, height, n, bits, {}};
  // 8 bits give 255 and 16 give 65535; the sums below are unsigned, so they wrap harmlessly before
  // masking. At 8 bits, x = 1, y = 0, k = 0 gives 40503 & 255 = 55.
  const uint32_t mask = (1u << bits) - 1;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t k = 0; k < n; ++k) {
        // Multipliers coprime to the range: low and high bytes both vary.
        const uint32_t value =
            static_cast<uint32_t>(x) * 40503u + static_cast<uint32_t>(y) * 9973u +
            static_cast<uint32_t>(k) * 25229u + (static_cast<uint32_t>(x * y) >> 3);
        image.samples.push_back(static_cast<uint16_t>(value & mask));
      }
  return image;
}

Image smooth_image(int32_t width, int32_t height, int32_t n) {
  Image image{width, height, n, 8, {}};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t k = 0; k < n; ++k) {
        const bool alpha = n % 2 == 0 && k == n - 1;
        const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
        // Alpha runs from 128 to below 228 and colour stays within 38..218, so rounding needs no
        // clamp to fit 8 bits.
        const double value = alpha ? 128.0 + 100.0 * u
                                   : 128.0 + 90.0 * std::sin(2.0 * u + 1.5 * v + 1.1 * k) *
                                                 std::cos(1.3 * v - 0.7 * u + 0.4 * k);
        image.samples.push_back(static_cast<uint16_t>(std::lround(value)));
      }
  return image;
}

int32_t pixel_bytes_for(const OutputEncoder& encoder, const Image& image) {
  // Only the grey channel is tripled: n = 1 becomes 3 samples and n = 2 becomes 4, with alpha
  // still stored once.
  const int32_t samples = encoder.layout.grey_as_rgb && image.n <= 2 ? image.n + 2 : image.n;
  return samples * image.bits / 8;
}

Bytes encoder_rows(const OutputEncoder& encoder, const Image& image) {
  const bool grey_as_rgb = encoder.layout.grey_as_rgb && image.n <= 2;
  Bytes rows;
  auto put = [&](uint16_t sample) {
    if (image.bits == 8) {
      rows.push_back(static_cast<uint8_t>(sample));
    } else {
      // Copied as the machine holds it; changing the byte order, where a format needs it, is left
      // to the encoder.
      uint8_t native[2];
      std::memcpy(native, &sample, 2);
      rows.insert(rows.end(), native, native + 2);
    }
  };
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      for (int32_t k = 0; k < image.n; ++k) {
        const bool colour = !(image.n % 2 == 0 && k == image.n - 1);
        const int32_t copies = grey_as_rgb && colour ? 3 : 1;
        for (int32_t c = 0; c < copies; ++c) put(image.at(x, y, k));
      }
    }
  return rows;
}

EncodeResult encode_image(const OutputEncoder& encoder, const Image& image,
                          const linscale_cli::EncodeSettings* Psettings,
                          const ImageMetadata* Pmeta) {
  EncodeResult result{false, false, {}};
  // A copy freed right after begin: encoders must not keep the caller's blocks.
  ImageMetadata meta{};
  if (Pmeta) {
    // EXPECT, because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(linscale_cli::copy_metadata_bytes(Pmeta->icc.Pdata, Pmeta->icc.size, &meta.icc));
    EXPECT_TRUE(linscale_cli::copy_metadata_bytes(Pmeta->exif.Pdata, Pmeta->exif.size, &meta.exif));
    EXPECT_TRUE(linscale_cli::copy_metadata_bytes(Pmeta->xmp.Pdata, Pmeta->xmp.size, &meta.xmp));
  }
  const int32_t pixel_bytes = pixel_bytes_for(encoder, image);
  void* Pstate = encoder.begin(EncodeRequest{image.width, image.height, image.n, pixel_bytes,
                                             image.bits, Psettings, Pmeta ? &meta : nullptr});
  // Freed before the null check, so a refused request releases the copy too.
  linscale_cli::free_image_metadata(&meta);
  if (!Pstate) return result;
  result.began = true;
  const Bytes rows = encoder_rows(encoder, image);
  const size_t row_bytes = static_cast<size_t>(image.width) * pixel_bytes;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* Prow = encoder.next_row(Pstate);
    if (!Prow) {
      ADD_FAILURE() << encoder.name << ": next_row failed at row " << y;
      // A begun run ends in exactly one of abort or finish; after finish, even a failed one, the
      // state is not touched again.
      encoder.abort(Pstate);
      return result;
    }
    std::memcpy(Prow, rows.data() + y * row_bytes, row_bytes);
  }
  EncodedBytes file{};
  result.finished = encoder.finish(Pstate, &file);
  // The bytes are copied out first, since the next call releases the encoder's buffer.
  if (result.finished) result.file.assign(file.Pdata, file.Pdata + file.size);
  linscale_cli::free_encoded_bytes(&file);
  return result;
}

Bytes read_file_bytes(const std::string& path) {
  // A file that cannot be opened reads as empty, with no error raised here.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Metadata sample_metadata() {
  Metadata meta;
  meta.icc = read_file_bytes("/usr/share/color/icc/colord/AdobeRGB1998.icc");
  // Without this check an empty profile would let the round-trip tests pass having compared
  // nothing.
  EXPECT_GT(meta.icc.size(), 1000u) << "the colord-data profiles are missing";
  // Big-endian TIFF: header, one IFD with Orientation (0x0112, SHORT, 1) = 6.
  meta.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
               3,   0,   0, 0,  1, 0, 6, 0, 0, 0, 0,    0,    0};
  // The e after \x9F is written \x65 because a plain e would be taken as another hex digit of the
  // escape.
  const std::string xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"image/x\" "
      "dc:title=\"Gr\xC3\xBC\xC3\x9F\x65 \xE2\x9C\x93\"/></rdf:RDF></x:xmpmeta>"
      "<?xpacket end=\"w\"?>";
  meta.xmp.assign(xmp.begin(), xmp.end());
  return meta;
}

linscale_cli::ImageMetadata metadata_view(const Metadata& meta) {
  auto view = [](const Bytes& bytes) {
    // An empty block becomes null with size 0. The view points into meta's vectors, so meta must
    // outlive it and stay unmodified.
    return linscale_cli::MetadataBytes{bytes.empty() ? nullptr : const_cast<uint8_t*>(bytes.data()),
                                       bytes.size()};
  };
  return ImageMetadata{view(meta.icc), view(meta.exif), view(meta.xmp)};
}

SampleError sample_error(const Image& expected, const Image& got) {
  EXPECT_EQ(expected.samples.size(), got.samples.size());
  // Returned before any indexing, with values beyond any real 16-bit difference (at most 65535),
  // so the callers' limits fail as well.
  if (expected.samples.size() != got.samples.size()) return SampleError{1e9, 1 << 16};
  double sum = 0;
  int32_t max = 0;
  for (size_t i = 0; i < expected.samples.size(); ++i) {
    // The uint16_t operands promote to int, so 3 - 5 is -2 rather than a wrapped value.
    const int32_t diff = std::abs(expected.samples[i] - got.samples[i]);
    sum += diff;
    if (diff > max) max = diff;
  }
  return SampleError{sum / static_cast<double>(expected.samples.size()), max};
}

}  // namespace encode_test
