// Thumbnail sizes: the size grammar ("256", "256x192", "256x", "x192",
// "256x192!"), the shape-keeping fit inside a box, and the crop window that
// fills the box. Pure arithmetic, shared by the thumbnailer and Python.
#pragma once

#include <cstdint>

namespace linscale_cli {

enum SizeMode : int32_t {
  SIZE_FIT = 0,      // inside the box, keeping the shape ("256", "256x192")
  SIZE_FROM_WIDTH,   // this width, the height from the shape ("256x")
  SIZE_FROM_HEIGHT,  // this height, the width from the shape ("x192")
  SIZE_EXACT,        // exactly the box, distorting ("256x192!")
};

struct ThumbnailSize {
  int32_t width;   // the box; 0 for the free side of SIZE_FROM_HEIGHT
  int32_t height;  // 0 for the free side of SIZE_FROM_WIDTH
  SizeMode mode;
};

// Parses the grammar above; sides are 1..max_side decimal digits with no
// sign or spaces. False for anything else.
bool parse_thumbnail_size(const char* Ptext, int32_t max_side, ThumbnailSize* Psize);

// Where a source goes: the output size, and the window of the (upright)
// source that fills it. Without crop the window is the whole source.
struct ThumbnailGeometry {
  int32_t dst_width;
  int32_t dst_height;
  int32_t crop_x;  // the window's left column and top row in the source
  int32_t crop_y;
  int32_t crop_width;
  int32_t crop_height;
};

// The geometry of an upright source of src_width x src_height for `size`.
// A free side is the other side's scale times the source's, rounded to the
// nearest pixel (halves up) and at least 1: 1280x960 with "x100" gives
// 133x100. With crop (SIZE_FIT only; the other modes ignore it) the output is
// the box and the window the largest centred part of the source with the
// box's shape (its sides rounded to the nearest pixel, its offset
// floor((src - window) / 2)). With no_enlarge an output larger than the
// source on either axis is scaled down to fit the source (the box is
// treated as at most the source's size), keeping the shape.
ThumbnailGeometry thumbnail_geometry(int32_t src_width, int32_t src_height,
                                     const ThumbnailSize& size, bool crop, bool no_enlarge);

}  // namespace linscale_cli
