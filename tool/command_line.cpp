/*
 * Sorts argv into a help, version, usage or resize request and checks the requested output size.
 */
#include "command_line.h"

#include <cstring>

#include "dimension_arg.h"

namespace linscale_cli {

bool output_size_valid(int32_t width, int32_t height) {
  // Bounding the smaller side below and the larger above covers both: 0 x 50 gives lo = 0 and
  // fails.
  const int32_t lo = width < height ? width : height;
  const int32_t hi = width < height ? height : width;
  return lo >= 1 && hi <= MAX_DIMENSION;
}

ArgsStatus parse_command_line(int argc, const char* const* argv, ResizeArgs* Pargs) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return ARGS_HELP;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return ARGS_VERSION;
  // argc counts the program name; on this return Pargs stays unwritten.
  if (argc < 5) return ARGS_USAGE;
  Pargs->input_path = argv[1];
  Pargs->output_path = argv[2];
  Pargs->dst_width = parse_dimension(argv[3]);
  Pargs->dst_height = parse_dimension(argv[4]);
  Pargs->filter_name = (argc > 5) ? argv[5] : DEFAULT_TOOL_FILTER;
  return output_size_valid(Pargs->dst_width, Pargs->dst_height) ? ARGS_OK : ARGS_INVALID_SIZE;
}

}  // namespace linscale_cli
