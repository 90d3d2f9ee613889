// Setting up an image resize, shared by the streaming and one-call forms:
// argument checks, the row format and the plan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image_resizer_band.h"
#include "linscale/image_resizer.h"
#include "plan/scale_plan.h"

namespace linscale {

// The samples of an image: codes converted through a curve, or linear floats.
enum SampleKind : int32_t {
  SAMPLES_8_BIT = 0,
  SAMPLES_16_BIT = 1,
  SAMPLES_FLOAT = 2,
};

template <class T>
constexpr SampleKind sample_kind_of() {
  return sizeof(T) == 1 ? SAMPLES_8_BIT : sizeof(T) == 2 ? SAMPLES_16_BIT : SAMPLES_FLOAT;
}

// STATUS_OK, STATUS_INVALID_ARGUMENT for sizes, channel count, option values
// (a destination layout switch on floats, a crop window outside the source
// or with a negative value) or thread count out of range, or
// STATUS_UNKNOWN_FILTER.
int check_image_arguments(int32_t src_width, int32_t src_height, int32_t channels,
                          int32_t dst_width, int32_t dst_height, const char* filter_name,
                          const ResizeOptions& options, SampleKind kind);

// The source window of checked options: a width or height of 0 is the whole axis.
struct CropWindow {
  int32_t x, y, width, height;
};
CropWindow crop_window(int32_t src_width, int32_t src_height, const ResizeOptions& options);

// A stride of a whole image, in bytes from one row's start to the next's: at
// least row_bytes, a whole number of sample_bytes (every row of floats starts
// on a float), and small enough that the last of `rows` rows ends within
// PTRDIFF_MAX bytes of the first row's start, so that no row's offset
// overflows. Negative strides are never valid.
bool stride_valid(ptrdiff_t stride, int32_t rows, ptrdiff_t row_bytes, ptrdiff_t sample_bytes);

// For checked arguments; the source rows are the window's. Returns a status
// (STATUS_NO_MEMORY when the 16-bit tables cannot be had).
int row_format(const CropWindow& window, int32_t channels, int32_t dst_width,
               const ResizeOptions& options, SampleKind kind, RowFormat* Pformat);

// The one plan every engine of the image reads (widths and clamping from the
// format); a status. two_threads: build its two tables at once (the resize
// will use several threads anyway).
int build_image_plan(const RowFormat& format, int32_t src_height, int32_t dst_height,
                     const char* filter_name, bool two_threads, OwnedScalePlan* Pplan);

}  // namespace linscale
