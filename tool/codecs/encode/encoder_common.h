// What the codec encoders share: a byte buffer that grows as a library
// writes into it, the check of a request against an encoder's limits, and
// the settings with their defaults filled in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/encode/output_encoder.h"

namespace linscale_cli {

// Bytes written so far into a malloc'd block of `capacity` bytes; handed to
// the caller as EncodedBytes, so it is freed with std::free.
struct GrowingBytes {
  uint8_t* Pdata;
  size_t size;
  size_t capacity;
};

// Room for at least min_capacity bytes, growing geometrically so that many
// small writes cost linear time; false (the bytes kept) when memory runs out.
bool reserve_bytes(GrowingBytes* Pbytes, size_t min_capacity);
bool append_bytes(GrowingBytes* Pbytes, const uint8_t* Pdata, size_t size);
// The bytes as a file for the caller, who owns them from then on.
EncodedBytes take_bytes(GrowingBytes* Pbytes);
void free_growing_bytes(GrowingBytes* Pbytes);

// True when the encoder can take the request: sizes 1..max_side, 1..4
// channels, alpha and 16 bits only where it has them, and pixel_bytes as the
// resizer lays a pixel out for its layout.
bool request_fits(const OutputEncoder& encoder, const EncodeRequest& request);

// The settings with -1 replaced by the format's defaults (default_quality
// -1 for a format without one); false when a value lies outside its range
// (quality 1..100, PNG level 0..9).
bool resolve_settings(const EncodeSettings* Psettings, int32_t default_quality,
                      EncodeSettings* Presolved);

// Copies of the request's metadata, for encoders that embed it after begin
// returns (the request's blocks need not outlive begin); false when memory
// runs out, leaving *Pcopy empty.
bool copy_request_metadata(const ImageMetadata* Pmeta, ImageMetadata* Pcopy);

}  // namespace linscale_cli
