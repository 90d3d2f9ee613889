/*
 * Carries the interleaved rows of one band through one engine per channel and back. A pushed row
 * is cut to the source window, split into one row of samples per channel, weighted by alpha if the
 * format asks for it, and handed to each engine in turn. A pull takes one row from each engine,
 * divides colour by alpha again where needed and interleaves the result. create_band must succeed
 * first, since pushes and pulls use its engines and rows without testing them. Those rows are
 * scratch space shared by successive calls, so a band serves one thread at a time.
 */
#include "image/image_resizer_band.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/heap_block.h"
#include "colour/decode_source_rows.h"
#include "colour/encode_pixel_rows.h"
#include "colour/rows16.h"
#include "linscale/assert.h"
#include "plan/band_engine.h"
#include "plan/scale_plan.h"

namespace linscale {

namespace {

// Colour times alpha, one multiply per sample.
void premultiply_rows(const RowFormat& f, SampleValue* const* Prows) {
  const SampleValue* Palpha = Prows[f.alpha_channel];
  for (int32_t k = 0; k < f.channels; ++k) {
    // The work is done in place, so alpha must stay as it is: it is the factor for the channels
    // still to come, and its own product would be alpha squared.
    if (k == f.alpha_channel) continue;
    SampleValue* Pc = Prows[k];
    for (int32_t x = 0; x < f.src_width; ++x) Pc[x] = Pc[x] * Palpha[x];
  }
}

// Colour divided by the resampled alpha; none where alpha is 0.
void unpremultiply_rows(const RowFormat& f, const SampleValue* const* Pin,
                        SampleValue* const* Pout) {
  const SampleValue* Palpha = Pin[f.alpha_channel];
  for (int32_t k = 0; k < f.channels; ++k) {
    // Pout has a null entry for alpha, because create_band makes no output row for that channel.
    if (k == f.alpha_channel) continue;
    const SampleValue* Pc = Pin[k];
    SampleValue* Pd = Pout[k];
    if (f.clamp) {
      for (int32_t x = 0; x < f.dst_width; ++x) {
        const float a = Palpha[x];
        // Division can lift colour above 1 even when both inputs are in range: 0.3 over an alpha
        // of 0.2 gives 1.5, stored as 1. The test on alpha also keeps a zero from being divided
        // by.
        Pd[x] = a > 0.0f ? std::min(Pc[x] / a, 1.0f) : 0.0f;
      }
    } else {
      for (int32_t x = 0; x < f.dst_width; ++x) {
        const float a = Palpha[x];
        Pd[x] = a > 0.0f ? Pc[x] / a : 0.0f;
      }
    }
  }
}

// Psrc is at the window's first column.
void split_row(const ImageBand& band, const uint8_t* Psrc) {
  const RowFormat& f = *band.Pformat;
  decode_source_row_fast(*f.Ptables, f.linear_mask, Psrc, f.src_width, f.channels, band.Psrc_rows);
}

void split_row(const ImageBand& band, const uint16_t* Psrc) {
  const RowFormat& f = *band.Pformat;
  decode_source_row16(f.Ptables16, Psrc, f.src_width, f.channels, band.Psrc_rows);
}

void split_row(const ImageBand& band, const float* Psrc) {
  const RowFormat& f = *band.Pformat;
  const int32_t n = f.channels;
  for (int32_t k = 0; k < n; ++k) {
    SampleValue* Prow = band.Psrc_rows[k];
    // Sample k of pixel x lies at x * n + k: with three channels, channel 1 of pixel 2 is sample
    // 7. The cast makes the product in size_t, not in 32 bits.
    for (int32_t x = 0; x < f.src_width; ++x) Prow[x] = Psrc[static_cast<size_t>(x) * n + k];
  }
}

// Every channel of a pixel at once, in the format's order.
void join_row(const RowFormat& f, const SampleValue* const* Prows, uint8_t* Pdst) {
  encode_pixel_row_fast(*f.Ptables, f.linear_mask, Prows, f.dst_width, f.channels, f.order, Pdst);
}

void join_row(const RowFormat& f, const SampleValue* const* Prows, uint16_t* Pdst) {
  encode_pixel_row16(f.Ptables16, Prows, f.dst_width, f.channels, f.order, Pdst);
}

void join_row(const RowFormat& f, const SampleValue* const* Prows, float* Pdst) {
  const int32_t n = f.channels;
  for (int32_t k = 0; k < n; ++k) {
    const SampleValue* Prow = Prows[k];
    for (int32_t x = 0; x < f.dst_width; ++x) Pdst[static_cast<size_t>(x) * n + k] = Prow[x];
  }
}

template <class T>
int push_row(ImageBand* Pband, const T* Psrc) {
  const RowFormat& f = *Pband->Pformat;
  // The offset counts samples, not bytes: a window starting at column 10 of a three-channel image
  // skips 30 values.
  split_row(*Pband, Psrc + static_cast<size_t>(f.src_x0) * f.channels);
  if (f.premultiply) premultiply_rows(f, Pband->Psrc_rows);
  // A refusal at channel k leaves the engines before it one row ahead of the rest, so a band
  // cannot be continued after an error.
  for (int32_t k = 0; k < f.channels; ++k) {
    BandEngine* Pengine = Pband->engines[k].get();
    if (!Pengine->push_src_row(Pband->Psrc_rows[k])) {
      // Only a full scan buffer or no memory refuses a row here.
      return Pengine->status() != STATUS_OK ? Pengine->status() : STATUS_NO_MEMORY;
    }
  }
  return STATUS_OK;
}

template <class T>
bool pull_row(ImageBand* Pband, T* Pdst) {
  const RowFormat& f = *Pband->Pformat;
  const SampleValue* Prows[MAX_IMAGE_CHANNELS] = {};
  // The engines share one plan and see the same rows, so they deliver in step.
  for (int32_t k = 0; k < f.channels; ++k) {
    Prows[k] = Pband->engines[k]->pull_dst_row();
    if (!Prows[k]) {
      // Only channel 0 may report that no row is ready. A null from a later one would mean that
      // the engines had lost step after earlier channels had already given up their rows.
      LINSCALE_ASSERT(k == 0);
      return false;
    }
  }
  if (f.premultiply) {
    unpremultiply_rows(f, Prows, Pband->Pdst_rows);
    for (int32_t k = 0; k < f.channels; ++k) {
      // Alpha keeps pointing at its engine's own row, while colour switches to the divided copies.
      if (k != f.alpha_channel) Prows[k] = Pband->Pdst_rows[k];
    }
  }
  join_row(f, Prows, Pdst);
  return true;
}

}  // namespace

ImageBand::ImageBand() = default;
ImageBand::~ImageBand() = default;

int create_band(ImageBand* Pband, const ScalePlan* Pplan, const RowFormat* Pformat,
                int32_t dst_first, int32_t dst_end) {
  Pband->Pformat = Pformat;
  const int32_t n = Pformat->channels;
  // Returning early leaves the later channels without engines or rows, so a band whose creation
  // failed can only be destroyed.
  for (int32_t k = 0; k < n; ++k) {
    Pband->engines[k].reset(new (std::nothrow) BandEngine(Pplan, dst_first, dst_end));
    BandEngine* Pengine = Pband->engines[k].get();
    if (!Pengine) return STATUS_NO_MEMORY;
    if (Pengine->status() != STATUS_OK) return Pengine->status();
    Pband->src_rows[k] = float_row(Pformat->src_width);
    Pband->Psrc_rows[k] = Pband->src_rows[k];
    if (!Pband->Psrc_rows[k]) return STATUS_NO_MEMORY;
    if (Pformat->premultiply && k != Pformat->alpha_channel) {
      Pband->dst_rows[k] = float_row(Pformat->dst_width);
      Pband->Pdst_rows[k] = Pband->dst_rows[k];
      if (!Pband->Pdst_rows[k]) return STATUS_NO_MEMORY;
    }
  }
  return STATUS_OK;
}

// Every channel's engine takes the same source rows.
int32_t band_first_src_row(const ImageBand& band) { return band.engines[0]->first_src_row(); }
int32_t band_end_src_row(const ImageBand& band) { return band.engines[0]->end_src_row(); }

int band_push_row(ImageBand* Pband, const uint8_t* Psrc) { return push_row(Pband, Psrc); }
int band_push_row(ImageBand* Pband, const uint16_t* Psrc) { return push_row(Pband, Psrc); }
int band_push_row(ImageBand* Pband, const float* Psrc) { return push_row(Pband, Psrc); }
bool band_pull_row(ImageBand* Pband, uint8_t* Pdst) { return pull_row(Pband, Pdst); }
bool band_pull_row(ImageBand* Pband, uint16_t* Pdst) { return pull_row(Pband, Pdst); }
bool band_pull_row(ImageBand* Pband, float* Pdst) { return pull_row(Pband, Pdst); }

}  // namespace linscale
