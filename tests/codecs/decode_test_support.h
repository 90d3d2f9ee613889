// What the decoder tests share: the fixtures' patterns (the same formulas as
// data/make_decode_fixtures.py), reading a fixture, and decoding a whole
// file through the row interface into plain vectors.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/decode/image_decoder.h"

namespace decode_test {

using linscale_cli::ColourModel;
using linscale_cli::DecodeFailure;
using linscale_cli::DecodeSettings;

// Lossless fixtures are W x H; sample c of pixel (x, y):
constexpr int32_t W = 13, H = 11;
inline int32_t v8(int32_t x, int32_t y, int32_t c) {
  return (x * 37 + y * 59 + c * 85 + x * y * 3) & 255;
}
inline int32_t v16(int32_t x, int32_t y, int32_t c) {
  return (x * 9173 + y * 4513 + c * 21845 + x * y * 257) & 65535;
}

inline std::vector<uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(LINSCALE_SOURCE_DIR) + "/tests/codecs/data/" + name,
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A decoded file, or why it failed (at open or at any read).
struct Decoded {
  bool ok = false;
  bool opened = false;
  DecodeFailure failure = linscale_cli::DECODE_OK;
  std::string message;
  std::string format;
  int32_t width = 0, height = 0, channels = 0, bits = 0, orientation = 0;
  ColourModel model = linscale_cli::COLOUR_RGB;
  bool has_alpha = false, cmyk_inverted = false, animated = false;
  std::vector<uint8_t> icc, exif, xmp;
  std::vector<uint8_t> pixels;  // rows packed, top to bottom

  // Sample c of pixel (x, y), 8 or 16 bits.
  int32_t at(int32_t x, int32_t y, int32_t c) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * channels + c;
    if (bits == 8) return pixels[i];
    uint16_t v;
    std::memcpy(&v, pixels.data() + 2 * i, 2);
    return v;
  }
};

inline std::vector<uint8_t> bytes_of(const linscale_cli::MetadataBytes& m) {
  return std::vector<uint8_t>(m.Pdata, m.Pdata + m.size);
}

// Reads `batch` rows at a time into rows 5 bytes wider than needed (so a
// decoder that ignores the stride shows), then packs them.
inline Decoded decode_all(const std::vector<uint8_t>& bytes, int32_t batch = 4,
                          DecodeSettings settings = DecodeSettings{0, 0}) {
  using namespace linscale_cli;
  Decoded out;
  DecodeError error{};
  ImageDecoding* Pdec =
      open_image_decoder(image_bytes(bytes.data(), bytes.size()), settings, &error);
  if (!Pdec) {
    out.failure = error.failure;
    out.message = error.message;
    return out;
  }
  out.opened = true;
  const DecodedImageInfo& info = decoded_image_info(Pdec);
  out.format = info.format;
  out.width = info.width;
  out.height = info.height;
  out.channels = info.channels;
  out.bits = info.bits;
  out.model = info.model;
  out.has_alpha = info.has_alpha;
  out.cmyk_inverted = info.cmyk_inverted;
  out.animated = info.animated;
  out.orientation = info.orientation;
  out.icc = bytes_of(info.meta.icc);
  out.exif = bytes_of(info.meta.exif);
  out.xmp = bytes_of(info.meta.xmp);
  const size_t row_bytes = static_cast<size_t>(info.width) * info.channels * (info.bits / 8);
  const ptrdiff_t stride = static_cast<ptrdiff_t>(row_bytes + 5);
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * batch);
  out.ok = true;
  for (int32_t y = 0; y < info.height;) {
    int32_t got = 0;
    if (!read_image_rows(Pdec, rows.data(), stride, batch, &got, &error)) {
      out.ok = false;
      out.failure = error.failure;
      out.message = error.message;
      break;
    }
    for (int32_t r = 0; r < got; ++r)
      out.pixels.insert(out.pixels.end(), rows.begin() + r * stride,
                        rows.begin() + r * stride + static_cast<ptrdiff_t>(row_bytes));
    y += got;
  }
  close_image_decoder(Pdec);
  return out;
}

// The largest difference between the decoded 8-bit samples and `expected`.
inline int32_t max_difference(const Decoded& decoded, const std::vector<uint8_t>& expected) {
  if (decoded.pixels.size() != expected.size()) return 256;
  int32_t worst = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const int32_t d = decoded.pixels[i] > expected[i] ? decoded.pixels[i] - expected[i]
                                                      : expected[i] - decoded.pixels[i];
    if (d > worst) worst = d;
  }
  return worst;
}

}  // namespace decode_test
