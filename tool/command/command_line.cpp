#include "command/command_line.h"

#include <cstdio>
#include <cstring>

#include "command/help_text.h"
#include "files/limits.h"
#include "files/messages.h"
#include "files/write/output_file.h"
#include "files/write/signal_cleanup.h"

namespace linscale_cli {

namespace {

// The C locale's white space; independent of any setlocale call.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int32_t parse_dimension(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = (*p == '-');
    ++p;
  }
  // Once past 2^31 the value saturates whatever follows, so stop growing there
  // and the 64-bit accumulator can never overflow.
  const int64_t cap = int64_t{1} << 32;
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (magnitude < cap) magnitude = magnitude * 10 + (*p - '0');
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

ArgsStatus parse_command_line(int argc, const char* const* argv, ResizeArgs* Pargs) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return ARGS_HELP;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return ARGS_VERSION;
  if (argc < 5) return ARGS_USAGE;
  Pargs->input_path = argv[1];
  Pargs->output_path = argv[2];
  Pargs->dst_width = parse_dimension(argv[3]);
  Pargs->dst_height = parse_dimension(argv[4]);
  Pargs->filter_name = (argc > 5) ? argv[5] : DEFAULT_TOOL_FILTER;
  return output_size_valid(Pargs->dst_width, Pargs->dst_height) ? ARGS_OK : ARGS_INVALID_SIZE;
}

int run_resize(int argc, const char* const* argv) {
  // Chosen before the first line, usage errors included, so that none can end
  // up inside an image written to standard output.
  std::FILE* const Pmessages = argc > 2 && names_standard_output(argv[2]) ? stderr : stdout;
  ResizeArgs args;
  switch (parse_command_line(argc, argv, &args)) {
    case ARGS_OK:
      break;
    case ARGS_HELP:
      return print_help(Pmessages);
    case ARGS_VERSION:
      return print_version(Pmessages);
    case ARGS_USAGE:
      std::fputs(MSG_USAGE, Pmessages);
      return 1;
    default:
      std::fputs(MSG_INVALID_SIZE, Pmessages);
      return 1;
  }
  const RunOutcome outcome = resize_file(args, Pmessages, nullptr, signal_cleanup_observer());
  return outcome == RUN_DONE ? 0 : 1;
}

}  // namespace linscale_cli
