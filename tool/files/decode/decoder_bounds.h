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

#include "files/decode/image_loader.h"

namespace linscale_cli {

// The largest expansion deflate can reach: 258 bytes from a 1-bit length and
// a 1-bit distance code.
constexpr uint64_t DEFLATE_MAX_EXPANSION = 1032;
// Slack for the zlib and block headers a compressed stream adds.
constexpr uint64_t DEFLATE_SLACK_BYTES = 1024;

// True when the file is long enough for the pixels its header declares,
// and for every file this check does not understand (the decoder decides).
bool pixel_data_fits(const ImageInput& input);

// The other way round: the decoder inflates a PNG's whole stream, however
// far it runs past the rows (it needs them and throws the rest away), so a
// 1 MB file declaring one pixel could make it inflate a gigabyte. The tool
// refuses, on every path, a stream inflating to more than its rows need (a
// filter byte and the packed samples of each row, summed over the seven
// passes of an interlaced file) plus this much.
constexpr uint64_t PNG_INFLATE_SLACK_BYTES = uint64_t{1} << 20;

// That bound, from the header's fields as the decoder reads them.
uint64_t png_inflate_bound(uint64_t width, uint64_t height, uint32_t depth, uint32_t colour_type,
                           bool interlaced);

// What the decoder will inflate, read from the chunks up to IEND: the IDAT
// chunks before IEND, joined in order, into at most max_inflated bytes.
struct PngStreamPlan {
  uint64_t max_inflated;  // png_inflate_bound of the header
  bool zlib_header;       // false when a CgBI chunk (Apple's) makes it raw deflate
  uint64_t idat_bytes;    // the compressed bytes, all IDAT data before IEND
};

// False for a file the decoder refuses before inflating anything: no IHDR
// first (after any CgBI chunks), no IEND, or more IDAT data than it counts.
bool plan_png_stream(const ImageInput& input, PngStreamPlan* Pplan);

}  // namespace linscale_cli
