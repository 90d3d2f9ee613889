// One band of an image resize: an engine per channel for a run of
// consecutive destination rows, all on one shared plan, and the per-row
// channel work around them (interleaved samples in and out, the conversion
// of 8-bit samples, alpha weighting). A whole image is one band.
#pragma once

#include <cstdint>

#include "colour/colour_tables.h"
#include "linscale/image_resizer.h"
#include "linscale/scaler.h"

namespace linscale {

struct ScalePlan;

// What every band of one image shares; only read once set up.
struct ImageFormat {
  int32_t channels;
  int32_t src_width;
  int32_t dst_width;
  int32_t alpha_channel;       // -1 when the image has none
  bool premultiply;            // colour weighted by alpha (only with an alpha channel)
  bool clamp;                  // outputs limited to 0..1
  const ColourTables* Ptables;  // 8-bit samples: the curve's tables
  uint32_t linear_mask;        // 8-bit samples: channels converted like alpha
  PixelOrder order;            // 8-bit samples: how destination pixels are stored
};

struct ImageBand {
  const ImageFormat* Pformat;
  Scaler* Pengines[MAX_IMAGE_CHANNELS];  // entries 0..channels-1 once created
  // One converted source row per channel, on cache-line boundaries as the
  // engines' vector loads like them.
  SampleValue* Psrc_rows[MAX_IMAGE_CHANNELS];
  // Colour rows divided by alpha again (premultiply only).
  SampleValue* Pdst_rows[MAX_IMAGE_CHANNELS];
};

// Value-initialise a band before creating it; destroy_band then works after
// any failure. Returns a status.
int create_band(ImageBand* Pband, const ScalePlan* Pplan, const ImageFormat* Pformat,
                int32_t dst_first, int32_t dst_end);
void destroy_band(ImageBand* Pband);

// Converts one interleaved source row and gives it to every engine. Returns
// a status (an engine's, when it could not keep the row).
int band_push_row(ImageBand* Pband, const uint8_t* Psrc);
int band_push_row(ImageBand* Pband, const float* Psrc);

// Writes the band's next destination row to Pdst (8-bit: in the format's
// order; floats: interleaved); false when it needs more source rows or every
// row is out.
bool band_pull_row(ImageBand* Pband, uint8_t* Pdst);
bool band_pull_row(ImageBand* Pband, float* Pdst);

}  // namespace linscale
