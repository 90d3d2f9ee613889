// Thumbnails and image files: decode a file (JPEG, PNG, WebP, HEIF/AVIF
// where built, and the formats stb_image reads) with its EXIF orientation
// and colour profile applied, resample it in linear light, encode it as
// JPEG, PNG, WebP or TGA.
//
//   linscale::ThumbnailOptions options;       // fit inside 256x256
//   linscale::ThumbnailError error;
//   if (linscale::thumbnail_file("photo.jpg", "photo_thumb.webp", options, &error) != 0)
//     std::fprintf(stderr, "photo.jpg: %s\n", error.message);
//
// Every function returns 0 (THUMBNAIL_OK) or a ThumbnailFailure, with a
// one-line message in *Perror (which may be null); nothing throws. Functions
// may run on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "linscale/image_resizer.h"

namespace linscale {

enum ThumbnailFailure : int32_t {
  THUMBNAIL_OK = 0,
  THUMBNAIL_INVALID_ARGUMENT,    // an option out of range, an unknown output format
  THUMBNAIL_UNSUPPORTED_FORMAT,  // the input is no format decoded here
  THUMBNAIL_TRUNCATED,           // the input's data ends early
  THUMBNAIL_DAMAGED,             // anything else wrong with the input
  THUMBNAIL_TOO_LARGE,           // above max_pixels or the size limits
  THUMBNAIL_BAD_PROFILE,         // an embedded ICC profile that cannot be used
  THUMBNAIL_CANNOT_READ,         // the system refused to read (system_error says why)
  THUMBNAIL_CANNOT_WRITE,        // the system refused to write (system_error says why)
  THUMBNAIL_NO_MEMORY,
  THUMBNAIL_ENGINE_FAILED,  // the resampling engine refused (an unknown filter, say)
};

struct ThumbnailError {
  ThumbnailFailure failure;
  int32_t system_error;  // errno for CANNOT_READ and CANNOT_WRITE, else 0
  char message[256];     // one line, without the file's name
};

// Sources above this many pixels are refused before decoding by default.
constexpr uint64_t DEFAULT_MAX_PIXELS = uint64_t{100000000};

enum ThumbnailFit : int32_t {
  FIT_INSIDE = 0,  // inside width x height, keeping the shape
  FIT_WIDTH,       // this width, the height from the shape (height ignored)
  FIT_HEIGHT,      // this height, the width from the shape (width ignored)
  FIT_EXACT,       // exactly width x height, distorting
};

struct ThumbnailOptions {
  int32_t width = 256;
  int32_t height = 256;
  ThumbnailFit fit = FIT_INSIDE;
  bool crop = false;                  // FIT_INSIDE: fill the box, cutting the centre
  bool no_enlarge = false;            // never larger than the source
  bool rotate = true;                 // apply the EXIF orientation
  bool keep_metadata = false;         // keep EXIF (orientation reset), GPS and XMP
  bool keep_profile = false;          // embed the source's profile unconverted
  const char* filter_name = nullptr;  // null: "lanczos3"
  TransferCurve transfer = TRANSFER_SRGB;
  AlphaMode alpha = ALPHA_PREMULTIPLIED;
  int32_t quality = -1;    // JPEG (85) and WebP (80): 1..100, -1 the default
  bool lossless = false;   // WebP
  int32_t png_level = -1;  // 0..9, -1 the default (6)
  bool progressive = false;
  bool subsample = true;                    // JPEG 4:2:0; false: 4:4:4
  uint8_t background[3] = {255, 255, 255};  // alpha flattened on this for JPEG
  uint64_t max_pixels = DEFAULT_MAX_PIXELS;
};

// Parses "256", "256x192", "256x", "x192" or "256x192!" into
// width, height and fit; false (options untouched) for anything else.
bool parse_thumbnail_size(const char* Ptext, ThumbnailOptions* Poptions);

// The output format a file name asks for by its extension (case-insensitive):
// "jpeg" for .jpg/.jpeg, "png", "webp", "tga"; null for any other.
const char* thumbnail_format_for_path(const char* path);

enum SampleType : int32_t {
  SAMPLES_AS_STORED = 0,  // 8 or 16 bits, as the file has them
  SAMPLES_U8,
  SAMPLES_U16,
  SAMPLES_F32,  // linear light 0..1 (sRGB curve for colour, alpha as is)
};

// What a file holds, read from its header without decoding the pixels.
struct ImageFileInfo {
  char format[8];  // "jpeg", "png", "webp", "heif", "avif", "gif", ...
  int32_t width;   // upright, after the orientation
  int32_t height;
  int32_t stored_width;  // as stored
  int32_t stored_height;
  int32_t channels;     // after conversion to sRGB: 1..4 (CMYK gives 3)
  int32_t bits;         // 8 or 16
  int32_t orientation;  // EXIF, 1..8
  bool has_alpha;
  bool has_profile;
  bool animated;     // only the first frame is read
  char profile[64];  // the profile's description, ASCII; empty without one
};

int read_image_info(const char* path, ImageFileInfo* Pinfo, ThumbnailError* Perror);
int read_image_info_memory(const uint8_t* Pdata, size_t size, ImageFileInfo* Pinfo,
                           ThumbnailError* Perror);

// Pixels in memory: malloc'd, rows packed, free with std::free(Ppixels).
struct ImagePixels {
  void* Ppixels;
  int32_t width;
  int32_t height;
  int32_t channels;
  SampleType type;  // SAMPLES_U8, SAMPLES_U16 or SAMPLES_F32
};

struct ReadOptions {
  SampleType type = SAMPLES_AS_STORED;
  bool rotate = true;
  uint64_t max_pixels = DEFAULT_MAX_PIXELS;
};

// The whole image, upright (unless !rotate) and in sRGB.
int read_image(const char* path, const ReadOptions& options, ImagePixels* Pout,
               ThumbnailError* Perror);
int read_image_memory(const uint8_t* Pdata, size_t size, const ReadOptions& options,
                      ImagePixels* Pout, ThumbnailError* Perror);

// A thumbnail from a file into a file, whole or not at all; the format from
// dst_path's extension. Missing folders of dst_path are not created here.
int thumbnail_file(const char* src_path, const char* dst_path, const ThumbnailOptions& options,
                   ThumbnailError* Perror);

// A thumbnail from memory into a new malloc'd buffer (free with std::free)
// in the named format ("jpeg", "png", "webp", "tga").
int thumbnail_memory(const uint8_t* Pdata, size_t size, const char* format,
                     const ThumbnailOptions& options, uint8_t** Pout, size_t* Pout_size,
                     ThumbnailError* Perror);

// A thumbnail's pixels instead of a file: 8 or 16 bits as the source, or
// the type asked for.
int thumbnail_pixels(const uint8_t* Pdata, size_t size, const ThumbnailOptions& options,
                     SampleType type, ImagePixels* Pout, ThumbnailError* Perror);

// Streaming: rows of the source in sRGB, in stored orientation (the caller
// applies info().orientation), one band at a time.
struct ImageReaderState;
class ImageReader {
 public:
  // The data must outlive the reader. Read status() first.
  ImageReader(const uint8_t* Pdata, size_t size, SampleType type = SAMPLES_AS_STORED,
              uint64_t max_pixels = DEFAULT_MAX_PIXELS);
  ~ImageReader();
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;

  int status() const;  // 0 or a ThumbnailFailure
  const ThumbnailError& error() const;
  const ImageFileInfo& info() const;
  // Up to `count` further rows into Prows (stride in bytes); the number
  // read, 0 at the end or on failure (then status() says which).
  int32_t read_rows(void* Prows, ptrdiff_t stride, int32_t count);

 private:
  std::unique_ptr<ImageReaderState> m_state;
};

}  // namespace linscale
