// A source image read row by row in sRGB: the decoder and the colour
// conversion behind one reader, so that the thumbnailer, read_image and
// ImageReader decode and convert alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/colour/srgb_conversion.h"
#include "codecs/decode/image_decoder.h"
#include "files/read/input_file.h"
#include "linscale/thumbnail.h"

namespace linscale_thumb {

// Reads the whole file at path (at most MAX_INPUT_BYTES) into *Pinput, for
// the calls that take a path; free it with linscale_cli::free_input.
int read_source_file(const char* path, linscale_cli::InputBuffer* Pinput,
                     linscale::ThumbnailError* Perror);

struct SourceRows {
  linscale_cli::ImageDecoding* Pdecoder;
  linscale_cli::SrgbConversion* Pconversion;  // null: rows pass as decoded
  const linscale_cli::DecodedImageInfo* Pinfo;
  int32_t width;     // stored
  int32_t height;    // stored
  int32_t channels;  // per pixel after the conversion
  int32_t bits;
  bool in_srgb;        // the rows are sRGB (converted, or untagged and taken as sRGB)
  uint8_t* Praw_band;  // decoded rows awaiting conversion (only when converting)
  int32_t band_rows;
  int32_t rows_read;
};

// Opens the image in Pdata (which must outlive the reader); the header only.
// keep_source_colour leaves the pixels in the source's colours (a CMYK image
// is converted all the same: no output format holds CMYK).
int open_source_rows(const uint8_t* Pdata, size_t size, uint64_t max_pixels,
                     bool keep_source_colour, SourceRows* Psource,
                     linscale::ThumbnailError* Perror);

// Bytes of one converted row.
size_t source_row_bytes(const SourceRows& source);

// Up to `count` further rows (fewer only at the end) into Prows, rows `stride`
// bytes apart; *Pgot says how many. A failure is reported once; nothing
// comes after it.
int read_source_rows(SourceRows* Psource, uint8_t* Prows, ptrdiff_t stride, int32_t count,
                     int32_t* Pgot, linscale::ThumbnailError* Perror);

// Safe on a reader that failed to open or was closed already.
void close_source_rows(SourceRows* Psource);

// The header fields of ImageFileInfo, upright after the orientation.
void describe_source(const SourceRows& source, linscale::ImageFileInfo* Pinfo);

}  // namespace linscale_thumb
