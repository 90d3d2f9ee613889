// Size checks that refuse, before decoding, a file too short for the image
// its header declares. The decoder reads zeros past the end of its input, so
// such a file would otherwise decode to made-up pixels and count as success,
// and a few bytes claiming 16384 x 16384 would cost gigabytes and seconds.
//
// Uncompressed data (BMP, TGA, PSD; flat HDR is checked by
// hdr_data_complete) must be all there. For run-length and deflate coded
// data (RLE TGA, RLE PSD, PNG) the file must be at least as long as the
// densest coding of the declared pixels could make it: 128 pixels per run
// packet in TGA and PSD, and deflate's 1032:1 (a 258-byte match in two bits)
// for PNG. So every complete file passes. JPEG has no useful bound.
#pragma once

#include <cstdint>

#include "image_loader.h"

namespace linscale_cli {

// The largest expansion deflate can reach: 258 bytes from a 1-bit length and
// a 1-bit distance code.
constexpr uint64_t DEFLATE_MAX_EXPANSION = 1032;
// Slack for the zlib and block headers a compressed stream adds.
constexpr uint64_t DEFLATE_SLACK_BYTES = 1024;

// True when the file is long enough for the pixels its header declares,
// and for every file this check does not understand (the decoder decides).
bool pixel_data_fits(const ImageInput& input);

}  // namespace linscale_cli
