// Setting up an image resize: argument checks, the row format, the plan.
#include "image/image_resizer_setup.h"

#include <cstdint>

#include "colour/colour_tables16.h"
#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "plan/scale_plan.h"

namespace linscale {

namespace {

// A window's start and length on an axis of `size` samples: none negative,
// length 0 (the whole axis) only from 0, else within the axis (in 64 bits:
// the sum of two int32 may overflow).
bool crop_axis_valid(int32_t start, int32_t length, int32_t size) {
  // With negatives gone, a start of 10 and a length of 90 fit an axis of 100, while a length of 91
  // does not.
  if (start < 0 || length < 0) return false;
  // A zero length with a start above 0 is refused, since crop_window would widen it to the full
  // axis and the window would then run past the end.
  if (length == 0) return start == 0;
  return int64_t{start} + length <= size;
}

}  // namespace

int check_image_arguments(int32_t src_width, int32_t src_height, int32_t channels,
                          int32_t dst_width, int32_t dst_height, const char* filter_name,
                          const ResizeOptions& options, SampleKind kind) {
  if (!length_valid(src_width, MAX_SOURCE_LENGTH) || !length_valid(src_height, MAX_SOURCE_LENGTH) ||
      !length_valid(dst_width, MAX_DESTINATION_LENGTH) ||
      !length_valid(dst_height, MAX_DESTINATION_LENGTH) ||
      !length_valid(channels, MAX_IMAGE_CHANNELS)) {
    return STATUS_INVALID_ARGUMENT;
  }
  // Enum values come from the caller's memory: any int may be there.
  const int32_t transfer = options.transfer;
  const int32_t alpha = options.alpha;
  if (transfer < TRANSFER_POWER_1_75 || transfer > TRANSFER_NONE) return STATUS_INVALID_ARGUMENT;
  if (alpha < ALPHA_SEPARATE || alpha > ALPHA_PREMULTIPLIED) return STATUS_INVALID_ARGUMENT;
  // Floats have no layout other than channel order.
  if (kind == SAMPLES_FLOAT &&
      (options.dst_bgr || options.dst_grey_as_rgb || options.dst_bottom_up)) {
    return STATUS_INVALID_ARGUMENT;
  }
  // src_width and src_height have already been found in range here, so each window is measured
  // against a real axis.
  if (!crop_axis_valid(options.src_crop_x, options.src_crop_width, src_width) ||
      !crop_axis_valid(options.src_crop_y, options.src_crop_height, src_height)) {
    return STATUS_INVALID_ARGUMENT;
  }
  if (options.threads < 1) return STATUS_INVALID_ARGUMENT;
  // The filter is looked up last, so a call with both a bad size and an unknown name reports the
  // invalid argument.
  if (filter_name && !find_filter(filter_name)) return STATUS_UNKNOWN_FILTER;
  return STATUS_OK;
}

bool stride_valid(ptrdiff_t stride, int32_t rows, ptrdiff_t row_bytes, ptrdiff_t sample_bytes) {
  // Passing this with a positive row_bytes makes the stride positive too. The division below is
  // reached only with two or more rows, so its divisor is at least 1.
  if (stride < row_bytes || stride % sample_bytes != 0) return false;
  // stride * (rows - 1) + row_bytes <= PTRDIFF_MAX, without forming the product.
  return rows <= 1 || stride <= (PTRDIFF_MAX - row_bytes) / (rows - 1);
}

CropWindow crop_window(int32_t src_width, int32_t src_height, const ResizeOptions& options) {
  CropWindow w;
  w.x = options.src_crop_x;
  w.y = options.src_crop_y;
  // Relies on crop_axis_valid, which allows a zero length only from position 0: the full length
  // put in here then still ends at the axis's end.
  w.width = options.src_crop_width > 0 ? options.src_crop_width : src_width;
  w.height = options.src_crop_height > 0 ? options.src_crop_height : src_height;
  return w;
}

int row_format(const CropWindow& window, int32_t channels, int32_t dst_width,
               const ResizeOptions& options, SampleKind kind, RowFormat* Pformat) {
  RowFormat& f = *Pformat;
  // Clearing everything first leaves null tables and a zero mask wherever the sample kind sets
  // none, and drops what an earlier use of the struct left behind.
  f = RowFormat{};
  f.channels = channels;
  f.src_x0 = window.x;
  // The engines see only the window: for columns 10 to 59 of a 100-pixel row, src_x0 is 10 and
  // src_width is 50.
  f.src_width = window.width;
  f.dst_width = dst_width;
  // has_alpha counts only with two or four channels; otherwise alpha_channel is -1, which matches
  // no channel index in the band's loops.
  const bool has_alpha = options.has_alpha && (channels == 2 || channels == 4);
  f.alpha_channel = has_alpha ? channels - 1 : -1;
  f.premultiply = has_alpha && options.alpha == ALPHA_PREMULTIPLIED;
  f.clamp = kind != SAMPLES_FLOAT || options.clamp;
  // Floats are done at this point: they are copied without tables, and the checks have refused
  // every layout switch for them.
  if (kind == SAMPLES_FLOAT) return STATUS_OK;
  // The mask has to be set before the 16-bit loop below, which reads it to choose the tables of
  // each channel.
  f.linear_mask = linear_channel_mask(channels, options.has_alpha, options.transfer);
  f.order = pixel_order(channels, options);
  if (kind == SAMPLES_8_BIT) {
    f.Ptables = &colour_tables(options.transfer);
  } else {
    for (int32_t k = 0; k < channels; ++k) {
      f.Ptables16[k] =
          colour16_tables(is_linear_channel(f.linear_mask, k) ? TRANSFER_NONE : options.transfer);
      // On this return the format is only partly filled and must not be given to a band.
      if (!f.Ptables16[k]) return STATUS_NO_MEMORY;
    }
  }
  return STATUS_OK;
}

int build_image_plan(const RowFormat& format, int32_t src_height, int32_t dst_height,
                     const char* filter_name, bool two_threads, OwnedScalePlan* Pplan) {
  ScalePlanRequest request;
  request.x.src_length = format.src_width;
  request.x.dst_length = format.dst_width;
  request.y.src_length = src_height;
  request.y.dst_length = dst_height;
  request.edge_mode = EDGE_CLAMP;
  // Equal bounds mean no clamping.
  request.sample_lo = 0.0f;
  // With clamping the bounds are 0 and 1; without it both are 0.
  request.sample_hi = format.clamp ? 1.0f : 0.0f;
  request.filter_name = filter_name;
  request.two_threads = two_threads;
  return build_scale_plan(request, Pplan);
}

}  // namespace linscale
