// JPEG through libjpeg-turbo's libjpeg API, row by row: the TurboJPEG API
// decodes only whole images and cannot reach the markers.
//
// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back (longjmp) to the call that started the failing operation.
// Every function below that sets a jump point holds nothing with a
// destructor and keeps what it changes in the heap-held JpegState.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "codecs/decode/decoder_parts.h"

namespace linscale_cli {

namespace {

// A progressive file can hold thousands of tiny scans, each costing a pass
// over the whole coefficient buffer; real encoders write about ten.
constexpr int32_t MAX_JPEG_SCANS = 500;

// Rows handed to jpeg_read_scanlines per call.
constexpr int32_t JPEG_ROW_BATCH = 16;

constexpr char EXIF_HEADER[] = "Exif\0";  // with the array's own 0: "Exif\0\0"
constexpr size_t EXIF_HEADER_BYTES = 6;
constexpr char XMP_HEADER[] = "http://ns.adobe.com/xap/1.0/";  // and its 0
constexpr size_t XMP_HEADER_BYTES = sizeof XMP_HEADER;

struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  jmp_buf jump;
  int32_t warnings;
  bool saw_end_of_data;  // a warning that the data ended early
  bool too_many_scans;
  char message[JMSG_LENGTH_MAX];  // the first warning's or the error's words
};

struct JpegState {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  jpeg_progress_mgr progress;
};

JpegErrors* errors_of(j_common_ptr Pcinfo) { return reinterpret_cast<JpegErrors*>(Pcinfo->err); }

void jump_on_error(j_common_ptr Pcinfo) {
  JpegErrors* Perrors = errors_of(Pcinfo);
  Pcinfo->err->format_message(Pcinfo, Perrors->message);
  std::longjmp(Perrors->jump, 1);
}

// Level -1 is a warning (data that libjpeg papers over); others are traces.
void count_warning(j_common_ptr Pcinfo, int level) {
  if (level >= 0) return;
  JpegErrors* Perrors = errors_of(Pcinfo);
  if (Perrors->warnings == 0) Pcinfo->err->format_message(Pcinfo, Perrors->message);
  if (Pcinfo->err->msg_code == JWRN_JPEG_EOF) Perrors->saw_end_of_data = true;
  ++Perrors->warnings;
}

void print_nothing(j_common_ptr) {}

void limit_scans(j_common_ptr Pcinfo) {
  if (!Pcinfo->is_decompressor) return;
  const j_decompress_ptr Pd = reinterpret_cast<j_decompress_ptr>(Pcinfo);
  if (Pd->input_scan_number > MAX_JPEG_SCANS) {
    errors_of(Pcinfo)->too_many_scans = true;
    std::longjmp(errors_of(Pcinfo)->jump, 1);
  }
}

// The failure behind an error or warnings, in *Perror.
void report_failure(const JpegState& state, DecodeError* Perror) {
  const JpegErrors& errors = state.errors;
  if (errors.too_many_scans)
    set_decode_error(Perror, DECODE_DAMAGED, "damaged JPEG data: more than %d scans",
                     MAX_JPEG_SCANS);
  else if (errors.saw_end_of_data)
    set_decode_error(Perror, DECODE_TRUNCATED, "truncated data");
  else if (errors.manager.msg_code == JERR_OUT_OF_MEMORY)
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
  else if (errors.message[0] != 0)
    set_decode_error(Perror, DECODE_DAMAGED, "damaged JPEG data: %s", errors.message);
  else  // libjpeg gave no rows but said nothing
    set_decode_error(Perror, DECODE_DAMAGED, "damaged JPEG data");
}

JpegState* new_jpeg_state() {
  JpegState* Pstate = static_cast<JpegState*>(std::calloc(1, sizeof(JpegState)));
  if (!Pstate) return nullptr;
  Pstate->cinfo.err = jpeg_std_error(&Pstate->errors.manager);
  Pstate->errors.manager.error_exit = jump_on_error;
  Pstate->errors.manager.emit_message = count_warning;
  Pstate->errors.manager.output_message = print_nothing;
  Pstate->progress.progress_monitor = limit_scans;
  return Pstate;
}

void close_jpeg(void* Pstate) {
  JpegState* Pjpeg = static_cast<JpegState*>(Pstate);
  // Safe whatever stage was reached: it frees only what the library made.
  jpeg_destroy_decompress(&Pjpeg->cinfo);
  std::free(Pjpeg);
}

bool read_header(JpegState* Pstate, const ImageInput& input) {
  if (setjmp(Pstate->errors.jump)) return false;
  jpeg_create_decompress(&Pstate->cinfo);
  Pstate->cinfo.progress = &Pstate->progress;
  jpeg_mem_src(&Pstate->cinfo, input.Pdata, static_cast<unsigned long>(input.size));
  jpeg_save_markers(&Pstate->cinfo, JPEG_APP0 + 1, 0xFFFF);  // EXIF, XMP
  jpeg_save_markers(&Pstate->cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC, in pieces
  jpeg_read_header(&Pstate->cinfo, TRUE);
  return Pstate->errors.warnings == 0;
}

bool starts_with(const jpeg_marker_struct& marker, const char* Pheader, size_t bytes) {
  return marker.data_length >= bytes && std::memcmp(marker.data, Pheader, bytes) == 0;
}

// The first EXIF and XMP packets, and the ICC profile joined from its
// pieces; a malformed profile is left out (libjpeg warns, which is not a
// fault of the pixels).
bool read_metadata(JpegState* Pstate, ImageMetadata* Pmeta) {
  for (const jpeg_marker_struct* Pm = Pstate->cinfo.marker_list; Pm; Pm = Pm->next) {
    if (Pm->marker != JPEG_APP0 + 1) continue;
    if (!Pmeta->exif.Pdata && starts_with(*Pm, EXIF_HEADER, EXIF_HEADER_BYTES)) {
      if (!copy_metadata_bytes(Pm->data + EXIF_HEADER_BYTES, Pm->data_length - EXIF_HEADER_BYTES,
                               &Pmeta->exif))
        return false;
    } else if (!Pmeta->xmp.Pdata && starts_with(*Pm, XMP_HEADER, XMP_HEADER_BYTES)) {
      if (!copy_metadata_bytes(Pm->data + XMP_HEADER_BYTES, Pm->data_length - XMP_HEADER_BYTES,
                               &Pmeta->xmp))
        return false;
    }
  }
  if (setjmp(Pstate->errors.jump)) return false;
  const int32_t warnings = Pstate->errors.warnings;
  JOCTET* Picc = nullptr;
  unsigned int icc_bytes = 0;
  if (jpeg_read_icc_profile(&Pstate->cinfo, &Picc, &icc_bytes) && Picc)
    Pmeta->icc = MetadataBytes{Picc, icc_bytes};  // malloc'd by libjpeg: ours now
  Pstate->errors.warnings = warnings;
  return true;
}

bool start_decoding(JpegState* Pstate) {
  if (setjmp(Pstate->errors.jump)) return false;
  jpeg_start_decompress(&Pstate->cinfo);
  return Pstate->errors.warnings == 0;
}

// Rows into Prows; the last row also finishes the data, which reads to the
// end marker and so catches a file cut just after the pixels.
bool read_scanlines(JpegState* Pstate, uint8_t* Prows, ptrdiff_t stride, int32_t count) {
  if (setjmp(Pstate->errors.jump)) return false;
  j_decompress_ptr Pcinfo = &Pstate->cinfo;
  JSAMPROW Prow_batch[JPEG_ROW_BATCH];
  for (int32_t done = 0; done < count;) {
    const int32_t batch = count - done < JPEG_ROW_BATCH ? count - done : JPEG_ROW_BATCH;
    for (int32_t r = 0; r < batch; ++r) Prow_batch[r] = Prows + (done + r) * stride;
    const JDIMENSION got = jpeg_read_scanlines(Pcinfo, Prow_batch, static_cast<JDIMENSION>(batch));
    if (got == 0 || Pstate->errors.warnings > 0) return false;
    done += static_cast<int32_t>(got);
  }
  if (Pcinfo->output_scanline == Pcinfo->output_height) jpeg_finish_decompress(Pcinfo);
  return Pstate->errors.warnings == 0;
}

bool read_jpeg_rows(ImageDecoding* Pdec, uint8_t* Prows, ptrdiff_t stride, int32_t count,
                    DecodeError* Perror) {
  JpegState* Pstate = static_cast<JpegState*>(Pdec->m_Pstate);
  if (read_scanlines(Pstate, Prows, stride, count)) return true;
  report_failure(*Pstate, Perror);
  return false;
}

const DecoderOps JPEG_OPS = {read_jpeg_rows, close_jpeg};

// Grey stays grey, CMYK and YCCK come out as CMYK, everything else as RGB.
void choose_output(jpeg_decompress_struct* Pcinfo, DecodedImageInfo* Pinfo) {
  switch (Pcinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      Pcinfo->out_color_space = JCS_GRAYSCALE;
      Pinfo->channels = 1;
      Pinfo->model = COLOUR_GREY;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      Pcinfo->out_color_space = JCS_CMYK;
      Pinfo->channels = 4;
      Pinfo->model = COLOUR_CMYK;
      // Photoshop writes CMYK with 0 for full ink, and says so with its APP14.
      Pinfo->cmyk_inverted = Pcinfo->saw_Adobe_marker != 0;
      break;
    default:
      Pcinfo->out_color_space = JCS_RGB;
      Pinfo->channels = 3;
      Pinfo->model = COLOUR_RGB;
      break;
  }
}

}  // namespace

ImageDecoding* open_jpeg_decoder(const ImageInput& input, const DecodeSettings& settings,
                                 DecodeError* Perror) {
  ImageDecoding* Pdec = new_image_decoding("jpeg");
  JpegState* Pstate = Pdec ? new_jpeg_state() : nullptr;
  if (!Pstate) {
    delete Pdec;
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    return nullptr;
  }
  Pdec->m_Pops = &JPEG_OPS;
  Pdec->m_Pstate = Pstate;
  DecodedImageInfo& info = Pdec->m_info;
  bool opened = read_header(Pstate, input);
  if (opened) {
    info.width = static_cast<int32_t>(Pstate->cinfo.image_width);
    info.height = static_cast<int32_t>(Pstate->cinfo.image_height);
    if (!size_within_limits(info.width, info.height, settings, Perror)) {
      close_image_decoder(Pdec);
      return nullptr;
    }
    if (!read_metadata(Pstate, &info.meta)) {
      close_image_decoder(Pdec);
      set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
      return nullptr;
    }
    choose_output(&Pstate->cinfo, &info);
    opened = start_decoding(Pstate);
  }
  if (!opened) {
    report_failure(*Pstate, Perror);
    close_image_decoder(Pdec);
    return nullptr;
  }
  if (Pstate->cinfo.output_components != info.channels) {
    set_decode_error(Perror, DECODE_DAMAGED, "damaged JPEG data: %d colour components",
                     Pstate->cinfo.num_components);
    close_image_decoder(Pdec);
    return nullptr;
  }
  return Pdec;
}

}  // namespace linscale_cli
