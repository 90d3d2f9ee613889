/*
 * Opens an encoded image held in memory and hands out its rows from top to bottom, converted to
 * sRGB unless the caller keeps the source's colours. open_source_rows settles the shape of the
 * rows and whether they need converting. read_source_rows then decodes straight into the caller's
 * buffer, or through a small raw band when there is a conversion. rows_read only moves forward, so
 * an image is read once per opening. describe_source reads the decoder's header information and
 * therefore has to come before close_source_rows.
 */
#include "source_rows.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/metadata/orientation.h"
#include "files/limits.h"
#include "thumbnail_errors.h"

namespace linscale_thumb {

using linscale::ThumbnailError;

namespace {

// Rows decoded at a time before conversion: enough to amortise the calls,
// small beside any image.
constexpr int32_t CONVERSION_BAND_ROWS = 16;

}  // namespace

int read_source_file(const char* path, linscale_cli::InputBuffer* Pinput, ThumbnailError* Perror) {
  if (!path) return set_failure(Perror, linscale::THUMBNAIL_INVALID_ARGUMENT, "a null path");
  switch (linscale_cli::read_input_file(path, linscale_cli::MAX_INPUT_BYTES, Pinput)) {
    case linscale_cli::READ_OK:
      // *Perror is not touched on success; the calls that follow fill it.
      return linscale::THUMBNAIL_OK;
    case linscale_cli::READ_TOO_LARGE:
      return set_failure(Perror, linscale::THUMBNAIL_TOO_LARGE, "too large: more than %llu bytes",
                         static_cast<unsigned long long>(linscale_cli::MAX_INPUT_BYTES));
    case linscale_cli::READ_NO_MEMORY:
      return set_failure(Perror, linscale::THUMBNAIL_NO_MEMORY, "out of memory");
    default:
      // Any other result counts as a system failure, and errno is taken straight after the read,
      // before another call can change it.
      return set_system_failure(Perror, linscale::THUMBNAIL_CANNOT_READ, errno, "cannot read");
  }
}

int open_source_rows(const uint8_t* Pdata, size_t size, uint64_t max_pixels,
                     bool keep_source_colour, SourceRows* Psource, ThumbnailError* Perror) {
  *Psource = SourceRows{};
  linscale_cli::DecodeError decode_error{};
  const linscale_cli::DecodeSettings settings{linscale_cli::MAX_DIMENSION, max_pixels};
  Psource->Pdecoder = linscale_cli::open_image_decoder(linscale_cli::image_bytes(Pdata, size),
                                                       settings, &decode_error);
  // *Psource was emptied on entry and holds nothing yet, so a caller may return on this failure
  // without closing.
  if (!Psource->Pdecoder) return set_decode_failure(Perror, decode_error);
  const linscale_cli::DecodedImageInfo& info = linscale_cli::decoded_image_info(Psource->Pdecoder);
  // Points at the decoder's own information instead of a copy, so it is not to be used once the
  // decoder is closed.
  Psource->Pinfo = &info;
  Psource->width = info.width;
  Psource->height = info.height;
  Psource->channels = info.channels;
  Psource->bits = info.bits;
  // An image without a profile is taken as sRGB, which still holds when the next line returns
  // early with the source's colours kept.
  Psource->in_srgb = info.meta.icc.size == 0;
  if (keep_source_colour && info.model != linscale_cli::COLOUR_CMYK) return set_success(Perror);

  linscale_cli::SrgbConversionPlan plan{};
  // An unusable profile is ignored (the pixels are taken as sRGB), as viewers
  // do; its note is not a failure of the thumbnail.
  char note[200];
  // A false return means memory ran out; an unusable profile still returns true.
  if (!linscale_cli::plan_srgb_conversion(info, &plan, &Psource->Pconversion, note, sizeof note)) {
    close_source_rows(Psource);
    return set_failure(Perror, linscale::THUMBNAIL_NO_MEMORY, "out of memory");
  }
  // The conversion may change the number of channels. From here Psource->channels counts what
  // comes out, and info.channels what the decoder writes.
  Psource->channels = plan.channels;
  Psource->in_srgb = true;
  if (Psource->Pconversion) {
    Psource->band_rows = std::min(CONVERSION_BAND_ROWS, info.height);
    // Sized by info.channels, since the band holds rows as decoded, before conversion.
    const size_t raw_row = static_cast<size_t>(info.width) * info.channels * (info.bits / 8);
    Psource->Praw_band = static_cast<uint8_t*>(std::malloc(raw_row * Psource->band_rows));
    if (!Psource->Praw_band) {
      close_source_rows(Psource);
      return set_failure(Perror, linscale::THUMBNAIL_NO_MEMORY, "out of memory");
    }
  }
  return set_success(Perror);
}

size_t source_row_bytes(const SourceRows& source) {
  return static_cast<size_t>(source.width) * source.channels * (source.bits / 8);
}

int read_source_rows(SourceRows* Psource, uint8_t* Prows, ptrdiff_t stride, int32_t count,
                     int32_t* Pgot, ThumbnailError* Perror) {
  *Pgot = 0;
  // Asking beyond the end is allowed: with 96 of 100 rows read, a request for 16 becomes 4, and
  // the next one succeeds with *Pgot at 0.
  count = std::min(count, Psource->height - Psource->rows_read);
  if (count <= 0) return set_success(Perror);
  linscale_cli::DecodeError decode_error{};
  // With nothing to convert the decoder writes to the caller's rows directly, which saves a copy.
  if (!Psource->Pconversion) {
    if (!linscale_cli::read_image_rows(Psource->Pdecoder, Prows, stride, count, Pgot,
                                       &decode_error))
      return set_decode_failure(Perror, decode_error);
    Psource->rows_read += *Pgot;
    return set_success(Perror);
  }
  const linscale_cli::DecodedImageInfo& info = *Psource->Pinfo;
  const ptrdiff_t raw_row = static_cast<ptrdiff_t>(info.width) * info.channels * (info.bits / 8);
  while (*Pgot < count) {
    int32_t got = 0;
    // A request may be larger than the band: 40 rows with a band of 16 are read as 16, 16 and 8.
    // If a later part fails, *Pgot still counts the rows already converted.
    const int32_t want = std::min(count - *Pgot, Psource->band_rows);
    if (!linscale_cli::read_image_rows(Psource->Pdecoder, Psource->Praw_band, raw_row, want, &got,
                                       &decode_error))
      return set_decode_failure(Perror, decode_error);
    for (int32_t r = 0; r < got; ++r)
      linscale_cli::convert_rows_to_srgb(Psource->Pconversion, Psource->Praw_band + r * raw_row,
                                         Prows + (*Pgot + r) * stride, info.width);
    *Pgot += got;
    Psource->rows_read += got;
    // The decoder has no more rows for now, so the short count is returned as a success and the
    // caller judges it.
    if (got < want) break;
  }
  return set_success(Perror);
}

// Reads every pointer in the struct, so it must have been through open_source_rows, which empties
// it first, or have been emptied by hand.
void close_source_rows(SourceRows* Psource) {
  linscale_cli::close_image_decoder(Psource->Pdecoder);
  linscale_cli::free_srgb_conversion(Psource->Pconversion);
  std::free(Psource->Praw_band);
  *Psource = SourceRows{};
}

void describe_source(const SourceRows& source, linscale::ImageFileInfo* Pinfo) {
  const linscale_cli::DecodedImageInfo& info = *source.Pinfo;
  *Pinfo = linscale::ImageFileInfo{};
  std::snprintf(Pinfo->format, sizeof Pinfo->format, "%s", info.format ? info.format : "");
  // A stored 4000x3000 image with orientation 6 is reported as 3000x4000, with the stored size
  // kept beside it.
  const bool swaps = linscale_cli::orientation_swaps_axes(info.orientation);
  Pinfo->width = swaps ? info.height : info.width;
  Pinfo->height = swaps ? info.width : info.height;
  Pinfo->stored_width = info.width;
  Pinfo->stored_height = info.height;
  // open_source_rows converts CMYK even when the source's colours are kept, so four ink channels
  // are reported as three.
  Pinfo->channels = info.model == linscale_cli::COLOUR_CMYK ? 3 : info.channels;
  Pinfo->bits = info.bits;
  Pinfo->orientation = info.orientation;
  Pinfo->has_alpha = info.has_alpha;
  Pinfo->has_profile = info.meta.icc.size != 0;
  Pinfo->animated = info.animated;
  if (Pinfo->has_profile)
    linscale_cli::icc_profile_description(info.meta.icc, Pinfo->profile, sizeof Pinfo->profile);
}

}  // namespace linscale_thumb
