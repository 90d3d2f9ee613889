#include "image_loader.h"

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

bool probe_image(const char* path, int32_t* Pwidth, int32_t* Pheight, int32_t* Pchannels) {
  int w = 0, h = 0, comp = 0;
  if (!stbi_info(path, &w, &h, &comp)) return false;
  *Pwidth = w;
  *Pheight = h;
  *Pchannels = comp;
  return true;
}

LoadStatus load_image(const char* path, SourceImage* Pimage) {
  int w = 0, h = 0, comp = 0;
  Pimage->Ppixels = stbi_load(path, &w, &h, &comp, 0);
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
