// WebP through libwebp. Its encoder takes whole pictures, so the rows are
// gathered into one buffer and the picture is coded at the finish; the
// metadata chunks are added with libwebp's mux library when there are any.
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "codecs/encode/codec_encoders.h"
#include "codecs/encode/encoder_common.h"
#include "files/big_buffer.h"

namespace linscale_cli {

namespace {

constexpr int32_t WEBP_DEFAULT_QUALITY = 80;

struct WebpState {
  uint8_t* Ppixels;  // every row, top row first
  size_t row_bytes;
  int32_t width;
  int32_t height;
  bool has_alpha;
  int32_t rows_handed;
  bool failed;
  EncodeSettings settings;
  ImageMetadata meta;  // our copy: it is muxed at the finish
};

void free_webp_state(WebpState* Pwebp) {
  std::free(Pwebp->Ppixels);
  free_image_metadata(&Pwebp->meta);
  std::free(Pwebp);
}

int write_growing_bytes(const uint8_t* Pdata, size_t size, const WebPPicture* Ppicture) {
  return append_bytes(static_cast<GrowingBytes*>(Ppicture->custom_ptr), Pdata, size) ? 1 : 0;
}

// The bare bitstream (a simple RIFF file) into *Pbytes; false when libwebp
// fails. Our rows are freed once libwebp has its own copy of them.
bool encode_picture(WebpState* Pwebp, GrowingBytes* Pbytes) {
  const WebpState& webp = *Pwebp;
  WebPConfig config;
  if (!WebPConfigInit(&config)) return false;
  if (webp.settings.lossless) {
    config.lossless = 1;
    // Lossless would otherwise rewrite the colour of fully transparent pixels.
    config.exact = 1;
  } else {
    config.quality = static_cast<float>(webp.settings.quality);
  }
  if (!WebPValidateConfig(&config)) return false;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return false;
  picture.width = webp.width;
  picture.height = webp.height;
  // Lossless codes ARGB; importing as YUV would lose the exact values first.
  picture.use_argb = config.lossless;
  const int stride = static_cast<int>(webp.row_bytes);
  const int imported = webp.has_alpha ? WebPPictureImportRGBA(&picture, webp.Ppixels, stride)
                                      : WebPPictureImportRGB(&picture, webp.Ppixels, stride);
  std::free(Pwebp->Ppixels);
  Pwebp->Ppixels = nullptr;
  bool done = false;
  if (imported) {
    picture.writer = write_growing_bytes;
    picture.custom_ptr = Pbytes;
    done = WebPEncode(&config, &picture) != 0;
  }
  WebPPictureFree(&picture);
  return done;
}

// The bitstream wrapped with the ICC, EXIF and XMP chunks into an extended
// file, replacing *Pbytes; false when the mux fails or memory runs out.
bool add_metadata_chunks(const ImageMetadata& meta, GrowingBytes* Pbytes) {
  WebPMux* Pmux = WebPMuxNew();
  if (!Pmux) return false;
  const WebPData image{Pbytes->Pdata, Pbytes->size};
  bool done = WebPMuxSetImage(Pmux, &image, 0) == WEBP_MUX_OK;
  struct Chunk {
    const char* fourcc;
    const MetadataBytes* Pbytes;
  };
  for (const Chunk chunk :
       {Chunk{"ICCP", &meta.icc}, Chunk{"EXIF", &meta.exif}, Chunk{"XMP ", &meta.xmp}}) {
    if (!done || !chunk.Pbytes->Pdata) continue;
    const WebPData data{chunk.Pbytes->Pdata, chunk.Pbytes->size};
    done = WebPMuxSetChunk(Pmux, chunk.fourcc, &data, 0) == WEBP_MUX_OK;
  }
  WebPData assembled{nullptr, 0};
  if (done) done = WebPMuxAssemble(Pmux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(Pmux);
  // The assembled file is libwebp's memory; ours is freed with std::free.
  GrowingBytes file{nullptr, 0, 0};
  if (done) done = append_bytes(&file, assembled.bytes, assembled.size);
  WebPDataClear(&assembled);
  if (done) {
    free_growing_bytes(Pbytes);
    *Pbytes = file;
  }
  return done;
}

void* webp_begin(const EncodeRequest& request) {
  EncodeSettings settings;
  if (!request_fits(WEBP_ENCODER, request) ||
      !resolve_settings(request.Psettings, WEBP_DEFAULT_QUALITY, &settings))
    return nullptr;
  WebpState* Pwebp = static_cast<WebpState*>(std::calloc(1, sizeof(WebpState)));
  if (!Pwebp) return nullptr;
  Pwebp->row_bytes = static_cast<size_t>(request.width) * static_cast<size_t>(request.pixel_bytes);
  Pwebp->width = request.width;
  Pwebp->height = request.height;
  Pwebp->has_alpha = request.pixel_bytes == 4;
  Pwebp->settings = settings;
  Pwebp->Ppixels = alloc_present_heap(Pwebp->row_bytes * static_cast<size_t>(request.height));
  if (!Pwebp->Ppixels || !copy_request_metadata(request.Pmeta, &Pwebp->meta)) {
    free_webp_state(Pwebp);
    return nullptr;
  }
  return Pwebp;
}

uint8_t* webp_next_row(void* Pstate) {
  WebpState* Pwebp = static_cast<WebpState*>(Pstate);
  // A row beyond the image's height has nowhere to go.
  if (Pwebp->failed || Pwebp->rows_handed == Pwebp->height) {
    Pwebp->failed = true;
    return nullptr;
  }
  return Pwebp->Ppixels + static_cast<size_t>(Pwebp->rows_handed++) * Pwebp->row_bytes;
}

bool webp_finish(void* Pstate, EncodedBytes* Pbytes) {
  WebpState* Pwebp = static_cast<WebpState*>(Pstate);
  GrowingBytes file{nullptr, 0, 0};
  const ImageMetadata& meta = Pwebp->meta;
  const bool has_metadata = meta.icc.Pdata || meta.exif.Pdata || meta.xmp.Pdata;
  const bool done = !Pwebp->failed && Pwebp->rows_handed == Pwebp->height &&
                    encode_picture(Pwebp, &file) &&
                    (!has_metadata || add_metadata_chunks(meta, &file));
  if (done)
    *Pbytes = take_bytes(&file);
  else
    free_growing_bytes(&file);
  free_webp_state(Pwebp);
  return done;
}

void webp_abort(void* Pstate) { free_webp_state(static_cast<WebpState*>(Pstate)); }

}  // namespace

// 16383 pixels a side, the format's limit.
const OutputEncoder WEBP_ENCODER = {
    "webp",
    EncoderLayout{false, true},
    true,
    false,
    WEBP_MAX_DIMENSION,
    webp_begin,
    webp_next_row,
    webp_finish,
    webp_abort,
};

}  // namespace linscale_cli
