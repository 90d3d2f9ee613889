// WebP through libwebp: lossy and lossless, with or without alpha; of an
// animation, the first frame as it shows on the canvas. libwebp has no cheap
// way to hand out rows top to bottom, so the image is decoded whole on the
// first read and its rows copied out from there.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdlib>
#include <cstring>

#include "codecs/decode/decoder_parts.h"

namespace linscale_cli {

namespace {

constexpr char EXIF_HEADER[] = "Exif\0";  // with the array's own 0: "Exif\0\0"
constexpr size_t EXIF_HEADER_BYTES = 6;

struct WebpState {
  ImageInput input;
  uint8_t* Ppixels;  // the whole image, once decoded
};

void close_webp(void* Pstate) {
  WebpState* Pwebp = static_cast<WebpState*>(Pstate);
  std::free(Pwebp->Ppixels);
  std::free(Pwebp);
}

void report_status(VP8StatusCode status, DecodeError* Perror) {
  if (status == VP8_STATUS_NOT_ENOUGH_DATA)
    set_decode_error(Perror, DECODE_TRUNCATED, "truncated data");
  else if (status == VP8_STATUS_OUT_OF_MEMORY)
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
  else if (status == VP8_STATUS_UNSUPPORTED_FEATURE)
    set_decode_error(Perror, DECODE_UNSUPPORTED,
                     "unsupported format: a WebP feature libwebp lacks");
  else
    set_decode_error(Perror, DECODE_DAMAGED, "damaged WebP data");
}

// The first frame composed on the canvas (a frame may cover part of it),
// RGBA; the alpha channel dropped when the file has none.
bool decode_first_frame(const ImageInput& input, const DecodedImageInfo& info, uint8_t* Ppixels,
                        DecodeError* Perror) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) {
    set_decode_error(Perror, DECODE_DAMAGED, "damaged WebP data");
    return false;
  }
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{input.Pdata, input.size};
  WebPAnimDecoder* Panim = WebPAnimDecoderNew(&data, &options);
  uint8_t* Pcanvas = nullptr;
  int timestamp = 0;
  if (!Panim || !WebPAnimDecoderGetNext(Panim, &Pcanvas, &timestamp)) {
    if (Panim) WebPAnimDecoderDelete(Panim);
    // The file's structure was read whole on open, so the frame's data is at fault.
    set_decode_error(Perror, DECODE_DAMAGED, "damaged WebP data");
    return false;
  }
  const size_t pixels = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
  if (info.channels == 4) {
    std::memcpy(Ppixels, Pcanvas, pixels * 4);
  } else {
    for (size_t p = 0; p < pixels; ++p) std::memcpy(Ppixels + p * 3, Pcanvas + p * 4, 3);
  }
  WebPAnimDecoderDelete(Panim);
  return true;
}

bool decode_still(const ImageInput& input, const DecodedImageInfo& info, uint8_t* Ppixels,
                  DecodeError* Perror) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    set_decode_error(Perror, DECODE_DAMAGED, "damaged WebP data");
    return false;
  }
  const size_t row_bytes = decoded_row_bytes(info);
  config.output.colorspace = info.channels == 4 ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = Ppixels;
  config.output.u.RGBA.stride = static_cast<int>(row_bytes);
  config.output.u.RGBA.size = row_bytes * static_cast<size_t>(info.height);
  const VP8StatusCode status = WebPDecode(input.Pdata, input.size, &config);
  WebPFreeDecBuffer(&config.output);  // frees nothing of ours: the memory is external
  if (status == VP8_STATUS_OK) return true;
  report_status(status, Perror);
  return false;
}

bool read_webp_rows(ImageDecoding* Pdec, uint8_t* Prows, ptrdiff_t stride, int32_t count,
                    DecodeError* Perror) {
  WebpState* Pstate = static_cast<WebpState*>(Pdec->m_Pstate);
  const DecodedImageInfo& info = Pdec->m_info;
  const size_t row_bytes = decoded_row_bytes(info);
  if (!Pstate->Ppixels) {
    Pstate->Ppixels =
        static_cast<uint8_t*>(std::malloc(row_bytes * static_cast<size_t>(info.height)));
    if (!Pstate->Ppixels) {
      set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
      return false;
    }
    const bool decoded = info.animated
                             ? decode_first_frame(Pstate->input, info, Pstate->Ppixels, Perror)
                             : decode_still(Pstate->input, info, Pstate->Ppixels, Perror);
    if (!decoded) return false;
  }
  for (int32_t r = 0; r < count; ++r) {
    const size_t y = static_cast<size_t>(Pdec->m_next_row + r);
    std::memcpy(Prows + r * stride, Pstate->Ppixels + y * row_bytes, row_bytes);
  }
  return true;
}

const DecoderOps WEBP_OPS = {read_webp_rows, close_webp};

// The chunk's payload, the first of its kind; EXIF without the "Exif\0\0"
// that some writers put before the TIFF structure.
bool copy_chunk(const WebPDemuxer* Pdemux, const char* Pfourcc, MetadataBytes* Pbytes) {
  WebPChunkIterator chunk;
  bool copied = true;
  if (WebPDemuxGetChunk(Pdemux, Pfourcc, 1, &chunk)) {
    const uint8_t* Pdata = chunk.chunk.bytes;
    size_t size = chunk.chunk.size;
    if (std::memcmp(Pfourcc, "EXIF", 4) == 0 && size >= EXIF_HEADER_BYTES &&
        std::memcmp(Pdata, EXIF_HEADER, EXIF_HEADER_BYTES) == 0) {
      Pdata += EXIF_HEADER_BYTES;
      size -= EXIF_HEADER_BYTES;
    }
    copied = copy_metadata_bytes(Pdata, size, Pbytes);
  }
  WebPDemuxReleaseChunkIterator(&chunk);
  return copied;
}

}  // namespace

ImageDecoding* open_webp_decoder(const ImageInput& input, const DecodeSettings& settings,
                                 DecodeError* Perror) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(input.Pdata, input.size, &features);
  if (status != VP8_STATUS_OK) {
    report_status(status, Perror);
    return nullptr;
  }
  // The container read whole: a file cut anywhere is found here, before decoding.
  const WebPData data{input.Pdata, input.size};
  WebPDemuxState demux_state = WEBP_DEMUX_PARSE_ERROR;
  WebPDemuxer* Pdemux = WebPDemuxPartial(&data, &demux_state);
  if (!Pdemux || demux_state != WEBP_DEMUX_DONE) {
    if (Pdemux) WebPDemuxDelete(Pdemux);
    if (demux_state == WEBP_DEMUX_PARSE_ERROR)
      set_decode_error(Perror, DECODE_DAMAGED, "damaged WebP data");
    else
      set_decode_error(Perror, DECODE_TRUNCATED, "truncated data");
    return nullptr;
  }
  const int32_t width = static_cast<int32_t>(WebPDemuxGetI(Pdemux, WEBP_FF_CANVAS_WIDTH));
  const int32_t height = static_cast<int32_t>(WebPDemuxGetI(Pdemux, WEBP_FF_CANVAS_HEIGHT));
  if (!size_within_limits(width, height, settings, Perror)) {
    WebPDemuxDelete(Pdemux);
    return nullptr;
  }
  ImageDecoding* Pdec = new_image_decoding("webp");
  WebpState* Pstate = Pdec ? static_cast<WebpState*>(std::calloc(1, sizeof(WebpState))) : nullptr;
  if (!Pstate) {
    WebPDemuxDelete(Pdemux);
    delete Pdec;
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    return nullptr;
  }
  Pstate->input = input;
  Pdec->m_Pops = &WEBP_OPS;
  Pdec->m_Pstate = Pstate;
  DecodedImageInfo& info = Pdec->m_info;
  info.width = width;
  info.height = height;
  info.has_alpha = features.has_alpha != 0;
  info.channels = info.has_alpha ? 4 : 3;
  info.animated = features.has_animation != 0;
  const bool copied = copy_chunk(Pdemux, "ICCP", &info.meta.icc) &&
                      copy_chunk(Pdemux, "EXIF", &info.meta.exif) &&
                      copy_chunk(Pdemux, "XMP ", &info.meta.xmp);
  WebPDemuxDelete(Pdemux);
  if (!copied) {
    close_image_decoder(Pdec);
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    return nullptr;
  }
  return Pdec;
}

}  // namespace linscale_cli
