// One run from an image file to the encoded output file: read, checked,
// decoded, resized and encoded row by row, written whole or not at all. The
// command, the Python module and other front ends share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "files/encode/output_encoder.h"
#include "files/write/output_file.h"

namespace linscale_cli {

struct ResizeArgs {
  const char* input_path;
  const char* output_path;  // written under exactly this name, any extension
  int32_t dst_width;
  int32_t dst_height;
  const char* filter_name;  // passed to the engine unexamined
  // The output format; null: default_output_encoder(), whatever the name.
  const OutputEncoder* Pencoder = nullptr;
};

// Both output sizes within 1..MAX_DIMENSION.
bool output_size_valid(int32_t width, int32_t height);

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

// Resizes the file args.input_path into args.output_path, printing one line
// per phase and one line for a failure (messages.h) to Pmessages (standard
// output, or a memory stream). Everything it allocates is released on every
// path. It installs no signal handler; Pobserver, when not null, is told
// about the output's temporary file (signal_cleanup.h, which tracks one file
// at a time); without one, runs may go on several threads at once. A null filter name
// means the tool's default. Pfile_error, when not null, receives the errno
// behind a failed read or write (RUN_LOAD_FAILED, RUN_WRITE_FAILED).
RunOutcome resize_file(const ResizeArgs& args, std::FILE* Pmessages,
                       FileError* Pfile_error = nullptr,
                       const TempFileObserver* Pobserver = nullptr);

// The same run on an image file already in memory, for embedding and
// fuzzing: the same size checks, decoder, engines, conversions and lines on
// standard output, but the TGA is encoded into a new malloc'd buffer, handed
// back through *Ptga and *Ptga_size (release it with std::free), instead of
// written. args.input_path and args.output_path only name the data in the
// lines; a null filter name means the tool's default. On failure *Ptga is null.
// (The bytes are those of args.Pencoder's format, TGA by default.)
int resize_encoded_image(const ResizeArgs& args, const uint8_t* Pfile, size_t file_size,
                         uint8_t** Ptga, size_t* Ptga_size);

}  // namespace linscale_cli
