#include "command_line.h"

#include "dimension_arg.h"

namespace linscale_cli {

ArgsStatus parse_command_line(int argc, const char* const* argv, ResizeArgs* Pargs) {
  if (argc < 5) return ARGS_USAGE;
  Pargs->input_path = argv[1];
  Pargs->output_path = argv[2];
  Pargs->dst_width = parse_dimension(argv[3]);
  Pargs->dst_height = parse_dimension(argv[4]);
  Pargs->filter_name = (argc > 5) ? argv[5] : DEFAULT_TOOL_FILTER;
  const int32_t lo = Pargs->dst_width < Pargs->dst_height ? Pargs->dst_width : Pargs->dst_height;
  const int32_t hi = Pargs->dst_width < Pargs->dst_height ? Pargs->dst_height : Pargs->dst_width;
  if (lo < 1 || hi > MAX_DIMENSION) return ARGS_INVALID_SIZE;
  return ARGS_OK;
}

}  // namespace linscale_cli
