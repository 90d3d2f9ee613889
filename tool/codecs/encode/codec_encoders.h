// The compressed output formats of the thumbnailer: JPEG (libjpeg-turbo),
// PNG 8/16-bit (libspng) and WebP (libwebp), each an OutputEncoder as the
// file layer's TGA encoder is, streamed the same way.
//
//   const OutputEncoder* Penc = find_codec_encoder("webp");  // or "tga"
//   if (!Penc) return unknown_format();
//   options.dst_grey_as_rgb = Penc->layout.grey_as_rgb;  // and dst_bgr
//   void* Pstate = Penc->begin(request);  // then next_row per row, finish
//
// What each takes:
// - "jpeg": grey or RGB, 8 bits, no alpha (flatten it first); quality
//   (default 85), optimised Huffman tables always, progressive, 4:2:0 or
//   4:4:4 chroma; ICC (spread over APP2 markers), EXIF and XMP (APP1, each
//   left out when longer than one marker holds).
// - "png": grey, grey+alpha, RGB, RGBA at 8 or 16 bits; deflate level
//   (default 6); ICC (iCCP), EXIF (eXIf), XMP (iTXt "XML:com.adobe.xmp").
// - "webp": RGB or RGBA rows (grey comes as three equal bytes), 8 bits, up to
//   16383 pixels a side; lossy quality (default 80) or lossless (which takes
//   no quality and keeps the colour of transparent pixels); ICC, EXIF and XMP
//   through its mux.
// Adding a format: its NAME_encoder.cpp beside these, defining
// `extern const OutputEncoder NAME_ENCODER`, and its name on the
// CODEC_ENCODERS line of codec_encoders.cpp.
#pragma once

#include "files/encode/output_encoder.h"

namespace linscale_cli {

extern const OutputEncoder JPEG_ENCODER;
extern const OutputEncoder PNG_ENCODER;
extern const OutputEncoder WEBP_ENCODER;

// The codec encoder named `name` ("jpeg", "png", "webp"), else the file
// layer's (find_output_encoder: "tga"); null for any other name or null.
const OutputEncoder* find_codec_encoder(const char* name);

}  // namespace linscale_cli
