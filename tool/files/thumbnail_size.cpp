/*
 * Turns size text into a box and a mode, then applies them to a source's dimensions to get the
 * output size and the source window, all in integer arithmetic. The parser builds its result in a
 * local and copies it out only on success, so a rejected text leaves the caller's value untouched.
 * The mode it picks tells the geometry switch which side is free and still 0. Source sides must be
 * at least 1, since they serve as divisors.
 */
#include "files/thumbnail_size.h"

#include <algorithm>
#include <cstdint>

namespace linscale_cli {

namespace {

// Decimal digits up to `end` or the first non-digit; false for none, or a
// value above max_side or below 1.
bool parse_side(const char** PPtext, int32_t max_side, int32_t* Pside) {
  const char* Ptext = *PPtext;
  int64_t value = 0;
  int32_t digits = 0;
  while (*Ptext >= '0' && *Ptext <= '9') {
    value = value * 10 + (*Ptext - '0');
    // Tested after each digit, so a long run of digits stops before value can overflow. Leading
    // zeros pass: "007" is 7.
    if (value > max_side) return false;
    ++Ptext;
    ++digits;
  }
  if (digits == 0 || value < 1) return false;
  *PPtext = Ptext;
  *Pside = static_cast<int32_t>(value);
  return true;
}

// numerator / denominator rounded to the nearest integer, halves up, at least 1.
int32_t scaled_side(int64_t side, int64_t numerator, int64_t denominator) {
  // Adding half the divisor before the truncating division rounds halves up: 5 * 1 / 2 gives (10 +
  // 2) / 4 = 3.
  const int64_t rounded = (2 * side * numerator + denominator) / (2 * denominator);
  return static_cast<int32_t>(std::max<int64_t>(1, rounded));
}

}  // namespace

bool parse_thumbnail_size(const char* Ptext, int32_t max_side, ThumbnailSize* Psize) {
  if (!Ptext) return false;
  ThumbnailSize size{0, 0, SIZE_FIT};
  if (*Ptext == 'x') {
    ++Ptext;
    if (!parse_side(&Ptext, max_side, &size.height) || *Ptext != '\0') return false;
    size.mode = SIZE_FROM_HEIGHT;
  } else {
    if (!parse_side(&Ptext, max_side, &size.width)) return false;
    if (*Ptext == '\0') {
      size.height = size.width;
    } else if (*Ptext++ != 'x') {
      return false;
    } else if (*Ptext == '\0') {
      // The failed test above has already stepped past the 'x', so this looks at what follows it.
      size.mode = SIZE_FROM_WIDTH;
    } else {
      if (!parse_side(&Ptext, max_side, &size.height)) return false;
      if (*Ptext == '!') {
        size.mode = SIZE_EXACT;
        ++Ptext;
      }
      if (*Ptext != '\0') return false;
    }
  }
  *Psize = size;
  return true;
}

ThumbnailGeometry thumbnail_geometry(int32_t src_width, int32_t src_height,
                                     const ThumbnailSize& size, bool crop, bool no_enlarge) {
  ThumbnailGeometry g{0, 0, 0, 0, src_width, src_height};
  int32_t box_w = size.width, box_h = size.height;
  switch (size.mode) {
    case SIZE_EXACT:
      g.dst_width = box_w;
      g.dst_height = box_h;
      break;
    case SIZE_FROM_WIDTH:
      g.dst_width = box_w;
      g.dst_height = scaled_side(src_height, box_w, src_width);
      break;
    case SIZE_FROM_HEIGHT:
      g.dst_height = box_h;
      g.dst_width = scaled_side(src_width, box_h, src_height);
      break;
    case SIZE_FIT:
      if (crop) {
        if (no_enlarge) {
          // Clamping comes before the shapes are compared, so the window takes the clamped box's
          // shape: 256x192 on a 200x400 source becomes 200x192.
          box_w = std::min(box_w, src_width);
          box_h = std::min(box_h, src_height);
        }
        g.dst_width = box_w;
        g.dst_height = box_h;
        // The largest centred window with the box's shape: the side that is
        // too long for that shape is cut.
        if (int64_t{src_width} * box_h > int64_t{src_height} * box_w) {
          g.crop_width = std::min(src_width, scaled_side(src_height, box_w, box_h));
        } else {
          g.crop_height = std::min(src_height, scaled_side(src_width, box_h, box_w));
        }
        // The uncut axis still has the full source length, so its offset is 0.
        g.crop_x = (src_width - g.crop_width) / 2;
        g.crop_y = (src_height - g.crop_height) / 2;
        return g;
      }
      // The axis that limits the scale decides; the other follows the shape.
      if (int64_t{src_width} * box_h > int64_t{src_height} * box_w) {
        // A 1000x500 source in 256x192 compares 192000 with 128000 and becomes 256x128.
        g.dst_width = box_w;
        g.dst_height = scaled_side(src_height, box_w, src_width);
      } else {
        g.dst_height = box_h;
        g.dst_width = scaled_side(src_width, box_h, src_height);
      }
      break;
  }
  // Cropped results have already returned.
  if (no_enlarge && (g.dst_width > src_width || g.dst_height > src_height)) {
    if (size.mode == SIZE_EXACT) {
      g.dst_width = std::min(g.dst_width, src_width);
      g.dst_height = std::min(g.dst_height, src_height);
    } else {
      g.dst_width = src_width;
      g.dst_height = src_height;
    }
  }
  return g;
}

}  // namespace linscale_cli
