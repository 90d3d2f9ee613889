// Samples between the forms the thumbnail library hands out: 8 and 16 bits,
// linear-light floats, alpha flattened on a background, and the row layouts
// the encoders take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/encode/output_encoder.h"
#include "linscale/thumbnail.h"

namespace linscale_thumb {

// The last of 2 or 4 channels is alpha, as everywhere in linscale.
inline bool has_alpha_channel(int32_t channels) { return channels == 2 || channels == 4; }

// The piecewise sRGB curve (IEC 61966-2-1) on 0..1.
double srgb_to_linear(double v);
double linear_to_srgb(double v);

// SAMPLES_AS_STORED resolved for samples of `bits` bits.
linscale::SampleType resolved_sample_type(linscale::SampleType type, int32_t bits);
// Bytes of one sample of a resolved type.
int32_t sample_type_bytes(linscale::SampleType type);

// One row of width pixels of `channels` samples of `bits` bits into the
// resolved `type`: 16 to 8 bits rounding, 8 to 16 bits by 257, floats in
// linear light through the sRGB curve for colour and plain for alpha.
void convert_row_samples(const uint8_t* Psrc, int32_t bits, int32_t width, int32_t channels,
                         linscale::SampleType type, uint8_t* Pdst);

// 16-bit samples into 8 bits in place, (v * 255 + 32767) / 65535.
void reduce_to_8_bits(uint8_t* Psamples, size_t sample_count);

// Pixels with alpha (2 or 4 channels of `bits`) composited on `background`
// in place, leaving channels - 1 samples per pixel packed at the start.
void flatten_alpha(uint8_t* Ppixels, size_t pixel_count, int32_t channels, int32_t bits,
                   const uint8_t background[3]);

// Bytes of one pixel of `channels` samples of `bits` in the encoder's layout.
int32_t encoded_pixel_bytes(int32_t channels, int32_t bits,
                            const linscale_cli::EncoderLayout& layout);

// One row of packed channel-order pixels into the encoder's layout.
void copy_row_for_encoder(const uint8_t* Psrc, int32_t width, int32_t channels, int32_t bits,
                          const linscale_cli::EncoderLayout& layout, uint8_t* Pdst);

}  // namespace linscale_thumb
