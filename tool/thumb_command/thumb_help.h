// What `linscale-thumb --help` and `linscale-thumb --version` print.
#pragma once

#include <cstdio>

namespace linscale_thumb_cli {

// The usage with every option and its default, the filter names from the
// engine's table and the exit statuses. Returns the exit status: 0, or 1
// when the text could not be written.
int print_thumb_help(std::FILE* Pout);

// "linscale-thumb <version>", the project's version. Returns the exit status
// as print_thumb_help does.
int print_thumb_version(std::FILE* Pout);

}  // namespace linscale_thumb_cli
