// The tool's command line: input output width height [filter], or --help or
// --version alone.
#pragma once

#include <cstdint>

#include "files/resize_file.h"

namespace linscale_cli {

enum ArgsStatus : int {
  ARGS_OK = 0,
  ARGS_USAGE = 1,         // fewer than four arguments
  ARGS_INVALID_SIZE = 2,  // width or height outside 1..MAX_DIMENSION
  ARGS_HELP = 3,          // "--help" as the only argument
  ARGS_VERSION = 4,       // "--version" as the only argument
};

// Reads text the way atoi does, minus its undefined behaviour: leading white
// space skipped, an optional sign, then decimal digits up to the first other
// character ("64px" gives 64). No digits gives 0; values beyond the 32-bit
// range saturate at INT32_MIN or INT32_MAX. Null gives 0.
int32_t parse_dimension(const char* text);

// argv[0] is the program name; arguments after the fifth are ignored. The
// flags count only alone: with other arguments they are an input path or
// part of the usage error, as any other text.
ArgsStatus parse_command_line(int argc, const char* const* argv, ResizeArgs* Pargs);

// Runs `linscale input output width height [filter]` (argv[0] is the program
// name). Prints one line per phase and one line for a failure on standard
// output (on standard error when the output is standard output) and returns
// the exit status: 0 after a successful write, 1 on any failure. Everything it
// allocates is released on every path. `linscale --help` and `linscale
// --version` print their text and return 0.
int run_resize(int argc, const char* const* argv);

}  // namespace linscale_cli
