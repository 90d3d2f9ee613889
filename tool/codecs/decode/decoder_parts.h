// What the per-format decoders share behind image_decoder.h: the decoding
// record each one fills, its table of two operations, and the helpers for
// messages, limits and images held whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/decode/image_decoder.h"

namespace linscale_cli {

// One format's operations on its own state (ImageDecoding::m_Pstate).
struct DecoderOps {
  // Decodes `count` rows (never past the last) into Prows; false with
  // *Perror filled on failure.
  bool (*read_rows)(ImageDecoding* Pdec, uint8_t* Prows, ptrdiff_t stride, int32_t count,
                    DecodeError* Perror);
  // Frees the state; called once, also after a failure.
  void (*close)(void* Pstate);
};

struct ImageDecoding {
  DecodedImageInfo m_info;
  const DecoderOps* m_Pops;
  void* m_Pstate;
  int32_t m_next_row;  // the next row read_image_rows hands out
  bool m_failed;       // no rows come after a failure
};

// Fills *Perror; the message is formatted like printf.
void set_decode_error(DecodeError* Perror, DecodeFailure failure, const char* Pformat, ...)
    __attribute__((format(printf, 3, 4)));

// False with DECODE_TOO_LARGE in *Perror when the size is above the limits
// (a zero limit is no limit), or when it is not a size at all.
bool size_within_limits(int32_t width, int32_t height, const DecodeSettings& settings,
                        DecodeError* Perror);

// A decoding with empty metadata and orientation 1, to be filled by the
// format's opener; null when memory runs out.
ImageDecoding* new_image_decoding(const char* Pformat);

// Bytes of one row as read_image_rows gives it.
size_t decoded_row_bytes(const DecodedImageInfo& info);

// An image decoded whole on open (WebP, HEIF, the stb_image formats), its
// rows copied out as asked. Powner is freed with release once done.
struct HeldPixels {
  const uint8_t* Pfirst_row;
  ptrdiff_t stride;
  void* Powner;
  void (*release)(void* Powner);
};

// Makes Pdec hand out rows from *Pheld, which it takes over (released even
// when this fails); false with DECODE_NO_MEMORY when memory runs out.
bool hand_out_held_pixels(ImageDecoding* Pdec, const HeldPixels& held, DecodeError* Perror);

// The per-format openers: each returns the decoding, or null with *Perror
// filled. The bytes have already been recognised as the format's.
ImageDecoding* open_jpeg_decoder(const ImageInput& input, const DecodeSettings& settings,
                                 DecodeError* Perror);
ImageDecoding* open_png_decoder(const ImageInput& input, const DecodeSettings& settings,
                                DecodeError* Perror);
ImageDecoding* open_webp_decoder(const ImageInput& input, const DecodeSettings& settings,
                                 DecodeError* Perror);
// is_avif picks the AV1 flavour (format "avif") over HEVC ("heif").
ImageDecoding* open_heif_decoder(const ImageInput& input, bool is_avif,
                                 const DecodeSettings& settings, DecodeError* Perror);
ImageDecoding* open_stb_decoder(const ImageInput& input, const DecodeSettings& settings,
                                DecodeError* Perror);

// Whether this build's libheif can decode HEVC and AV1 (checked at run time:
// its plugins are found when the library loads).
bool heif_hevc_decodable();
bool heif_av1_decodable();

}  // namespace linscale_cli
