#include "image_loader.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "big_buffer.h"
#include "decoder_bounds.h"
#include "decoder_fixups.h"
#include "decoder_guards.h"

namespace linscale_cli {
namespace {

// Set when one of the decoder's allocations fails on this thread, since the
// decoder does not always say so itself (its inflate reports nothing).
thread_local bool t_decoder_out_of_memory = false;

// The decoder's memory comes zero-filled, so whatever a file leaves
// unwritten decodes as 0, never as earlier contents of the heap. Its large
// blocks (a JPEG's component planes, every decoded image) come with their
// pages present: faulting them in costs more than the decoding on a VM.
void* decoder_malloc(size_t size) {
  void* Pblock = decoder_block_alloc(size);
  if (!Pblock) t_decoder_out_of_memory = true;
  return Pblock;
}

// Grown blocks keep their contents but the growth is not zeroed: the decoder
// grows only its inflate output and its PNG data buffer, fills both front to
// back and reads only what it has filled.
void* decoder_realloc(void* Pblock, size_t new_size) {
  void* Pgrown = decoder_block_realloc(Pblock, new_size);
  if (!Pgrown) t_decoder_out_of_memory = true;
  return Pgrown;
}

}  // namespace
}  // namespace linscale_cli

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
#define STBI_MALLOC(size) linscale_cli::decoder_malloc(size)
#define STBI_REALLOC(block, new_size) linscale_cli::decoder_realloc(block, new_size)
#define STBI_FREE(block) linscale_cli::decoder_block_free(block)
#include <stb_image.h>

namespace linscale_cli {

namespace {

// The decoder's memory reader counts bytes in an int; longer files are read
// through its callback interface from the same buffer.
struct CallbackReader {
  const uint8_t* Pstart;
  const uint8_t* Ppos;
  const uint8_t* Pend;
};

int read_callback(void* Puser, char* Pout, int size) {
  CallbackReader* Preader = static_cast<CallbackReader*>(Puser);
  const size_t left = static_cast<size_t>(Preader->Pend - Preader->Ppos);
  const size_t n = size < 0 ? 0 : (static_cast<size_t>(size) < left ? size : left);
  std::memcpy(Pout, Preader->Ppos, n);
  Preader->Ppos += n;
  return static_cast<int>(n);
}

// A negative count steps back over bytes already read.
void skip_callback(void* Puser, int n) {
  CallbackReader* Preader = static_cast<CallbackReader*>(Puser);
  if (n < 0) {
    const size_t back = static_cast<size_t>(-static_cast<int64_t>(n));
    const size_t done = static_cast<size_t>(Preader->Ppos - Preader->Pstart);
    Preader->Ppos -= back < done ? back : done;
  } else {
    const size_t left = static_cast<size_t>(Preader->Pend - Preader->Ppos);
    Preader->Ppos += static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
  }
}

int eof_callback(void* Puser) {
  const CallbackReader* Preader = static_cast<const CallbackReader*>(Puser);
  return Preader->Ppos == Preader->Pend;
}

const stbi_io_callbacks CALLBACKS = {read_callback, skip_callback, eof_callback};

bool fits_memory_reader(const ImageInput& input) {
  return input.size <= static_cast<size_t>(INT_MAX);
}

CallbackReader reader_for(const ImageInput& input) {
  return CallbackReader{input.Pdata, input.Pdata, input.Pdata + input.size};
}

int decoder_info(const ImageInput& input, int* Pw, int* Ph, int* Pcomp) {
  if (fits_memory_reader(input))
    return stbi_info_from_memory(input.Pdata, static_cast<int>(input.size), Pw, Ph, Pcomp);
  CallbackReader reader = reader_for(input);
  return stbi_info_from_callbacks(&CALLBACKS, &reader, Pw, Ph, Pcomp);
}

stbi_uc* decoder_load(const ImageInput& input, int* Pw, int* Ph, int* Pcomp) {
  if (fits_memory_reader(input))
    return stbi_load_from_memory(input.Pdata, static_cast<int>(input.size), Pw, Ph, Pcomp, 0);
  CallbackReader reader = reader_for(input);
  return stbi_load_from_callbacks(&CALLBACKS, &reader, Pw, Ph, Pcomp, 0);
}

}  // namespace

bool probe_image(const ImageInput& input, int32_t* Pwidth, int32_t* Pheight, int32_t* Pchannels) {
  if (input.size == 0) return false;
  // Reading the header already builds the Huffman tables that precede the frame.
  if (!jpeg_huffman_tables_safe(input)) return false;
  int w = 0, h = 0, comp = 0;
  if (!decoder_info(input, &w, &h, &comp)) return false;
  // A top-down BMP states its height as a negative number; the decoder (and
  // the size limit) go by its magnitude.
  auto magnitude = [](int v) { return v < 0 ? (v == INT_MIN ? INT_MAX : -v) : v; };
  *Pwidth = magnitude(w);
  *Pheight = magnitude(h);
  *Pchannels = comp;
  return true;
}

LoadStatus load_image(const ImageInput& input, SourceImage* Pimage) {
  *Pimage = SourceImage{nullptr, 0, 0, 0};
  if (input.size == 0 || !safe_to_decode(input) || !pixel_data_fits(input)) return LOAD_FAILED;
  DecoderInput prepared;
  switch (prepare_for_decoder(input, &prepared)) {
    case PREPARE_OK:
      break;
    case PREPARE_NO_MEMORY:
      return LOAD_NO_MEMORY;
    default:
      return LOAD_FAILED;
  }
  int w = 0, h = 0, comp = 0;
  t_decoder_out_of_memory = false;
  Pimage->Ppixels = decoder_load(prepared.input, &w, &h, &comp);
  free_decoder_input(&prepared);
  Pimage->width = w;
  Pimage->height = h;
  Pimage->channels = comp;
  if (Pimage->Ppixels) return LOAD_OK;
  const char* reason = stbi_failure_reason();
  const bool no_memory = t_decoder_out_of_memory || (reason && std::strcmp(reason, "outofmem") == 0);
  return no_memory ? LOAD_NO_MEMORY : LOAD_FAILED;
}

void free_image(SourceImage* Pimage) {
  if (Pimage->Ppixels) stbi_image_free(Pimage->Ppixels);
  Pimage->Ppixels = nullptr;
}

}  // namespace linscale_cli
