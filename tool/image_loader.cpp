#include "image_loader.h"

#include "decoder_guards.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The only translation unit that compiles the decoder. The formats are limited
// to the ones the tool promises; the packaged build's other decoders (GIF
// among them, with known memory-safety flaws) stay out of the binary.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_PSD
#define STBI_ONLY_TGA
#define STBI_ONLY_HDR
#include <stb_image.h>

namespace linscale_cli {

namespace {

// The decoder counts bytes in an int; a longer buffer is not an image it can read.
bool fits_decoder(const ImageInput& input) { return input.size <= static_cast<size_t>(INT_MAX); }

}  // namespace

bool probe_image(const ImageInput& input, int32_t* Pwidth, int32_t* Pheight, int32_t* Pchannels) {
  int w = 0, h = 0, comp = 0;
  // Reading the header already builds the Huffman tables that precede the frame.
  if (!jpeg_huffman_tables_safe(input)) return false;
  const int known =
      input.Pdata ? (fits_decoder(input) && stbi_info_from_memory(input.Pdata,
                                                                  static_cast<int>(input.size),
                                                                  &w, &h, &comp))
                  : stbi_info(input.path, &w, &h, &comp);
  if (!known) return false;
  // A top-down BMP states its height as a negative number; the decoder (and
  // the size limit) go by its magnitude.
  auto magnitude = [](int v) { return v < 0 ? (v == INT_MIN ? INT_MAX : -v) : v; };
  *Pwidth = magnitude(w);
  *Pheight = magnitude(h);
  *Pchannels = comp;
  return true;
}

LoadStatus load_image(const ImageInput& input, SourceImage* Pimage) {
  int w = 0, h = 0, comp = 0;
  if ((input.Pdata && !fits_decoder(input)) || !safe_to_decode(input)) {
    *Pimage = SourceImage{nullptr, 0, 0, 0};
    return LOAD_FAILED;
  }
  Pimage->Ppixels = input.Pdata ? stbi_load_from_memory(input.Pdata, static_cast<int>(input.size),
                                                        &w, &h, &comp, 0)
                                : stbi_load(input.path, &w, &h, &comp, 0);
  Pimage->width = w;
  Pimage->height = h;
  Pimage->channels = comp;
  if (Pimage->Ppixels) return LOAD_OK;
  const char* reason = stbi_failure_reason();
  return (reason && std::strcmp(reason, "outofmem") == 0) ? LOAD_NO_MEMORY : LOAD_FAILED;
}

void free_image(SourceImage* Pimage) {
  if (Pimage->Ppixels) stbi_image_free(Pimage->Ppixels);
  Pimage->Ppixels = nullptr;
}

}  // namespace linscale_cli
