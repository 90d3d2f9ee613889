/*
 * Binds the thumbnail library to Python as thumbnail, read and info, or only sets HAS_THUMBNAIL to
 * false when built without the codecs. Each call first turns its arguments into plain option
 * structs, then opens a Source over a path or a buffer, and runs the library with the GIL
 * released. Failures come back as a status and a ThumbnailError, and become Python exceptions only
 * once the GIL is held again. Buffers the library allocates with malloc are freed here or handed
 * to the numpy array that wraps them.
 */
#include "thumbnail_bindings.h"

#ifdef LINSCALE_PY_HAS_THUMBNAIL

#include <pybind11/numpy.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "errors.h"
#include "files/limits.h"
#include "files/messages.h"
#include "files/read/input_file.h"
#include "files/write/output_file.h"
#include "linscale/filters.h"
#include "linscale/thumbnail.h"

namespace py = pybind11;

namespace linscale_py {

namespace {

// The binding's own refusals of its arguments (ValueError unless said).
constexpr const char MSG_SIZE_TEXT[] =
    "size must be like 256, 256x192, 256x, x192 or 256x192!, not \"%s\"";
// The arguments reach snprintf unconverted through format_line, so each must have exactly the type
// its conversion names: an int for %d, a long long for %lld.
constexpr const char MSG_SIZE_SIDE[] = "size sides must be 1..%d, not %lld";
constexpr const char MSG_SIZE_FREE[] = "size (None, None) leaves both sides free";
constexpr const char MSG_SIZE_TYPE[] =  // TypeError
    "size must be an int, a str or a (width, height) tuple, not %s";
// The third placeholder is " or None" or empty: quality=101 reads "quality must be 1..100 or None,
// not 101".
constexpr const char MSG_RANGE[] = "%s must be %lld..%lld%s, not %lld";
constexpr const char MSG_BACKGROUND[] = "background must be three integers 0..255 (R, G, B)";
constexpr const char MSG_ALPHA[] = "Unknown alpha \"%s\"! Valid alphas: premultiplied, separate";
constexpr const char MSG_FORMAT[] = "Unknown format \"%s\"! Valid formats: jpeg, png, webp, tga";
constexpr const char MSG_FORMAT_FROM_NAME[] =
    "Cannot tell the output format from \"%s\": name it .jpg, .jpeg, .png, .webp or .tga, "
    "or give format=";
constexpr const char MSG_UNKNOWN_THUMBNAIL_KEYWORD[] =  // TypeError
    "thumbnail() got an unexpected keyword argument '%s'";

// Set once by register_thumbnail: linscale.ImageError.
PyObject* s_image_error = nullptr;

[[noreturn]] void bad_argument(const std::string& message) { raise(PyExc_ValueError, message); }

// A path as os.fsdecode gives it: undecodable bytes survive as surrogates.
py::object path_text(const char* path) {
  // A buffer has no path, so its exception carries filename None.
  if (!path) return py::none();
  PyObject* Ptext = PyUnicode_DecodeFSDefault(path);
  if (!Ptext) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(Ptext);
}

// PyErr_SetObject takes its own reference to the error, and error_already_set then picks up the
// pending exception, so the caller's object may go out of scope during the throw. Needs the GIL.
[[noreturn]] void raise_object(PyObject* type, const py::object& error) {
  PyErr_SetObject(type, error.ptr());
  throw py::error_already_set();
}

// OSError(errno, text, filename): Python picks the subclass for the errno
// (FileNotFoundError, PermissionError, ...).
[[noreturn]] void raise_os_error(int system_error, const std::string& text, const char* path) {
  // Without an errno there is no subclass to pick. OSError takes a filename argument only together
  // with an errno, so here it is set as an attribute afterwards.
  if (system_error == 0) {
    py::object error = py::handle(PyExc_OSError)(text);
    error.attr("filename") = path_text(path);
    raise_object(PyExc_OSError, error);
  }
  py::object error = py::handle(PyExc_OSError)(system_error, text, path_text(path));
  // The raised type is read back from the object, because the constructor may have returned a
  // subclass: ENOENT gives a FileNotFoundError, not a plain OSError.
  raise_object(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error);
}

// The exception of the table in linscale/__init__.py for a failure of the
// library; src_path names the input (null for a buffer), dst_path the output.
[[noreturn]] void raise_thumbnail_error(const linscale::ThumbnailError& error, const char* src_path,
                                        const char* dst_path) {
  const std::string message = plain_line(error.message);
  // Chosen by error.failure, not by the caller's status, so whoever reports a failure must fill in
  // the struct, as Source::load does. Every case raises, so none falls through to the next.
  switch (error.failure) {
    case linscale::THUMBNAIL_UNSUPPORTED_FORMAT:
    case linscale::THUMBNAIL_TRUNCATED:
    case linscale::THUMBNAIL_DAMAGED:
    case linscale::THUMBNAIL_TOO_LARGE:
    case linscale::THUMBNAIL_BAD_PROFILE: {
      py::object image_error = py::handle(s_image_error)(message);
      // Set on the instance, over the None that the class carries as its default.
      image_error.attr("filename") = path_text(src_path);
      raise_object(s_image_error, image_error);
    }
    case linscale::THUMBNAIL_CANNOT_READ:
      raise_os_error(error.system_error, message, src_path);
    case linscale::THUMBNAIL_CANNOT_WRITE:
      raise_os_error(error.system_error, message, dst_path);
    case linscale::THUMBNAIL_NO_MEMORY:
      raise(PyExc_MemoryError, message);
    case linscale::THUMBNAIL_INVALID_ARGUMENT:
      bad_argument(message);
    default:
      raise(PyExc_RuntimeError, message);
  }
}

// The C string of a path the package encoded with os.fsencode; C code would
// read an embedded NUL as its end.
std::string path_bytes(const py::handle& path) {
  // The conversion keeps the full length of the bytes object, embedded NULs included, which is
  // what lets the next line find them.
  std::string text = path.cast<py::bytes>();
  if (text.find('\0') != std::string::npos) bad_argument(linscale_cli::MSG_PY_EMBEDDED_NULL);
  return text;
}

// The image to read: a file's path, or the bytes of a Python object that
// exports a contiguous buffer (bytes, bytearray, memoryview, numpy arrays).
// Held with the GIL; its bytes may be read without it.
class Source {
 public:
  // Exactly one of the two is used: data is looked at only when path is None. A path is merely
  // stored here, and its file is opened later, without the GIL. A buffer is acquired at once,
  // since that needs the GIL.
  Source(const py::object& path, const py::object& data) {
    if (!path.is_none()) {
      m_path = path_bytes(path);
      m_is_path = true;
      return;
    }
    // Asking for C-contiguous memory makes the exporter refuse a strided view, such as every
    // second column of an array, so data() and size() always describe one unbroken run of bytes.
    if (PyObject_GetBuffer(data.ptr(), &m_view, PyBUF_C_CONTIGUOUS) != 0)
      throw py::error_already_set();
    // Set only after success, so that the destructor releases a view only if one was acquired.
    m_has_view = true;
  }
  // Releasing a view needs the GIL, so a Source must be declared outside the scope that unlocks
  // it, as the functions below do. Until then the exporter stays locked: a bytearray, for example,
  // cannot be resized while the library reads it.
  ~Source() {
    if (m_has_view) PyBuffer_Release(&m_view);
    linscale_cli::free_input(&m_file);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Null for a buffer; callers use this both to choose the library call and to name the input in
  // errors.
  const char* path() const { return m_is_path ? m_path.c_str() : nullptr; }

  // Reads a path's file whole (once), failing with the library's lines for
  // its file calls; a buffer is there already. Call without the GIL; false
  // with *Perror filled in when it cannot be read.
  bool load(linscale::ThumbnailError* Perror) {
    if (!m_is_path || m_file.Pdata) return true;
    // Cleared so that a value left by some earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    const linscale_cli::ReadStatus status =
        linscale_cli::read_input_file(m_path.c_str(), linscale_cli::MAX_INPUT_BYTES, &m_file);
    if (status == linscale_cli::READ_OK) return true;
    // Stays 0 for the size and memory failures; only a failed file call carries an errno, which
    // raise_os_error turns into the OSError subclass.
    Perror->system_error = 0;
    if (status == linscale_cli::READ_TOO_LARGE) {
      Perror->failure = linscale::THUMBNAIL_TOO_LARGE;
      std::snprintf(Perror->message, sizeof(Perror->message), "too large: more than %llu bytes",
                    static_cast<unsigned long long>(linscale_cli::MAX_INPUT_BYTES));
    } else if (status == linscale_cli::READ_NO_MEMORY) {
      Perror->failure = linscale::THUMBNAIL_NO_MEMORY;
      std::snprintf(Perror->message, sizeof(Perror->message), "out of memory");
    } else {
      Perror->failure = linscale::THUMBNAIL_CANNOT_READ;
      // Saved before the message is formatted, as library calls made in between may change errno.
      Perror->system_error = errno;
      std::snprintf(Perror->message, sizeof(Perror->message), "cannot read: %s",
                    std::strerror(errno));
    }
    return false;
  }
  const uint8_t* data() const {
    // For a path this is null until load() has succeeded, so load() comes first wherever the bytes
    // are needed.
    return m_is_path ? m_file.Pdata : static_cast<const uint8_t*>(m_view.buf);
  }
  size_t size() const { return m_is_path ? m_file.size : static_cast<size_t>(m_view.len); }

 private:
  bool m_is_path = false;
  std::string m_path;
  linscale_cli::InputBuffer m_file{nullptr, 0, 0};
  bool m_has_view = false;
  Py_buffer m_view{};
};

// Accepts whatever implements __index__, numpy integers included, and saturates what does not fit
// 64 bits. A value such as 2**70 thus meets the caller's range check as INT64_MAX, instead of
// raising OverflowError here.
long long int_value(const char* name, const py::handle& value) {
  // bool is a subclass of int in Python, so without the first test True would pass as 1. Floats
  // have no __index__ and are refused too.
  if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr()))
    raise(PyExc_TypeError,
          format_line(linscale_cli::MSG_PY_KEYWORD_TYPE, name, "an integer",
                      std::string(py::str(py::type::handle_of(value).attr("__name__"))).c_str()));
  int overflow = 0;
  // PyNumber_Index returns a new reference, which is taken over here, or null with an exception
  // pending when __index__ itself raised.
  const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  // The sign of overflow tells the direction: 2**70 gives INT64_MAX and -2**70 gives INT64_MIN.
  if (overflow != 0) return overflow > 0 ? INT64_MAX : INT64_MIN;
  return result;
}

// An integer option in low..high, or none_value for None when allow_none.
long long int_option(const char* name, const py::handle& value, long long low, long long high,
                     bool allow_none, long long none_value) {
  // none_value skips the range check on purpose: for quality it is -1, outside 1..100, so None
  // stays distinct from every number a caller can give.
  if (allow_none && value.is_none()) return none_value;
  const long long number = int_value(name, value);
  if (number < low || number > high)
    bad_argument(format_line(MSG_RANGE, name, low, high, allow_none ? " or None" : "", number));
  return number;
}

std::string str_option(const char* name, const py::handle& value) {
  if (!py::isinstance<py::str>(value))
    raise(PyExc_TypeError,
          format_line(linscale_cli::MSG_PY_KEYWORD_TYPE, name, "a str",
                      std::string(py::str(py::type::handle_of(value).attr("__name__"))).c_str()));
  return value.cast<std::string>();
}

// Python truth, not a type check: 0, "" and None are false, while any non-empty string is true,
// even "no". A negative result means the object's own __bool__ raised, as a numpy array of several
// elements does.
bool flag(const py::handle& value) {
  const int truth = PyObject_IsTrue(value.ptr());
  if (truth < 0) throw py::error_already_set();
  return truth != 0;
}

// The options point at the filter table's own copy of the name, which
// outlives the call, not at the Python string's.
void set_filter(const py::handle& value, linscale::ThumbnailOptions* Poptions) {
  // None is no name to look up, so it is handled before str_option, which would refuse it as a
  // wrong type.
  if (value.is_none()) {
    Poptions->filter_name = nullptr;
    return;
  }
  // The lookup takes a C string, so "box\0x" would be found as "box"; a name with a NUL is treated
  // as unknown instead.
  const std::string name = str_option("filter", value);
  const linscale::FilterEntry* Pentry =
      name.find('\0') == std::string::npos ? linscale::find_filter(name.c_str()) : nullptr;
  if (!Pentry) bad_argument(linscale_cli::unknown_filter_line(name.c_str()));
  Poptions->filter_name = Pentry->name;
}

// Names are matched exactly, case included, unlike format names. "linear" and "none" are two
// spellings of the same choice.
void set_transfer(const py::handle& value, linscale::ThumbnailOptions* Poptions) {
  const std::string name = str_option("transfer", value);
  if (name == "srgb") {
    Poptions->transfer = linscale::TRANSFER_SRGB;
  } else if (name == "power") {
    Poptions->transfer = linscale::TRANSFER_POWER_1_75;
  } else if (name == "linear" || name == "none") {
    Poptions->transfer = linscale::TRANSFER_NONE;
  } else {
    bad_argument(format_line(linscale_cli::MSG_PY_UNKNOWN_TRANSFER, name.c_str()));
  }
}

// Only two values here: "none", which resize takes for its alpha, is refused, because a
// thumbnail's alpha channel comes from the image and not from the caller.
void set_alpha(const py::handle& value, linscale::ThumbnailOptions* Poptions) {
  const std::string name = str_option("alpha", value);
  if (name == "premultiplied") {
    Poptions->alpha = linscale::ALPHA_PREMULTIPLIED;
  } else if (name == "separate") {
    Poptions->alpha = linscale::ALPHA_SEPARATE;
  } else {
    bad_argument(format_line(MSG_ALPHA, name.c_str()));
  }
}

void set_background(const py::handle& value, linscale::ThumbnailOptions* Poptions) {
  // The order matters: py::len would raise its own error on an object without a length, so it runs
  // only once the value is known to be a sequence. Strings are sequences too and are excluded by
  // name.
  if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value) || py::len(value) != 3)
    bad_argument(MSG_BACKGROUND);
  const py::sequence colour = py::reinterpret_borrow<py::sequence>(value);
  for (size_t i = 0; i < 3; ++i) {
    const py::object sample = colour[i];
    // Checked ahead of int_value, which would raise a TypeError for the same sample; here every
    // wrong sample gets the one background line as a ValueError.
    if (py::isinstance<py::bool_>(sample) || !PyIndex_Check(sample.ptr()))
      bad_argument(MSG_BACKGROUND);
    const long long number = int_value("background", sample);
    // Also catches numbers beyond 64 bits, which int_value has saturated, so the cast below never
    // wraps.
    if (number < 0 || number > 255) bad_argument(MSG_BACKGROUND);
    // Samples are stored as they pass. A refusal at the second or third leaves a half-set colour,
    // but the exception discards the whole options struct with it.
    Poptions->background[i] = static_cast<uint8_t>(number);
  }
}

// The keyword options of thumbnail, each setting its part of
// ThumbnailOptions. A new keyword is a row here, plus its place in
// linscale/__init__.py and its stub.
struct ThumbnailKeyword {
  const char* name;
  // Called only for a keyword that the caller gave, with the GIL held; it reports a bad value by
  // raising.
  void (*apply)(const py::handle& value, linscale::ThumbnailOptions* Poptions);
};

// The order of the rows decides which refusal is seen first: with quality=0 and an unknown filter
// together, quality is reported. Lambdas without captures convert to the plain function pointers
// of the struct.
const ThumbnailKeyword THUMBNAIL_KEYWORDS[] = {
    {"crop", [](const py::handle& v, linscale::ThumbnailOptions* P) { P->crop = flag(v); }},
    {"no_enlarge",
     [](const py::handle& v, linscale::ThumbnailOptions* P) { P->no_enlarge = flag(v); }},
    {"rotate", [](const py::handle& v, linscale::ThumbnailOptions* P) { P->rotate = flag(v); }},
    {"quality",
     [](const py::handle& v, linscale::ThumbnailOptions* P) {
       // The value is 1..100, or -1 for None, so narrowing it to 32 bits loses nothing.
       P->quality = static_cast<int32_t>(int_option("quality", v, 1, 100, true, -1));
     }},
    {"lossless", [](const py::handle& v, linscale::ThumbnailOptions* P) { P->lossless = flag(v); }},
    {"png_level",
     [](const py::handle& v, linscale::ThumbnailOptions* P) {
       P->png_level = static_cast<int32_t>(int_option("png_level", v, 0, 9, true, -1));
     }},
    {"progressive",
     [](const py::handle& v, linscale::ThumbnailOptions* P) { P->progressive = flag(v); }},
    {"subsample",
     [](const py::handle& v, linscale::ThumbnailOptions* P) { P->subsample = flag(v); }},
    {"background", set_background},
    {"keep_metadata",
     [](const py::handle& v, linscale::ThumbnailOptions* P) { P->keep_metadata = flag(v); }},
    {"keep_profile",
     [](const py::handle& v, linscale::ThumbnailOptions* P) { P->keep_profile = flag(v); }},
    {"filter", set_filter},
    {"transfer", set_transfer},
    {"alpha", set_alpha},
    {"max_pixels",
     [](const py::handle& v, linscale::ThumbnailOptions* P) {
       // None means the library's default limit, not the absence of one. The lower bound of 1
       // keeps the cast to unsigned from turning a negative number into a huge limit.
       P->max_pixels =
           static_cast<uint64_t>(int_option("max_pixels", v, 1, INT64_MAX, true,
                                            static_cast<long long>(linscale::DEFAULT_MAX_PIXELS)));
     }},
};

// Options in the order of THUMBNAIL_KEYWORDS, so that the first refusal
// does not depend on the order of the caller's keywords.
linscale::ThumbnailOptions parse_thumbnail_keywords(const py::dict& keywords) {
  // All names are checked before any value is applied, so a misspelt keyword is reported even when
  // another keyword's value is wrong as well.
  for (const auto& item : keywords) {
    const std::string key = py::str(item.first);
    bool known = false;
    for (const ThumbnailKeyword& keyword : THUMBNAIL_KEYWORDS) known = known || key == keyword.name;
    if (!known) raise(PyExc_TypeError, format_line(MSG_UNKNOWN_THUMBNAIL_KEYWORD, key.c_str()));
  }
  // Starts from the library's defaults, which remain for each keyword that is missing.
  linscale::ThumbnailOptions options;
  for (const ThumbnailKeyword& keyword : THUMBNAIL_KEYWORDS) {
    if (keywords.contains(keyword.name)) keyword.apply(keywords[keyword.name], &options);
  }
  return options;
}

// One side of a size: 1..MAX_DIMENSION, or 0 for a free side where allowed.
int32_t size_side(const py::handle& value, bool may_be_free) {
  if (may_be_free && value.is_none()) return 0;
  const long long side = int_value("size", value);
  // In a pair, 0 and None both mean a free side; a lone integer passes may_be_free as false, so
  // size=0 is refused by the range check below.
  if (may_be_free && side == 0) return 0;
  if (side < 1 || side > linscale_cli::MAX_DIMENSION)
    bad_argument(format_line(MSG_SIZE_SIDE, linscale_cli::MAX_DIMENSION, side));
  return static_cast<int32_t>(side);
}

// 256 (inside 256x256), "256x192!" (the size grammar) or (w, h) with 0 or
// None for a free side.
void parse_size(const py::handle& size, linscale::ThumbnailOptions* Poptions) {
  if (py::isinstance<py::str>(size)) {
    const std::string text = size.cast<std::string>();
    // On success the parser has written the size into the options itself. A NUL is refused first,
    // as "256\0x" would otherwise be read as "256".
    if (text.find('\0') != std::string::npos ||
        !linscale::parse_thumbnail_size(text.c_str(), Poptions))
      bad_argument(format_line(MSG_SIZE_TEXT, text.c_str()));
    return;
  }
  if (py::isinstance<py::tuple>(size) || py::isinstance<py::list>(size)) {
    const py::sequence sides = py::reinterpret_borrow<py::sequence>(size);
    // The type message is reused with a phrase in place of a type name, and raised as a
    // ValueError, since the type was right and only the length wrong.
    if (py::len(sides) != 2)
      bad_argument(format_line(MSG_SIZE_TYPE, "a sequence of another length"));
    const int32_t width = size_side(sides[0], true);
    const int32_t height = size_side(sides[1], true);
    if (width == 0 && height == 0) bad_argument(MSG_SIZE_FREE);
    Poptions->width = width;
    Poptions->height = height;
    // The free side decides the fit: (256, None) gives width 256, height 0 and FIT_WIDTH; (0, 192)
    // gives FIT_HEIGHT; (256, 192) has both sides and gives FIT_INSIDE. Both free was refused
    // above.
    Poptions->fit = width == 0    ? linscale::FIT_HEIGHT
                    : height == 0 ? linscale::FIT_WIDTH
                                  : linscale::FIT_INSIDE;
    return;
  }
  // A bool fails this test and falls through to the TypeError, which then names bool as the
  // offending type.
  if (!py::isinstance<py::bool_>(size) && PyIndex_Check(size.ptr())) {
    Poptions->width = Poptions->height = size_side(size, false);
    Poptions->fit = linscale::FIT_INSIDE;
    return;
  }
  raise(PyExc_TypeError,
        format_line(MSG_SIZE_TYPE,
                    std::string(py::str(py::type::handle_of(size).attr("__name__"))).c_str()));
}

// The library's name of a format given by the caller ("jpg" and any case too).
const char* format_name(const std::string& given) {
  std::string lower = given;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of non-ASCII text have where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const NAMES[] = {"jpeg", "png", "webp", "tga"};
  // "jpg" is an alias, so "JPG" is lowered and comes back as "jpeg". The results point at string
  // literals, so the caller may keep them without a copy.
  if (lower == "jpg") return NAMES[0];
  for (const char* name : NAMES) {
    if (lower == name) return name;
  }
  bad_argument(format_line(MSG_FORMAT, given.c_str()));
}

py::array array_from_pixels(const linscale::ImagePixels& pixels) {
  // The array owns the library's buffer from here on.
  std::unique_ptr<void, void (*)(void*)> owned(pixels.Ppixels, std::free);
  // The type is taken from the result, because a request for samples as stored leaves the choice
  // to the library; whatever is neither 16-bit nor float is treated as bytes.
  py::dtype dtype = pixels.type == linscale::SAMPLES_U16   ? py::dtype::of<uint16_t>()
                    : pixels.type == linscale::SAMPLES_F32 ? py::dtype::of<float>()
                                                           : py::dtype::of<uint8_t>();
  const py::ssize_t item = dtype.itemsize();
  // Until the capsule exists, the unique_ptr frees the pixels if something throws; afterwards the
  // capsule does. Releasing the unique_ptr right after the capsule is made avoids both a leak and
  // a double free.
  py::capsule base(pixels.Ppixels, [](void* Pdata) { std::free(Pdata); });
  owned.release();
  // Given a base object, numpy wraps the memory without copying and keeps the capsule alive with
  // the array. Rows are packed: 16-bit RGB, 4 pixels wide, has strides of 24, 6 and 2 bytes.
  return py::array(dtype, {pixels.height, pixels.width, pixels.channels},
                   {item * pixels.channels * pixels.width, item * pixels.channels, item},
                   pixels.Ppixels, base);
}

// Carries pointer and length through the single untyped argument of the write callback. It does
// not own the bytes, which must outlive the write.
struct EncodedBytes {
  const uint8_t* Pdata;
  size_t size;
};

// Runs inside write_file_whole without the GIL, so it must not touch Python objects. A short write
// counts as failure.
bool write_encoded(std::FILE* Pfile, const void* Pcontent) {
  const EncodedBytes* Pbytes = static_cast<const EncodedBytes*>(Pcontent);
  return std::fwrite(Pbytes->Pdata, 1, Pbytes->size, Pfile) == Pbytes->size;
}

// thumbnail(): an array when dst_path and format are None, the file
// dst_path (None returned) when given, else the encoded bytes.
py::object thumbnail(const py::object& src_path, const py::object& src_data, const py::object& size,
                     const py::object& dst_path, const py::object& format,
                     const py::dict& keywords) {
  linscale::ThumbnailOptions options = parse_thumbnail_keywords(keywords);
  parse_size(size, &options);
  // Kept in a local because the library calls and the error paths below use its C string up to the
  // end of the function.
  const std::string dst = dst_path.is_none() ? std::string() : path_bytes(dst_path);
  const char* Pformat = nullptr;
  if (!format.is_none()) {
    // An explicit format wins over the path's extension: dst "a.png" with format "webp" writes
    // WebP data to a.png.
    Pformat = format_name(str_option("format", format));
  } else if (!dst_path.is_none()) {
    Pformat = linscale::thumbnail_format_for_path(dst.c_str());
    if (!Pformat)
      bad_argument(format_line(MSG_FORMAT_FROM_NAME,
                               py::str(path_text(dst.c_str())).cast<std::string>().c_str()));
  }
  const bool to_file = !dst_path.is_none();
  // Opened after every argument check, so a bad option is refused before a buffer is exported or a
  // file read.
  Source source(src_path, src_data);
  linscale::ThumbnailError error{};
  int status = linscale::THUMBNAIL_OK;

  // Pformat is null only when neither a format nor a destination was given, which is the request
  // for an array.
  if (!Pformat) {
    linscale::ImagePixels pixels{};
    {
      // Inside this block only C data is touched. The exception is raised after the closing brace,
      // because building it needs the GIL.
      py::gil_scoped_release unlocked;
      status = source.load(&error)
                   ? linscale::thumbnail_pixels(source.data(), source.size(), options,
                                                linscale::SAMPLES_AS_STORED, &pixels, &error)
                   : error.failure;
    }
    if (status != linscale::THUMBNAIL_OK) raise_thumbnail_error(error, source.path(), nullptr);
    return array_from_pixels(pixels);
  }

  // A file to a file named for its format: the library streams it.
  if (source.path() && to_file && format.is_none()) {
    {
      py::gil_scoped_release unlocked;
      status = linscale::thumbnail_file(source.path(), dst.c_str(), options, &error);
    }
    if (status != linscale::THUMBNAIL_OK) raise_thumbnail_error(error, source.path(), dst.c_str());
    return py::none();
  }

  // What remains goes through memory: encoded bytes for the caller, a buffer written to a file, or
  // a file whose format was given explicitly.
  uint8_t* Pencoded = nullptr;
  size_t encoded_size = 0;
  bool written = true;
  int write_errno = 0;
  {
    py::gil_scoped_release unlocked;
    // A failed load passes its failure on as the status, so one check below handles both reading
    // and encoding.
    status = source.load(&error)
                 ? linscale::thumbnail_memory(source.data(), source.size(), Pformat, options,
                                              &Pencoded, &encoded_size, &error)
                 : error.failure;
    // Nothing is written unless encoding succeeded, so a damaged input leaves the destination
    // untouched.
    if (status == linscale::THUMBNAIL_OK && to_file) {
      const EncodedBytes content{Pencoded, encoded_size};
      errno = 0;
      written = linscale_cli::write_file_whole(dst.c_str(), write_encoded, &content, encoded_size,
                                               nullptr);
      // Copied before the block ends, since taking the GIL back may make system calls that change
      // errno.
      write_errno = errno;
    }
  }
  // Takes ownership before anything below can throw, so the encoded data is freed on success and
  // on every failure alike.
  std::unique_ptr<uint8_t, void (*)(void*)> encoded(Pencoded, std::free);
  if (status != linscale::THUMBNAIL_OK)
    raise_thumbnail_error(error, source.path(), to_file ? dst.c_str() : nullptr);
  if (!written)
    raise_os_error(write_errno, std::string("cannot write: ") + std::strerror(write_errno),
                   dst.c_str());
  if (to_file) return py::none();
  // bytes makes its own copy, so the library's buffer can go when the function returns.
  return py::bytes(reinterpret_cast<const char*>(encoded.get()), encoded_size);
}

// The codes are a private agreement with the Python package, which has to send the same numbers; a
// change here needs one there.
linscale::SampleType sample_type(int code) {
  switch (code) {
    case 0:
      return linscale::SAMPLES_AS_STORED;
    case 1:
      return linscale::SAMPLES_U8;
    case 2:
      return linscale::SAMPLES_U16;
    case 3:
      return linscale::SAMPLES_F32;
    default:
      bad_argument("dtype code must be 0..3");
  }
}

py::array read(const py::object& src_path, const py::object& src_data, int type, bool rotate,
               const py::object& max_pixels) {
  linscale::ReadOptions options;
  options.type = sample_type(type);
  options.rotate = rotate;
  options.max_pixels =
      static_cast<uint64_t>(int_option("max_pixels", max_pixels, 1, INT64_MAX, true,
                                       static_cast<long long>(linscale::DEFAULT_MAX_PIXELS)));
  Source source(src_path, src_data);
  linscale::ImagePixels pixels{};
  linscale::ThumbnailError error{};
  int status;
  {
    py::gil_scoped_release unlocked;
    // A path goes to the library unread, so load() is never called here and data() is used only
    // for a buffer, which is present from construction.
    status = source.path() ? linscale::read_image(source.path(), options, &pixels, &error)
                           : linscale::read_image_memory(source.data(), source.size(), options,
                                                         &pixels, &error);
  }
  if (status != linscale::THUMBNAIL_OK) raise_thumbnail_error(error, source.path(), nullptr);
  return array_from_pixels(pixels);
}

// A fixed-size text field of the library, which may fill its array.
py::str field_text(const char* Ptext, size_t capacity) {
  // strnlen stops at the end of the array, so a field filled to its last byte, with no terminator,
  // is not read past its end.
  return py::str(std::string(Ptext, strnlen(Ptext, capacity)));
}

py::dict info(const py::object& src_path, const py::object& src_data) {
  Source source(src_path, src_data);
  linscale::ImageFileInfo found{};
  linscale::ThumbnailError error{};
  int status;
  {
    py::gil_scoped_release unlocked;
    // As in read, the library opens a path itself, and only a buffer goes through data() and
    // size().
    status = source.path()
                 ? linscale::read_image_info(source.path(), &found, &error)
                 : linscale::read_image_info_memory(source.data(), source.size(), &found, &error);
  }
  if (status != linscale::THUMBNAIL_OK) raise_thumbnail_error(error, source.path(), nullptr);
  py::dict result;
  result["format"] = field_text(found.format, sizeof(found.format));
  result["width"] = found.width;
  result["height"] = found.height;
  result["stored_width"] = found.stored_width;
  result["stored_height"] = found.stored_height;
  result["channels"] = found.channels;
  result["bits"] = found.bits;
  result["orientation"] = found.orientation;
  result["has_alpha"] = found.has_alpha;
  result["has_profile"] = found.has_profile;
  // None tells an image without a profile from one whose profile has an empty name. Both branches
  // are wrapped as py::object because the conditional needs a single type.
  result["profile"] = found.has_profile
                          ? py::object(field_text(found.profile, sizeof(found.profile)))
                          : py::object(py::none());
  result["animated"] = found.animated;
  return result;
}

}  // namespace

void register_thumbnail(py::module_& m) {
  // A borrowed pointer: the exception object that register_errors keeps in a static holds the
  // reference. The attribute must exist by now, or the lookup raises and the import fails.
  s_image_error = m.attr("ImageError").ptr();
  m.attr("HAS_THUMBNAIL") = true;
  m.def("thumbnail", &thumbnail, py::arg("src_path"), py::arg("src_data"), py::arg("size"),
        py::arg("dst_path"), py::arg("format"), py::arg("keywords"));
  m.def("read", &read, py::arg("src_path"), py::arg("src_data"), py::arg("type"), py::arg("rotate"),
        py::arg("max_pixels"));
  m.def("info", &info, py::arg("src_path"), py::arg("src_data"));
}

}  // namespace linscale_py

#else  // built without the codecs

namespace linscale_py {

// Defines only the flag; thumbnail, read and info are then absent from the module, so the package
// must test HAS_THUMBNAIL before using them.
void register_thumbnail(pybind11::module_& m) { m.attr("HAS_THUMBNAIL") = false; }

}  // namespace linscale_py

#endif
