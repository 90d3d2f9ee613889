#include "errors.h"

#include <cstdio>
#include <string>

#include "files/messages.h"
#include "linscale/status.h"

namespace py = pybind11;

namespace linscale_py {

namespace {

// Owned by the module object from initialisation on; never released, as
// every module-level exception type.
PyObject* s_image_error = nullptr;

// Names linscale.ImageError for pybind11, which wants a C++ type per exception.
struct ImageErrorTag {};

// A path as os.fsdecode gives it: undecodable bytes survive as surrogates.
py::str path_text(const char* path) {
  PyObject* Ptext = PyUnicode_DecodeFSDefault(path);
  if (!Ptext) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(Ptext);
}

[[noreturn]] void raise_image_error(const std::string& message, const char* input_path) {
  py::object error = py::handle(s_image_error)(plain_line(message.c_str()));
  if (input_path) error.attr("filename") = path_text(input_path);
  PyErr_SetObject(s_image_error, error.ptr());
  throw py::error_already_set();
}

// OSError(errno, line, filename): Python picks the subclass for the errno
// (FileNotFoundError, IsADirectoryError, ...), and strerror is the tool's line.
[[noreturn]] void raise_os_error(const std::string& message,
                                 const linscale_cli::FileError* Pfile_error) {
  if (!Pfile_error || Pfile_error->error == 0) raise(PyExc_OSError, message);
  py::object filename = Pfile_error->path ? py::object(path_text(Pfile_error->path)) : py::none();
  py::object error =
      py::handle(PyExc_OSError)(Pfile_error->error, plain_line(message.c_str()), filename);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

}  // namespace

std::string plain_line(const char* message) {
  std::string text(message);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, plain_line(message.c_str()).c_str());
  throw py::error_already_set();
}

void register_errors(py::module_& m) {
  static py::exception<ImageErrorTag> image_error(m, "ImageError", PyExc_ValueError);
  image_error.attr("__module__") = "linscale";
  image_error.attr("__doc__") =
      "The image cannot be resized: it failed to load, is too large or has no pixels;\n"
      "for thumbnails also: an unsupported format, truncated or damaged data, or an\n"
      "unusable colour profile.\n\n"
      "filename is the input file's path (None when raised without one).";
  image_error.attr("filename") = py::none();
  s_image_error = image_error.ptr();
}

void raise_for_outcome(linscale_cli::RunOutcome outcome, const std::string& message,
                       const char* input_path, const linscale_cli::FileError* Pfile_error) {
  switch (outcome) {
    case linscale_cli::RUN_LOAD_FAILED:
    case linscale_cli::RUN_INPUT_TOO_LARGE:
    case linscale_cli::RUN_TOO_LARGE:
    case linscale_cli::RUN_NO_PIXELS:
      raise_image_error(message, input_path);
    case linscale_cli::RUN_NO_MEMORY:
      raise(PyExc_MemoryError, message);
    case linscale_cli::RUN_WRITE_FAILED:
      raise_os_error(message, Pfile_error);
    case linscale_cli::RUN_ENGINE_FAILED:
      raise(PyExc_RuntimeError, message);
    default:  // sizes, filter names and reductions: the caller's arguments
      raise(PyExc_ValueError, message);
  }
}

void raise_for_status(int status, const char* filter_name) {
  switch (status) {
    case linscale::STATUS_UNKNOWN_FILTER:
      raise(PyExc_ValueError, linscale_cli::unknown_filter_line(filter_name));
    case linscale::STATUS_LIST_TOO_LONG:
      raise(PyExc_ValueError, format_line(linscale_cli::MSG_LIST_TOO_LONG, filter_name));
    // A refused row is "Out of memory!" in the tool, whichever the reason.
    case linscale::STATUS_NO_MEMORY:
    case linscale::STATUS_SCAN_BUF_FULL:
      raise(PyExc_MemoryError, plain_line(linscale_cli::MSG_OUT_OF_MEMORY));
    case linscale::STATUS_INVALID_ARGUMENT:
      raise(PyExc_ValueError, linscale::status_message(status));
    default:
      raise(PyExc_RuntimeError, format_line(linscale_cli::MSG_ENGINE_FAILED, status));
  }
}

}  // namespace linscale_py
