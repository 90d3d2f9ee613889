// The build without libspng: every PNG is decoded whole by stb_image.
#include "png_rows.h"

namespace linscale_cli {

bool png_rows_available() { return false; }

bool decode_png_rows(const PngRowsSource&, PngRowSink) { return false; }

}  // namespace linscale_cli
