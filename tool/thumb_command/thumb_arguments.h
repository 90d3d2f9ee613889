// linscale-thumb's command line: options (anywhere among the files, "--"
// ends them) and the input files, read into a plain struct.
//
//   ThumbArguments args;
//   char message[512];
//   if (parse_thumb_arguments(argc, argv, &args, message, sizeof message) == THUMB_ARGS_USAGE)
//     std::fputs(message, stderr);  // exit status 2
//
// Long options take their value as the next argument or after '='
// (--size=256), short ones as the next argument or attached (-s256).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "linscale/thumbnail.h"

namespace linscale_thumb_cli {

struct ThumbArguments {
  linscale::ThumbnailOptions options;    // filter_name null: THUMB_DEFAULT_FILTER
  const char* output_pattern = nullptr;  // null: "%s_thumb.jpg" beside each input
  int32_t jobs = 0;                      // images at once; 0: the number of cores
  std::vector<const char*> inputs;       // pointers into argv
};

enum ThumbArgsStatus : int {
  THUMB_ARGS_OK = 0,
  THUMB_ARGS_USAGE,    // bad usage; the message says why
  THUMB_ARGS_HELP,     // --help
  THUMB_ARGS_VERSION,  // --version
};

// The largest -j.
constexpr int32_t MAX_JOBS = 1024;

// Fills *Pargs from argv (argv[0] is the program name). For THUMB_ARGS_USAGE
// writes one line (ending in '\n', MSG_THUMB_* of thumb_messages.h) into
// Pmessage; *Pargs is then incomplete. --help and --version answer as soon
// as they are met, whatever follows.
ThumbArgsStatus parse_thumb_arguments(int argc, const char* const* argv, ThumbArguments* Pargs,
                                      char* Pmessage, size_t message_size);

// Every long option the parser takes, without "--" (--help and --version
// aside), so that the help text and the manual can be checked against it.
std::vector<const char*> thumb_long_options();

// The cores this process may run on, at least 1.
int32_t available_cores();

// The jobs a run uses: args.jobs, or available_cores() when 0, never more
// than the files.
int32_t effective_jobs(int32_t jobs, size_t file_count);

}  // namespace linscale_thumb_cli
