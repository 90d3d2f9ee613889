// linscale-thumb's run over many files: a pool of worker threads, one line
// per failed file, a progress bar on a terminal, the summary and the exit
// status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "linscale/thumbnail.h"

namespace linscale_thumb_cli {

// Exit statuses.
constexpr int THUMB_EXIT_OK = 0;      // every thumbnail written (or --help, --version)
constexpr int THUMB_EXIT_FAILED = 1;  // any file failed
constexpr int THUMB_EXIT_USAGE = 2;   // bad usage; nothing was done

struct RunCounts {
  int32_t written;
  int32_t failed;
};

// Makes outputs[i] from inputs[i] on `jobs` threads (each image resampled
// on options.threads threads), creating missing folders first. Each failure
// prints MSG_THUMB_FILE_FAILED on Perr, whole, while the other files go on.
// With show_progress a bar on Perr is redrawn in place after each file and
// cleared before each failure line and at the end.
RunCounts run_thumbnail_jobs(const std::vector<const char*>& inputs,
                             const std::vector<std::string>& outputs,
                             const linscale::ThumbnailOptions& options, int32_t jobs,
                             std::FILE* Perr, bool show_progress);

// The progress bar for `done` of `total` files, led by '\r' to draw over
// the previous one.
std::string progress_bar(int32_t done, int32_t total);

// The cause printed after a failed file's name: the library's message, or,
// without one, a text for the failure and the system's reason.
std::string failure_cause(const linscale::ThumbnailError& error);

// The summary line for a run over file_count files, or empty when none is
// printed (a single file that was written).
std::string summary_line(const RunCounts& counts, size_t file_count);

// The whole command (argv[0] is the program name): help and version on Pout,
// everything else on Perr; a progress bar when Perr is a terminal and there
// are more than four files. Returns the exit status.
int run_thumb_command(int argc, const char* const* argv, std::FILE* Pout, std::FILE* Perr);

}  // namespace linscale_thumb_cli
