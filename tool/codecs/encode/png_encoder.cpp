// PNG through libspng's progressive encoder: the header and metadata chunks
// are written at begin, each row is filtered and deflated when the next one
// is asked for (or at the finish), and the last row closes the file. Memory
// stays one row of ours, libspng's few rows and the compressed file.
#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/encode/codec_encoders.h"
#include "codecs/encode/encoder_common.h"

namespace linscale_cli {

namespace {

const char XMP_KEYWORD[] = "XML:com.adobe.xmp";
const char ICC_PROFILE_NAME[] = "ICC profile";

struct PngState {
  spng_ctx* Pctx;
  ImageMetadata meta;  // our copy: libspng may read it until the file is closed
  char* Pxmp_text;     // the XMP packet, NUL-terminated
  uint8_t* Prow;       // the one row handed out
  size_t row_bytes;
  int32_t height;
  int32_t rows_handed;
  bool sixteen_bit;
  bool row_pending;  // Prow holds a row not yet encoded
  bool failed;
  char empty_text[1];  // iTXt's language tag and translated keyword
};

void free_png_state(PngState* Ppng) {
  spng_ctx_free(Ppng->Pctx);
  free_image_metadata(&Ppng->meta);
  std::free(Ppng->Pxmp_text);
  std::free(Ppng->Prow);
  std::free(Ppng);
}

uint8_t png_colour_type(int32_t n) {
  switch (n) {
    case 1:
      return SPNG_COLOR_TYPE_GRAYSCALE;
    case 2:
      return SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    case 3:
      return SPNG_COLOR_TYPE_TRUECOLOR;
    default:
      return SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  }
}

// The chunks that carry the metadata; a block libspng refuses (an EXIF block
// that is not TIFF data, say) is left out rather than failing the image.
void set_metadata_chunks(PngState* Ppng) {
  ImageMetadata& meta = Ppng->meta;
  if (meta.icc.Pdata) {
    spng_iccp iccp{};
    std::memcpy(iccp.profile_name, ICC_PROFILE_NAME, sizeof(ICC_PROFILE_NAME));
    iccp.profile_len = meta.icc.size;
    iccp.profile = reinterpret_cast<char*>(meta.icc.Pdata);
    spng_set_iccp(Ppng->Pctx, &iccp);
  }
  if (meta.exif.Pdata) {
    spng_exif exif{meta.exif.size, reinterpret_cast<char*>(meta.exif.Pdata)};
    spng_set_exif(Ppng->Pctx, &exif);
  }
  if (Ppng->Pxmp_text) {
    spng_text text{};
    std::memcpy(text.keyword, XMP_KEYWORD, sizeof(XMP_KEYWORD));
    text.type = SPNG_ITXT;
    text.length = meta.xmp.size;
    text.text = Ppng->Pxmp_text;
    text.language_tag = Ppng->empty_text;
    text.translated_keyword = Ppng->empty_text;
    spng_set_text(Ppng->Pctx, &text, 1);
  }
}

// PNG stores 16-bit samples most significant byte first; the rows come in
// the machine's order.
void swap_to_big_endian(uint8_t* Prow, size_t row_bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (size_t i = 0; i + 1 < row_bytes; i += 2) {
    const uint8_t low = Prow[i];
    Prow[i] = Prow[i + 1];
    Prow[i + 1] = low;
  }
#else
  (void)Prow;
  (void)row_bytes;
#endif
}

// The last row answers SPNG_EOI: the image is complete and the file closed.
bool encode_pending_row(PngState* Ppng) {
  if (Ppng->sixteen_bit) swap_to_big_endian(Ppng->Prow, Ppng->row_bytes);
  const int status = spng_encode_row(Ppng->Pctx, Ppng->Prow, Ppng->row_bytes);
  Ppng->row_pending = false;
  return status == SPNG_OK || status == SPNG_EOI;
}

// The XMP packet NUL-terminated, as libspng measures text with strlen.
bool copy_xmp_text(PngState* Ppng) {
  const MetadataBytes& xmp = Ppng->meta.xmp;
  if (!xmp.Pdata) return true;
  Ppng->Pxmp_text = static_cast<char*>(std::malloc(xmp.size + 1));
  if (!Ppng->Pxmp_text) return false;
  std::memcpy(Ppng->Pxmp_text, xmp.Pdata, xmp.size);
  Ppng->Pxmp_text[xmp.size] = '\0';
  return true;
}

// Writes the signature, the header and the metadata chunks.
bool start_png(PngState* Ppng, const EncodeRequest& request, const EncodeSettings& settings) {
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(request.width);
  ihdr.height = static_cast<uint32_t>(request.height);
  ihdr.bit_depth = static_cast<uint8_t>(request.bits);
  ihdr.color_type = png_colour_type(request.n);
  if (spng_set_option(Ppng->Pctx, SPNG_ENCODE_TO_BUFFER, 1) != SPNG_OK ||
      spng_set_option(Ppng->Pctx, SPNG_IMG_COMPRESSION_LEVEL, settings.png_level) != SPNG_OK ||
      spng_set_ihdr(Ppng->Pctx, &ihdr) != SPNG_OK)
    return false;
  set_metadata_chunks(Ppng);
  // Rows as stored in the file (16-bit samples big-endian): the one format
  // whose byte order every libspng version agrees on.
  return spng_encode_image(Ppng->Pctx, nullptr, 0, SPNG_FMT_RAW,
                           SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == SPNG_OK;
}

void* png_begin(const EncodeRequest& request) {
  EncodeSettings settings;
  if (!request_fits(PNG_ENCODER, request) || !resolve_settings(request.Psettings, -1, &settings))
    return nullptr;
  PngState* Ppng = static_cast<PngState*>(std::calloc(1, sizeof(PngState)));
  if (!Ppng) return nullptr;
  Ppng->row_bytes = static_cast<size_t>(request.width) * static_cast<size_t>(request.pixel_bytes);
  Ppng->height = request.height;
  Ppng->sixteen_bit = request.bits == 16;
  Ppng->Prow = static_cast<uint8_t*>(std::malloc(Ppng->row_bytes));
  Ppng->Pctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!Ppng->Prow || !Ppng->Pctx || !copy_request_metadata(request.Pmeta, &Ppng->meta) ||
      !copy_xmp_text(Ppng) || !start_png(Ppng, request, settings)) {
    free_png_state(Ppng);
    return nullptr;
  }
  return Ppng;
}

uint8_t* png_next_row(void* Pstate) {
  PngState* Ppng = static_cast<PngState*>(Pstate);
  if (Ppng->failed) return nullptr;
  // A row beyond the image's height has nowhere to go.
  if (Ppng->rows_handed == Ppng->height || (Ppng->row_pending && !encode_pending_row(Ppng))) {
    Ppng->failed = true;
    return nullptr;
  }
  ++Ppng->rows_handed;
  Ppng->row_pending = true;
  return Ppng->Prow;
}

bool png_finish(void* Pstate, EncodedBytes* Pbytes) {
  PngState* Ppng = static_cast<PngState*>(Pstate);
  bool done = !Ppng->failed && Ppng->rows_handed == Ppng->height && encode_pending_row(Ppng);
  if (done) {
    // libspng's buffer comes from malloc (the context's default allocator),
    // so the caller frees it with std::free like any EncodedBytes.
    size_t size = 0;
    int status = SPNG_OK;
    void* Pfile = spng_get_png_buffer(Ppng->Pctx, &size, &status);
    done = Pfile && status == SPNG_OK;
    if (done)
      *Pbytes = EncodedBytes{static_cast<uint8_t*>(Pfile), size};
    else
      std::free(Pfile);
  }
  free_png_state(Ppng);
  return done;
}

void png_abort(void* Pstate) { free_png_state(static_cast<PngState*>(Pstate)); }

}  // namespace

// PNG's own limit on either side is 2^31 - 1 pixels.
const OutputEncoder PNG_ENCODER = {
    "png",        EncoderLayout{false, false},
    true,         true,
    INT32_MAX,    png_begin,
    png_next_row, png_finish,
    png_abort,
};

}  // namespace linscale_cli
