#include "files/decode/png_stream.h"

#include <zlib.h>
#if LINSCALE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <cstdlib>
#include <cstring>

#include "files/decode/png_chunks.h"

namespace linscale_cli {

namespace {

// Room for inflated bytes that are thrown away.
constexpr size_t DISCARD_BYTES = size_t{1} << 15;

// Counts what comes out, and gives the room for the next piece: never past
// one byte beyond the bound.
struct OutputCount {
  uint64_t max_bytes;
  uint64_t count;

  uint32_t room() const {
    const uint64_t left = max_bytes + 1 - count;
    return static_cast<uint32_t>(left < DISCARD_BYTES ? left : DISCARD_BYTES);
  }
  bool over() const { return count > max_bytes; }
};

// How a piece of input left the stream: ended or broken (both final), or
// waiting for more.
enum FeedState { FEED_WANTS_MORE, FEED_DONE };

// Feeds the IDAT chunks before IEND, in order, until the inflater is done.
template <class Inflater>
PngStreamEnd inflate_chunks(const ImageInput& input, Inflater* Pinflater) {
  const uint8_t* Pd = input.Pdata;
  PngStreamEnd end = PNG_STREAM_CUT;
  bool done = false;
  walk_chunks_to_iend(Pd, input.size, [&](uint32_t type, uint64_t data, uint64_t length) {
    if (done || type != PNG_IDAT) return;
    done = Pinflater->feed(Pd + data, static_cast<uint32_t>(length), &end) == FEED_DONE;
  });
  return end;
}

}  // namespace

#if LINSCALE_HAVE_ISAL
namespace {

struct IsalInflater {
  inflate_state* Pstate;
  uint8_t* Pdiscard;
  OutputCount out;

  FeedState feed(const uint8_t* Pin, uint32_t length, PngStreamEnd* Pend) {
    Pstate->next_in = const_cast<uint8_t*>(Pin);
    Pstate->avail_in = length;
    for (;;) {
      const uint32_t room = out.room();
      Pstate->next_out = Pdiscard;
      Pstate->avail_out = room;
      const int ret = isal_inflate(Pstate);
      out.count += room - Pstate->avail_out;
      if (out.over()) {
        *Pend = PNG_STREAM_TOO_LONG;
        return FEED_DONE;
      }
      if (ret != ISAL_DECOMP_OK || Pstate->block_state == ISAL_BLOCK_FINISH) {
        *Pend = ret == ISAL_DECOMP_OK            ? PNG_STREAM_ENDED
                : ret == ISAL_INCORRECT_CHECKSUM ? PNG_STREAM_BAD_CHECKSUM
                                                 : PNG_STREAM_BROKEN;
        return FEED_DONE;
      }
      // Output room left over: every byte of this chunk has been taken.
      if (Pstate->avail_out > 0 && Pstate->avail_in == 0) return FEED_WANTS_MORE;
    }
  }
};

}  // namespace

PngStreamEnd inflate_png_stream(const ImageInput& input, bool zlib_header, uint64_t max_bytes) {
  // The inflater's state holds its window and tables: tens of KiB, on the heap.
  IsalInflater inflater{static_cast<inflate_state*>(std::malloc(sizeof(inflate_state))),
                        static_cast<uint8_t*>(std::malloc(DISCARD_BYTES)),
                        {max_bytes, 0}};
  PngStreamEnd end = PNG_STREAM_BROKEN;
  if (inflater.Pstate && inflater.Pdiscard) {
    isal_inflate_init(inflater.Pstate);
    // With the header: header parsed, Adler-32 verified.
    inflater.Pstate->crc_flag = zlib_header ? ISAL_ZLIB : ISAL_DEFLATE;
    end = inflate_chunks(input, &inflater);
  }
  std::free(inflater.Pstate);
  std::free(inflater.Pdiscard);
  return end;
}
#else
namespace {

struct ZlibInflater {
  z_stream* Pz;
  uint8_t* Pdiscard;
  OutputCount out;

  FeedState feed(const uint8_t* Pin, uint32_t length, PngStreamEnd* Pend) {
    Pz->next_in = const_cast<uint8_t*>(Pin);
    Pz->avail_in = length;
    int ret = Z_OK;
    // Until the chunk is used up and no output is waiting.
    while (ret == Z_OK && (Pz->avail_in > 0 || Pz->avail_out == 0)) {
      const uint32_t room = out.room();
      Pz->next_out = Pdiscard;
      Pz->avail_out = room;
      ret = inflate(Pz, Z_NO_FLUSH);
      out.count += room - Pz->avail_out;
      if (out.over()) {
        *Pend = PNG_STREAM_TOO_LONG;
        return FEED_DONE;
      }
    }
    if (ret == Z_OK || ret == Z_BUF_ERROR) return FEED_WANTS_MORE;
    // zlib's own words for a stream whose data ended but whose Adler-32 is wrong.
    const bool checksum =
        ret == Z_DATA_ERROR && Pz->msg && std::strcmp(Pz->msg, "incorrect data check") == 0;
    *Pend = ret == Z_STREAM_END ? PNG_STREAM_ENDED
            : checksum          ? PNG_STREAM_BAD_CHECKSUM
                                : PNG_STREAM_BROKEN;
    return FEED_DONE;
  }
};

}  // namespace

PngStreamEnd inflate_png_stream(const ImageInput& input, bool zlib_header, uint64_t max_bytes) {
  z_stream z{};
  if ((zlib_header ? inflateInit(&z) : inflateInit2(&z, -15)) != Z_OK) return PNG_STREAM_BROKEN;
  static thread_local uint8_t t_discard[DISCARD_BYTES];
  ZlibInflater inflater{&z, t_discard, {max_bytes, 0}};
  const PngStreamEnd end = inflate_chunks(input, &inflater);
  inflateEnd(&z);
  return end;
}
#endif

}  // namespace linscale_cli
