// The thumbnail pipeline: decode a band of rows at a time, convert it to
// sRGB, resample it (the crop inside the resample) into the one output
// image held in memory, turn that upright, and encode it. Memory: a band of
// source rows, the output image twice, and the decoder's own needs.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "codecs/encode/codec_encoders.h"
#include "codecs/metadata/orientation.h"
#include "files/limits.h"
#include "files/read/input_file.h"
#include "files/thumbnail_size.h"
#include "linscale/filters.h"
#include "linscale/thumbnail.h"
#include "sample_conversion.h"
#include "source_rows.h"
#include "thumbnail_errors.h"

namespace linscale {

namespace {

using linscale_cli::EncodedBytes;
using linscale_cli::ImageMetadata;
using linscale_cli::MetadataBytes;
using linscale_cli::OutputEncoder;
using linscale_thumb::set_failure;
using linscale_thumb::set_success;
using linscale_thumb::SourceRows;

// Source rows decoded and pushed at a time.
constexpr int32_t SOURCE_BAND_ROWS = 16;

constexpr char DEFAULT_THUMBNAIL_FILTER[] = "lanczos3";

// The output image: upright, rows packed, channel order; malloc'd.
struct OutputImage {
  uint8_t* Ppixels;
  int32_t width;
  int32_t height;
  int32_t channels;
  int32_t bits;
};

size_t image_bytes(int32_t width, int32_t height, int32_t pixel_bytes) {
  // Both sides are widened before multiplying: 50000 x 50000 is already 2500000000, more than an
  // int32_t holds.
  return static_cast<size_t>(width) * static_cast<size_t>(height) * pixel_bytes;
}

// Reports the first bad option and leaves *Perror alone when all are good. It runs before the
// source is read or opened, so the code after it may rely on these ranges.
int check_options(const ThumbnailOptions& options, ThumbnailError* Perror) {
  const int32_t max_side = linscale_cli::MAX_DIMENSION;
  // The side that a fit leaves free is not checked: with FIT_WIDTH any height passes, even 0 or a
  // negative one, because requested_size ignores it.
  const bool needs_width = options.fit != FIT_HEIGHT;
  const bool needs_height = options.fit != FIT_WIDTH;
  if (options.fit < FIT_INSIDE || options.fit > FIT_EXACT)
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "unknown fit %d", options.fit);
  if ((needs_width && (options.width < 1 || options.width > max_side)) ||
      (needs_height && (options.height < 1 || options.height > max_side)))
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT,
                       "size %dx%d out of range (1 to %d pixels a side)", options.width,
                       options.height, max_side);
  // -1 passes here and for png_level, and encode_image hands it to the encoder as it is. Quality 0
  // is refused, while PNG level 0 is a valid level.
  if (options.quality != -1 && (options.quality < 1 || options.quality > 100))
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "quality %d out of range (1 to 100)",
                       options.quality);
  if (options.png_level != -1 && (options.png_level < 0 || options.png_level > 9))
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "PNG level %d out of range (0 to 9)",
                       options.png_level);
  // Comparing with the first and last enumerator relies on the values between them being
  // contiguous. A mode added at either end needs a change here.
  if (options.transfer < TRANSFER_POWER_1_75 || options.transfer > TRANSFER_NONE ||
      options.alpha < ALPHA_SEPARATE || options.alpha > ALPHA_PREMULTIPLIED)
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "unknown transfer or alpha mode");
  if (options.max_pixels < 1)
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "max_pixels below 1");
  // A null name is fine and later becomes DEFAULT_THUMBNAIL_FILTER. A wrong one is caught here, so
  // it is reported as a bad argument and not as a failure of the engine.
  if (options.filter_name && !find_filter(options.filter_name))
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "unknown filter \"%.64s\"",
                       options.filter_name);
  return THUMBNAIL_OK;
}

// A free side is passed as 0, so a leftover value in the options cannot reach the geometry. The
// default is FIT_INSIDE, since check_options has refused every unknown fit.
linscale_cli::ThumbnailSize requested_size(const ThumbnailOptions& options) {
  switch (options.fit) {
    case FIT_WIDTH:
      return {options.width, 0, linscale_cli::SIZE_FROM_WIDTH};
    case FIT_HEIGHT:
      return {0, options.height, linscale_cli::SIZE_FROM_HEIGHT};
    case FIT_EXACT:
      return {options.width, options.height, linscale_cli::SIZE_EXACT};
    default:
      return {options.width, options.height, linscale_cli::SIZE_FIT};
  }
}

// The stored pixel that shows at (x, y) of the upright image of an image
// stored with `orientation` (EXIF's eight), upright_width wide.
void upright_to_stored(int32_t orientation, int32_t upright_width, int32_t upright_height,
                       int32_t x, int32_t y, int32_t* Psx, int32_t* Psy) {
  // The same position counted from the right and bottom edges. Example: stored 4x3 with
  // orientation 6 is 3 wide and 4 high upright; its top left pixel (0, 0) has fx = 2, so it comes
  // from stored (0, 2), the bottom left.
  const int32_t fx = upright_width - 1 - x, fy = upright_height - 1 - y;
  switch (orientation) {
    case 2:
      *Psx = fx, *Psy = y;
      break;
    case 3:
      *Psx = fx, *Psy = fy;
      break;
    case 4:
      *Psx = x, *Psy = fy;
      break;
    // From 5 to 8 the axes change places: the stored x comes from the upright y, and the stored y
    // from the upright x.
    case 5:
      *Psx = y, *Psy = x;
      break;
    case 6:
      *Psx = y, *Psy = fx;
      break;
    case 7:
      *Psx = fy, *Psy = fx;
      break;
    case 8:
      *Psx = fy, *Psy = x;
      break;
    // Orientation 1, and any value outside 2 to 8, leaves the pixel where it is.
    default:
      *Psx = x, *Psy = y;
      break;
  }
}

// The crop window of the upright image as a window of the stored one: its
// two corner pixels mapped, then ordered.
void stored_window(int32_t orientation, int32_t upright_width, int32_t upright_height,
                   const linscale_cli::ThumbnailGeometry& g, ResizeOptions* Presize) {
  int32_t x0, y0, x1, y1;
  upright_to_stored(orientation, upright_width, upright_height, g.crop_x, g.crop_y, &x0, &y0);
  // The - 1 takes the last pixel inside the window, not the one after it. One past the edge would
  // map to -1 under a mirrored axis.
  upright_to_stored(orientation, upright_width, upright_height, g.crop_x + g.crop_width - 1,
                    g.crop_y + g.crop_height - 1, &x1, &y1);
  // Mirroring can turn the corners round, hence the ordering. Example: upright 3x4 with
  // orientation 6, a 2x2 crop at (0, 1): the corners (0, 1) and (1, 2) map to (1, 2) and (2, 1),
  // which gives the stored window 2x2 at (1, 1).
  Presize->src_crop_x = x0 < x1 ? x0 : x1;
  Presize->src_crop_y = y0 < y1 ? y0 : y1;
  // Both corners lie inside the window, so its width is their distance plus one.
  Presize->src_crop_width = (x0 < x1 ? x1 - x0 : x0 - x1) + 1;
  Presize->src_crop_height = (y0 < y1 ? y1 - y0 : y0 - y1) + 1;
}

const char* format_display_name(const char* Pname) {
  if (std::strcmp(Pname, "jpeg") == 0) return "JPEG";
  if (std::strcmp(Pname, "png") == 0) return "PNG";
  if (std::strcmp(Pname, "webp") == 0) return "WebP";
  if (std::strcmp(Pname, "tga") == 0) return "TGA";
  return Pname;
}

// Pushes every source row through the resizer, a band at a time, pulling
// each destination row into its place in Pout.
template <typename Resizer, typename Sample>
int resample_source(SourceRows* Psource, Resizer* Presizer, uint8_t* Pband, uint8_t* Pout,
                    size_t out_row_bytes, int32_t dst_height, ThumbnailError* Perror) {
  const size_t row_bytes = linscale_thumb::source_row_bytes(*Psource);
  int32_t dst_y = 0;
  bool pushing = true;
  // y moves on by the rows actually received, since a read may return fewer than a full band.
  for (int32_t y = 0; pushing && y < Psource->height;) {
    int32_t got = 0;
    const int status = linscale_thumb::read_source_rows(
        Psource, Pband, static_cast<ptrdiff_t>(row_bytes), SOURCE_BAND_ROWS, &got, Perror);
    if (status != THUMBNAIL_OK) return status;
    // Rows are still due at this point, so an empty read means the data ended early. Without this
    // check the loop would never finish.
    if (got == 0) return set_failure(Perror, THUMBNAIL_TRUNCATED, "truncated data");
    for (int32_t r = 0; r < got; ++r) {
      // A refused row is not yet a failure: it stops both loops, and the check after them tells a
      // finished image from a broken one.
      if (!Presizer->push_src_row(reinterpret_cast<const Sample*>(Pband + r * row_bytes))) {
        pushing = false;
        break;
      }
      // One source row may complete no destination row or, when enlarging, several, so rows are
      // pulled until none is ready. The bound on dst_y keeps the writes inside Pout.
      while (dst_y < dst_height &&
             Presizer->pull_dst_row_into(reinterpret_cast<Sample*>(Pout + dst_y * out_row_bytes)))
        ++dst_y;
    }
    y += got;
  }
  // Success needs both every destination row and a good status. When rows are missing although the
  // resizer reports no error, the message falls back to the text for STATUS_INVALID_ARGUMENT, as
  // there is no other status to quote.
  if (dst_y != dst_height || Presizer->status() != STATUS_OK)
    return set_failure(Perror, THUMBNAIL_ENGINE_FAILED, "resampling failed: %s",
                       status_message(Presizer->status() != STATUS_OK ? Presizer->status()
                                                                      : STATUS_INVALID_ARGUMENT));
  return THUMBNAIL_OK;
}

// Resizer and Sample have to match: ImageResizer takes uint8_t samples and ImageResizer16
// uint16_t. Pout needs room for dst_height packed rows, with the width and height given in the
// stored orientation.
template <typename Resizer, typename Sample>
int resample_with(SourceRows* Psource, int32_t dst_width, int32_t dst_height, const char* Pfilter,
                  const ResizeOptions& resize, uint8_t* Pout, ThumbnailError* Perror) {
  Resizer resizer(Psource->width, Psource->height, Psource->channels, dst_width, dst_height,
                  Pfilter, resize);
  // A refusal by the engine shows here, before the band is allocated and before any row is
  // decoded.
  if (resizer.status() != STATUS_OK)
    return set_failure(Perror, THUMBNAIL_ENGINE_FAILED, "resampling failed: %s",
                       status_message(resizer.status()));
  const size_t row_bytes = linscale_thumb::source_row_bytes(*Psource);
  // malloc's alignment suits uint16_t and a 16-bit row has an even number of bytes, so
  // resample_source may read every row of the band as Sample.
  uint8_t* Pband = static_cast<uint8_t*>(std::malloc(row_bytes * SOURCE_BAND_ROWS));
  if (!Pband) return set_failure(Perror, THUMBNAIL_NO_MEMORY, "out of memory");
  const size_t out_row_bytes =
      static_cast<size_t>(dst_width) * Psource->channels * (Psource->bits / 8);
  const int status = resample_source<Resizer, Sample>(Psource, &resizer, Pband, Pout, out_row_bytes,
                                                      dst_height, Perror);
  // The resampling returns here whatever its result, so the band is freed in one place.
  std::free(Pband);
  return status;
}

// The profile, EXIF and XMP the output carries: the sRGB profile on colour
// outputs (grey ones stay untagged: an RGB profile does not describe them)
// or the source's own with keep_profile; EXIF and XMP only with
// keep_metadata, the EXIF orientation reset when the pixels were turned.
// Only the reset EXIF is owned (in *Powned_exif); the rest is borrowed.
bool output_metadata(const SourceRows& source, const ThumbnailOptions& options,
                     int32_t out_channels, bool turned, ImageMetadata* Pmeta,
                     MetadataBytes* Powned_exif) {
  const ImageMetadata& in = source.Pinfo->meta;
  *Pmeta = ImageMetadata{};
  *Powned_exif = MetadataBytes{nullptr, 0};
  // True only when keep_profile left the pixels in the colours of a tagged source. They need that
  // profile to be shown correctly.
  if (!source.in_srgb) {
    Pmeta->icc = in.icc;
  } else if (out_channels >= 3) {
    Pmeta->icc = linscale_cli::srgb_profile_bytes();
  }
  // keep_metadata governs XMP and EXIF only; the profile is settled above without it.
  if (!options.keep_metadata) return true;
  Pmeta->xmp = in.xmp;
  // Pixels that were not turned keep their EXIF as it is, so an orientation tag in it still
  // applies. Keeping that tag on turned pixels would make a viewer turn them twice.
  if (!turned) {
    Pmeta->exif = in.exif;
  } else if (in.exif.size != 0) {
    // A damaged block is dropped rather than carried with a wrong orientation.
    if (linscale_cli::exif_with_orientation_applied(in.exif, Powned_exif))
      Pmeta->exif = *Powned_exif;
  }
  return true;
}

int encode_image(const OutputImage& image, const OutputEncoder& encoder,
                 const ThumbnailOptions& options, const ImageMetadata& meta, EncodedBytes* Pbytes,
                 ThumbnailError* Perror) {
  linscale_cli::EncodeSettings settings;
  settings.quality = options.quality;
  settings.lossless = options.lossless;
  settings.png_level = options.png_level;
  settings.progressive = options.progressive;
  settings.subsample = options.subsample;
  // The size of a pixel as the encoder takes it, which can differ from the image's: 8-bit grey for
  // an encoder that wants grey as RGB takes 3 bytes, not 1.
  const int32_t pixel_bytes =
      linscale_thumb::encoded_pixel_bytes(image.channels, image.bits, encoder.layout);
  // The request only points to settings and meta, so both have to outlive the encoding.
  const linscale_cli::EncodeRequest request{image.width, image.height, image.channels, pixel_bytes,
                                            image.bits,  &settings,    &meta};
  void* Pstate = encoder.begin(request);
  // No state exists yet, so there is nothing to abort.
  if (!Pstate)
    return set_failure(Perror, THUMBNAIL_NO_MEMORY, "the %s encoder could not start",
                       format_display_name(encoder.name));
  const size_t row_bytes = static_cast<size_t>(image.width) * image.channels * (image.bits / 8);
  for (int32_t y = 0; y < image.height; ++y) {
    // The encoder lends the buffer for each row, and rows are filled from top to bottom. The copy
    // below also changes the layout, so the image itself stays in channel order.
    uint8_t* Prow = encoder.next_row(Pstate);
    if (!Prow) {
      // A state that was begun but will not be finished has to be given back through abort.
      encoder.abort(Pstate);
      return set_failure(Perror, THUMBNAIL_NO_MEMORY, "out of memory in the %s encoder",
                         format_display_name(encoder.name));
    }
    linscale_thumb::copy_row_for_encoder(image.Ppixels + y * row_bytes, image.width, image.channels,
                                         image.bits, encoder.layout, Prow);
  }
  // finish is the last use of Pstate: abort is not called after it, even when it fails.
  if (!encoder.finish(Pstate, Pbytes))
    return set_failure(Perror, THUMBNAIL_NO_MEMORY, "the %s encoder failed",
                       format_display_name(encoder.name));
  return THUMBNAIL_OK;
}

// The whole pipeline for one source in memory. With an encoder the result is
// the encoded file in *Pbytes; without one, the pixels in *Pimage (in the
// source's bits, alpha kept).
int render_thumbnail(const uint8_t* Pdata, size_t size, const ThumbnailOptions& options,
                     const OutputEncoder* Pencoder, OutputImage* Pimage, EncodedBytes* Pbytes,
                     ThumbnailError* Perror) {
  // From a successful open on, every way out has to close the source, and every way out after the
  // resampling has to free the pixels or hand them over.
  SourceRows source;
  int status = linscale_thumb::open_source_rows(Pdata, size, options.max_pixels,
                                                options.keep_profile, &source, Perror);
  if (status != THUMBNAIL_OK) return status;

  // 1 means upright. With rotate off the stored axes are used throughout and the pixels are not
  // turned.
  const int32_t orientation = options.rotate ? source.Pinfo->orientation : 1;
  const bool swaps = linscale_cli::orientation_swaps_axes(orientation);
  // The requested size and the crop apply to the image as seen: a stored 4000x3000 source with
  // orientation 6 is fitted as 3000x4000.
  const int32_t upright_width = swaps ? source.height : source.width;
  const int32_t upright_height = swaps ? source.width : source.height;
  const linscale_cli::ThumbnailGeometry g = linscale_cli::thumbnail_geometry(
      upright_width, upright_height, requested_size(options), options.crop, options.no_enlarge);
  // Refused here, after the header and before any pixel is decoded: the
  // format's limit, and ours (a free side of a thin source can be huge).
  int32_t max_side = linscale_cli::MAX_DIMENSION;
  // The smaller limit wins. Without an encoder only the library's own applies.
  if (Pencoder && Pencoder->max_side < max_side) max_side = Pencoder->max_side;
  if (g.dst_width > max_side || g.dst_height > max_side) {
    linscale_thumb::close_source_rows(&source);
    return set_failure(Perror, THUMBNAIL_TOO_LARGE,
                       "too large for %s: %dx%d (at most %d pixels a side)",
                       Pencoder ? format_display_name(Pencoder->name) : "a thumbnail", g.dst_width,
                       g.dst_height, max_side);
  }

  ResizeOptions resize;
  resize.transfer = options.transfer;
  resize.alpha = options.alpha;
  // Rows arrive in stored order, so the resampling works in the stored orientation and only the
  // small result is turned. The crop window and the destination size therefore have to be mapped
  // back to the stored axes.
  stored_window(orientation, upright_width, upright_height, g, &resize);
  // An upright result of 200x300 from a source with swapped axes is resampled as 300x200.
  const int32_t stored_dst_width = swaps ? g.dst_height : g.dst_width;
  const int32_t stored_dst_height = swaps ? g.dst_width : g.dst_height;
  const int32_t channels = source.channels, bits = source.bits;
  const int32_t pixel_bytes = channels * (bits / 8);
  // The byte count is the same for both orientations, so it serves the stored buffer and the
  // upright one.
  const size_t out_bytes = image_bytes(g.dst_width, g.dst_height, pixel_bytes);
  uint8_t* Pstored = static_cast<uint8_t*>(std::malloc(out_bytes));
  if (!Pstored) {
    linscale_thumb::close_source_rows(&source);
    return set_failure(Perror, THUMBNAIL_NO_MEMORY, "out of memory");
  }
  const char* Pfilter = options.filter_name ? options.filter_name : DEFAULT_THUMBNAIL_FILTER;
  // Anything other than 16 bits is resampled as 8-bit samples.
  status = bits == 16
               ? resample_with<ImageResizer16, uint16_t>(
                     &source, stored_dst_width, stored_dst_height, Pfilter, resize, Pstored, Perror)
               : resample_with<ImageResizer, uint8_t>(&source, stored_dst_width, stored_dst_height,
                                                      Pfilter, resize, Pstored, Perror);
  // The struct takes over Pstored. It already carries the upright size, which matches the pixels
  // only after the turn below.
  OutputImage image{Pstored, g.dst_width, g.dst_height, channels, bits};
  if (status == THUMBNAIL_OK && orientation != 1) {
    // The turn goes into a second buffer, not in place, which is why two output images exist for a
    // moment.
    uint8_t* Pupright = static_cast<uint8_t*>(std::malloc(out_bytes));
    if (Pupright) {
      linscale_cli::apply_orientation(Pstored, stored_dst_width, stored_dst_height, pixel_bytes,
                                      orientation, Pupright);
    } else {
      status = set_failure(Perror, THUMBNAIL_NO_MEMORY, "out of memory");
    }
    // Freed whether or not the second buffer was obtained. If it was not, image.Ppixels becomes
    // null and the free in the failure branch does nothing.
    std::free(Pstored);
    image.Ppixels = Pupright;
  }
  if (status != THUMBNAIL_OK) {
    std::free(image.Ppixels);
    linscale_thumb::close_source_rows(&source);
    return status;
  }

  if (!Pencoder) {
    // The pixels do not depend on the source, so it can be closed here. They now belong to the
    // caller.
    linscale_thumb::close_source_rows(&source);
    *Pimage = image;
    return set_success(Perror);
  }
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  // Flattening comes before the reduction to 8 bits, so a 16-bit image is composited at its full
  // depth.
  if (!Pencoder->supports_alpha && linscale_thumb::has_alpha_channel(image.channels)) {
    linscale_thumb::flatten_alpha(image.Ppixels, pixels, image.channels, image.bits,
                                  options.background);
    // Must come before the reduction, whose sample count uses it: 100x100 RGBA leaves 30000
    // samples to reduce, not 40000. The buffer keeps its size and only its start is used.
    --image.channels;
  }
  if (image.bits == 16 && !Pencoder->supports_16_bit) {
    linscale_thumb::reduce_to_8_bits(image.Ppixels, pixels * image.channels);
    image.bits = 8;
  }
  ImageMetadata meta;
  MetadataBytes owned_exif;
  // Called with the channel count after flattening, since that decides about the sRGB profile. The
  // metadata borrows from the source, so the source stays open until the encoder is done.
  output_metadata(source, options, image.channels, orientation != 1, &meta, &owned_exif);
  status = encode_image(image, *Pencoder, options, meta, Pbytes, Perror);
  // Null unless an EXIF block was rewritten, and freeing null is harmless.
  std::free(owned_exif.Pdata);
  std::free(image.Ppixels);
  linscale_thumb::close_source_rows(&source);
  // encode_image does not touch *Perror on success, so it is emptied here.
  return status == THUMBNAIL_OK ? set_success(Perror) : status;
}

// Returns null for a null or unknown name with *Perror already filled, so the callers only have to
// return the status.
const OutputEncoder* encoder_named(const char* Pformat, ThumbnailError* Perror) {
  const OutputEncoder* Pencoder = Pformat ? linscale_cli::find_codec_encoder(Pformat) : nullptr;
  if (!Pencoder)
    set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT,
                "unknown output format \"%.32s\" (jpeg, png, webp or tga)", Pformat ? Pformat : "");
  return Pencoder;
}

}  // namespace

int thumbnail_memory(const uint8_t* Pdata, size_t size, const char* format,
                     const ThumbnailOptions& options, uint8_t** Pout, size_t* Pout_size,
                     ThumbnailError* Perror) {
  // Null data of size 0 is let through, so the decoder reports it as an empty image and not as a
  // bad pointer.
  if (!Pout || !Pout_size || (!Pdata && size != 0))
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "a null pointer");
  *Pout = nullptr;
  *Pout_size = 0;
  // Both outputs were cleared just before, so a refusal from here on leaves the caller with null
  // and 0.
  int status = check_options(options, Perror);
  if (status != THUMBNAIL_OK) return status;
  const OutputEncoder* Pencoder = encoder_named(format, Perror);
  if (!Pencoder) return THUMBNAIL_INVALID_ARGUMENT;
  EncodedBytes bytes{nullptr, 0};
  status = render_thumbnail(Pdata, size, options, Pencoder, nullptr, &bytes, Perror);
  if (status != THUMBNAIL_OK) return status;
  *Pout = bytes.Pdata;
  *Pout_size = bytes.size;
  return THUMBNAIL_OK;
}

int thumbnail_file(const char* src_path, const char* dst_path, const ThumbnailOptions& options,
                   ThumbnailError* Perror) {
  if (!src_path || !dst_path) return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "a null path");
  // The options and the output's name are checked before the source is read, so a mistake in them
  // costs no reading or decoding.
  int status = check_options(options, Perror);
  if (status != THUMBNAIL_OK) return status;
  const char* Pformat = thumbnail_format_for_path(dst_path);
  if (!Pformat) {
    const char* Pdot = std::strrchr(dst_path, '.');
    const char* Pslash = std::strrchr(dst_path, '/');
    // The dot counts only after the last slash: "a.b/photo" has no extension and the message shows
    // an empty one, while "out.gif" shows ".gif".
    const bool has_extension = Pdot && (!Pslash || Pdot > Pslash);
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT,
                       "unknown output format \"%.32s\" (.jpg, .jpeg, .png, .webp or .tga)",
                       has_extension ? Pdot : "");
  }
  const OutputEncoder* Pencoder = encoder_named(Pformat, Perror);
  if (!Pencoder) return THUMBNAIL_INVALID_ARGUMENT;

  linscale_cli::InputBuffer input{};
  status = linscale_thumb::read_source_file(src_path, &input, Perror);
  if (status != THUMBNAIL_OK) return status;
  EncodedBytes bytes{nullptr, 0};
  status = render_thumbnail(input.Pdata, input.size, options, Pencoder, nullptr, &bytes, Perror);
  // The encoded bytes have their own memory and the decoder is closed, so the input can go before
  // the status is looked at, on success and failure alike.
  linscale_cli::free_input(&input);
  if (status != THUMBNAIL_OK) return status;
  if (!linscale_cli::write_encoded_file(dst_path, bytes, nullptr)) {
    // Saved first, because freeing the bytes may change errno.
    const int error_number = errno;
    linscale_cli::free_encoded_bytes(&bytes);
    return linscale_thumb::set_system_failure(Perror, THUMBNAIL_CANNOT_WRITE, error_number,
                                              "cannot write");
  }
  linscale_cli::free_encoded_bytes(&bytes);
  return set_success(Perror);
}

int thumbnail_pixels(const uint8_t* Pdata, size_t size, const ThumbnailOptions& options,
                     SampleType type, ImagePixels* Pout, ThumbnailError* Perror) {
  if (!Pout || (!Pdata && size != 0))
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "a null pointer");
  *Pout = ImagePixels{nullptr, 0, 0, 0, SAMPLES_U8};
  if (type < SAMPLES_AS_STORED || type > SAMPLES_F32)
    return set_failure(Perror, THUMBNAIL_INVALID_ARGUMENT, "unknown sample type %d", type);
  int status = check_options(options, Perror);
  if (status != THUMBNAIL_OK) return status;
  OutputImage image{};
  // Without an encoder the pixels come back upright, at the source's depth and with their alpha.
  status = render_thumbnail(Pdata, size, options, nullptr, &image, nullptr, Perror);
  if (status != THUMBNAIL_OK) return status;
  const SampleType resolved = linscale_thumb::resolved_sample_type(type, image.bits);
  // Converts only when the requested type differs from the stored one. For an 8-bit image
  // SAMPLES_AS_STORED and SAMPLES_U8 hand over the buffer as it is, while SAMPLES_U16 and
  // SAMPLES_F32 go through the copy.
  if (resolved != linscale_thumb::resolved_sample_type(SAMPLES_AS_STORED, image.bits)) {
    // Floats need more room than the samples they come from (an RGB pixel grows from 3 bytes to
    // 12), hence a new buffer. It comes from malloc like the first, so the result is released the
    // same way in both cases.
    const int32_t out_pixel = image.channels * linscale_thumb::sample_type_bytes(resolved);
    uint8_t* Pconverted =
        static_cast<uint8_t*>(std::malloc(image_bytes(image.width, image.height, out_pixel)));
    if (!Pconverted) {
      std::free(image.Ppixels);
      return set_failure(Perror, THUMBNAIL_NO_MEMORY, "out of memory");
    }
    const size_t in_row = static_cast<size_t>(image.width) * image.channels * (image.bits / 8);
    const size_t out_row = static_cast<size_t>(image.width) * out_pixel;
    for (int32_t y = 0; y < image.height; ++y)
      linscale_thumb::convert_row_samples(image.Ppixels + y * in_row, image.bits, image.width,
                                          image.channels, resolved, Pconverted + y * out_row);
    std::free(image.Ppixels);
    image.Ppixels = Pconverted;
  }
  *Pout = ImagePixels{image.Ppixels, image.width, image.height, image.channels, resolved};
  return THUMBNAIL_OK;
}

}  // namespace linscale
