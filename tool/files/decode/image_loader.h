// Decoding input images through stb_image (JPEG, PNG, BMP, PSD, TGA, HDR)
// into interleaved 8-bit samples, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linscale_cli {

// An encoded image file, whole, in memory. Pdata may be null when size is 0.
struct ImageInput {
  const uint8_t* Pdata;
  size_t size;
};

inline ImageInput image_bytes(const uint8_t* Pdata, size_t size) { return ImageInput{Pdata, size}; }

struct SourceImage {
  uint8_t* Ppixels;  // width * height * channels bytes, owned by the library
  int32_t width;
  int32_t height;
  int32_t channels;
};

enum LoadStatus : int {
  LOAD_OK = 0,
  LOAD_FAILED = 1,     // missing, unreadable, unknown or damaged file
  LOAD_NO_MEMORY = 2,  // the decoder ran out of memory
};

// Reads only the file's header: its size and channel count, without decoding
// or allocating the pixels. False when the header is not understood.
bool probe_image(const ImageInput& input, int32_t* Pwidth, int32_t* Pheight, int32_t* Pchannels);

// Decodes the file in its own channel count, after the checks that keep
// hostile files from the decoder's faults (decoder_guards.h, decoder_bounds.h)
// and the repairs that leave none of its output undefined (decoder_fixups.h).
// Every byte of the pixels is defined. On failure Pimage->Ppixels is null.
LoadStatus load_image(const ImageInput& input, SourceImage* Pimage);

// Hands the pixels back to the library; safe on an image that failed to load.
void free_image(SourceImage* Pimage);

}  // namespace linscale_cli
