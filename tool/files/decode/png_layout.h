// What the stb_image decoder makes of a PNG's chunks, read without decoding
// them: size, channels, palette and transparency, so that rows decoded by
// another library can be turned into exactly the bytes stb_image gives.
// Only plain files qualify (IHDR, then at most one PLTE and one tRNS, one
// unbroken run of IDAT chunks, IEND, ancillary chunks anywhere between, no
// interlacing); any other file is left to stb_image whole, since its quirks
// with odd chunk orders are its own.
#pragma once

#include <cstdint>

#include "files/decode/image_loader.h"

namespace linscale_cli {

struct PngLayout {
  int32_t width;
  int32_t height;
  int32_t depth;             // bits per sample: 1, 2, 4, 8 or 16
  int32_t colour_type;       // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int32_t channels;          // what stb_image delivers: 1..4
  bool has_trns;             // a tRNS chunk on a grey or RGB image
  uint8_t trns8[3];          // its key as stb_image compares it at 8 bits or fewer
  uint16_t trns16[3];        // and at 16 bits
  uint8_t palette[256 * 4];  // RGBA entries, alpha 255 where no tRNS entry
};

// True when the file (already repaired by prepare_for_decoder) is plain in the
// sense above and stb_image would accept its chunks; fills *Playout.
bool read_png_layout(const ImageInput& input, PngLayout* Playout);

// Bytes of one decoded row as the file stores it (big-endian 16-bit samples,
// packed samples below 8 bits), without the filter byte.
size_t png_raw_row_bytes(const PngLayout& layout);

// Turns one stored row into width * channels interleaved 8-bit samples,
// exactly as stb_image would deliver them.
void convert_png_row(const PngLayout& layout, const uint8_t* Praw, uint8_t* Pout);

}  // namespace linscale_cli
