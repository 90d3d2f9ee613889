// One run of the tool, from the command line to the written file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command_line.h"

namespace linscale_cli {

// Runs `linscale input output width height [filter]` (argv[0] is the program
// name). Prints one line per phase and one line for a failure on standard
// output and returns the exit status: 0 after a successful write, 1 on any
// failure. Everything it allocates is released on every path. `linscale
// --help` and `linscale --version` print their text and return 0.
int run_resize(int argc, const char* const* argv);

// The same run on an image file already in memory, for embedding and
// fuzzing: the same size checks, decoder, engines, conversions and lines on
// standard output, but the TGA is encoded into a new malloc'd buffer, handed
// back through *Ptga and *Ptga_size (release it with std::free), instead of
// written. args.input_path and args.output_path only name the data in the
// lines; a null filter name means the tool's default. On failure *Ptga is null.
int resize_encoded_image(const ResizeArgs& args, const uint8_t* Pfile, size_t file_size,
                         uint8_t** Ptga, size_t* Ptga_size);

}  // namespace linscale_cli
