// One run of the tool, from the command line to the written file.
#pragma once

namespace linscale_cli {

// Runs `linscale input output width height [filter]` (argv[0] is the program
// name). Prints one line per phase and one line for a failure on standard
// output and returns the exit status: 0 after a successful write, 1 on any
// failure. Everything it allocates is released on every path.
int run_resize(int argc, const char* const* argv);

}  // namespace linscale_cli
