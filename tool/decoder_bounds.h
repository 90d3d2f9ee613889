// Checks that refuse, before decoding, a file too short for the image its
// header declares. The decoder reads zeros past the end of its input, so such
// a file would otherwise decode to made-up pixels and count as success, and a
// few bytes claiming 16384 x 16384 would cost gigabytes and seconds.
//
// Uncompressed data (BMP, TGA, PSD; HDR is followed by hdr_data_complete)
// must be all there. Run-length coded TGA and PSD data is followed packet by
// packet, as the decoder would, and must not end early. A PNG must be at
// least as long as deflate's densest coding (1032:1, a 258-byte match in two
// bits) of the samples its header declares, so every complete file passes;
// a cut inside the compressed data is the inflater's to find. JPEG has no
// useful bound.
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
