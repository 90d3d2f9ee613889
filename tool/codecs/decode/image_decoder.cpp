/*
 * Finds an image's format from its first bytes and hands the input to the opener for that format,
 * which returns a decoding with its header fields filled. After that, rows and cleanup go through
 * the table of functions in m_Pops and the state in m_Pstate, so the code here does not depend on
 * which library is behind them. Images decoded whole use the same path through
 * hand_out_held_pixels, whose table copies rows out of memory. m_next_row and m_failed are kept
 * here across reads: the first is the row a read starts at, the second bars reads after a failure.
 */
#include "codecs/decode/image_decoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/decode/decoder_parts.h"
#include "codecs/metadata/orientation.h"
#include "files/read/format_bytes.h"

namespace linscale_cli {

namespace {

// The formats told apart here before any library sees the bytes.
enum SniffedFormat {
  SNIFFED_UNKNOWN,
  SNIFFED_JPEG,
  SNIFFED_PNG,
  SNIFFED_WEBP,
  SNIFFED_HEIF,
  SNIFFED_AVIF,
  SNIFFED_STB,  // one of the file layer's other formats
  SNIFFED_GIF,  // recognised, but not decoded here
  SNIFFED_PNM,
  SNIFFED_TIFF,
};

// The length comes from strlen, so a prefix holding a 0 byte would be compared only up to it.
bool starts_with(const ImageInput& input, const char* Pprefix) {
  const size_t length = std::strlen(Pprefix);
  return input.size >= length && std::memcmp(input.Pdata, Pprefix, length) == 0;
}

// The caller must make sure that 4 bytes are readable at Pbrand; brands in the file have no
// terminator.
bool brand_is(const uint8_t* Pbrand, const char* Pname) {
  return std::memcmp(Pbrand, Pname, 4) == 0;
}

// An ISO base media file starts with its "ftyp" box: a major brand, a
// version and the compatible brands. AVIF names "avif" or "avis" there;
// HEIF names one of the HEVC brands, or only the generic "mif1"/"msf1".
SniffedFormat sniff_heif(const ImageInput& input) {
  const uint8_t* Pd = input.Pdata;
  // 16 bytes cover the box size, "ftyp", the major brand and the version, so the reads at Pd + 8
  // below stay inside the input.
  if (input.size < 16 || std::memcmp(Pd + 4, "ftyp", 4) != 0) return SNIFFED_UNKNOWN;
  uint64_t box_size = be32_at(Pd, input.size, 0);
  // A size too small for the fixed fields or reaching past the input is replaced by the input's
  // size, which keeps the loop in bounds.
  if (box_size < 16 || box_size > input.size) box_size = input.size;
  bool avif = false, hevc = false, generic = false;
  // Steps over the version at 12..15, which is not a brand: a 24-byte box is read at 8, 16 and 20.
  for (uint64_t at = 8; at + 4 <= box_size; at += at == 8 ? 8 : 4) {
    const uint8_t* Pbrand = Pd + at;
    if (brand_is(Pbrand, "avif") || brand_is(Pbrand, "avis")) avif = true;
    if (brand_is(Pbrand, "heic") || brand_is(Pbrand, "heix") || brand_is(Pbrand, "hevc") ||
        brand_is(Pbrand, "hevx") || brand_is(Pbrand, "heim") || brand_is(Pbrand, "heis"))
      hevc = true;
    if (brand_is(Pbrand, "mif1") || brand_is(Pbrand, "msf1")) generic = true;
  }
  // The major brand decides when it names one of the two.
  if (brand_is(Pd + 8, "avif") || brand_is(Pd + 8, "avis")) return SNIFFED_AVIF;
  // HEVC brands win over a compatible "avif": major "mif1" with both "heic" and "avif" listed
  // gives HEIF.
  if (hevc) return SNIFFED_HEIF;
  if (avif) return SNIFFED_AVIF;
  return generic ? SNIFFED_HEIF : SNIFFED_UNKNOWN;
}

// The whitespace after the digit is required, so "P6\n" passes and text such as "P6x" does not.
bool is_pnm(const ImageInput& input) {
  if (input.size < 3 || input.Pdata[0] != 'P') return false;
  const uint8_t kind = input.Pdata[1];
  const uint8_t next = input.Pdata[2];
  return kind >= '1' && kind <= '7' &&
         (next == ' ' || next == '\n' || next == '\r' || next == '\t');
}

SniffedFormat sniff_format(const ImageInput& input) {
  if (input.size == 0) return SNIFFED_UNKNOWN;
  const ImageFormat file_layer_format = detect_format(input.Pdata, input.size);
  if (file_layer_format == FORMAT_JPEG) return SNIFFED_JPEG;
  if (file_layer_format == FORMAT_PNG) return SNIFFED_PNG;
  // TGA is known only by plausible header fields, which a WebP or HEIF
  // header can happen to match, so it is taken only after those.
  if (file_layer_format != FORMAT_UNKNOWN && file_layer_format != FORMAT_TGA) return SNIFFED_STB;
  // RIFF is a container shared with other kinds of file, such as WAV; the form name at byte 8,
  // after the 4-byte length, tells WebP apart.
  if (starts_with(input, "RIFF") && input.size >= 12 &&
      std::memcmp(input.Pdata + 8, "WEBP", 4) == 0)
    return SNIFFED_WEBP;
  const SniffedFormat heif = sniff_heif(input);
  if (heif != SNIFFED_UNKNOWN) return heif;
  if (starts_with(input, "GIF87a") || starts_with(input, "GIF89a")) return SNIFFED_GIF;
  // Compared with memcmp because both signatures hold a 0 byte: starts_with would test just "MM"
  // of the second.
  if (input.size >= 4 &&
      (std::memcmp(input.Pdata, "II*\0", 4) == 0 || std::memcmp(input.Pdata, "MM\0*", 4) == 0))
    return SNIFFED_TIFF;
  if (is_pnm(input)) return SNIFFED_PNM;
  if (file_layer_format == FORMAT_TGA) return SNIFFED_STB;
  return SNIFFED_UNKNOWN;
}

// Clearing m_Pstate makes a second call harmless, which matters when close_image_decoder follows a
// failed read that has already closed the state.
void close_state(ImageDecoding* Pdec) {
  if (Pdec->m_Pops && Pdec->m_Pstate) Pdec->m_Pops->close(Pdec->m_Pstate);
  Pdec->m_Pstate = nullptr;
}

// Rows of an image held whole: copied out.
bool read_held_rows(ImageDecoding* Pdec, uint8_t* Prows, ptrdiff_t stride, int32_t count,
                    DecodeError*) {
  const HeldPixels* Pheld = static_cast<const HeldPixels*>(Pdec->m_Pstate);
  const size_t row_bytes = decoded_row_bytes(Pdec->m_info);
  for (int32_t r = 0; r < count; ++r) {
    // m_next_row is not advanced here; read_image_rows does that once the whole batch has
    // succeeded.
    const ptrdiff_t y = Pdec->m_next_row + r;
    std::memcpy(Prows + r * stride, Pheld->Pfirst_row + y * Pheld->stride, row_bytes);
  }
  return true;
}

void close_held(void* Pstate) {
  HeldPixels* Pheld = static_cast<HeldPixels*>(Pstate);
  // A null release means there is nothing to give back for the pixels; the HeldPixels copy itself
  // is still deleted.
  if (Pheld->release) Pheld->release(Pheld->Powner);
  delete Pheld;
}

const DecoderOps HELD_OPS = {read_held_rows, close_held};

// Built once: libheif's plugins are asked only the first time.
struct FormatList {
  char text[96];
  FormatList() {
    std::snprintf(text, sizeof text, "jpeg png webp%s%s bmp psd tga hdr",
                  heif_hevc_decodable() ? " heif" : "", heif_av1_decodable() ? " avif" : "");
  }
};

}  // namespace

void set_decode_error(DecodeError* Perror, DecodeFailure failure, const char* Pformat, ...) {
  Perror->failure = failure;
  va_list args;
  va_start(args, Pformat);
  // A message longer than the buffer is cut and still terminated, so the loop below finds its end.
  std::vsnprintf(Perror->message, sizeof Perror->message, Pformat, args);
  va_end(args);
  // One line: a library's message may end with a newline or hold one.
  for (char* Pc = Perror->message; *Pc; ++Pc)
    if (*Pc == '\n' || *Pc == '\r') *Pc = ' ';
}

bool size_within_limits(int32_t width, int32_t height, const DecodeSettings& settings,
                        DecodeError* Perror) {
  // Tested first because the casts to unsigned below would turn a negative side into a huge one.
  if (width <= 0 || height <= 0) {
    set_decode_error(Perror, DECODE_DAMAGED, "damaged data: an image of %dx%d pixels", width,
                     height);
    return false;
  }
  if (settings.max_side > 0 && (width > settings.max_side || height > settings.max_side)) {
    set_decode_error(Perror, DECODE_TOO_LARGE,
                     "too large: %dx%d pixels, a side above the limit of %d", width, height,
                     settings.max_side);
    return false;
  }
  // Widened before multiplying: 100000 x 100000 is 10,000,000,000, which does not fit in 32 bits.
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (settings.max_pixels > 0 && pixels > settings.max_pixels) {
    set_decode_error(Perror, DECODE_TOO_LARGE, "too large: %dx%d pixels, above the limit of %llu",
                     width, height, static_cast<unsigned long long>(settings.max_pixels));
    return false;
  }
  return true;
}

// Null means out of memory, and no error is filled in: that is left to the caller.
ImageDecoding* new_image_decoding(const char* Pformat) {
  ImageDecoding* Pdec = new (std::nothrow) ImageDecoding{};
  if (!Pdec) return nullptr;
  Pdec->m_info.format = Pformat;
  Pdec->m_info.model = COLOUR_RGB;
  Pdec->m_info.bits = 8;
  Pdec->m_info.orientation = 1;
  return Pdec;
}

// Rows are counted without padding: 1000 pixels of 3 channels take 3000 bytes at 8 bits and 6000
// at 16.
size_t decoded_row_bytes(const DecodedImageInfo& info) {
  return static_cast<size_t>(info.width) * static_cast<size_t>(info.channels) *
         static_cast<size_t>(info.bits / 8);
}

// Takes over the held pixels whatever the result: on failure they are released here, so the caller
// must not release them again. Pdec stays the caller's to close either way.
bool hand_out_held_pixels(ImageDecoding* Pdec, const HeldPixels& held, DecodeError* Perror) {
  HeldPixels* Pstate = new (std::nothrow) HeldPixels{held};
  if (!Pstate) {
    if (held.release) held.release(held.Powner);
    set_decode_error(Perror, DECODE_NO_MEMORY, "out of memory");
    return false;
  }
  Pdec->m_Pops = &HELD_OPS;
  Pdec->m_Pstate = Pstate;
  return true;
}

ImageDecoding* open_image_decoder(const ImageInput& input, const DecodeSettings& settings,
                                  DecodeError* Perror) {
  *Perror = DecodeError{};
  ImageDecoding* Pdec = nullptr;
  // JPEG, PNG and WebP break out to share the EXIF step after the switch; the other cases return
  // directly and skip it.
  switch (sniff_format(input)) {
    case SNIFFED_JPEG:
      Pdec = open_jpeg_decoder(input, settings, Perror);
      break;
    case SNIFFED_PNG:
      Pdec = open_png_decoder(input, settings, Perror);
      break;
    case SNIFFED_WEBP:
      Pdec = open_webp_decoder(input, settings, Perror);
      break;
    case SNIFFED_HEIF:
      // The flag tells the shared opener which of the two formats it has: false for HEIF, true for
      // AVIF.
      if (heif_hevc_decodable()) return open_heif_decoder(input, false, settings, Perror);
      set_decode_error(Perror, DECODE_UNSUPPORTED,
                       "unsupported format: HEIF without an HEVC decoder");
      return nullptr;
    case SNIFFED_AVIF:
      if (heif_av1_decodable()) return open_heif_decoder(input, true, settings, Perror);
      set_decode_error(Perror, DECODE_UNSUPPORTED,
                       "unsupported format: AVIF without an AV1 decoder");
      return nullptr;
    case SNIFFED_STB:
      return open_stb_decoder(input, settings, Perror);
    case SNIFFED_GIF:
      set_decode_error(Perror, DECODE_UNSUPPORTED, "unsupported format: GIF");
      return nullptr;
    case SNIFFED_PNM:
      set_decode_error(Perror, DECODE_UNSUPPORTED, "unsupported format: PNM");
      return nullptr;
    case SNIFFED_TIFF:
      set_decode_error(Perror, DECODE_UNSUPPORTED, "unsupported format: TIFF");
      return nullptr;
    case SNIFFED_UNKNOWN:
      set_decode_error(Perror, DECODE_UNSUPPORTED, "unsupported format");
      return nullptr;
  }
  // HEIF and AVIF carry their rotation in the container and come out upright;
  // these three say it in EXIF.
  if (Pdec) Pdec->m_info.orientation = exif_orientation(Pdec->m_info.meta.exif);
  return Pdec;
}

const DecodedImageInfo& decoded_image_info(const ImageDecoding* Pdec) { return Pdec->m_info; }

bool read_image_rows(ImageDecoding* Pdec, uint8_t* Prows, ptrdiff_t stride, int32_t count,
                     int32_t* Pgot, DecodeError* Perror) {
  *Pgot = 0;
  if (Pdec->m_failed) {
    set_decode_error(Perror, DECODE_DAMAGED, "no rows after a failed read");
    return false;
  }
  const int32_t left = Pdec->m_info.height - Pdec->m_next_row;
  // Returns false without setting m_failed, so a bad count does not end the decoding. Callers
  // should stop at info.height, since asking again after the last row counts as an error.
  if (count <= 0 || left <= 0) {
    set_decode_error(Perror, DECODE_DAMAGED, "no rows asked for, or none left");
    return false;
  }
  // With 100 rows, 96 of them read and 16 asked for, this gives 4, and *Pgot reports 4.
  const int32_t rows = count < left ? count : left;
  if (!Pdec->m_Pops->read_rows(Pdec, Prows, stride, rows, Perror)) {
    Pdec->m_failed = true;
    // What the format holds goes at once: nothing more will be read.
    close_state(Pdec);
    return false;
  }
  Pdec->m_next_row += rows;
  *Pgot = rows;
  return true;
}

// Also works on a decoding whose opening failed midway, as the JPEG opener relies on: a state
// never set is skipped.
void close_image_decoder(ImageDecoding* Pdec) {
  if (!Pdec) return;
  close_state(Pdec);
  free_image_metadata(&Pdec->m_info.meta);
  delete Pdec;
}

// The text belongs to the static object and stays valid between calls; the caller must not free
// it.
const char* decodable_formats() {
  static const FormatList s_formats;
  return s_formats.text;
}

}  // namespace linscale_cli
