/*
 * Converts 8-bit and 16-bit samples to other depths, to linear-light floats, to opaque pixels and
 * to the row layouts of the encoders. Lookup tables of the sRGB curve, built on first use, are
 * shared by the row conversion and the flattening. The row functions write to a separate buffer,
 * while reduce_to_8_bits and flatten_alpha shrink the data in place and so have to run from front
 * to back. Buffer sizes are not checked: the caller provides room for the result.
 */
#include "sample_conversion.h"

#include <cmath>
#include <cstring>

namespace linscale_thumb {

using linscale::SampleType;

// Straight near black and a power above. Code 10 of 255 (0.0392) takes the straight part and gives
// about 0.0030; code 128 (0.502) takes the power and gives about 0.216.
double srgb_to_linear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double v) {
  // The clamp keeps the result in 0..1, so that flatten_alpha can scale and cast it without
  // leaving the range of the code.
  if (v <= 0) return 0;
  if (v >= 1) return 1;
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

SampleType resolved_sample_type(SampleType type, int32_t bits) {
  if (type != linscale::SAMPLES_AS_STORED) return type;
  return bits == 16 ? linscale::SAMPLES_U16 : linscale::SAMPLES_U8;
}

// SAMPLES_AS_STORED would fall into the default and count as 1 byte even for 16-bit samples, so
// resolve the type first.
int32_t sample_type_bytes(SampleType type) {
  switch (type) {
    case linscale::SAMPLES_U16:
      return 2;
    case linscale::SAMPLES_F32:
      return 4;
    default:
      return 1;
  }
}

namespace {

// Linear light of every 8-bit and 16-bit code: tables, because whole images
// go through them (in double too for 8 bits, which flattening composites).
struct LinearTables {
  double from_8_exact[256];
  float from_8[256];
  float from_16[65536];
  LinearTables() {
    for (int v = 0; v < 256; ++v) {
      from_8_exact[v] = srgb_to_linear(v / 255.0);
      from_8[v] = static_cast<float>(from_8_exact[v]);
    }
    // An 8-bit code v and its widened form v * 257 are the same fraction, v / 255, so both tables
    // give them the same linear value.
    for (int v = 0; v < 65536; ++v) from_16[v] = static_cast<float>(srgb_to_linear(v / 65535.0));
  }
};

const LinearTables& linear_tables() {
  // A function-local static is built once, by the first caller, even when several threads arrive
  // together. It also keeps the tables, over 256 KB, off the stack.
  static const LinearTables tables;
  return tables;
}

uint16_t load16(const uint8_t* Psrc, size_t i) {
  // memcpy because a byte pointer need not be aligned for uint16_t. Samples are in the machine's
  // own byte order.
  uint16_t v;
  std::memcpy(&v, Psrc + 2 * i, 2);
  return v;
}

void store16(uint8_t* Pdst, size_t i, uint16_t v) { std::memcpy(Pdst + 2 * i, &v, 2); }

// 32767 is half the divisor, so this rounds to nearest: 128 gives 0, 129 gives 1 and 65535 gives
// 255. The largest sum, 16744192, fits easily in 32 bits.
uint8_t to_8_bits(uint32_t v16) { return static_cast<uint8_t>((v16 * 255 + 32767) / 65535); }

}  // namespace

void convert_row_samples(const uint8_t* Psrc, int32_t bits, int32_t width, int32_t channels,
                         SampleType type, uint8_t* Pdst) {
  const size_t samples = static_cast<size_t>(width) * channels;
  type = resolved_sample_type(type, bits);
  if (type == linscale::SAMPLES_F32) {
    const LinearTables& tables = linear_tables();
    // -1 matches no channel, so without alpha every sample goes through the curve.
    const int32_t alpha_channel = has_alpha_channel(channels) ? channels - 1 : -1;
    for (size_t i = 0; i < samples; i += channels) {
      for (int32_t c = 0; c < channels; ++c) {
        const bool alpha = c == alpha_channel;
        float v;
        if (bits == 16) {
          const uint16_t code = load16(Psrc, i + c);
          v = alpha ? static_cast<float>(code / 65535.0) : tables.from_16[code];
        } else {
          v = alpha ? static_cast<float>(Psrc[i + c] / 255.0) : tables.from_8[Psrc[i + c]];
        }
        std::memcpy(Pdst + 4 * (i + c), &v, 4);
      }
    }
  } else if (type == linscale::SAMPLES_U16 && bits == 8) {
    // 257 is 65535 / 255, so 0 and 255 reach both ends of the 16-bit range, and to_8_bits brings
    // every code back unchanged.
    for (size_t i = 0; i < samples; ++i) store16(Pdst, i, static_cast<uint16_t>(Psrc[i] * 257));
  } else if (type == linscale::SAMPLES_U8 && bits == 16) {
    for (size_t i = 0; i < samples; ++i) Pdst[i] = to_8_bits(load16(Psrc, i));
  } else {
    std::memmove(Pdst, Psrc, samples * (bits / 8));
  }
}

// The ascending order matters: result i goes to byte i while sample i is read from bytes 2i and 2i
// + 1. Going backwards would overwrite samples not yet read.
void reduce_to_8_bits(uint8_t* Psamples, size_t sample_count) {
  // Each 8-bit result lands at or before the 16-bit sample it comes from.
  for (size_t i = 0; i < sample_count; ++i) Psamples[i] = to_8_bits(load16(Psamples, i));
}

void flatten_alpha(uint8_t* Ppixels, size_t pixel_count, int32_t channels, int32_t bits,
                   const uint8_t background[3]) {
  const int32_t colours = channels - 1;
  const double max_code = bits == 16 ? 65535.0 : 255.0;
  // A grey image is flattened on the background's luminance (Rec. 709 weights
  // on linear light), which is the background's grey for a neutral colour.
  double bg[3];
  for (int c = 0; c < 3; ++c) bg[c] = srgb_to_linear(background[c] / 255.0);
  if (colours == 1) bg[0] = 0.2126 * bg[0] + 0.7152 * bg[1] + 0.0722 * bg[2];
  const double* Pfrom_8 = linear_tables().from_8_exact;
  for (size_t p = 0; p < pixel_count; ++p) {
    // Output never gets ahead of input: with RGBA, pixel 1 is read from samples 4 to 7 and written
    // to 3 to 5. Each colour is read before its place is written, and alpha is read before both.
    const size_t in = p * channels, out = p * colours;
    const double a =
        (bits == 16 ? load16(Ppixels, in + colours) : Ppixels[in + colours]) / max_code;
    for (int32_t c = 0; c < colours; ++c) {
      // The 16-bit table holds floats only, so 16-bit colours go through the curve in double here.
      const double colour = bits == 16 ? srgb_to_linear(load16(Ppixels, in + c) / max_code)
                                       : Pfrom_8[Ppixels[in + c]];
      // Composited in linear light with the sRGB curve, as the resampling was:
      // c = a * c + (1 - a) * bg; compositing the coded values would darken
      // half-transparent edges.
      const double linear = a * colour + (1 - a) * bg[c];
      // Rounds to nearest. Black at alpha 128 over white at 8 bits: linear is 0.498, which codes
      // to 187, where blending the coded values would give 127.
      const double result = std::floor(linear_to_srgb(linear) * max_code + 0.5);
      if (bits == 16) {
        store16(Ppixels, out + c, static_cast<uint16_t>(result));
      } else {
        Ppixels[out + c] = static_cast<uint8_t>(result);
      }
    }
  }
}

int32_t encoded_pixel_bytes(int32_t channels, int32_t bits,
                            const linscale_cli::EncoderLayout& layout) {
  // Grey becomes 3 samples and grey with alpha 4, so 2 channels at 16 bits take 8 bytes. The rule
  // must stay the same as in copy_row_for_encoder, which fills rows of this size.
  const int32_t stored = channels <= 2 && layout.grey_as_rgb ? channels + 2 : channels;
  return stored * (bits / 8);
}

void copy_row_for_encoder(const uint8_t* Psrc, int32_t width, int32_t channels, int32_t bits,
                          const linscale_cli::EncoderLayout& layout, uint8_t* Pdst) {
  const size_t sample = bits / 8;
  const bool grey_as_rgb = channels <= 2 && layout.grey_as_rgb;
  // Never true together with grey_as_rgb, and grey needs no swap since its three copies are equal.
  const bool swap = channels >= 3 && layout.bgr;
  if (!grey_as_rgb && !swap) {
    std::memcpy(Pdst, Psrc, static_cast<size_t>(width) * channels * sample);
    return;
  }
  const int32_t out_channels = grey_as_rgb ? channels + 2 : channels;
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* Pin = Psrc + static_cast<size_t>(x) * channels * sample;
    uint8_t* Pout = Pdst + static_cast<size_t>(x) * out_channels * sample;
    if (grey_as_rgb) {
      for (int c = 0; c < 3; ++c) std::memcpy(Pout + c * sample, Pin, sample);
    } else {
      // Reads the colours backwards: 10, 20, 30 is written as 30, 20, 10.
      for (int c = 0; c < 3; ++c) std::memcpy(Pout + c * sample, Pin + (2 - c) * sample, sample);
    }
    // Alpha, where there is one, stays last.
    if (has_alpha_channel(channels))
      std::memcpy(Pout + 3 * sample, Pin + (channels - 1) * sample, sample);
  }
}

}  // namespace linscale_thumb
