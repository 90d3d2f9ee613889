// Reading header fields out of an encoded image in memory. Past the end every
// byte reads as 0, as it does for the decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linscale_cli {

inline uint32_t byte_at(const uint8_t* Pdata, size_t size, uint64_t at) {
  return at < size ? Pdata[at] : 0u;
}
inline uint32_t le16_at(const uint8_t* Pdata, size_t size, uint64_t at) {
  return byte_at(Pdata, size, at) | byte_at(Pdata, size, at + 1) << 8;
}
inline uint32_t le32_at(const uint8_t* Pdata, size_t size, uint64_t at) {
  return le16_at(Pdata, size, at) | le16_at(Pdata, size, at + 2) << 16;
}
inline uint32_t be16_at(const uint8_t* Pdata, size_t size, uint64_t at) {
  return byte_at(Pdata, size, at) << 8 | byte_at(Pdata, size, at + 1);
}
inline uint32_t be32_at(const uint8_t* Pdata, size_t size, uint64_t at) {
  return be16_at(Pdata, size, at) << 16 | be16_at(Pdata, size, at + 2);
}

inline void put_le32(uint8_t* Pdata, uint32_t v) {
  for (int b = 0; b < 4; ++b) Pdata[b] = static_cast<uint8_t>(v >> (8 * b));
}
inline void put_be32(uint8_t* Pdata, uint32_t v) {
  for (int b = 0; b < 4; ++b) Pdata[b] = static_cast<uint8_t>(v >> (24 - 8 * b));
}

// Which decoder takes the bytes, tested in the decoder's own order.
enum ImageFormat : int {
  FORMAT_UNKNOWN = 0,
  FORMAT_JPEG,
  FORMAT_PNG,
  FORMAT_BMP,
  FORMAT_PSD,
  FORMAT_HDR,
  FORMAT_TGA,
};

ImageFormat detect_format(const uint8_t* Pdata, size_t size);

}  // namespace linscale_cli
