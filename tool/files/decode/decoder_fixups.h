// Repairs of a file's bytes before decoding, for what the decoder would
// otherwise take from its own uninitialised stack or hand a null pointer:
// - a PNG or BMP palette shorter than its pixel indices can reach is padded
//   with black entries (the decoder keeps palettes in stack arrays and looks
//   indices up unchecked); a PNG whose tRNS is longer than such a palette as
//   stored is refused, as the decoder would refuse it unpadded;
// - a BMP whose palette would have a negative length is refused;
// - zero-length PNG IDAT chunks are dropped (the decoder copies them from a
//   null buffer).
// The copy is made only when something needs repairing; most files go to the
// decoder as they are. PNG chunk CRCs are not checked by the decoder, so a
// lengthened PLTE keeps its old one.
#pragma once

#include <cstdint>

#include "files/decode/image_loader.h"

namespace linscale_cli {

struct DecoderInput {
  ImageInput input;  // what to decode: the caller's bytes or Powned
  uint8_t* Powned;   // a repaired copy, or null
};

enum PrepareStatus : int {
  PREPARE_OK = 0,
  PREPARE_REFUSED = 1,
  PREPARE_NO_MEMORY = 2,
};

PrepareStatus prepare_for_decoder(const ImageInput& input, DecoderInput* Pprepared);

void free_decoder_input(DecoderInput* Pprepared);

}  // namespace linscale_cli
