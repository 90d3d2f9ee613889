// Setting up an image resize, shared by the streaming and one-call forms:
// argument checks, the row format and the plan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image_resizer_band.h"
#include "linscale/image_resizer.h"
#include "plan/scale_plan.h"

namespace linscale {

// STATUS_OK, STATUS_INVALID_ARGUMENT for sizes, channel count, option values
// (a destination layout switch unless bytes) or thread count out of range,
// or STATUS_UNKNOWN_FILTER. bytes: 8-bit samples.
int check_image_arguments(int32_t src_width, int32_t src_height, int32_t channels,
                          int32_t dst_width, int32_t dst_height, const char* filter_name,
                          const ResizeOptions& options, bool bytes);

// A stride of a whole image, in bytes from one row's start to the next's: at
// least row_bytes, a whole number of sample_bytes (every row of floats starts
// on a float), and small enough that the last of `rows` rows ends within
// PTRDIFF_MAX bytes of the first row's start, so that no row's offset
// overflows. Negative strides are never valid.
bool stride_valid(ptrdiff_t stride, int32_t rows, ptrdiff_t row_bytes, ptrdiff_t sample_bytes);

// For checked arguments. bytes: 8-bit samples (converted, always clamped).
RowFormat row_format(int32_t src_width, int32_t channels, int32_t dst_width,
                     const ResizeOptions& options, bool bytes);

// The one plan every engine of the image reads (widths and clamping from the
// format); a status. two_threads: build its two tables at once (the resize
// will use several threads anyway).
int build_image_plan(const RowFormat& format, int32_t src_height, int32_t dst_height,
                     const char* filter_name, bool two_threads, OwnedScalePlan* Pplan);

}  // namespace linscale
