// Turning the tool's failures and the engine's status values into Python
// exceptions whose text is the tool's line for the same failure.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "files/resize_file.h"

namespace linscale_py {

// Creates linscale.ImageError (a ValueError) in the module; call once, from
// the module's initialisation.
void register_errors(pybind11::module_& m);

// Raises the exception of the table in linscale/__init__.py for the outcome,
// with the tool's line (its trailing newline dropped) as its text. For a run
// on files, input_path becomes an ImageError's filename and Pfile_error gives
// an OSError its errno and filename, so that callers can tell a full disk
// from a missing folder; both are null for arrays.
[[noreturn]] void raise_for_outcome(linscale_cli::RunOutcome outcome, const std::string& message,
                                    const char* input_path = nullptr,
                                    const linscale_cli::FileError* Pfile_error = nullptr);

// The same for an engine status from a one-call resize with this filter.
[[noreturn]] void raise_for_status(int status, const char* filter_name);

}  // namespace linscale_py
