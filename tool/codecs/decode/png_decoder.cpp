// PNG through libspng, 8 and 16 bits, row by row (interlaced files, whose
// rows are complete only after the last pass, are decoded whole).
//
// The file layer's protections come first: the chunk walk refuses a chunk
// that claims more bytes than the file holds, pixel_data_fits a file far
// too short for its header, and before the first row the stream is
// inflated once, output thrown away, up to png_inflate_bound: a stream that
// inflates further (an inflate bomb) is refused after inflating little more
// than the rows need.
#include <spng.h>

#include <cstdlib>
#include <cstring>

#include "codecs/decode/decoder_parts.h"
#include "files/decode/decoder_bounds.h"
#include "files/decode/png_chunks.h"
#include "files/decode/png_stream.h"

namespace linscale_cli {

namespace {

// What libspng's records of the small chunks take beyond their bytes.
constexpr size_t METADATA_SLACK_BYTES = size_t{1} << 20;

constexpr char XMP_KEYWORD[] = "XML:com.adobe.xmp";
constexpr uint32_t PNG_ACTL = 0x6163544C;  // "acTL": animation control
constexpr uint32_t PNG_EXIF = 0x65584966;  // "eXIf"
constexpr uint32_t PNG_ITXT = 0x69545874;  // "iTXt"

struct PngState {
  ImageInput input;
  spng_ctx* Pctx;
  struct spng_ihdr ihdr;
  int format;  // SPNG_FMT_*
  int flags;   // SPNG_DECODE_*
  size_t row_bytes;
  bool started;     // the stream has been checked and decoding begun
  uint8_t* Pwhole;  // an interlaced image, decoded whole on the first read
};

void close_png(void* Pstate) {
  PngState* Ppng = static_cast<PngState*>(Pstate);
  if (Ppng->Pctx) spng_ctx_free(Ppng->Pctx);
  std::free(Ppng->Pwhole);
  std::free(Ppng);
}

void report_spng_failure(int ret, DecodeError* Perror) {
  if (ret == SPNG_IO_EOF || ret == SPNG_IO_ERROR)
    set_decode_error(Perror, DECODE_TRUNCATED, "truncated data");
  else if (ret == SPNG_EMEM)
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
  else
    set_decode_error(Perror, DECODE_DAMAGED, "damaged PNG data: %s", spng_strerror(ret));
}

// The output layout for the file's colour type: grey stays grey, a palette
// becomes RGB, tRNS becomes an alpha channel; 16-bit samples stay 16-bit
// (SPNG_FMT_PNG is the file's own layout in host byte order).
void choose_output(const struct spng_ihdr& ihdr, bool has_trns, PngState* Pstate,
                   DecodedImageInfo* Pinfo) {
  const bool sixteen = ihdr.bit_depth == 16;
  Pinfo->bits = sixteen ? 16 : 8;
  Pstate->flags = has_trns ? SPNG_DECODE_TRNS : 0;
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
      Pinfo->model = COLOUR_GREY;
      Pinfo->channels = has_trns ? 2 : 1;
      Pstate->format = has_trns ? (sixteen ? SPNG_FMT_GA16 : SPNG_FMT_GA8)
                                : (sixteen ? SPNG_FMT_PNG : SPNG_FMT_G8);
      break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      Pinfo->model = COLOUR_GREY;
      Pinfo->channels = 2;
      Pstate->format = SPNG_FMT_PNG;
      break;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      Pinfo->channels = 4;
      Pstate->format = SPNG_FMT_PNG;
      break;
    default:  // RGB, palette
      Pinfo->channels = has_trns ? 4 : 3;
      Pstate->format = has_trns ? (sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8)
                                : (sixteen ? SPNG_FMT_PNG : SPNG_FMT_RGB8);
      break;
  }
  Pinfo->has_alpha = Pinfo->channels == 2 || Pinfo->channels == 4;
}

// 0, or the libspng error that stops the metadata from being read.
int read_metadata(spng_ctx* Pctx, ImageMetadata* Pmeta) {
  struct spng_iccp iccp;
  int ret = spng_get_iccp(Pctx, &iccp);
  if (ret == 0 && !copy_metadata_bytes(reinterpret_cast<const uint8_t*>(iccp.profile),
                                       iccp.profile_len, &Pmeta->icc))
    return SPNG_EMEM;
  if (ret != 0 && ret != SPNG_ECHUNKAVAIL) return ret;
  struct spng_exif exif;
  ret = spng_get_exif(Pctx, &exif);
  if (ret == 0 &&
      !copy_metadata_bytes(reinterpret_cast<const uint8_t*>(exif.data), exif.length, &Pmeta->exif))
    return SPNG_EMEM;
  if (ret != 0 && ret != SPNG_ECHUNKAVAIL) return ret;
  uint32_t text_count = 0;
  ret = spng_get_text(Pctx, nullptr, &text_count);
  if (ret == SPNG_ECHUNKAVAIL || text_count == 0) return 0;
  if (ret != 0) return ret;
  struct spng_text* Ptexts =
      static_cast<struct spng_text*>(std::calloc(text_count, sizeof(struct spng_text)));
  if (!Ptexts) return SPNG_EMEM;
  ret = spng_get_text(Pctx, Ptexts, &text_count);
  for (uint32_t t = 0; ret == 0 && t < text_count; ++t) {
    if (Ptexts[t].type != SPNG_ITXT || std::strcmp(Ptexts[t].keyword, XMP_KEYWORD) != 0) continue;
    if (!copy_metadata_bytes(reinterpret_cast<const uint8_t*>(Ptexts[t].text), Ptexts[t].length,
                             &Pmeta->xmp))
      ret = SPNG_EMEM;
    break;
  }
  std::free(Ptexts);
  return ret;
}

// Before the first row: the stream inflated once within its bound, then
// libspng set going (row by row, or the whole interlaced image at once).
bool start_decoding(PngState* Pstate, int32_t height, DecodeError* Perror) {
  const struct spng_ihdr& ihdr = Pstate->ihdr;
  const uint64_t bound = png_inflate_bound(ihdr.width, ihdr.height, ihdr.bit_depth, ihdr.color_type,
                                           ihdr.interlace_method != SPNG_INTERLACE_NONE);
  switch (inflate_png_stream(Pstate->input, true, bound)) {
    case PNG_STREAM_TOO_LONG:
      set_decode_error(Perror, DECODE_DAMAGED,
                       "damaged PNG data: the compressed data inflates far beyond the image");
      return false;
    case PNG_STREAM_CUT:
      set_decode_error(Perror, DECODE_TRUNCATED, "truncated data");
      return false;
    case PNG_STREAM_BROKEN:
      set_decode_error(Perror, DECODE_DAMAGED, "damaged PNG data: a broken compressed stream");
      return false;
    default:
      break;  // a wrong checksum is libspng's to judge
  }
  if (ihdr.interlace_method == SPNG_INTERLACE_NONE) {
    const int ret = spng_decode_image(Pstate->Pctx, nullptr, 0, Pstate->format,
                                      Pstate->flags | SPNG_DECODE_PROGRESSIVE);
    if (ret != 0) report_spng_failure(ret, Perror);
    return ret == 0;
  }
  const size_t image_bytes = Pstate->row_bytes * static_cast<size_t>(height);
  Pstate->Pwhole = static_cast<uint8_t*>(std::malloc(image_bytes));
  if (!Pstate->Pwhole) {
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    return false;
  }
  const int ret =
      spng_decode_image(Pstate->Pctx, Pstate->Pwhole, image_bytes, Pstate->format, Pstate->flags);
  if (ret != 0) report_spng_failure(ret, Perror);
  return ret == 0;
}

bool read_png_rows(ImageDecoding* Pdec, uint8_t* Prows, ptrdiff_t stride, int32_t count,
                   DecodeError* Perror) {
  PngState* Pstate = static_cast<PngState*>(Pdec->m_Pstate);
  if (!Pstate->started) {
    if (!start_decoding(Pstate, Pdec->m_info.height, Perror)) return false;
    Pstate->started = true;
  }
  for (int32_t r = 0; r < count; ++r) {
    uint8_t* Prow = Prows + r * stride;
    const int32_t y = Pdec->m_next_row + r;
    if (Pstate->Pwhole) {
      std::memcpy(Prow, Pstate->Pwhole + static_cast<size_t>(y) * Pstate->row_bytes,
                  Pstate->row_bytes);
      continue;
    }
    const int ret = spng_decode_row(Pstate->Pctx, Prow, Pstate->row_bytes);
    // The last row comes with "end of image", every other with 0.
    if (ret != (y + 1 == Pdec->m_info.height ? SPNG_EOI : 0)) {
      report_spng_failure(ret == SPNG_EOI ? SPNG_IO_EOF : ret, Perror);
      return false;
    }
  }
  return true;
}

const DecoderOps PNG_OPS = {read_png_rows, close_png};

// Reads the header and the chunks before the image data; 0 or libspng's error.
int open_spng(const ImageInput& input, const DecodeSettings& settings, PngState* Pstate,
              ImageDecoding* Pdec, DecodeError* Perror, bool* Plimited) {
  Pstate->Pctx = spng_ctx_new(0);
  if (!Pstate->Pctx) return SPNG_EMEM;
  spng_ctx* const Pctx = Pstate->Pctx;
  // Our own limits are checked below, with our message; libspng's stay wide.
  int ret = spng_set_image_limits(Pctx, 0x7FFFFFFF, 0x7FFFFFFF);
  // A compressed chunk (iCCP) inflates beyond its stored size, so both limits
  // leave room above the file's size; metadata stays near the file's size.
  if (ret == 0)
    ret = spng_set_chunk_limits(Pctx, input.size + METADATA_SLACK_BYTES,
                                input.size + METADATA_SLACK_BYTES);
  if (ret == 0) ret = spng_set_png_buffer(Pctx, input.Pdata, input.size);
  if (ret == 0) ret = spng_get_ihdr(Pctx, &Pstate->ihdr);
  if (ret != 0) return ret;
  DecodedImageInfo& info = Pdec->m_info;
  if (Pstate->ihdr.width > 0x7FFFFFFF || Pstate->ihdr.height > 0x7FFFFFFF) return SPNG_EWIDTH;
  info.width = static_cast<int32_t>(Pstate->ihdr.width);
  info.height = static_cast<int32_t>(Pstate->ihdr.height);
  if (!size_within_limits(info.width, info.height, settings, Perror)) {
    *Plimited = true;
    return 0;
  }
  struct spng_trns trns;
  ret = spng_get_trns(Pctx, &trns);
  if (ret != 0 && ret != SPNG_ECHUNKAVAIL) return ret;
  choose_output(Pstate->ihdr, ret == 0, Pstate, &info);
  ret = read_metadata(Pctx, &info.meta);
  if (ret != 0) return ret;
  size_t image_bytes = 0;
  ret = spng_decoded_image_size(Pctx, Pstate->format, &image_bytes);
  if (ret != 0) return ret;
  Pstate->row_bytes = image_bytes / static_cast<size_t>(info.height);
  // libspng's row and ours must agree before any row is written into the caller's buffer.
  if (Pstate->row_bytes != decoded_row_bytes(info) ||
      image_bytes != Pstate->row_bytes * static_cast<size_t>(info.height))
    return SPNG_EINTERNAL;
  return 0;
}

// eXIf and an uncompressed XMP iTXt may come after the image data, where
// libspng reads only once the rows are decoded: they are taken from the
// chunks themselves when libspng found none before the image.
bool read_metadata_after_image(const ImageInput& input, ImageMetadata* Pmeta) {
  const uint8_t* Pd = input.Pdata;
  bool after_image = false, fine = true;
  walk_chunks_to_iend(Pd, input.size, [&](uint32_t type, uint64_t at, uint64_t length) {
    if (type == PNG_IDAT) after_image = true;
    if (!after_image || !fine) return;
    if (type == PNG_EXIF && !Pmeta->exif.Pdata) {
      fine = copy_metadata_bytes(Pd + at, static_cast<size_t>(length), &Pmeta->exif);
      return;
    }
    if (type != PNG_ITXT || Pmeta->xmp.Pdata || length < sizeof XMP_KEYWORD + 4 ||
        std::memcmp(Pd + at, XMP_KEYWORD, sizeof XMP_KEYWORD) != 0)
      return;
    // Keyword and its 0, compression flag and method, then the language tag
    // and the translated keyword, each ended by a 0.
    uint64_t text = sizeof XMP_KEYWORD;
    if (Pd[at + text] != 0) return;  // compressed: left out
    text += 2;
    for (int32_t field = 0; field < 2; ++field) {
      while (text < length && Pd[at + text] != 0) ++text;
      ++text;
    }
    if (text <= length)
      fine = copy_metadata_bytes(Pd + at + text, static_cast<size_t>(length - text), &Pmeta->xmp);
  });
  return fine;
}

}  // namespace

ImageDecoding* open_png_decoder(const ImageInput& input, const DecodeSettings& settings,
                                DecodeError* Perror) {
  // A chunk reaching past the end is a cut file: refused before libspng
  // reads anything. An animated PNG says so in an acTL chunk; libspng
  // decodes its default image, the first frame.
  bool animated = false;
  if (!walk_chunks_to_iend(input.Pdata, input.size, [&](uint32_t type, uint64_t, uint64_t) {
        animated = animated || type == PNG_ACTL;
      })) {
    set_decode_error(Perror, DECODE_TRUNCATED, "truncated data");
    return nullptr;
  }
  ImageDecoding* Pdec = new_image_decoding("png");
  PngState* Pstate = Pdec ? static_cast<PngState*>(std::calloc(1, sizeof(PngState))) : nullptr;
  if (!Pstate) {
    delete Pdec;
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    return nullptr;
  }
  Pstate->input = input;
  Pdec->m_info.animated = animated;
  Pdec->m_Pops = &PNG_OPS;
  Pdec->m_Pstate = Pstate;
  bool limited = false;
  const int ret = open_spng(input, settings, Pstate, Pdec, Perror, &limited);
  if (ret != 0 || limited) {
    if (ret != 0) report_spng_failure(ret, Perror);
    close_image_decoder(Pdec);
    return nullptr;
  }
  // Data far too short for the image the header declares is a cut file too.
  if (!pixel_data_fits(input)) {
    set_decode_error(Perror, DECODE_TRUNCATED, "truncated data");
    close_image_decoder(Pdec);
    return nullptr;
  }
  if (!read_metadata_after_image(input, &Pdec->m_info.meta)) {
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    close_image_decoder(Pdec);
    return nullptr;
  }
  return Pdec;
}

}  // namespace linscale_cli
