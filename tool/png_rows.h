// PNG files decoded row by row with libspng, each row handed on as soon as it
// is decoded, so the image is never held whole. Rows come out exactly as
// stb_image would deliver them (png_layout.h); files that are not plain, or
// that libspng cannot decode to the end, are left to stb_image.
#pragma once

#include <cstdint>

#include "png_layout.h"

namespace linscale_cli {

// Takes row y (width * channels bytes, valid during the call).
struct PngRowSink {
  void* Puser;
  void (*take_row)(void* Puser, int32_t y, const uint8_t* Prow);
};

// False when this build has no libspng: every PNG goes to stb_image.
bool png_rows_available();

// Decodes a file for which read_png_layout gave *Playout, calling the sink
// once per row, top to bottom. False when libspng fails at any point (damaged
// data, no memory), after which the sink may have seen some rows.
bool decode_png_rows(const ImageInput& input, const PngLayout& layout, PngRowSink sink);

}  // namespace linscale_cli
