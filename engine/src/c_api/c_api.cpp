// The C interface (linscale/linscale.h): argument checks the C++ calls cannot
// make (null handles and out-pointers), option conversion, and a catch at every
// entry so that no C++ exception reaches a C caller.
#include "linscale/linscale.h"

#include <new>

#include "linscale/filters.h"
#include "linscale/image_resizer.h"
#include "linscale/status.h"

// Statuses are returned and options are cast across the C boundary as plain numbers, with no
// mapping table between the two sets. A value changed on one side only stops the build here
// instead of silently changing meaning for C callers.
static_assert(LINSCALE_STATUS_OK == linscale::STATUS_OK, "status values");
static_assert(LINSCALE_STATUS_NO_MEMORY == linscale::STATUS_NO_MEMORY, "status values");
static_assert(LINSCALE_STATUS_UNKNOWN_FILTER == linscale::STATUS_UNKNOWN_FILTER, "status values");
static_assert(LINSCALE_STATUS_SCAN_BUF_FULL == linscale::STATUS_SCAN_BUF_FULL, "status values");
static_assert(LINSCALE_STATUS_LIST_TOO_LONG == linscale::STATUS_LIST_TOO_LONG, "status values");
static_assert(LINSCALE_STATUS_INVALID_ARGUMENT == linscale::STATUS_INVALID_ARGUMENT,
              "status values");
static_assert(LINSCALE_STATUS_NO_WEIGHTS == linscale::STATUS_NO_WEIGHTS, "status values");
static_assert(LINSCALE_TRANSFER_POWER_1_75 == linscale::TRANSFER_POWER_1_75, "transfer values");
static_assert(LINSCALE_TRANSFER_SRGB == linscale::TRANSFER_SRGB, "transfer values");
static_assert(LINSCALE_TRANSFER_NONE == linscale::TRANSFER_NONE, "transfer values");
static_assert(LINSCALE_ALPHA_SEPARATE == linscale::ALPHA_SEPARATE, "alpha values");
static_assert(LINSCALE_ALPHA_PREMULTIPLIED == linscale::ALPHA_PREMULTIPLIED, "alpha values");

// The build passes the project's version; the header's macros must agree.
static_assert(LINSCALE_VERSION_MAJOR == LINSCALE_BUILD_VERSION_MAJOR &&
                  LINSCALE_VERSION_MINOR == LINSCALE_BUILD_VERSION_MINOR &&
                  LINSCALE_VERSION_PATCH == LINSCALE_BUILD_VERSION_PATCH,
              "linscale.h's version differs from the project's: update LINSCALE_VERSION_*");

// C callers hold only a pointer to this type, whose contents they cannot see. The resizer is held
// by value, so one delete frees both. The templates below reach it as `resizer`, a name both
// handle structs must share.
struct linscale_resizer {
  linscale::ImageResizer resizer;
};

struct linscale_float_resizer {
  linscale::FloatImageResizer resizer;
};

namespace {

// Option values outside the enums pass through unchanged, so that the C++
// checks refuse them as they refuse any other.
linscale::ResizeOptions to_cpp(const linscale_options* Poptions) {
  // A null pointer becomes the default set here, so the conversion below has a single path for
  // both cases.
  const linscale_options options = Poptions ? *Poptions : linscale_default_options();
  linscale::ResizeOptions cpp;
  cpp.transfer = static_cast<linscale::TransferCurve>(options.transfer);
  cpp.alpha = static_cast<linscale::AlphaMode>(options.alpha);
  // The two flags are C ints where any nonzero value means true: 2 and -1 both become true, like
  // 1.
  cpp.has_alpha = options.has_alpha != 0;
  cpp.clamp = options.clamp != 0;
  // Thread count and crop window are copied unchecked too; a bad value shows up as the status of
  // the call that receives these options.
  cpp.threads = options.threads;
  cpp.src_crop_x = options.src_crop_x;
  cpp.src_crop_y = options.src_crop_y;
  cpp.src_crop_width = options.src_crop_width;
  cpp.src_crop_height = options.src_crop_height;
  return cpp;
}

// The C++ API catches its own exceptions; anything that still escapes it
// (an allocation in a wrapper) is reported as the lack of memory it is.
int status_of_exception() { return LINSCALE_STATUS_NO_MEMORY; }

// Shared by both resizer kinds; Handle is deduced from the out-pointer. The handle is published in
// *PPout only after its status proves good, so a caller never sees one that failed construction.
template <class Handle>
int create(Handle** PPout, int32_t src_width, int32_t src_height, int32_t channels,
           int32_t dst_width, int32_t dst_height, const char* filter_name,
           const linscale_options* Poptions) {
  // This check must precede the first write through PPout. Clearing the target next means each
  // later failure, exceptions included, leaves null there.
  if (!PPout) return LINSCALE_STATUS_INVALID_ARGUMENT;
  *PPout = nullptr;
  try {
    // The outer braces initialise the handle struct, the inner ones call the resizer's
    // constructor. The nothrow form turns a lack of memory for the handle itself into null; an
    // exception from the constructor or the conversion still goes to the catch, and the language
    // then releases the handle's storage.
    Handle* Phandle = new (std::nothrow) Handle{{src_width, src_height, channels, dst_width,
                                                 dst_height, filter_name, to_cpp(Poptions)}};
    if (!Phandle) return LINSCALE_STATUS_NO_MEMORY;
    // The resizer reports a failed construction through its status, so a non-null handle is not
    // yet a success. The status is copied out before the delete, since it lives inside the handle.
    const int status = Phandle->resizer.status();
    if (status != LINSCALE_STATUS_OK) {
      delete Phandle;
      return status;
    }
    *PPout = Phandle;
    return LINSCALE_STATUS_OK;
  } catch (...) {
    return status_of_exception();
  }
}

template <class Handle, class T>
int push_row(Handle* Phandle, const T* Prow) {
  // Refused before the resizer is touched, so its kept status and its place in the image do not
  // change.
  if (!Phandle || !Prow) return LINSCALE_STATUS_INVALID_ARGUMENT;
  try {
    // With src_height 2, a third push is refused while the status is still 0, and the caller gets
    // 5, INVALID_ARGUMENT. If an earlier push had run out of memory, the same refusal would return
    // the kept 1 instead.
    if (Phandle->resizer.push_src_row(Prow)) return LINSCALE_STATUS_OK;
    const int status = Phandle->resizer.status();
    // Still OK after a refused push: the row came after the last one.
    return status == LINSCALE_STATUS_OK ? LINSCALE_STATUS_INVALID_ARGUMENT : status;
  } catch (...) {
    return status_of_exception();
  }
}

// T appears only in the return type and cannot be deduced, so it comes first and callers name it:
// pull_row<uint8_t>(resizer). A null result can mean that more source is needed, that the image is
// finished or that something failed; only the status tells a failure apart.
template <class T, class Handle>
const T* pull_row(Handle* Phandle) {
  if (!Phandle) return nullptr;
  try {
    return Phandle->resizer.pull_dst_row();
  } catch (...) {
    return nullptr;
  }
}

template <class Handle>
int handle_status(const Handle* Phandle) {
  return Phandle ? Phandle->resizer.status() : LINSCALE_STATUS_INVALID_ARGUMENT;
}

// The sample type T selects the resize_image overload for bytes, 16-bit samples or floats;
// everything else is common to the three. Arguments are passed on as given, and the callee's
// status is returned unchanged.
template <class T>
int resize(const T* Psrc, int32_t src_width, int32_t src_height, ptrdiff_t src_stride, T* Pdst,
           int32_t dst_width, int32_t dst_height, ptrdiff_t dst_stride, int32_t channels,
           const char* filter_name, const linscale_options* Poptions) {
  try {
    return linscale::resize_image(Psrc, src_width, src_height, src_stride, Pdst, dst_width,
                                  dst_height, dst_stride, channels, filter_name,
                                  to_cpp(Poptions));
  } catch (...) {
    return status_of_exception();
  }
}

}  // namespace

extern "C" {

linscale_options linscale_default_options(void) {
  // The initialiser is positional, so its values must follow the field order of linscale_options:
  // transfer, alpha, has_alpha, clamp, threads, then the four crop values. A field inserted in the
  // middle of the struct needs its value at the same place in the macro.
  const linscale_options options = LINSCALE_OPTIONS_INIT;
  return options;
}

const char* linscale_status_message(int status) { return linscale::status_message(status); }

const char* linscale_version(void) { return LINSCALE_VERSION_STRING; }

int32_t linscale_version_number(void) {
  // Version 0.3.0 gives 0 + 300 + 0 = 300. The numbers sort like the versions only while minor and
  // patch stay below 100.
  return LINSCALE_VERSION_MAJOR * 10000 + LINSCALE_VERSION_MINOR * 100 + LINSCALE_VERSION_PATCH;
}

int32_t linscale_filter_count(void) { return linscale::filter_count(); }

// The index goes on unchecked, so the NULL promised for a bad one has to come from filter_name_at.
const char* linscale_filter_name(int32_t index) { return linscale::filter_name_at(index); }

int linscale_resize_image(const uint8_t* src, int32_t src_width, int32_t src_height,
                          ptrdiff_t src_stride, uint8_t* dst, int32_t dst_width,
                          int32_t dst_height, ptrdiff_t dst_stride, int32_t channels,
                          const char* filter_name, const linscale_options* options) {
  return resize(src, src_width, src_height, src_stride, dst, dst_width, dst_height, dst_stride,
                channels, filter_name, options);
}

// Strides count bytes although the pointers are to two-byte samples: a packed row of 640 pixels
// with 3 channels has a stride of 640 * 3 * 2 = 3840.
int linscale_resize_image_u16(const uint16_t* src, int32_t src_width, int32_t src_height,
                              ptrdiff_t src_stride, uint16_t* dst, int32_t dst_width,
                              int32_t dst_height, ptrdiff_t dst_stride, int32_t channels,
                              const char* filter_name, const linscale_options* options) {
  return resize(src, src_width, src_height, src_stride, dst, dst_width, dst_height, dst_stride,
                channels, filter_name, options);
}

int linscale_resize_image_float(const float* src, int32_t src_width, int32_t src_height,
                                ptrdiff_t src_stride, float* dst, int32_t dst_width,
                                int32_t dst_height, ptrdiff_t dst_stride, int32_t channels,
                                const char* filter_name, const linscale_options* options) {
  return resize(src, src_width, src_height, src_stride, dst, dst_width, dst_height, dst_stride,
                channels, filter_name, options);
}

int linscale_resizer_create(linscale_resizer** out, int32_t src_width, int32_t src_height,
                            int32_t channels, int32_t dst_width, int32_t dst_height,
                            const char* filter_name, const linscale_options* options) {
  return create(out, src_width, src_height, channels, dst_width, dst_height, filter_name,
                options);
}

int linscale_resizer_push_row(linscale_resizer* resizer, const uint8_t* src_row) {
  return push_row(resizer, src_row);
}

const uint8_t* linscale_resizer_pull_row(linscale_resizer* resizer) {
  return pull_row<uint8_t>(resizer);
}

int linscale_resizer_status(const linscale_resizer* resizer) { return handle_status(resizer); }

// Deleting null does nothing, which is what allows a NULL handle. Rows pulled earlier belong to
// the resizer and become invalid here.
void linscale_resizer_destroy(linscale_resizer* resizer) { delete resizer; }

int linscale_float_resizer_create(linscale_float_resizer** out, int32_t src_width,
                                  int32_t src_height, int32_t channels, int32_t dst_width,
                                  int32_t dst_height, const char* filter_name,
                                  const linscale_options* options) {
  return create(out, src_width, src_height, channels, dst_width, dst_height, filter_name,
                options);
}

int linscale_float_resizer_push_row(linscale_float_resizer* resizer, const float* src_row) {
  return push_row(resizer, src_row);
}

const float* linscale_float_resizer_pull_row(linscale_float_resizer* resizer) {
  return pull_row<float>(resizer);
}

int linscale_float_resizer_status(const linscale_float_resizer* resizer) {
  return handle_status(resizer);
}

// The two handle kinds are unrelated struct types, so the compiler can catch a handle passed to
// the wrong family; each must go to its own destroy.
void linscale_float_resizer_destroy(linscale_float_resizer* resizer) { delete resizer; }

}  // extern "C"
