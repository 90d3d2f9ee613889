// The parts of PNG's chunk framing that the checks, the repairs and the row
// decoder all read: chunk types as big-endian words, and the fixed sizes.
#pragma once

#include <cstdint>

namespace linscale_cli {

constexpr uint32_t PNG_IHDR = 0x49484452;
constexpr uint32_t PNG_PLTE = 0x504C5445;
constexpr uint32_t PNG_TRNS = 0x74524E53;
constexpr uint32_t PNG_IDAT = 0x49444154;
constexpr uint32_t PNG_IEND = 0x49454E44;
constexpr uint64_t PNG_SIGNATURE_BYTES = 8;
constexpr uint64_t PNG_CHUNK_FRAME_BYTES = 12;  // length, type, CRC
constexpr uint32_t PNG_IHDR_LENGTH = 13;
constexpr uint32_t PNG_MAX_CHUNK_LENGTH = 0x7FFFFFFF;

}  // namespace linscale_cli
