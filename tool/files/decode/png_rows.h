// PNG files decoded row by row with libspng, each row handed on as soon as it
// is decoded, so the image is never held whole. Rows come out exactly as
// stb_image would deliver them (png_layout.h); files that are not plain, or
// that libspng cannot decode to the end, are left to stb_image.
#pragma once

#include <cstdint>

#include "files/decode/decoder_fixups.h"
#include "files/decode/png_layout.h"

namespace linscale_cli {

// Takes row y (width * channels bytes, valid during the call).
struct PngRowSink {
  void* Puser;
  void (*take_row)(void* Puser, int32_t y, const uint8_t* Prow);
};

// False when this build has no libspng: every PNG goes to stb_image.
bool png_rows_available();

// A file on its way through libspng: the bytes stb_image would see (after
// the same guards and repairs) and what they decode to.
struct PngRowsSource {
  DecoderInput prepared;
  PngLayout layout;
};

// True when the file is a plain PNG that goes row by row through libspng;
// release *Psource with close_png_rows. False, with nothing to release, for
// every other file, and in a build without libspng.
bool open_png_rows(const ImageInput& input, PngRowsSource* Psource);

// Calls the sink once per row, top to bottom. False when libspng fails at
// any point (damaged data, no memory), after which the sink may have seen
// some rows. *Prefused, when given, tells whether the file is refused
// outright (its stream inflates beyond png_inflate_bound, decoder_bounds.h),
// which stb_image's path would refuse too: no use trying it.
bool decode_png_rows(const PngRowsSource& source, PngRowSink sink, bool* Prefused = nullptr);

void close_png_rows(PngRowsSource* Psource);

}  // namespace linscale_cli
