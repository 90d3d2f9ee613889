#include <spng.h>
#include <zlib.h>
#if LINSCALE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <cstdlib>

#include "png_chunks.h"
#include "png_rows.h"
#include "tool_limits.h"

namespace linscale_cli {

namespace {

// What libspng's records of a few small chunks take beyond their bytes.
constexpr size_t METADATA_SLACK_BYTES = size_t{1} << 20;

// One context per call, so several runs may decode at once.
struct SpngRun {
  spng_ctx* Pctx;
  uint8_t* Praw;  // one stored row
  uint8_t* Prow;  // the same row as stb_image delivers it
};

void release(SpngRun* Prun) {
  if (Prun->Pctx) spng_ctx_free(Prun->Pctx);
  std::free(Prun->Praw);
  std::free(Prun->Prow);
}

// stb_image inflates the whole stream and fails when it ends early, even
// in the last few bits; libspng stops once it has the rows and takes a
// stream cut after them. So the stream is inflated once more, output thrown
// away, and must reach its end with its checksum (which stb_image would
// read past, and which the check verifies: a wrong one leaves the file to
// stb_image). That inflate is a third of a large PNG's run, so it goes
// through ISA-L's inflate where the build has it (about three times zlib's
// speed), else through zlib.
enum StreamState { STREAM_WANTS_MORE, STREAM_ENDED, STREAM_BROKEN };

// Room for inflated bytes that are thrown away.
constexpr size_t DISCARD_BYTES = size_t{1} << 15;

// The IDAT chunks before IEND, as stb_image joins them: nothing after IEND
// is the stream's, however long a chunk there claims to be.
template <class Inflater>
bool idat_stream_complete(const ImageInput& input, Inflater* Pinflater) {
  const uint8_t* Pd = input.Pdata;
  StreamState state = STREAM_WANTS_MORE;
  walk_chunks_to_iend(Pd, input.size, [&](uint32_t type, uint64_t data, uint64_t length) {
    if (state == STREAM_WANTS_MORE && type == PNG_IDAT)
      state = Pinflater->feed(Pd + data, static_cast<uint32_t>(length));
  });
  return state == STREAM_ENDED;
}

#if LINSCALE_HAVE_ISAL
struct IsalInflater {
  inflate_state* Pstate;
  uint8_t* Pdiscard;

  StreamState feed(const uint8_t* Pin, uint32_t length) {
    Pstate->next_in = const_cast<uint8_t*>(Pin);
    Pstate->avail_in = length;
    for (;;) {
      Pstate->next_out = Pdiscard;
      Pstate->avail_out = DISCARD_BYTES;
      if (isal_inflate(Pstate) != ISAL_DECOMP_OK) return STREAM_BROKEN;
      if (Pstate->block_state == ISAL_BLOCK_FINISH) return STREAM_ENDED;
      // Output room left over: every byte of this chunk has been taken.
      if (Pstate->avail_out > 0 && Pstate->avail_in == 0) return STREAM_WANTS_MORE;
    }
  }
};

bool zlib_stream_complete(const ImageInput& input) {
  // The inflater's state holds its window and tables: tens of KiB, on the heap.
  IsalInflater inflater{static_cast<inflate_state*>(std::malloc(sizeof(inflate_state))),
                        static_cast<uint8_t*>(std::malloc(DISCARD_BYTES))};
  bool complete = false;
  if (inflater.Pstate && inflater.Pdiscard) {
    isal_inflate_init(inflater.Pstate);
    inflater.Pstate->crc_flag = ISAL_ZLIB;  // header parsed, Adler-32 verified
    complete = idat_stream_complete(input, &inflater);
  }
  std::free(inflater.Pstate);
  std::free(inflater.Pdiscard);
  return complete;
}
#else
struct ZlibInflater {
  z_stream* Pz;
  uint8_t* Pdiscard;

  StreamState feed(const uint8_t* Pin, uint32_t length) {
    Pz->next_in = const_cast<uint8_t*>(Pin);
    Pz->avail_in = length;
    int ret = Z_OK;
    // Until the chunk is used up and no output is waiting.
    while (ret == Z_OK && (Pz->avail_in > 0 || Pz->avail_out == 0)) {
      Pz->next_out = Pdiscard;
      Pz->avail_out = DISCARD_BYTES;
      ret = inflate(Pz, Z_NO_FLUSH);
    }
    if (ret == Z_STREAM_END) return STREAM_ENDED;
    return ret == Z_OK || ret == Z_BUF_ERROR ? STREAM_WANTS_MORE : STREAM_BROKEN;
  }
};

bool zlib_stream_complete(const ImageInput& input) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  static thread_local uint8_t t_discard[DISCARD_BYTES];
  ZlibInflater inflater{&z, t_discard};
  const bool complete = idat_stream_complete(input, &inflater);
  inflateEnd(&z);
  return complete;
}
#endif

bool decode(const ImageInput& input, const PngLayout& layout, PngRowSink sink, SpngRun* Prun) {
  if (!zlib_stream_complete(input)) return false;
  Prun->Pctx = spng_ctx_new(0);
  if (!Prun->Pctx) return false;
  spng_ctx* const Pctx = Prun->Pctx;
  // stb_image checks neither chunk CRCs nor the zlib checksum.
  if (spng_set_crc_action(Pctx, SPNG_CRC_USE, SPNG_CRC_USE)) return false;
  if (spng_set_image_limits(Pctx, MAX_DIMENSION, MAX_DIMENSION)) return false;
  // No chunk is longer than the file, and metadata takes little more memory
  // than the file has bytes; a file whose chunks would need more goes to
  // stb_image, which skips them.
  if (spng_set_chunk_limits(Pctx, input.size, input.size + METADATA_SLACK_BYTES)) return false;
  if (spng_set_png_buffer(Pctx, input.Pdata, input.size)) return false;
  struct spng_ihdr ihdr;
  if (spng_get_ihdr(Pctx, &ihdr)) return false;
  // Both readers must see the same header; they always do for a plain file.
  if (ihdr.width != static_cast<uint32_t>(layout.width) ||
      ihdr.height != static_cast<uint32_t>(layout.height) || ihdr.bit_depth != layout.depth ||
      ihdr.color_type != layout.colour_type || ihdr.interlace_method != SPNG_INTERLACE_NONE)
    return false;
  const size_t raw_bytes = png_raw_row_bytes(layout);
  size_t image_bytes = 0;
  if (spng_decoded_image_size(Pctx, SPNG_FMT_RAW, &image_bytes)) return false;
  if (image_bytes != raw_bytes * static_cast<size_t>(layout.height)) return false;
  Prun->Praw = static_cast<uint8_t*>(std::malloc(raw_bytes));
  Prun->Prow = static_cast<uint8_t*>(
      std::malloc(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.channels)));
  if (!Prun->Praw || !Prun->Prow) return false;
  if (spng_decode_image(Pctx, nullptr, 0, SPNG_FMT_RAW, SPNG_DECODE_PROGRESSIVE)) return false;
  for (int32_t y = 0; y < layout.height; ++y) {
    const int ret = spng_decode_row(Pctx, Prun->Praw, raw_bytes);
    // The last row comes with "end of image", every other with 0.
    if (ret != (y + 1 == layout.height ? SPNG_EOI : 0)) return false;
    convert_png_row(layout, Prun->Praw, Prun->Prow);
    sink.take_row(sink.Puser, y, Prun->Prow);
  }
  return true;
}

}  // namespace

bool png_rows_available() { return true; }

bool decode_png_rows(const PngRowsSource& source, PngRowSink sink) {
  SpngRun run{nullptr, nullptr, nullptr};
  const bool decoded = decode(source.prepared.input, source.layout, sink, &run);
  release(&run);
  return decoded;
}

}  // namespace linscale_cli
