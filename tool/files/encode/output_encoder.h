// Output formats: the encoders a run streams its rows into, and the table
// that names them.
//
// A run begins an encoder, asks it for the place of each output row in turn
// (top row first), has the resizer write the row there, and finishes it into
// the file's bytes; a run that fails part-way aborts it instead. An
// uncompressed format answers with the row's place in its file buffer, so
// the resizer writes the file directly; a compressed one answers with a row
// buffer of its own and codes that row on the next call or at the finish.
//
//   const OutputEncoder* Penc = find_output_encoder("tga");
//   linscale::ResizeOptions options;
//   options.dst_bgr = Penc->layout.bgr;  // and the other switches it wants
//   void* Pstate = Penc->begin(EncodeRequest{w, h, n, resizer.dst_pixel_bytes(), 8, nullptr,
//   nullptr}); for (int32_t y = 0; y < h; ++y) resizer.pull_dst_row_into(Penc->next_row(Pstate));
//   EncodedBytes out{};
//   if (Penc->finish(Pstate, &out)) write_encoded_file(path, out, nullptr);
//   free_encoded_bytes(&out);
//
// Adding a format: its encoder in a file of its own beside tga_encoder.cpp
// (NAME_encoder.cpp, defining `extern const OutputEncoder NAME_ENCODER`: a
// const at namespace scope is otherwise local to its file), and its name on
// the OUTPUT_ENCODERS line of output_encoder.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/image_metadata.h"
#include "files/write/output_file.h"

namespace linscale_cli {

// The resizer's layout switches (linscale::ResizeOptions) an encoder wants
// its rows in. Rows always come top row first.
struct EncoderLayout {
  bool bgr;          // B,G,R[,A] for colour images
  bool grey_as_rgb;  // grey stored as three equal bytes
};

// A whole encoded file in memory: malloc'd, freed with std::free by any owner.
struct EncodedBytes {
  uint8_t* Pdata;
  size_t size;
};

// Settings of the compressed formats; each encoder reads those it has.
// -1 means the format's default.
struct EncodeSettings {
  int32_t quality = -1;      // JPEG (default 85) and lossy WebP (default 80), 1..100
  bool lossless = false;     // WebP
  int32_t png_level = -1;    // PNG deflate level 0..9 (default 6)
  bool progressive = false;  // JPEG
  bool subsample = true;     // JPEG chroma 4:2:0; false: 4:4:4
};

// One image to encode: n channels (grey[,alpha] or R,G,B[,A]) of `bits`
// bits per sample (8, or 16 in native byte order where the encoder has
// supports_16_bit), sizes 1..max_side, pixel_bytes bytes per pixel as the
// resizer lays them out with the encoder's layout
// (linscale::ImageResizer::dst_pixel_bytes, times 2 for 16 bits).
struct EncodeRequest {
  int32_t width;
  int32_t height;
  int32_t n;
  int32_t pixel_bytes;
  int32_t bits;
  const EncodeSettings* Psettings;  // null: every default
  const ImageMetadata* Pmeta;       // null or empty parts: nothing to embed
};

// The state is the encoder's own; every state begun is ended exactly once,
// by finish or by abort.
struct OutputEncoder {
  const char* name;  // lower case, as the format's usual file extension
  EncoderLayout layout;
  bool supports_alpha;   // false: alpha must be flattened before encoding
  bool supports_16_bit;  // false: 16-bit images are encoded as 8 bits
  int32_t max_side;      // the longest width or height the format stores
  // The state for one image; null when memory runs out or the library
  // refuses the request.
  void* (*begin)(const EncodeRequest& request);
  // Where the next row goes (width * pixel_bytes bytes); the row before it
  // must be complete by now. Called once per row, height times in all. Null
  // when the encoder fails (memory), after which only abort is called.
  uint8_t* (*next_row)(void* Pstate);
  // After the last row: the whole file into *Pbytes. Ends the state, whether
  // it succeeds or not; false when memory runs out or the library fails.
  bool (*finish)(void* Pstate, EncodedBytes* Pbytes);
  // Ends the state of a run that failed, at any point after begin.
  void (*abort)(void* Pstate);
};

// The format a run writes when the caller names none: TGA.
const OutputEncoder* default_output_encoder();

// The encoder whose name equals `name` byte for byte, or null.
const OutputEncoder* find_output_encoder(const char* name);

// Writes the bytes to the file at path whole or not at all (output_file.h):
// through a temporary file renamed over the name for regular files and new
// names, directly for pipes and devices. Pobserver, which may be null, is
// told about the temporary file. False, with errno saying why, when they
// could not be written.
bool write_encoded_file(const char* path, const EncodedBytes& bytes,
                        const TempFileObserver* Pobserver);

void free_encoded_bytes(EncodedBytes* Pbytes);

}  // namespace linscale_cli
