#include "array_resize.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "errors.h"
#include "files/limits.h"
#include "files/messages.h"
#include "files/resize_file.h"
#include "linscale/contributors.h"
#include "linscale/image_resizer.h"
#include "linscale/status.h"

namespace py = pybind11;

namespace linscale_py {

namespace {

// What the engine is given: the source's geometry in its own terms.
struct SourceLayout {
  int32_t width;
  int32_t height;
  int32_t channels;
  ptrdiff_t row_stride;  // bytes
};

[[noreturn]] void bad_argument(const std::string& message) { raise(PyExc_ValueError, message); }

linscale::TransferCurve parse_transfer(const std::string& name) {
  if (name == "power") return linscale::TRANSFER_POWER_1_75;
  if (name == "srgb") return linscale::TRANSFER_SRGB;
  if (name == "linear" || name == "none") return linscale::TRANSFER_NONE;
  bad_argument(format_line(linscale_cli::MSG_PY_UNKNOWN_TRANSFER, name.c_str()));
}

// Sets alpha and has_alpha: "none" makes every channel colour.
void parse_alpha(const std::string& name, linscale::ResizeOptions* Poptions) {
  if (name == "separate") {
    Poptions->alpha = linscale::ALPHA_SEPARATE;
  } else if (name == "premultiplied") {
    Poptions->alpha = linscale::ALPHA_PREMULTIPLIED;
  } else if (name == "none") {
    Poptions->has_alpha = false;
  } else {
    bad_argument(format_line(linscale_cli::MSG_PY_UNKNOWN_ALPHA, name.c_str()));
  }
}

[[noreturn]] void bad_type(const char* keyword, const char* wanted, const py::handle& value) {
  raise(PyExc_TypeError,
        format_line(linscale_cli::MSG_PY_KEYWORD_TYPE, keyword, wanted,
                    std::string(py::str(py::type::handle_of(value).attr("__name__"))).c_str()));
}

std::string keyword_str(const char* keyword, const py::handle& value) {
  if (!py::isinstance<py::str>(value)) bad_type(keyword, "a str", value);
  return value.cast<std::string>();
}

// The keyword options of resize, each setting its part of ResizeOptions from
// the value the package passes on. A new keyword is a row here, plus its
// place in linscale/__init__.py and its stub.
struct KeywordOption {
  const char* name;
  void (*apply)(const char* name, const py::handle& value, linscale::ResizeOptions* Poptions);
};

const KeywordOption KEYWORD_OPTIONS[] = {
    {"transfer",
     [](const char* name, const py::handle& value, linscale::ResizeOptions* Poptions) {
       Poptions->transfer = parse_transfer(keyword_str(name, value));
     }},
    {"alpha",
     [](const char* name, const py::handle& value, linscale::ResizeOptions* Poptions) {
       parse_alpha(keyword_str(name, value), Poptions);
     }},
    {"threads",
     [](const char* name, const py::handle& value, linscale::ResizeOptions* Poptions) {
       // The package saturates it to 32 bits, as the command line's numbers are.
       if (!py::isinstance<py::int_>(value)) bad_type(name, "an integer", value);
       const int threads = value.cast<int>();
       if (threads < 1) bad_argument(format_line(linscale_cli::MSG_PY_THREADS, threads));
       Poptions->threads = threads;
     }},
};

// Options in the order of KEYWORD_OPTIONS, so that the first refusal does
// not depend on the order of the caller's keywords.
linscale::ResizeOptions parse_keyword_options(const py::dict& keywords) {
  for (const auto& item : keywords) {
    const std::string key = py::str(item.first);
    bool known = false;
    for (const KeywordOption& option : KEYWORD_OPTIONS) known = known || key == option.name;
    if (!known) raise(PyExc_TypeError, format_line(linscale_cli::MSG_PY_UNKNOWN_KEYWORD, key.c_str()));
  }
  linscale::ResizeOptions options;
  for (const KeywordOption& option : KEYWORD_OPTIONS) {
    if (keywords.contains(option.name)) option.apply(option.name, keywords[option.name], &options);
  }
  return options;
}

// Shape and sizes, before anything is copied or allocated.
SourceLayout check_shape(const py::array& src) {
  const py::ssize_t ndim = src.ndim();
  if (ndim != 2 && ndim != 3)
    bad_argument(format_line(linscale_cli::MSG_PY_DIMENSIONS, static_cast<long>(ndim)));
  const py::ssize_t channels = ndim == 3 ? src.shape(2) : 1;
  if (channels < 1 || channels > linscale_cli::MAX_CHANNELS)
    bad_argument(format_line(linscale_cli::MSG_PY_CHANNELS, static_cast<long>(channels)));
  const py::ssize_t height = src.shape(0), width = src.shape(1);
  if (width < 1 || height < 1)
    raise_for_outcome(linscale_cli::RUN_NO_PIXELS, linscale_cli::MSG_NO_PIXELS);
  // The engine's limit, not the tool's: arrays need no decoder's caution.
  if (width > linscale::MAX_SOURCE_LENGTH || height > linscale::MAX_SOURCE_LENGTH)
    raise_for_outcome(linscale_cli::RUN_TOO_LARGE, linscale_cli::MSG_TOO_LARGE);
  return SourceLayout{static_cast<int32_t>(width), static_cast<int32_t>(height),
                      static_cast<int32_t>(channels), 0};
}

// True when the engine can read the pixels where they are: samples of a row
// packed, rows at least a row apart, top to bottom.
bool engine_readable(const py::array& src, const SourceLayout& layout) {
  const py::ssize_t item = src.itemsize();
  if (reinterpret_cast<uintptr_t>(src.data()) % static_cast<uintptr_t>(item) != 0) return false;
  if (src.ndim() == 3 && src.strides(2) != item) return false;
  if (src.strides(1) != item * layout.channels) return false;
  const py::ssize_t row = src.strides(0);
  return row >= item * layout.channels * layout.width && row % item == 0;
}

template <typename Sample>
py::array resize_typed(const py::array& given, SourceLayout layout, int width, int height,
                       const std::string& filter, const linscale::ResizeOptions& options) {
  // Views the engine cannot walk (columns, reversed rows, channel planes) are copied.
  py::array src = given;
  if (!engine_readable(src, layout))
    src = py::module_::import("numpy").attr("ascontiguousarray")(given);
  layout.row_stride = src.strides(0);
  if (layout.height == 1) layout.row_stride = src.itemsize() * layout.channels * layout.width;

  std::vector<py::ssize_t> shape = {height, width};
  if (given.ndim() == 3) shape.push_back(layout.channels);
  py::array_t<Sample> dst(shape);
  const ptrdiff_t dst_stride = static_cast<ptrdiff_t>(sizeof(Sample)) * width * layout.channels;
  const Sample* Psrc = static_cast<const Sample*>(src.data());
  Sample* Pdst = dst.mutable_data();
  int status;
  {
    py::gil_scoped_release unlocked;
    status =
        linscale::resize_image(Psrc, layout.width, layout.height, layout.row_stride, Pdst, width,
                               height, dst_stride, layout.channels, filter.c_str(), options);
  }
  if (status != linscale::STATUS_OK) raise_for_status(status, filter.c_str());
  return std::move(dst);
}

}  // namespace

py::array resize_array(const py::array& src, int width, int height, const std::string& filter,
                       const py::dict& keywords) {
  if (!linscale_cli::output_size_valid(width, height))
    raise_for_outcome(linscale_cli::RUN_INVALID_SIZE, linscale_cli::MSG_INVALID_SIZE);
  // The engine reads the name as a C string: "box\0x" must not pass for "box".
  if (filter.find('\0') != std::string::npos) bad_argument("embedded null byte");
  const linscale::ResizeOptions options = parse_keyword_options(keywords);
  // Equivalent dtypes only: no silent conversion from other types or byte orders.
  const bool is_bytes = py::isinstance<py::array_t<uint8_t>>(src);
  const bool is_floats = py::isinstance<py::array_t<float>>(src);
  if (!is_bytes && !is_floats)
    bad_argument(format_line(linscale_cli::MSG_PY_DTYPE, std::string(py::str(src.dtype())).c_str()));
  const SourceLayout layout = check_shape(src);
  if (is_bytes) return resize_typed<uint8_t>(src, layout, width, height, filter, options);
  return resize_typed<float>(src, layout, width, height, filter, options);
}

}  // namespace linscale_py
