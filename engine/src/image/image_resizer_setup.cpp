// Setting up an image resize: argument checks, the row format, the plan.
#include "image/image_resizer_setup.h"

#include <cstdint>

#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "plan/scale_plan.h"

namespace linscale {

int check_image_arguments(int32_t src_width, int32_t src_height, int32_t channels,
                          int32_t dst_width, int32_t dst_height, const char* filter_name,
                          const ResizeOptions& options, bool bytes) {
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
  // Only bytes have a layout other than channel order.
  if (!bytes && (options.dst_bgr || options.dst_grey_as_rgb || options.dst_bottom_up)) {
    return STATUS_INVALID_ARGUMENT;
  }
  if (options.threads < 1) return STATUS_INVALID_ARGUMENT;
  if (filter_name && !find_filter(filter_name)) return STATUS_UNKNOWN_FILTER;
  return STATUS_OK;
}

bool stride_valid(ptrdiff_t stride, int32_t rows, ptrdiff_t row_bytes, ptrdiff_t sample_bytes) {
  if (stride < row_bytes || stride % sample_bytes != 0) return false;
  // stride * (rows - 1) + row_bytes <= PTRDIFF_MAX, without forming the product.
  return rows <= 1 || stride <= (PTRDIFF_MAX - row_bytes) / (rows - 1);
}

RowFormat row_format(int32_t src_width, int32_t channels, int32_t dst_width,
                     const ResizeOptions& options, bool bytes) {
  RowFormat f{};
  f.channels = channels;
  f.src_width = src_width;
  f.dst_width = dst_width;
  const bool has_alpha = options.has_alpha && (channels == 2 || channels == 4);
  f.alpha_channel = has_alpha ? channels - 1 : -1;
  f.premultiply = has_alpha && options.alpha == ALPHA_PREMULTIPLIED;
  f.clamp = bytes || options.clamp;
  if (bytes) {
    f.Ptables = &colour_tables(options.transfer);
    f.linear_mask = linear_channel_mask(channels, options.has_alpha, options.transfer);
    f.order = pixel_order(channels, options);
  }
  return f;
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
  request.sample_hi = format.clamp ? 1.0f : 0.0f;
  request.filter_name = filter_name;
  request.two_threads = two_threads;
  return build_scale_plan(request, Pplan);
}

}  // namespace linscale
