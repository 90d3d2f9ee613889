#include "files/decode/image_loader.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "files/big_buffer.h"
#include "files/decode/decoder_bounds.h"
#include "files/decode/decoder_fixups.h"
#include "files/decode/decoder_guards.h"
#include "files/decode/png_chunks.h"
#include "files/decode/png_stream.h"
#include "files/read/format_bytes.h"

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

// The decoder's own inflater on the data it would join, into a buffer of
// the bound: it fails exactly where the decoder's inflate would fail or
// pass the bound (the decoder grows its buffer instead), so its answer is
// the decoder's, bounded.
LoadStatus stb_inflates_within(const ImageInput& input, const PngStreamPlan& plan) {
  // The decoder cannot inflate 2 GiB or more in any case.
  const int max_out = plan.max_inflated < static_cast<uint64_t>(INT_MAX)
                          ? static_cast<int>(plan.max_inflated)
                          : INT_MAX;
  const int joined_bytes = static_cast<int>(plan.idat_bytes);  // at most INT_MAX (plan_png_stream)
  char* Pjoined = static_cast<char*>(std::malloc(plan.idat_bytes > 0 ? plan.idat_bytes : 1));
  char* Pout = static_cast<char*>(std::malloc(static_cast<size_t>(max_out)));
  LoadStatus status = LOAD_NO_MEMORY;
  if (Pjoined && Pout) {
    size_t at = 0;
    walk_chunks_to_iend(
        input.Pdata, input.size, [&](uint32_t type, uint64_t data, uint64_t length) {
          if (type != PNG_IDAT) return;
          std::memcpy(Pjoined + at, input.Pdata + data, static_cast<size_t>(length));
          at += static_cast<size_t>(length);
        });
    const int inflated =
        plan.zlib_header ? stbi_zlib_decode_buffer(Pout, max_out, Pjoined, joined_bytes)
                         : stbi_zlib_decode_noheader_buffer(Pout, max_out, Pjoined, joined_bytes);
    status = inflated >= 0 ? LOAD_OK : LOAD_FAILED;
  }
  std::free(Pjoined);
  std::free(Pout);
  return status;
}

// LOAD_OK when the PNG's stream inflates to no more than png_inflate_bound
// (decoder_bounds.h), or when the decoder refuses the file before inflating
// anything; LOAD_FAILED when it inflates to more, finding out without
// inflating much beyond the bound. Other formats: LOAD_OK.
LoadStatus png_stream_within_bound(const ImageInput& input) {
  PngStreamPlan plan;
  if (detect_format(input.Pdata, input.size) != FORMAT_PNG || !plan_png_stream(input, &plan))
    return LOAD_OK;
  // ISA-L's or zlib's inflate first: fast, and no output kept. A stream it
  // takes to its end, the decoder inflates to the same bytes.
  switch (inflate_png_stream(input, plan.zlib_header, plan.max_inflated)) {
    case PNG_STREAM_ENDED:
    case PNG_STREAM_BAD_CHECKSUM:  // the decoder reads no checksum
      return LOAD_OK;
    case PNG_STREAM_TOO_LONG:
      return LOAD_FAILED;
    default:
      // The decoder takes streams zlib calls broken (a zlib header with a
      // window over 32 KiB, incomplete Huffman codes), and past the end of
      // its data it reads zeros, which may go on decoding; a build without
      // libspng has no zlib. In those cases the decoder's own inflater
      // decides.
      return stb_inflates_within(input, plan);
  }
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
  const LoadStatus bounded = png_stream_within_bound(prepared.input);
  if (bounded != LOAD_OK) {
    free_decoder_input(&prepared);
    return bounded;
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
