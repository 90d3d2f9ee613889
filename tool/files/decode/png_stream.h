// A PNG's zlib stream inflated the way the decoder joins it (every IDAT
// chunk before IEND, in order; nothing after IEND), its output thrown away
// and counted. With ISA-L's inflate where the build has it (about three
// times zlib's speed), else zlib's; a build without libspng has neither.
#pragma once

#include <cstdint>

#include "files/decode/image_loader.h"

namespace linscale_cli {

enum PngStreamEnd : int {
  PNG_STREAM_ENDED = 0,     // to its end, checksum verified
  PNG_STREAM_BAD_CHECKSUM,  // to its end, but the zlib checksum is wrong
  PNG_STREAM_CUT,           // the data before IEND ends first
  PNG_STREAM_BROKEN,        // not a stream this inflater takes
  PNG_STREAM_TOO_LONG,      // more than max_bytes come out: stopped there
  PNG_STREAM_UNCHECKED,     // no inflater in this build
};

// zlib_header false: raw deflate (Apple's CgBI files). Inflates at most
// max_bytes + 1 bytes, so a stream that would run to gigabytes costs no
// more than its bound. Reads no byte outside the input, however long a
// chunk claims to be.
PngStreamEnd inflate_png_stream(const ImageInput& input, bool zlib_header, uint64_t max_bytes);

}  // namespace linscale_cli
