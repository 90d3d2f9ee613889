// The tool's command line: input output width height [filter], or --help or
// --version alone.
#pragma once

#include <cstdint>

#include "tool_limits.h"

namespace linscale_cli {

struct ResizeArgs {
  const char* input_path;
  const char* output_path;  // written under exactly this name, any extension
  int32_t dst_width;
  int32_t dst_height;
  const char* filter_name;  // passed to the engine unexamined
};

enum ArgsStatus : int {
  ARGS_OK = 0,
  ARGS_USAGE = 1,         // fewer than four arguments
  ARGS_INVALID_SIZE = 2,  // width or height outside 1..MAX_DIMENSION
  ARGS_HELP = 3,          // "--help" as the only argument
  ARGS_VERSION = 4,       // "--version" as the only argument
};

// Both output sizes within 1..MAX_DIMENSION.
bool output_size_valid(int32_t width, int32_t height);

// argv[0] is the program name; arguments after the fifth are ignored. The
// flags count only alone: with other arguments they are an input path or
// part of the usage error, as any other text.
ArgsStatus parse_command_line(int argc, const char* const* argv, ResizeArgs* Pargs);

}  // namespace linscale_cli
