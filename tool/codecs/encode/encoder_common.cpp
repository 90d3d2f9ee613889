/*
 * Grows a malloc'd block for encoded output, and vets a request and its settings before an encoder
 * allocates anything. The JPEG encoder's destination callbacks enlarge the block through
 * reserve_bytes; on success take_bytes moves it to the caller, and free_growing_bytes then
 * releases whatever is still held.
 */
#include "codecs/encode/encoder_common.h"

#include <cstdlib>
#include <cstring>

namespace linscale_cli {

bool reserve_bytes(GrowingBytes* Pbytes, size_t min_capacity) {
  if (Pbytes->capacity >= min_capacity) return true;
  // From empty, a need of 5000 bytes goes 4096, then 8192.
  size_t capacity = Pbytes->capacity < 4096 ? 4096 : Pbytes->capacity;
  while (capacity < min_capacity) {
    // Doubling past this point would wrap, and the loop might never end.
    if (capacity > SIZE_MAX / 2) return false;
    capacity *= 2;
  }
  // A failed realloc leaves the old block valid, so Pdata is replaced only after the check.
  uint8_t* Pgrown = static_cast<uint8_t*>(std::realloc(Pbytes->Pdata, capacity));
  if (!Pgrown) return false;
  Pbytes->Pdata = Pgrown;
  Pbytes->capacity = capacity;
  return true;
}

bool append_bytes(GrowingBytes* Pbytes, const uint8_t* Pdata, size_t size) {
  // Compared by subtraction because the sum itself could wrap.
  if (size > SIZE_MAX - Pbytes->size) return false;
  if (!reserve_bytes(Pbytes, Pbytes->size + size)) return false;
  if (size > 0) std::memcpy(Pbytes->Pdata + Pbytes->size, Pdata, size);
  Pbytes->size += size;
  return true;
}

EncodedBytes take_bytes(GrowingBytes* Pbytes) {
  // The buffer is emptied so that a later free_growing_bytes frees null, not the caller's block.
  const EncodedBytes bytes{Pbytes->Pdata, Pbytes->size};
  *Pbytes = GrowingBytes{nullptr, 0, 0};
  return bytes;
}

void free_growing_bytes(GrowingBytes* Pbytes) {
  std::free(Pbytes->Pdata);
  *Pbytes = GrowingBytes{nullptr, 0, 0};
}

bool request_fits(const OutputEncoder& encoder, const EncodeRequest& request) {
  if (request.width < 1 || request.width > encoder.max_side) return false;
  if (request.height < 1 || request.height > encoder.max_side) return false;
  if (request.n < 1 || request.n > 4) return false;
  // Even channel counts carry alpha: 2 is grey+alpha, 4 is RGBA.
  if (request.n % 2 == 0 && !encoder.supports_alpha) return false;
  if (request.bits != 8 && !(request.bits == 16 && encoder.supports_16_bit)) return false;
  // Grey widened to RGB adds two samples: grey+alpha at 16 bits makes 4 samples, 8 bytes.
  const int32_t samples = encoder.layout.grey_as_rgb && request.n <= 2 ? request.n + 2 : request.n;
  return request.pixel_bytes == samples * (request.bits / 8);
}

bool resolve_settings(const EncodeSettings* Psettings, int32_t default_quality,
                      EncodeSettings* Presolved) {
  *Presolved = Psettings ? *Psettings : EncodeSettings{};
  if (Presolved->quality == -1) Presolved->quality = default_quality;
  if (Presolved->png_level == -1) Presolved->png_level = 6;
  // Still -1 here only when the default is -1 too, so the range check is skipped.
  const bool quality_unused = Presolved->quality == -1;
  return (quality_unused || (Presolved->quality >= 1 && Presolved->quality <= 100)) &&
         Presolved->png_level >= 0 && Presolved->png_level <= 9;
}

bool copy_request_metadata(const ImageMetadata* Pmeta, ImageMetadata* Pcopy) {
  *Pcopy = ImageMetadata{};
  if (!Pmeta) return true;
  if (copy_metadata_bytes(Pmeta->icc.Pdata, Pmeta->icc.size, &Pcopy->icc) &&
      copy_metadata_bytes(Pmeta->exif.Pdata, Pmeta->exif.size, &Pcopy->exif) &&
      copy_metadata_bytes(Pmeta->xmp.Pdata, Pmeta->xmp.size, &Pcopy->xmp))
    return true;
  // Frees the blocks copied before the one that failed.
  free_image_metadata(Pcopy);
  return false;
}

}  // namespace linscale_cli
