// Turning the tool's failures and the engine's status values into Python
// exceptions whose text is the tool's line for the same failure.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdio>
#include <string>

#include "files/resize_file.h"

namespace linscale_py {

// A line of messages.h that takes no arguments, without its trailing newline.
std::string plain_line(const char* message);

// A format of messages.h, filled in, without its trailing newline.
template <typename... Args>
std::string format_line(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::snprintf(&text[0], text.size() + 1, format, args...);
  return plain_line(text.c_str());
}

// Raises type with the line, its trailing newline dropped.
[[noreturn]] void raise(PyObject* type, const std::string& message);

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
