// What `linscale --help` and `linscale --version` print.
#pragma once

#include <cstdio>

namespace linscale_cli {

// The usage, the filter names from the engine's table and the default
// filter. Returns the exit status: 0, or 1 when the text could not be written.
int print_help(std::FILE* Pout);

// "linscale <version>". Returns the exit status as print_help does.
int print_version(std::FILE* Pout);

}  // namespace linscale_cli
