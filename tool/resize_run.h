// One run of the tool, from the command line to the written file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "command_line.h"

namespace linscale_cli {

// How a run ended: done, or the failure whose line it printed last.
enum RunOutcome : int {
  RUN_DONE = 0,
  RUN_USAGE,            // too few arguments
  RUN_INVALID_SIZE,     // output width or height outside 1..MAX_DIMENSION
  RUN_LOAD_FAILED,      // missing, unreadable, unknown or damaged input
  RUN_INPUT_TOO_LARGE,  // an input file above MAX_INPUT_BYTES
  RUN_TOO_LARGE,        // an image above MAX_DIMENSION or MAX_CHANNELS
  RUN_NO_PIXELS,        // an image that decodes to no samples
  RUN_NO_MEMORY,
  RUN_UNKNOWN_FILTER,
  RUN_LIST_TOO_LONG,  // a reduction too large for the filter's window
  RUN_ENGINE_FAILED,  // any other engine status
  RUN_WRITE_FAILED,   // the output could not be written whole
};

// The file a failed system call concerned, and its errno: the input for a
// read, the output for a write. Zero and null when no call failed.
struct FileError {
  int error;
  const char* path;  // the run's args.input_path or args.output_path
};

// Runs `linscale input output width height [filter]` (argv[0] is the program
// name). Prints one line per phase and one line for a failure on standard
// output and returns the exit status: 0 after a successful write, 1 on any
// failure. Everything it allocates is released on every path. `linscale
// --help` and `linscale --version` print their text and return 0.
int run_resize(int argc, const char* const* argv);

// The same run from a program that embeds the tool: the same checks,
// decoder, engines and whole-or-nothing output file, with its lines printed
// to Pmessages (for example a memory stream). It installs and reports to no
// signal handler, and may run on several threads at once. A null filter name
// means the tool's default. Pfile_error, when not null, receives the errno
// behind a failed read or write (RUN_LOAD_FAILED, RUN_WRITE_FAILED).
RunOutcome resize_file(const ResizeArgs& args, std::FILE* Pmessages,
                       FileError* Pfile_error = nullptr);

// The same run on an image file already in memory, for embedding and
// fuzzing: the same size checks, decoder, engines, conversions and lines on
// standard output, but the TGA is encoded into a new malloc'd buffer, handed
// back through *Ptga and *Ptga_size (release it with std::free), instead of
// written. args.input_path and args.output_path only name the data in the
// lines; a null filter name means the tool's default. On failure *Ptga is null.
int resize_encoded_image(const ResizeArgs& args, const uint8_t* Pfile, size_t file_size,
                         uint8_t** Ptga, size_t* Ptga_size);

}  // namespace linscale_cli
