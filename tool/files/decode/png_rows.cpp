#include "files/decode/png_rows.h"

#include "files/decode/decoder_bounds.h"
#include "files/decode/decoder_guards.h"
#include "files/read/format_bytes.h"

namespace linscale_cli {

bool open_png_rows(const ImageInput& input, PngRowsSource* Psource) {
  if (!png_rows_available() || detect_format(input.Pdata, input.size) != FORMAT_PNG) return false;
  // Past the same guards and repairs as stb_image, so both see the same bytes.
  if (!safe_to_decode(input) || !pixel_data_fits(input)) return false;
  if (prepare_for_decoder(input, &Psource->prepared) != PREPARE_OK) return false;
  if (read_png_layout(Psource->prepared.input, &Psource->layout)) return true;
  close_png_rows(Psource);
  return false;
}

void close_png_rows(PngRowsSource* Psource) { free_decoder_input(&Psource->prepared); }

}  // namespace linscale_cli
