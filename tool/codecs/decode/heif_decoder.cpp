// HEIF (HEVC) and AVIF (AV1) through libheif, where this machine's libheif
// has the decoders (asked at run time: they may be plugins). libheif applies
// the file's own rotation and mirroring (irot, imir) while decoding, so the
// size given is the upright one and the orientation is always 1. The image
// is decoded whole, into 8-bit RGB or RGBA, on the first read.
#include <libheif/heif.h>

#include <cstdlib>
#include <cstring>

#include "codecs/decode/decoder_parts.h"
#include "files/read/format_bytes.h"

namespace linscale_cli {

namespace {

// libheif keeps its plugins registered for the life of the process.
bool heif_ready() {
  static const bool s_ready = heif_init(nullptr).code == heif_error_Ok;
  return s_ready;
}

struct HeifState {
  ImageInput input;
  heif_context* Pctx;
  heif_image_handle* Phandle;
  heif_image* Pimage;  // once decoded
  const uint8_t* Pplane;
  int plane_stride;
};

void close_heif(void* Pstate) {
  HeifState* Pheif = static_cast<HeifState*>(Pstate);
  if (Pheif->Pimage) heif_image_release(Pheif->Pimage);
  if (Pheif->Phandle) heif_image_handle_release(Pheif->Phandle);
  if (Pheif->Pctx) heif_context_free(Pheif->Pctx);
  std::free(Pheif);
}

// Whether the file's top-level boxes all end within it. libheif reports a
// file cut inside its 'meta' box as having none, so a cut is told apart here.
bool boxes_complete(const ImageInput& input) {
  const uint8_t* Pd = input.Pdata;
  const uint64_t size = input.size;
  for (uint64_t at = 0; at < size;) {
    if (size - at < 8) return false;
    uint64_t box_size = be32_at(Pd, size, at);
    if (box_size == 1) {  // a 64-bit size follows the type
      if (size - at < 16) return false;
      box_size = uint64_t{be32_at(Pd, size, at + 8)} << 32 | be32_at(Pd, size, at + 12);
    } else if (box_size == 0) {  // to the end of the file
      return true;
    }
    if (box_size < 8 || box_size > size - at) return false;
    at += box_size;
  }
  return true;
}

void report_heif_error(const heif_error& error, const ImageInput& input, const char* Pformat_name,
                       DecodeError* Perror) {
  if (error.subcode == heif_suberror_End_of_data || !boxes_complete(input))
    set_decode_error(Perror, DECODE_TRUNCATED, "truncated data");
  else if (error.code == heif_error_Memory_allocation_error)
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
  else if (error.code == heif_error_Unsupported_feature ||
           error.code == heif_error_Unsupported_filetype)
    set_decode_error(Perror, DECODE_UNSUPPORTED, "unsupported format: %s: %s", Pformat_name,
                     error.message);
  else
    set_decode_error(Perror, DECODE_DAMAGED, "damaged %s data: %s", Pformat_name, error.message);
}

const char* upper_name(const DecodedImageInfo& info) {
  return std::strcmp(info.format, "avif") == 0 ? "AVIF" : "HEIF";
}

bool read_heif_rows(ImageDecoding* Pdec, uint8_t* Prows, ptrdiff_t stride, int32_t count,
                    DecodeError* Perror) {
  HeifState* Pstate = static_cast<HeifState*>(Pdec->m_Pstate);
  const DecodedImageInfo& info = Pdec->m_info;
  if (!Pstate->Pimage) {
    const heif_chroma chroma =
        info.has_alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    const heif_error error =
        heif_decode_image(Pstate->Phandle, &Pstate->Pimage, heif_colorspace_RGB, chroma, nullptr);
    if (error.code != heif_error_Ok) {
      report_heif_error(error, Pstate->input, upper_name(info), Perror);
      return false;
    }
    Pstate->Pplane = heif_image_get_plane_readonly(Pstate->Pimage, heif_channel_interleaved,
                                                   &Pstate->plane_stride);
    // The decoded image must be the size announced, which the caller planned for.
    if (!Pstate->Pplane ||
        heif_image_get_width(Pstate->Pimage, heif_channel_interleaved) != info.width ||
        heif_image_get_height(Pstate->Pimage, heif_channel_interleaved) != info.height) {
      set_decode_error(Perror, DECODE_DAMAGED, "damaged %s data: the decoded size differs",
                       upper_name(info));
      return false;
    }
  }
  const size_t row_bytes = decoded_row_bytes(info);
  for (int32_t r = 0; r < count; ++r) {
    const ptrdiff_t y = Pdec->m_next_row + r;
    std::memcpy(Prows + r * stride, Pstate->Pplane + y * Pstate->plane_stride, row_bytes);
  }
  return true;
}

const DecoderOps HEIF_OPS = {read_heif_rows, close_heif};

bool read_colour_profile(const heif_image_handle* Phandle, MetadataBytes* Picc) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(Phandle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return true;
  const size_t size = heif_image_handle_get_raw_color_profile_size(Phandle);
  if (size == 0) return true;
  uint8_t* Pdata = static_cast<uint8_t*>(std::malloc(size));
  if (!Pdata) return false;
  if (heif_image_handle_get_raw_color_profile(Phandle, Pdata).code != heif_error_Ok) {
    std::free(Pdata);  // an unreadable profile is left out
    return true;
  }
  *Picc = MetadataBytes{Pdata, size};
  return true;
}

// The first block of the type (and, for XMP, the content type). EXIF blocks
// start with a 4-byte big-endian offset to the TIFF structure, skipped here.
bool read_metadata_block(const heif_image_handle* Phandle, const char* Ptype,
                         const char* Pcontent_type, MetadataBytes* Pbytes) {
  const int count = heif_image_handle_get_number_of_metadata_blocks(Phandle, Ptype);
  if (count <= 0) return true;
  heif_item_id* Pids =
      static_cast<heif_item_id*>(std::calloc(static_cast<size_t>(count), sizeof(heif_item_id)));
  if (!Pids) return false;
  const int listed = heif_image_handle_get_list_of_metadata_block_IDs(Phandle, Ptype, Pids, count);
  bool fine = true;
  for (int b = 0; b < listed && fine; ++b) {
    const char* Pcontent = heif_image_handle_get_metadata_content_type(Phandle, Pids[b]);
    if (Pcontent_type && (!Pcontent || std::strcmp(Pcontent, Pcontent_type) != 0)) continue;
    const size_t size = heif_image_handle_get_metadata_size(Phandle, Pids[b]);
    uint8_t* Pdata = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (!Pdata) {
      fine = false;
      break;
    }
    if (heif_image_handle_get_metadata(Phandle, Pids[b], Pdata).code == heif_error_Ok) {
      size_t skip = 0;
      if (std::strcmp(Ptype, "Exif") == 0) {
        const uint64_t offset = size >= 4 ? (uint64_t{Pdata[0]} << 24 | uint64_t{Pdata[1]} << 16 |
                                             uint64_t{Pdata[2]} << 8 | Pdata[3])
                                          : size;
        skip = 4 + offset <= size ? static_cast<size_t>(4 + offset) : size;
      }
      fine = copy_metadata_bytes(Pdata + skip, size - skip, Pbytes);
      std::free(Pdata);
      break;
    }
    std::free(Pdata);
  }
  std::free(Pids);
  return fine;
}

}  // namespace

bool heif_hevc_decodable() {
  return heif_ready() && heif_have_decoder_for_format(heif_compression_HEVC) != 0;
}

bool heif_av1_decodable() {
  return heif_ready() && heif_have_decoder_for_format(heif_compression_AV1) != 0;
}

ImageDecoding* open_heif_decoder(const ImageInput& input, bool is_avif,
                                 const DecodeSettings& settings, DecodeError* Perror) {
  ImageDecoding* Pdec = new_image_decoding(is_avif ? "avif" : "heif");
  HeifState* Pstate = Pdec ? static_cast<HeifState*>(std::calloc(1, sizeof(HeifState))) : nullptr;
  if (Pstate) Pstate->Pctx = heif_context_alloc();
  if (!Pstate || !Pstate->Pctx) {
    std::free(Pstate);
    delete Pdec;
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    return nullptr;
  }
  Pstate->input = input;
  Pdec->m_Pops = &HEIF_OPS;
  Pdec->m_Pstate = Pstate;
  DecodedImageInfo& info = Pdec->m_info;
  heif_error error =
      heif_context_read_from_memory_without_copy(Pstate->Pctx, input.Pdata, input.size, nullptr);
  if (error.code == heif_error_Ok)
    error = heif_context_get_primary_image_handle(Pstate->Pctx, &Pstate->Phandle);
  if (error.code != heif_error_Ok) {
    report_heif_error(error, input, upper_name(info), Perror);
    close_image_decoder(Pdec);
    return nullptr;
  }
  info.width = heif_image_handle_get_width(Pstate->Phandle);
  info.height = heif_image_handle_get_height(Pstate->Phandle);
  if (!size_within_limits(info.width, info.height, settings, Perror)) {
    close_image_decoder(Pdec);
    return nullptr;
  }
  info.has_alpha = heif_image_handle_has_alpha_channel(Pstate->Phandle) != 0;
  info.channels = info.has_alpha ? 4 : 3;
  if (!read_colour_profile(Pstate->Phandle, &info.meta.icc) ||
      !read_metadata_block(Pstate->Phandle, "Exif", nullptr, &info.meta.exif) ||
      !read_metadata_block(Pstate->Phandle, "mime", "application/rdf+xml", &info.meta.xmp)) {
    close_image_decoder(Pdec);
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    return nullptr;
  }
  return Pdec;
}

}  // namespace linscale_cli
