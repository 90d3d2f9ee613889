// The tool's limits and defaults, and which channel of an image is alpha.
// (Not named limits.h: this folder is on the include path, and <climits>
// includes the system's <limits.h>.)
#pragma once

#include <cstdint>

namespace linscale_cli {

// Largest output and input size per axis.
constexpr int32_t MAX_DIMENSION = 16384;

// Grey, grey and alpha, RGB, RGBA.
constexpr int32_t MAX_CHANNELS = 4;

// The largest input read: twice the 2 GiB that the largest image the tool
// accepts takes as raw samples (16384 x 16384 pixels, 4 channels of 16 bits),
// which leaves room for any format's framing, palettes and metadata.
constexpr uint64_t MAX_INPUT_BYTES = uint64_t{4} << 30;

// The filter when the fifth argument is absent.
constexpr const char DEFAULT_TOOL_FILTER[] = "blackman";

// Channel k of an n-channel image is alpha when it is the fourth, or the
// second of two; every other channel is colour.
inline bool is_alpha_channel(int32_t k, int32_t n) { return k == 3 || (n == 2 && k == 1); }

}  // namespace linscale_cli
