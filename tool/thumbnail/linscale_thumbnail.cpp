// The C interface (linscale/linscale_thumbnail.h): each call copies its
// plain structs to the C++ ones and calls the same function.
#include "linscale/linscale_thumbnail.h"

#include <cstdlib>
#include <cstring>

#include "linscale/linscale.h"
#include "linscale/thumbnail.h"

namespace {

using namespace linscale;

// The calls return the C++ status as a plain int and with_error copies the failure field
// unchanged, so a C caller who compares either with its own constants relies on the numbers being
// equal.
static_assert(LINSCALE_THUMBNAIL_ENGINE_FAILED == THUMBNAIL_ENGINE_FAILED &&
                  LINSCALE_THUMBNAIL_CANNOT_WRITE == THUMBNAIL_CANNOT_WRITE &&
                  LINSCALE_THUMBNAIL_TOO_LARGE == THUMBNAIL_TOO_LARGE,
              "C failure codes follow ThumbnailFailure");
// Fits and sample types cross the interface by a bare cast, in both directions, with no table in
// between.
static_assert(LINSCALE_FIT_EXACT == FIT_EXACT && LINSCALE_SAMPLES_F32 == SAMPLES_F32,
              "C fits and sample types follow the C++ ones");
static_assert(LINSCALE_DEFAULT_MAX_PIXELS == DEFAULT_MAX_PIXELS, "one default pixel limit");
// Each memcpy of a text field takes its length from the C side. Equal sizes keep it from reading
// past the C++ array and carry the whole field over, terminator included.
static_assert(sizeof(linscale_thumbnail_error::message) == sizeof(ThumbnailError::message) &&
                  sizeof(linscale_image_info::profile) == sizeof(ImageFileInfo::profile) &&
                  sizeof(linscale_image_info::format) == sizeof(ImageFileInfo::format),
              "C text fields as long as the C++ ones");

// Null gives the C++ defaults. Any other struct is taken literally, so a zero-filled one does not
// mean defaults: its max_pixels of 0 and quality of 0 are both refused by check_options. Fill it
// with linscale_thumbnail_options_init first. A field added to the options needs a line both here
// and there.
ThumbnailOptions to_options(const linscale_thumbnail_options* Poptions) {
  ThumbnailOptions options;
  if (!Poptions) return options;
  const linscale_thumbnail_options& c = *Poptions;
  options.width = c.width;
  options.height = c.height;
  // The range is not checked here; check_options refuses a fit outside FIT_INSIDE to FIT_EXACT.
  options.fit = static_cast<ThumbnailFit>(c.fit);
  options.crop = c.crop != 0;
  options.no_enlarge = c.no_enlarge != 0;
  options.rotate = c.rotate != 0;
  options.keep_metadata = c.keep_metadata != 0;
  options.keep_profile = c.keep_profile != 0;
  // Only the pointer is copied, so the caller's string has to stay valid until the call returns.
  options.filter_name = c.filter_name;
  options.transfer = static_cast<TransferCurve>(c.transfer);
  options.alpha = static_cast<AlphaMode>(c.alpha);
  options.quality = c.quality;
  options.lossless = c.lossless != 0;
  options.png_level = c.png_level;
  options.progressive = c.progressive != 0;
  options.subsample = c.subsample != 0;
  std::memcpy(options.background, c.background, sizeof options.background);
  options.max_pixels = c.max_pixels;
  return options;
}

// Runs a call with a C++ error and copies it out.
template <typename Call>
int with_error(linscale_thumbnail_error* Perror, Call call) {
  // The callee gets a real error struct even when the caller passed null. It starts empty and is
  // copied out on success too, so a message left in *Perror by an earlier call does not survive.
  ThumbnailError error{};
  const int status = call(&error);
  if (Perror) {
    Perror->failure = error.failure;
    Perror->system_error = error.system_error;
    std::memcpy(Perror->message, error.message, sizeof Perror->message);
  }
  return status;
}

}  // namespace

extern "C" {

// The values are read from a default-constructed ThumbnailOptions, so they are the ones a null
// options pointer gives in to_options and are written down in one place only.
void linscale_thumbnail_options_init(linscale_thumbnail_options* Poptions) {
  if (!Poptions) return;
  const ThumbnailOptions d;
  linscale_thumbnail_options& c = *Poptions;
  c.width = d.width;
  c.height = d.height;
  c.fit = d.fit;
  c.crop = d.crop;
  c.no_enlarge = d.no_enlarge;
  c.rotate = d.rotate;
  c.keep_metadata = d.keep_metadata;
  c.keep_profile = d.keep_profile;
  c.filter_name = d.filter_name;
  c.transfer = d.transfer;
  c.alpha = d.alpha;
  c.quality = d.quality;
  c.lossless = d.lossless;
  c.png_level = d.png_level;
  c.progressive = d.progressive;
  c.subsample = d.subsample;
  std::memcpy(c.background, d.background, sizeof c.background);
  c.max_pixels = d.max_pixels;
}

// Gives the same settings that linscale_read_image uses when its options are null.
void linscale_read_options_init(linscale_read_options* Poptions) {
  if (!Poptions) return;
  const ReadOptions d;
  Poptions->type = d.type;
  Poptions->rotate = d.rotate;
  Poptions->max_pixels = d.max_pixels;
}

int linscale_thumbnail_file(const char* src_path, const char* dst_path,
                            const linscale_thumbnail_options* Poptions,
                            linscale_thumbnail_error* Perror) {
  const ThumbnailOptions options = to_options(Poptions);
  return with_error(
      Perror, [&](ThumbnailError* Pe) { return thumbnail_file(src_path, dst_path, options, Pe); });
}

// On success *Pout belongs to the caller, who releases it with linscale_thumbnail_free.
int linscale_thumbnail_memory(const uint8_t* Pdata, size_t size, const char* format,
                              const linscale_thumbnail_options* Poptions, uint8_t** Pout,
                              size_t* Pout_size, linscale_thumbnail_error* Perror) {
  const ThumbnailOptions options = to_options(Poptions);
  return with_error(Perror, [&](ThumbnailError* Pe) {
    return thumbnail_memory(Pdata, size, format, options, Pout, Pout_size, Pe);
  });
}

// std::free accepts null, so passing the cleared output of a failed linscale_thumbnail_memory does
// nothing.
void linscale_thumbnail_free(void* Pdata) { std::free(Pdata); }

int linscale_read_image_info(const char* path, linscale_image_info* Pinfo,
                             linscale_thumbnail_error* Perror) {
  return with_error(Perror, [&](ThumbnailError* Pe) {
    // Null is handed on as null, so the C++ function settles that case itself.
    if (!Pinfo) return read_image_info(path, nullptr, Pe);
    ImageFileInfo info{};
    // *Pinfo is emptied between this call and the status check, so after a failure the caller
    // finds a blank struct rather than the fields of an earlier image.
    const int status = read_image_info(path, &info, Pe);
    *Pinfo = linscale_image_info{};
    if (status != THUMBNAIL_OK) return status;
    std::memcpy(Pinfo->format, info.format, sizeof Pinfo->format);
    Pinfo->width = info.width;
    Pinfo->height = info.height;
    Pinfo->stored_width = info.stored_width;
    Pinfo->stored_height = info.stored_height;
    Pinfo->channels = info.channels;
    Pinfo->bits = info.bits;
    Pinfo->orientation = info.orientation;
    Pinfo->has_alpha = info.has_alpha;
    Pinfo->has_profile = info.has_profile;
    Pinfo->animated = info.animated;
    std::memcpy(Pinfo->profile, info.profile, sizeof Pinfo->profile);
    return status;
  });
}

int linscale_read_image(const char* path, const linscale_read_options* Poptions,
                        linscale_image_pixels* Pout, linscale_thumbnail_error* Perror) {
  ReadOptions options;
  if (Poptions) {
    options.type = static_cast<SampleType>(Poptions->type);
    options.rotate = Poptions->rotate != 0;
    options.max_pixels = Poptions->max_pixels;
  }
  return with_error(Perror, [&](ThumbnailError* Pe) {
    if (!Pout) return read_image(path, options, nullptr, Pe);
    // Copied to *Pout whatever the status: starting from zeros, anything the call leaves unset
    // reaches the caller as zero or null.
    ImagePixels pixels{};
    const int status = read_image(path, options, &pixels, Pe);
    *Pout = linscale_image_pixels{pixels.Ppixels, pixels.width, pixels.height, pixels.channels,
                                  pixels.type};
    return status;
  });
}

void linscale_free_pixels(linscale_image_pixels* Ppixels) {
  // The struct is emptied after the free, so a second call on it frees null and does no harm. The
  // struct itself stays the caller's.
  if (!Ppixels) return;
  std::free(Ppixels->pixels);
  *Ppixels = linscale_image_pixels{};
}

}  // extern "C"
