#include <spng.h>

#include <cstdlib>

#include "files/decode/decoder_bounds.h"
#include "files/decode/png_rows.h"
#include "files/decode/png_stream.h"
#include "files/limits.h"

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
// stb_image), inflating no more than png_inflate_bound: beyond that the file
// is refused outright, as stb_image's path would refuse it
// (png_stream_within_bound), and the check stops there.
bool stream_complete(const ImageInput& input, const PngLayout& layout, bool* Prefused) {
  const uint64_t max_bytes = png_inflate_bound(
      static_cast<uint64_t>(layout.width), static_cast<uint64_t>(layout.height),
      static_cast<uint32_t>(layout.depth), static_cast<uint32_t>(layout.colour_type), false);
  const PngStreamEnd end = inflate_png_stream(input, true, max_bytes);
  *Prefused = end == PNG_STREAM_TOO_LONG;
  return end == PNG_STREAM_ENDED;
}

bool decode(const ImageInput& input, const PngLayout& layout, PngRowSink sink, SpngRun* Prun,
            bool* Prefused) {
  if (!stream_complete(input, layout, Prefused)) return false;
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

bool decode_png_rows(const PngRowsSource& source, PngRowSink sink, bool* Prefused) {
  SpngRun run{nullptr, nullptr, nullptr};
  bool refused = false;
  const bool decoded = decode(source.prepared.input, source.layout, sink, &run, &refused);
  if (Prefused) *Prefused = refused;
  release(&run);
  return decoded;
}

}  // namespace linscale_cli
