/*
 * Validates the arguments of an image resize and turns accepted ones into a format and a scale
 * plan. check_image_arguments has to pass first, because image_format and build_image_plan use the
 * sizes, channel count and option values without testing them again. stride_valid depends on
 * nothing but its own arguments.
 */
#include "image/image_resizer_checks.h"

#include <cstdint>

#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "plan/scale_plan.h"

namespace linscale {

namespace {

bool length_valid(int32_t length, int32_t max) { return length >= 1 && length <= max; }

}  // namespace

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
  // Testing both ends covers the whole enum, as long as these two stay its lowest and highest
  // values.
  if (transfer < TRANSFER_POWER_1_75 || transfer > TRANSFER_NONE) return STATUS_INVALID_ARGUMENT;
  if (alpha < ALPHA_SEPARATE || alpha > ALPHA_PREMULTIPLIED) return STATUS_INVALID_ARGUMENT;
  // Only bytes have a layout other than channel order.
  if (!bytes && (options.dst_bgr || options.dst_grey_as_rgb || options.dst_bottom_up)) {
    return STATUS_INVALID_ARGUMENT;
  }
  if (options.threads < 1) return STATUS_INVALID_ARGUMENT;
  // A null name passes here and goes on to the plan as it is; only a given name has to be known.
  if (filter_name && !find_filter(filter_name)) return STATUS_UNKNOWN_FILTER;
  return STATUS_OK;
}

bool stride_valid(ptrdiff_t stride, int32_t rows, ptrdiff_t row_bytes, ptrdiff_t sample_bytes) {
  // With a positive row_bytes the first test also turns away zero and negative strides.
  if (stride < row_bytes || stride % sample_bytes != 0) return false;
  // stride * (rows - 1) + row_bytes <= PTRDIFF_MAX, without forming the product.
  return rows <= 1 || stride <= (PTRDIFF_MAX - row_bytes) / (rows - 1);
}

ImageFormat image_format(int32_t src_width, int32_t channels, int32_t dst_width,
                         const ResizeOptions& options, bool bytes) {
  ImageFormat f{};
  f.channels = channels;
  f.src_width = src_width;
  f.dst_width = dst_width;
  // Alpha exists only with two or four channels and is then the last one: index 1 or 3. With three
  // channels has_alpha leaves alpha_channel at -1 and premultiply off.
  const bool has_alpha = options.has_alpha && (channels == 2 || channels == 4);
  f.alpha_channel = has_alpha ? channels - 1 : -1;
  f.premultiply = has_alpha && options.alpha == ALPHA_PREMULTIPLIED;
  // Bytes are limited to 0..1 whatever the option says; floats follow it.
  f.clamp = bytes || options.clamp;
  if (bytes) {
    f.Ptables = &colour_tables(options.transfer);
    f.linear_mask = linear_channel_mask(channels, options.has_alpha, options.transfer);
    f.order = pixel_order(channels, options);
  }
  return f;
}

int build_image_plan(int32_t src_width, int32_t src_height, int32_t dst_width, int32_t dst_height,
                     const char* filter_name, bool clamp, bool two_threads, ScalePlan** PPplan) {
  // Equal bounds mean no clamping.
  const float hi = clamp ? 1.0f : 0.0f;
  return build_scale_plan(src_width, src_height, dst_width, dst_height, EDGE_CLAMP, 0.0f, hi,
                          filter_name, nullptr, nullptr, 1.0f, 1.0f, 0.0f, 0.0f, PPplan,
                          two_threads);
}

}  // namespace linscale
