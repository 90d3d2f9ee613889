// Parsing of the width and height arguments.
#pragma once

#include <cstdint>

namespace linscale_cli {

// Reads text the way atoi does, minus its undefined behaviour: leading white
// space skipped, an optional sign, then decimal digits up to the first other
// character ("64px" gives 64). No digits gives 0; values beyond the 32-bit
// range saturate at INT32_MIN or INT32_MAX. Null gives 0.
int32_t parse_dimension(const char* text);

}  // namespace linscale_cli
