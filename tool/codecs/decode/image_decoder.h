// Decoding image files row by row for the thumbnailer: each format's library
// behind one table, the header (size, layout, profile, EXIF, XMP) known
// before any pixel is decoded.
//
//   DecodeError error{};
//   ImageDecoding* Pdec = open_image_decoder(input, settings, &error);
//   if (!Pdec) return report(error.message);
//   const DecodedImageInfo& info = decoded_image_info(Pdec);
//   for (int32_t y = 0; y < info.height; y += got)
//     if (!read_image_rows(Pdec, Prows, stride, want, &got, &error)) ...;
//   close_image_decoder(Pdec);
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/decode/image_loader.h"
#include "files/image_metadata.h"

namespace linscale_cli {

// How the samples of a decoded pixel relate to colour.
enum ColourModel : int32_t {
  COLOUR_GREY = 0,  // grey[, alpha]
  COLOUR_RGB = 1,   // R, G, B[, alpha]
  COLOUR_CMYK = 2,  // C, M, Y, K: 4 samples, no alpha
};

struct DecodedImageInfo {
  const char* format;  // "jpeg", "png", "webp", "heif", "avif", "gif", "bmp", ...
  int32_t width;       // as stored, before any orientation
  int32_t height;
  int32_t channels;  // samples per pixel as read_image_rows gives them: 1..4
  int32_t bits;      // 8, or 16 (native byte order, 2 bytes per sample)
  ColourModel model;
  bool has_alpha;  // the last of 2 or 4 samples is alpha
  // Adobe's CMYK JPEGs store every sample inverted (255 is no ink).
  bool cmyk_inverted;
  bool animated;        // only the first frame is decoded
  int32_t orientation;  // the EXIF orientation, 1..8 (1 when absent or invalid)
  ImageMetadata meta;   // owned by the decoding; empty parts when absent
};

// Why a file could not be decoded; the message names the cause in words
// ("truncated data", "unsupported format", "damaged JPEG data: ...").
enum DecodeFailure : int32_t {
  DECODE_OK = 0,
  DECODE_UNSUPPORTED,  // not a format any decoder here takes
  DECODE_TRUNCATED,    // the data ends early (a decoder warning counts)
  DECODE_DAMAGED,      // anything else wrong with the data
  DECODE_TOO_LARGE,    // above the limits in DecodeSettings
  DECODE_NO_MEMORY,
};

struct DecodeError {
  DecodeFailure failure;
  char message[200];  // one line, no file name, no full stop
};

// A limit of 0 is no limit.
struct DecodeSettings {
  int32_t max_side;     // refused before decoding when width or height exceeds it
  uint64_t max_pixels;  // refused before decoding when width * height exceeds it
};

// One image being decoded; opaque.
struct ImageDecoding;

// Reads the header of the image in input (which must outlive the decoding)
// and prepares to decode it; null with *Perror filled when it cannot. The
// format is found from the bytes, never from a file name. Formats without a
// library here go through the file layer's guarded stb_image decoder, which
// decodes them whole on open.
ImageDecoding* open_image_decoder(const ImageInput& input, const DecodeSettings& settings,
                                  DecodeError* Perror);

const DecodedImageInfo& decoded_image_info(const ImageDecoding* Pdec);

// Decodes up to `count` further rows, top to bottom, into Prows (row r at
// Prows + r * stride, width * channels * bits / 8 bytes each); *Pgot says how
// many came (at least 1 on success, fewer than asked only at the end). False
// with *Perror filled on failure; no rows come after a failure.
bool read_image_rows(ImageDecoding* Pdec, uint8_t* Prows, ptrdiff_t stride, int32_t count,
                     int32_t* Pgot, DecodeError* Perror);

// Ends the decoding and frees everything it holds; safe on null.
void close_image_decoder(ImageDecoding* Pdec);

// The formats this build decodes, for --help and the documentation:
// "jpeg png webp heif avif gif bmp psd tga hdr pnm" as far as they are built.
const char* decodable_formats();

}  // namespace linscale_cli
