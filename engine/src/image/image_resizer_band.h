// One band of an image resize: an engine per channel for a run of
// consecutive destination rows, all on one shared plan, and the per-row
// channel work around them (interleaved samples in and out, the conversion
// of 8-bit samples, alpha weighting). A whole image is one band.
#pragma once

#include <cstdint>
#include <memory>

#include "base/heap_block.h"
#include "colour/colour_tables.h"
#include "colour/colour_tables16.h"
#include "linscale/image_resizer.h"
#include "linscale/scaler.h"

namespace linscale {

class BandEngine;
struct ScalePlan;

// How one image's rows come in and go out, shared by every band and only
// read once set up: channels, row lengths, alpha and, for 8- and 16-bit
// samples, the conversion and the order of the values of a destination pixel.
struct RowFormat {
  int32_t channels;
  int32_t src_x0;     // the source window's first column: where a row's reading starts
  int32_t src_width;  // the window's width, the engines' source length
  int32_t dst_width;
  int32_t alpha_channel;        // -1 when the image has none
  bool premultiply;             // colour weighted by alpha (only with an alpha channel)
  bool clamp;                   // outputs limited to 0..1
  const ColourTables* Ptables;  // 8-bit samples: the curve's tables
  uint32_t linear_mask;         // 8-bit samples: channels converted like alpha
  // 16-bit samples: each channel's tables (the curve's, or the linear ones).
  const Colour16Tables* Ptables16[MAX_IMAGE_CHANNELS];
  PixelOrder order;  // 8- and 16-bit samples: how destination pixels are stored
};

// Owns what it holds: a band goes away whole after any failure.
struct ImageBand {
  ImageBand();
  ~ImageBand();
  ImageBand(const ImageBand&) = delete;
  ImageBand& operator=(const ImageBand&) = delete;

  const RowFormat* Pformat = nullptr;
  std::unique_ptr<BandEngine> engines[MAX_IMAGE_CHANNELS];  // 0..channels-1 once created
  // One converted source row per channel, on cache-line boundaries as the
  // engines' vector loads like them.
  HeapArray<SampleValue> src_rows[MAX_IMAGE_CHANNELS];
  // Colour rows divided by alpha again (premultiply only).
  HeapArray<SampleValue> dst_rows[MAX_IMAGE_CHANNELS];
  // The same rows as plain pointers, for the conversions that take them all.
  SampleValue* Psrc_rows[MAX_IMAGE_CHANNELS] = {};
  SampleValue* Pdst_rows[MAX_IMAGE_CHANNELS] = {};
};

// Makes a band's engines and rows for destination rows dst_first..dst_end-1
// on a plan and format that outlive it. Returns a status.
int create_band(ImageBand* Pband, const ScalePlan* Pplan, const RowFormat* Pformat,
                int32_t dst_first, int32_t dst_end);

// The source rows the band's engines take: first..end-1.
int32_t band_first_src_row(const ImageBand& band);
int32_t band_end_src_row(const ImageBand& band);

// Converts one interleaved source row (the whole row: reading starts at the
// format's src_x0) and gives it to every engine. Returns a status (an
// engine's, when it could not keep the row).
int band_push_row(ImageBand* Pband, const uint8_t* Psrc);
int band_push_row(ImageBand* Pband, const uint16_t* Psrc);
int band_push_row(ImageBand* Pband, const float* Psrc);

// Writes the band's next destination row to Pdst (8- and 16-bit: in the
// format's order; floats: interleaved); false when it needs more source rows
// or every row is out.
bool band_pull_row(ImageBand* Pband, uint8_t* Pdst);
bool band_pull_row(ImageBand* Pband, uint16_t* Pdst);
bool band_pull_row(ImageBand* Pband, float* Pdst);

}  // namespace linscale
