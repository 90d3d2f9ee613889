// JPEG through libjpeg-turbo's libjpeg API, one row at a time: next_row
// hands out the same row buffer each time and compresses the row before it
// first, so memory stays one row plus the library's own. libjpeg reports
// errors by calling error_exit, which must not return: ours jumps back to
// the call that failed, and every call into the library goes through
// run_guarded.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
// After jpeglib.h: ERREXIT and the error codes.
#include <jerror.h>

#include "codecs/encode/codec_encoders.h"
#include "codecs/encode/encoder_common.h"

namespace linscale_cli {

namespace {

constexpr int32_t JPEG_DEFAULT_QUALITY = 85;
// The longest payload of one marker segment (its length field counts itself).
constexpr size_t JPEG_MARKER_MAX_BYTES = 65533;
// jpeg_write_icc_profile spreads a profile over at most 255 APP2 markers of
// 65519 profile bytes each (14 bytes go to the "ICC_PROFILE" header).
constexpr size_t JPEG_ICC_MAX_BYTES = size_t{255} * 65519;
const uint8_t EXIF_HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};
const char XMP_HEADER[] = "http://ns.adobe.com/xap/1.0/";  // and its NUL

struct JpegErrorManager {
  jpeg_error_mgr pub;  // first, so the library's pointer is ours too
  std::jmp_buf jump;
};

// Compressed bytes go into a malloc'd block that doubles when full.
struct JpegDestination {
  jpeg_destination_mgr pub;  // first, as above
  GrowingBytes bytes;
};

struct JpegState {
  jpeg_compress_struct cinfo;
  JpegErrorManager error;
  JpegDestination dest;
  const ImageMetadata* Pmeta;  // the request's, used only inside begin
  EncodeSettings settings;
  uint8_t* Prow;  // the one row handed out
  int32_t width;
  int32_t height;
  int32_t n;
  int32_t rows_handed;
  bool row_pending;  // Prow holds a row not yet compressed
  bool failed;
};

void jpeg_error_exit(j_common_ptr Pcinfo) {
  JpegErrorManager* Perror = reinterpret_cast<JpegErrorManager*>(Pcinfo->err);
  std::longjmp(Perror->jump, 1);
}

// The library prints warnings and errors to stderr unless told otherwise;
// failures reach the caller as return values instead.
void jpeg_silent_message(j_common_ptr) {}

void jpeg_init_destination(j_compress_ptr Pcinfo) {
  JpegDestination* Pdest = reinterpret_cast<JpegDestination*>(Pcinfo->dest);
  if (!reserve_bytes(&Pdest->bytes, 4096)) ERREXIT(Pcinfo, JERR_OUT_OF_MEMORY);
  Pdest->pub.next_output_byte = Pdest->bytes.Pdata;
  Pdest->pub.free_in_buffer = Pdest->bytes.capacity;
}

// Called when the whole block is full, whatever free_in_buffer says.
boolean jpeg_empty_output_buffer(j_compress_ptr Pcinfo) {
  JpegDestination* Pdest = reinterpret_cast<JpegDestination*>(Pcinfo->dest);
  const size_t full = Pdest->bytes.capacity;
  if (!reserve_bytes(&Pdest->bytes, full + 1)) ERREXIT(Pcinfo, JERR_OUT_OF_MEMORY);
  Pdest->pub.next_output_byte = Pdest->bytes.Pdata + full;
  Pdest->pub.free_in_buffer = Pdest->bytes.capacity - full;
  return TRUE;
}

void jpeg_term_destination(j_compress_ptr Pcinfo) {
  JpegDestination* Pdest = reinterpret_cast<JpegDestination*>(Pcinfo->dest);
  Pdest->bytes.size = Pdest->bytes.capacity - Pdest->pub.free_in_buffer;
}

// Runs step, returning false when the library failed inside it. Kept apart
// so that no local of the callers lives across the setjmp.
bool run_guarded(JpegState* Pjpeg, void (*step)(JpegState*)) {
  if (setjmp(Pjpeg->error.jump)) return false;
  step(Pjpeg);
  return true;
}

void write_app_marker(j_compress_ptr Pcinfo, int marker, const uint8_t* Pheader, size_t header_size,
                      const MetadataBytes& payload) {
  if (!payload.Pdata || payload.size == 0 || payload.size > JPEG_MARKER_MAX_BYTES - header_size)
    return;
  jpeg_write_m_header(Pcinfo, marker, static_cast<unsigned int>(header_size + payload.size));
  for (size_t i = 0; i < header_size; ++i) jpeg_write_m_byte(Pcinfo, Pheader[i]);
  for (size_t i = 0; i < payload.size; ++i) jpeg_write_m_byte(Pcinfo, payload.Pdata[i]);
}

void start_compress(JpegState* Pjpeg) {
  j_compress_ptr Pcinfo = &Pjpeg->cinfo;
  // Creating clears every field but the error manager: the image's come after.
  jpeg_create_compress(Pcinfo);
  Pcinfo->dest = &Pjpeg->dest.pub;
  Pcinfo->image_width = static_cast<JDIMENSION>(Pjpeg->width);
  Pcinfo->image_height = static_cast<JDIMENSION>(Pjpeg->height);
  Pcinfo->input_components = Pjpeg->n;
  Pcinfo->in_color_space = Pjpeg->n == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(Pcinfo);
  jpeg_set_quality(Pcinfo, Pjpeg->settings.quality, TRUE);
  Pcinfo->optimize_coding = TRUE;
  // The defaults give luma twice chroma's sampling both ways (4:2:0);
  // equal factors keep chroma at full resolution (4:4:4).
  if (Pcinfo->in_color_space == JCS_RGB && !Pjpeg->settings.subsample) {
    Pcinfo->comp_info[0].h_samp_factor = 1;
    Pcinfo->comp_info[0].v_samp_factor = 1;
  }
  if (Pjpeg->settings.progressive) jpeg_simple_progression(Pcinfo);
  jpeg_start_compress(Pcinfo, TRUE);

  const ImageMetadata* Pmeta = Pjpeg->Pmeta;
  if (!Pmeta) return;
  write_app_marker(Pcinfo, JPEG_APP0 + 1, EXIF_HEADER, sizeof(EXIF_HEADER), Pmeta->exif);
  write_app_marker(Pcinfo, JPEG_APP0 + 1, reinterpret_cast<const uint8_t*>(XMP_HEADER),
                   sizeof(XMP_HEADER), Pmeta->xmp);
  if (Pmeta->icc.Pdata && Pmeta->icc.size > 0 && Pmeta->icc.size <= JPEG_ICC_MAX_BYTES)
    jpeg_write_icc_profile(Pcinfo, Pmeta->icc.Pdata, static_cast<unsigned int>(Pmeta->icc.size));
}

void write_pending_row(JpegState* Pjpeg) {
  JSAMPROW Prow = Pjpeg->Prow;
  // A row the library did not take (it warns of too many) fails the image.
  if (jpeg_write_scanlines(&Pjpeg->cinfo, &Prow, 1) != 1)
    ERREXIT(&Pjpeg->cinfo, JERR_TOO_LITTLE_DATA);
  Pjpeg->row_pending = false;
}

void finish_compress(JpegState* Pjpeg) {
  if (Pjpeg->row_pending) write_pending_row(Pjpeg);
  jpeg_finish_compress(&Pjpeg->cinfo);
}

void free_jpeg_state(JpegState* Pjpeg) {
  jpeg_destroy_compress(&Pjpeg->cinfo);
  free_growing_bytes(&Pjpeg->dest.bytes);
  std::free(Pjpeg->Prow);
  std::free(Pjpeg);
}

void* jpeg_begin(const EncodeRequest& request) {
  EncodeSettings settings;
  if (!request_fits(JPEG_ENCODER, request) ||
      !resolve_settings(request.Psettings, JPEG_DEFAULT_QUALITY, &settings))
    return nullptr;
  // Zeroed: jpeg_destroy_compress is safe on a struct that was never created.
  JpegState* Pjpeg = static_cast<JpegState*>(std::calloc(1, sizeof(JpegState)));
  if (!Pjpeg) return nullptr;
  Pjpeg->Prow = static_cast<uint8_t*>(
      std::malloc(static_cast<size_t>(request.width) * static_cast<size_t>(request.pixel_bytes)));
  if (!Pjpeg->Prow) {
    std::free(Pjpeg);
    return nullptr;
  }
  Pjpeg->cinfo.err = jpeg_std_error(&Pjpeg->error.pub);
  Pjpeg->error.pub.error_exit = jpeg_error_exit;
  Pjpeg->error.pub.output_message = jpeg_silent_message;
  Pjpeg->dest.pub.init_destination = jpeg_init_destination;
  Pjpeg->dest.pub.empty_output_buffer = jpeg_empty_output_buffer;
  Pjpeg->dest.pub.term_destination = jpeg_term_destination;
  Pjpeg->Pmeta = request.Pmeta;
  Pjpeg->settings = settings;
  Pjpeg->width = request.width;
  Pjpeg->height = request.height;
  Pjpeg->n = request.n;
  if (!run_guarded(Pjpeg, start_compress)) {
    free_jpeg_state(Pjpeg);
    return nullptr;
  }
  Pjpeg->Pmeta = nullptr;
  return Pjpeg;
}

uint8_t* jpeg_next_row(void* Pstate) {
  JpegState* Pjpeg = static_cast<JpegState*>(Pstate);
  if (Pjpeg->failed) return nullptr;
  // A row beyond the image's height has nowhere to go.
  if (Pjpeg->rows_handed == Pjpeg->height ||
      (Pjpeg->row_pending && !run_guarded(Pjpeg, write_pending_row))) {
    Pjpeg->failed = true;
    return nullptr;
  }
  ++Pjpeg->rows_handed;
  Pjpeg->row_pending = true;
  return Pjpeg->Prow;
}

bool jpeg_finish(void* Pstate, EncodedBytes* Pbytes) {
  JpegState* Pjpeg = static_cast<JpegState*>(Pstate);
  const bool done =
      !Pjpeg->failed && Pjpeg->rows_handed == Pjpeg->height && run_guarded(Pjpeg, finish_compress);
  if (done) *Pbytes = take_bytes(&Pjpeg->dest.bytes);
  free_jpeg_state(Pjpeg);
  return done;
}

void jpeg_abort(void* Pstate) { free_jpeg_state(static_cast<JpegState*>(Pstate)); }

}  // namespace

const OutputEncoder JPEG_ENCODER = {
    "jpeg",        EncoderLayout{false, false},
    false,         false,
    65500,         jpeg_begin,
    jpeg_next_row, jpeg_finish,
    jpeg_abort,
};

}  // namespace linscale_cli
