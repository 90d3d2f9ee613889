/*
 * Converts 16-bit rows one sample at a time: decoding looks each code up in its channel's table,
 * and encoding visits a pixel's destination samples in order, asking which channel feeds each.
 */
#include "colour/rows16.h"

namespace linscale {

void decode_source_row16(const Colour16Tables* const* Ptables, const uint16_t* Psrc, int32_t width,
                         int32_t n, SampleValue* const* Psamples) {
  for (int32_t x = 0; x < width; ++x) {
    // Psrc steps through the channels inside a pixel, so the pixel loop must stay outermost.
    for (int32_t k = 0; k < n; ++k) Psamples[k][x] = Ptables[k]->code_to_linear[*Psrc++];
  }
}

void encode_pixel_row16(const Colour16Tables* const* Ptables, const SampleValue* const* Prows,
                        int32_t width, int32_t n, PixelOrder order, uint16_t* Pdst) {
  const int32_t m = dst_pixel_bytes(n, order);
  for (int32_t x = 0; x < width; ++x) {
    for (int32_t j = 0; j < m; ++j) {
      const int32_t k = dst_byte_channel(j, n, order);
      *Pdst++ = encode_sample16(*Ptables[k], Prows[k][x]);
    }
  }
}

}  // namespace linscale
