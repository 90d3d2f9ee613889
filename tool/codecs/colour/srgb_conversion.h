// Decoded rows into sRGB, through Little CMS: an embedded profile (RGB,
// grey or CMYK, inverted Adobe CMYK too) is converted to the sRGB profile
// before resampling; CMYK without a profile is inverted plainly, as common
// decoders do (R = (255-C)(255-K)/255, and so on). Alpha passes unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/decode/image_decoder.h"

namespace linscale_cli {

// One conversion; opaque. Converting rows does not change it, so one
// conversion may serve several threads.
struct SrgbConversion;

struct SrgbConversionPlan {
  // Samples per pixel after the conversion: grey stays grey (1 or 2),
  // RGB stays RGB (3 or 4), CMYK becomes RGB (3).
  int32_t channels;
  int32_t bits;  // the same as the source's
  // True when rows must go through convert_rows_to_srgb; false when they
  // already are sRGB (no profile, or an sRGB one) and pass unchanged.
  bool converts;
};

// Plans the conversion of rows laid out as `info` says (its model, channels,
// bits, cmyk_inverted and meta.icc) into sRGB. Null *Pconversion when
// nothing needs converting. A profile that is damaged or does not fit the
// pixels (an RGB profile on a grey image, say) is ignored, as common viewers
// do: the pixels are taken as sRGB (CMYK inverted plainly), and Pmessage
// (message_size bytes) says so in one line; otherwise Pmessage is empty.
// False only when memory runs out.
bool plan_srgb_conversion(const DecodedImageInfo& info, SrgbConversionPlan* Pplan,
                          SrgbConversion** Pconversion, char* Pmessage, size_t message_size);

// Converts `width` pixels of one row; Psrc and Pdst must not overlap. Pdst
// holds width * Pplan->channels samples.
void convert_rows_to_srgb(const SrgbConversion* Pconversion, const uint8_t* Psrc, uint8_t* Pdst,
                          int32_t width);

void free_srgb_conversion(SrgbConversion* Pconversion);

// The sRGB profile that outputs are tagged with: built once, never freed by
// the caller.
const MetadataBytes& srgb_profile_bytes();

// The profile's description (its "desc" tag, ASCII), for info output; the
// empty string when it has none or is damaged.
void icc_profile_description(const MetadataBytes& icc, char* Pout, size_t out_size);

}  // namespace linscale_cli
