#include "file_resize.h"

#include <pybind11/pybind11.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errors.h"
#include "files/messages.h"
#include "files/resize_file.h"

namespace py = pybind11;

namespace linscale_py {

namespace {

// The last line of the run's output, which is its failure line when it failed.
std::string last_line(const char* Ptext, size_t size) {
  std::string text(Ptext, size);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace

void resize_file(const std::string& src, const std::string& dst, int width, int height,
                 const std::string& filter) {
  // Paths and names reach C code as C strings: an embedded NUL would cut them short.
  if (src.find('\0') != std::string::npos || dst.find('\0') != std::string::npos ||
      filter.find('\0') != std::string::npos) {
    raise(PyExc_ValueError, linscale_cli::MSG_PY_EMBEDDED_NULL);
  }
  const linscale_cli::ResizeArgs args{src.c_str(), dst.c_str(), width, height, filter.c_str()};
  char* Ptext = nullptr;
  size_t size = 0;
  linscale_cli::RunOutcome outcome;
  linscale_cli::FileError file_error{0, nullptr};
  {
    py::gil_scoped_release unlocked;
    // The run's lines are collected here; only the failure line is used.
    std::FILE* Pmessages = open_memstream(&Ptext, &size);
    if (!Pmessages) {
      outcome = linscale_cli::RUN_NO_MEMORY;
    } else {
      outcome = linscale_cli::resize_file(args, Pmessages, &file_error);
      std::fclose(Pmessages);
    }
  }
  if (outcome == linscale_cli::RUN_DONE) {
    std::free(Ptext);
    return;
  }
  const std::string message =
      Ptext ? last_line(Ptext, size) : std::string(linscale_cli::MSG_OUT_OF_MEMORY);
  std::free(Ptext);
  raise_for_outcome(outcome, message, src.c_str(), &file_error);
}

}  // namespace linscale_py
