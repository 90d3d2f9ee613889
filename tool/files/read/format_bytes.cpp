/*
 * Picks a decoder from a file's leading bytes, trying the formats with signatures first and TGA's
 * header fields last. Reads are bounded by byte_at or a length check, so a truncated input reads
 * as zeros or fails to match, and an empty one gives FORMAT_UNKNOWN.
 */
#include "files/read/format_bytes.h"

#include <cstring>

namespace linscale_cli {

namespace {

bool starts_with(const uint8_t* Pdata, size_t size, const char* Pprefix, size_t length) {
  return size >= length && std::memcmp(Pdata, Pprefix, length) == 0;
}

// The header sizes of the BMP variants the decoder knows.
bool bmp_header_size_known(uint32_t hsz) {
  return hsz == 12 || hsz == 40 || hsz == 56 || hsz == 108 || hsz == 124;
}

bool is_jpeg(const uint8_t* Pdata, size_t size) {
  if (byte_at(Pdata, size, 0) != 0xFF) return false;
  // FF FF D8 passes, with at stopping at 2. An input of nothing but FF ends the loop too, since
  // byte_at gives 0 past the end.
  uint64_t at = 1;
  while (byte_at(Pdata, size, at) == 0xFF) ++at;  // fill bytes before the marker
  return byte_at(Pdata, size, at) == 0xD8;
}

// The decoder's own test: no magic, only plausible header fields.
bool is_tga(const uint8_t* Pdata, size_t size) {
  const uint32_t colormap_type = byte_at(Pdata, size, 1);
  const uint32_t image_type = byte_at(Pdata, size, 2);
  if (colormap_type > 1) return false;
  if (colormap_type == 1) {
    if (image_type != 1 && image_type != 9) return false;
    const uint32_t entry_bits = byte_at(Pdata, size, 7);
    if (entry_bits != 8 && entry_bits != 15 && entry_bits != 16 && entry_bits != 24 &&
        entry_bits != 32)
      return false;
  } else if (image_type != 2 && image_type != 3 && image_type != 10 && image_type != 11) {
    return false;
  }
  if (le16_at(Pdata, size, 12) < 1 || le16_at(Pdata, size, 14) < 1) return false;
  const uint32_t bits = byte_at(Pdata, size, 16);
  // With a colour map these bits are the size of an index, so 24 passes for image type 2 but not
  // for type 1.
  if (colormap_type == 1 && bits != 8 && bits != 16) return false;
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

ImageFormat detect_format(const uint8_t* Pdata, size_t size) {
  if (is_jpeg(Pdata, size)) return FORMAT_JPEG;
  if (starts_with(Pdata, size, "\x89PNG\r\n\x1A\n", 8)) return FORMAT_PNG;
  if (starts_with(Pdata, size, "BM", 2) && bmp_header_size_known(le32_at(Pdata, size, 14)))
    return FORMAT_BMP;
  if (be32_at(Pdata, size, 0) == 0x38425053) return FORMAT_PSD;  // "8BPS"
  if (starts_with(Pdata, size, "#?RADIANCE\n", 11) || starts_with(Pdata, size, "#?RGBE\n", 7))
    return FORMAT_HDR;
  // Plausible fields are weaker evidence than a signature, so this test runs only once the others
  // have declined.
  if (is_tga(Pdata, size)) return FORMAT_TGA;
  return FORMAT_UNKNOWN;
}

}  // namespace linscale_cli
