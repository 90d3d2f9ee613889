// Source images for the thumbnail tests, made with the codec encoders: plain
// pixel rows in, an encoded file out, with EXIF, XMP or a profile attached.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/encode/codec_encoders.h"
#include "files/image_metadata.h"

namespace thumbnail_fixtures {

using Bytes = std::vector<uint8_t>;

// Pixels of width x height x n samples of `bits` (16-bit in native order)
// from sample(x, y, channel).
inline Bytes make_pixels(int32_t width, int32_t height, int32_t n, int32_t bits,
                         const std::function<uint32_t(int32_t, int32_t, int32_t)>& sample) {
  const size_t bytes = bits / 8;
  Bytes pixels(static_cast<size_t>(width) * height * n * bytes);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < n; ++c) {
        const size_t at = ((static_cast<size_t>(y) * width + x) * n + c) * bytes;
        const uint32_t v = sample(x, y, c);
        if (bits == 16) {
          const uint16_t v16 = static_cast<uint16_t>(v);
          std::memcpy(&pixels[at], &v16, 2);
        } else {
          pixels[at] = static_cast<uint8_t>(v);
        }
      }
  return pixels;
}

inline uint32_t sample_at(const uint8_t* Ppixels, int32_t width, int32_t n, int32_t bits, int32_t x,
                          int32_t y, int32_t c) {
  const size_t at = (static_cast<size_t>(y) * width + x) * n + c;
  if (bits == 8) return Ppixels[at];
  uint16_t v;
  std::memcpy(&v, Ppixels + 2 * at, 2);
  return v;
}

// A file in `format` ("png", "jpeg", ...) holding the pixels; JPEG at
// quality 95 and 4:4:4 so that flat areas come back within a few codes.
inline Bytes encode_fixture(const char* format, int32_t width, int32_t height, int32_t n,
                            int32_t bits, const Bytes& pixels,
                            const linscale_cli::ImageMetadata* Pmeta = nullptr) {
  const linscale_cli::OutputEncoder* Penc = linscale_cli::find_codec_encoder(format);
  EXPECT_NE(Penc, nullptr) << format;
  if (!Penc) return {};
  // The fixtures use formats that take rows in channel order.
  EXPECT_FALSE(Penc->layout.bgr || Penc->layout.grey_as_rgb) << format;
  linscale_cli::EncodeSettings settings;
  settings.quality = 95;
  settings.subsample = false;
  const int32_t pixel_bytes = n * bits / 8;
  void* Pstate = Penc->begin(
      linscale_cli::EncodeRequest{width, height, n, pixel_bytes, bits, &settings, Pmeta});
  EXPECT_NE(Pstate, nullptr) << format;
  if (!Pstate) return {};
  const size_t row = static_cast<size_t>(width) * pixel_bytes;
  for (int32_t y = 0; y < height; ++y) std::memcpy(Penc->next_row(Pstate), &pixels[y * row], row);
  linscale_cli::EncodedBytes out{};
  EXPECT_TRUE(Penc->finish(Pstate, &out)) << format;
  Bytes file(out.Pdata, out.Pdata + out.size);
  linscale_cli::free_encoded_bytes(&out);
  return file;
}

// A little-endian EXIF block (TIFF structure) with the orientation tag and,
// in IFD 0 beside it, the camera's make "linscale-cam".
inline Bytes exif_block(uint16_t orientation) {
  static const char MAKE[] = "linscale-cam";  // 13 bytes with its NUL
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
  auto put16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  put16(0x010f);  // Make, ASCII, its text after the IFD
  put16(2);
  put32(sizeof MAKE);
  put32(8 + 2 + 2 * 12 + 4);
  put16(0x0112);  // Orientation, one SHORT held in the entry
  put16(3);
  put32(1);
  put16(orientation);
  put16(0);
  put32(0);  // no next IFD
  b.insert(b.end(), MAKE, MAKE + sizeof MAKE);
  return b;
}

inline linscale_cli::MetadataBytes view(const Bytes& bytes) {
  return linscale_cli::MetadataBytes{const_cast<uint8_t*>(bytes.data()), bytes.size()};
}

inline bool contains(const linscale_cli::MetadataBytes& block, const char* Ptext) {
  const size_t length = std::strlen(Ptext);
  for (size_t at = 0; block.Pdata && at + length <= block.size; ++at)
    if (std::memcmp(block.Pdata + at, Ptext, length) == 0) return true;
  return false;
}

}  // namespace thumbnail_fixtures
