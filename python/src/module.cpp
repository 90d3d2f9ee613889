// The extension module linscale._linscale; linscale/__init__.py is its face.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "array_resize.h"
#include "errors.h"
#include "file_resize.h"
#include "files/version.h"
#include "linscale/filters.h"
#include "thumbnail_bindings.h"

namespace py = pybind11;

PYBIND11_MODULE(_linscale, m) {
  m.doc() = "The compiled half of linscale; use the linscale package instead.";
  linscale_py::register_errors(m);
  // Must follow register_errors: with the codecs built in, register_thumbnail fetches ImageError
  // from the module by name, and that lookup raises if the class is not there yet.
  linscale_py::register_thumbnail(m);

  py::list names;
  // The names come from the engine's own table, so FILTERS follows it without a second list to
  // maintain here.
  for (int32_t i = 0; i < linscale::filter_count(); ++i) names.append(linscale::filter_name_at(i));
  m.attr("FILTERS") = py::tuple(names);
  m.attr("__version__") = linscale_cli::TOOL_VERSION;

  m.def("resize", &linscale_py::resize_array, py::arg("array"), py::arg("width"), py::arg("height"),
        py::arg("filter"), py::arg("keywords"));
  m.def("resize_file", &linscale_py::resize_file, py::arg("src"), py::arg("dst"), py::arg("width"),
        py::arg("height"), py::arg("filter"));
}
