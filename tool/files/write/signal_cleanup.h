// Removing the output's temporary file when a signal ends the tool.
//
// Only the command-line tool installs this; the writer itself keeps no
// process-wide state, so library users and in-process tests get no handlers.
#pragma once

#include "files/write/output_file.h"

namespace linscale_cli {

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove the
// temporary file being written, if any, and then end the process by the same
// signal with its default action, so the exit status still shows it. A
// signal ignored at start (nohup, background jobs) stays ignored. SIGXFSZ is
// ignored, so a file-size limit makes the write fail instead of killing the
// process. Call once, from main, before anything is written.
void install_signal_cleanup();

// The observer that tells those handlers which file to remove; null until
// install_signal_cleanup has run. It tracks one file at a time.
const TempFileObserver* signal_cleanup_observer();

}  // namespace linscale_cli
