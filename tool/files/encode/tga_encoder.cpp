#include "files/encode/tga_encoder.h"

#include <cstdlib>

#include "files/big_buffer.h"

namespace linscale_cli {

namespace {

// The file being filled: its rows are handed out top row first, from the
// end of the buffer back towards the header.
struct TgaState {
  uint8_t* Pfile;  // header plus pixels, malloc'd
  size_t size;
  size_t row_bytes;
  uint8_t* Pnext;  // where the next row goes
};

void encode_header(uint8_t* Pheader, int32_t width, int32_t height, int32_t pixel_bytes) {
  const bool has_alpha = pixel_bytes == 4;
  struct Field {
    int32_t size;  // bytes, written low byte first
    uint32_t value;
  };
  // Field sizes follow the template "111 221 2222 11".
  const Field fields[] = {
      {1, 0},                                       // image ID length
      {1, 0},                                       // colour-map type: none
      {1, 2},                                       // image type: uncompressed true-colour
      {2, 0},                                       // colour-map first index
      {2, 0},                                       // colour-map length
      {1, 0},                                       // colour-map entry size
      {2, 0},                                       // x origin
      {2, 0},                                       // y origin
      {2, static_cast<uint32_t>(width)},            // width
      {2, static_cast<uint32_t>(height)},           // height
      {1, static_cast<uint32_t>(8 * pixel_bytes)},  // bits per pixel
      {1, has_alpha ? 8u : 0u},                     // 8 alpha bits; bit 5 clear: bottom row first
  };
  for (const Field& field : fields) {
    for (int32_t b = 0; b < field.size; ++b)
      *Pheader++ = static_cast<uint8_t>(field.value >> (8 * b));
  }
}

void* tga_begin(const EncodeRequest& request) {
  const int32_t width = request.width;
  const int32_t height = request.height;
  const int32_t pixel_bytes = request.pixel_bytes;
  TgaState* Pstate = static_cast<TgaState*>(std::malloc(sizeof(TgaState)));
  if (!Pstate) return nullptr;
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(pixel_bytes);
  const size_t size =
      static_cast<size_t>(TGA_HEADER_SIZE) + static_cast<size_t>(height) * row_bytes;
  // Not zeroed: the header and the rows cover every byte.
  uint8_t* Pfile = alloc_present_heap(size);
  if (!Pfile) {
    std::free(Pstate);
    return nullptr;
  }
  encode_header(Pfile, width, height, pixel_bytes);
  *Pstate = TgaState{Pfile, size, row_bytes, Pfile + size};
  return Pstate;
}

uint8_t* tga_next_row(void* Pstate) {
  TgaState* Ptga = static_cast<TgaState*>(Pstate);
  Ptga->Pnext -= Ptga->row_bytes;  // bottom row first in the file
  return Ptga->Pnext;
}

bool tga_finish(void* Pstate, EncodedBytes* Pbytes) {
  TgaState* Ptga = static_cast<TgaState*>(Pstate);
  *Pbytes = EncodedBytes{Ptga->Pfile, Ptga->size};
  std::free(Ptga);
  return true;
}

void tga_abort(void* Pstate) {
  TgaState* Ptga = static_cast<TgaState*>(Pstate);
  std::free(Ptga->Pfile);
  std::free(Ptga);
}

}  // namespace

const OutputEncoder TGA_ENCODER = {
    "tga",     EncoderLayout{true, true}, true, false, 65535, tga_begin, tga_next_row, tga_finish,
    tga_abort,
};

}  // namespace linscale_cli
