// The file layer's limits and defaults, and the channel layouts it takes.
// (Included as "files/limits.h": only tool/ is on the include path, so the
// system's <limits.h> stays the one <climits> finds.)
#pragma once

#include <cstdint>

namespace linscale_cli {

// Largest output and input size per axis.
constexpr int32_t MAX_DIMENSION = 16384;

// Grey, grey and alpha, RGB, RGBA: the last channel of two or four is alpha
// (the image-level library's rule, which the tool keeps at its default).
constexpr int32_t MAX_CHANNELS = 4;

// The largest input read: twice the 2 GiB that the largest image the tool
// accepts takes as raw samples (16384 x 16384 pixels, 4 channels of 16 bits),
// which leaves room for any format's framing, palettes and metadata.
constexpr uint64_t MAX_INPUT_BYTES = uint64_t{4} << 30;

// The filter when the fifth argument is absent.
constexpr const char DEFAULT_TOOL_FILTER[] = "blackman";

}  // namespace linscale_cli
