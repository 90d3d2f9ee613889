// BMP, PSD, TGA and Radiance HDR through the file layer's guarded
// stb_image loader, which keeps stb_image away from its known faults.
// stb_image decodes whole images only, so the image is decoded on open and
// its rows handed out from memory.
#include <cstdlib>
#include <new>

#include "codecs/decode/decoder_parts.h"
#include "files/decode/decoder_bounds.h"
#include "files/read/format_bytes.h"

namespace linscale_cli {

namespace {

const char* format_name(ImageFormat format) {
  switch (format) {
    case FORMAT_BMP:
      return "bmp";
    case FORMAT_PSD:
      return "psd";
    case FORMAT_HDR:
      return "hdr";
    default:
      return "tga";
  }
}

// As messages name it: "damaged BMP data".
const char* message_name(ImageFormat format) {
  switch (format) {
    case FORMAT_BMP:
      return "BMP";
    case FORMAT_PSD:
      return "PSD";
    case FORMAT_HDR:
      return "HDR";
    default:
      return "TGA";
  }
}

void release_source_image(void* Powner) {
  SourceImage* Pimage = static_cast<SourceImage*>(Powner);
  free_image(Pimage);
  delete Pimage;
}

}  // namespace

ImageDecoding* open_stb_decoder(const ImageInput& input, const DecodeSettings& settings,
                                DecodeError* Perror) {
  const ImageFormat format = detect_format(input.Pdata, input.size);
  int32_t width = 0, height = 0, channels = 0;
  if (!probe_image(input, &width, &height, &channels)) {
    // TGA has no signature: bytes that only look like its header are no image.
    if (format == FORMAT_TGA)
      set_decode_error(Perror, DECODE_UNSUPPORTED, "unsupported format");
    else
      set_decode_error(Perror, DECODE_DAMAGED, "damaged %s data", message_name(format));
    return nullptr;
  }
  if (!size_within_limits(width, height, settings, Perror)) return nullptr;
  if (channels < 1 || channels > 4) {
    set_decode_error(Perror, DECODE_DAMAGED, "damaged %s data: %d channels", message_name(format),
                     channels);
    return nullptr;
  }
  // The loader refuses such a file too; asked first, it names the cause.
  if (!pixel_data_fits(input)) {
    set_decode_error(Perror, DECODE_TRUNCATED, "truncated data");
    return nullptr;
  }
  ImageDecoding* Pdec = new_image_decoding(format_name(format));
  SourceImage* Pimage = Pdec ? new (std::nothrow) SourceImage{} : nullptr;
  if (!Pimage) {
    delete Pdec;
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    return nullptr;
  }
  const LoadStatus status = load_image(input, Pimage);
  // The probe and the decoder read the same header; anything else is damage.
  if (status != LOAD_OK || Pimage->width != width || Pimage->height != height ||
      Pimage->channels != channels) {
    if (status == LOAD_NO_MEMORY)
      set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    else
      set_decode_error(Perror, DECODE_DAMAGED, "damaged %s data", message_name(format));
    release_source_image(Pimage);
    delete Pdec;
    return nullptr;
  }
  DecodedImageInfo& info = Pdec->m_info;
  info.width = width;
  info.height = height;
  info.channels = channels;
  info.model = channels <= 2 ? COLOUR_GREY : COLOUR_RGB;
  info.has_alpha = channels == 2 || channels == 4;
  const HeldPixels held{Pimage->Ppixels,
                        static_cast<ptrdiff_t>(width) * static_cast<ptrdiff_t>(channels), Pimage,
                        release_source_image};
  if (!hand_out_held_pixels(Pdec, held, Perror)) {
    delete Pdec;
    return nullptr;
  }
  return Pdec;
}

}  // namespace linscale_cli
