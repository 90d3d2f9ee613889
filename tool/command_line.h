// The tool's command line: input output width height [filter].
#pragma once

#include <cstdint>

namespace linscale_cli {

// The filter when the fifth argument is absent.
constexpr const char DEFAULT_TOOL_FILTER[] = "blackman";
// Largest output (and input) size per axis.
constexpr int32_t MAX_DIMENSION = 16384;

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
};

// Both output sizes within 1..MAX_DIMENSION.
bool output_size_valid(int32_t width, int32_t height);

// argv[0] is the program name; arguments after the fifth are ignored.
ArgsStatus parse_command_line(int argc, const char* const* argv, ResizeArgs* Pargs);

}  // namespace linscale_cli
