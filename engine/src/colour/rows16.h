// 16-bit rows to linear light and back (scalar): the twins of
// decode_source_rows.h and encode_pixel_rows.h for uint16_t samples, one table
// per channel (the curve's, or the linear one for alpha and TRANSFER_NONE).
#pragma once

#include <cstdint>

#include "colour/colour_tables.h"
#include "colour/colour_tables16.h"

namespace linscale {

// Splits one interleaved source row (width pixels of n codes) into n linear
// float rows: Psamples[k] receives channel k's width values through
// Ptables[k].
void decode_source_row16(const Colour16Tables* const* Ptables, const uint16_t* Psrc, int32_t width,
                         int32_t n, SampleValue* const* Psamples);

// Encodes width pixels of n channels (channel k's values at Prows[k], coded
// through Ptables[k]) into width * dst_pixel_bytes(n, order) codes at Pdst.
void encode_pixel_row16(const Colour16Tables* const* Ptables, const SampleValue* const* Prows,
                        int32_t width, int32_t n, PixelOrder order, uint16_t* Pdst);

}  // namespace linscale
