// The build without libspng: every PNG is decoded whole by stb_image, and
// there is no zlib to inflate streams with.
#include "files/decode/png_rows.h"
#include "files/decode/png_stream.h"

namespace linscale_cli {

bool png_rows_available() { return false; }

bool decode_png_rows(const PngRowsSource&, PngRowSink, bool* Prefused) {
  if (Prefused) *Prefused = false;
  return false;
}

PngStreamEnd inflate_png_stream(const ImageInput&, bool, uint64_t) { return PNG_STREAM_UNCHECKED; }

}  // namespace linscale_cli
