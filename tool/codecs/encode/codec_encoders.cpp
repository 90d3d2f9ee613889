#include "codecs/encode/codec_encoders.h"

#include <cstring>

namespace linscale_cli {

// The compressed formats, one line each; each name is an OutputEncoder
// defined in its own file.
#define CODEC_ENCODERS(X) X(JPEG_ENCODER) X(PNG_ENCODER) X(WEBP_ENCODER)

namespace {

#define LIST_ENCODER(encoder) &encoder,
const OutputEncoder* const ENCODERS[] = {CODEC_ENCODERS(LIST_ENCODER)};
#undef LIST_ENCODER

}  // namespace

const OutputEncoder* find_codec_encoder(const char* name) {
  if (!name) return nullptr;
  for (const OutputEncoder* Pencoder : ENCODERS)
    if (std::strcmp(Pencoder->name, name) == 0) return Pencoder;
  return find_output_encoder(name);
}

}  // namespace linscale_cli
