// The parts of PNG's chunk framing that the checks, the repairs and the row
// decoder all read: chunk types as big-endian words, the fixed sizes, and
// the walk over the chunks the decoder reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/read/format_bytes.h"

namespace linscale_cli {

constexpr uint32_t PNG_IHDR = 0x49484452;
constexpr uint32_t PNG_PLTE = 0x504C5445;
constexpr uint32_t PNG_TRNS = 0x74524E53;
constexpr uint32_t PNG_IDAT = 0x49444154;
constexpr uint32_t PNG_IEND = 0x49454E44;
constexpr uint32_t PNG_CGBI = 0x43674249;  // Apple's: raw deflate, no zlib header
constexpr uint64_t PNG_SIGNATURE_BYTES = 8;
constexpr uint64_t PNG_CHUNK_FRAME_BYTES = 12;  // length, type, CRC
constexpr uint32_t PNG_IHDR_LENGTH = 13;
constexpr uint32_t PNG_MAX_CHUNK_LENGTH = 0x7FFFFFFF;

// Samples per pixel as the file stores them: RGB 3, grey+alpha 2, RGBA 4,
// grey and palette index 1.
constexpr int32_t png_stored_samples(int32_t colour_type) {
  return colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
}

// Calls visit(type, data_at, length) for every chunk the decoder reads, in
// order, up to IEND; nothing after IEND is visited, and no chunk but IEND
// reaches past the end of the bytes (the decoder reads neither IEND's data
// nor its CRC). True when IEND is reached; false when the bytes end first or
// a chunk claims more of them than are left, which the decoder refuses
// before it inflates anything.
template <typename Visit>
bool walk_chunks_to_iend(const uint8_t* Pd, size_t size, Visit visit) {
  for (uint64_t at = PNG_SIGNATURE_BYTES; at + 8 <= size;) {
    const uint64_t length = be32_at(Pd, size, at);
    const uint32_t type = be32_at(Pd, size, at + 4);
    if (type == PNG_IEND) {
      visit(type, at + 8, uint64_t{0});
      return true;
    }
    if (length > size - at - 8 || size - at - 8 - length < 4) return false;
    visit(type, at + 8, length);
    at += PNG_CHUNK_FRAME_BYTES + length;
  }
  return false;
}

}  // namespace linscale_cli
