/* The C interface of the thumbnail library: linscale/thumbnail.h in plain C
 * (C89 with <stdint.h>, C99, and C++), over the same code and giving the
 * same bytes.
 *
 *   linscale_thumbnail_options options;
 *   linscale_thumbnail_error error;
 *   linscale_thumbnail_options_init(&options);   -- fit inside 256x256
 *   options.width = options.height = 128;
 *   if (linscale_thumbnail_file("photo.jpg", "photo_thumb.webp", &options, &error) != 0)
 *     fprintf(stderr, "photo.jpg: %s\n", error.message);
 *
 * Every function returns LINSCALE_THUMBNAIL_OK (0) or a failure below, with
 * a one-line message in *error (which may be NULL); a NULL options pointer
 * means the defaults. Functions may run on several threads at once.
 */
#ifndef LINSCALE_LINSCALE_THUMBNAIL_H
#define LINSCALE_LINSCALE_THUMBNAIL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Failures, equal to linscale::ThumbnailFailure. */
#define LINSCALE_THUMBNAIL_OK 0
#define LINSCALE_THUMBNAIL_INVALID_ARGUMENT 1   /* an option out of range, an unknown format */
#define LINSCALE_THUMBNAIL_UNSUPPORTED_FORMAT 2 /* the input is no format decoded here */
#define LINSCALE_THUMBNAIL_TRUNCATED 3          /* the input's data ends early */
#define LINSCALE_THUMBNAIL_DAMAGED 4            /* anything else wrong with the input */
#define LINSCALE_THUMBNAIL_TOO_LARGE 5          /* above max_pixels or the size limits */
#define LINSCALE_THUMBNAIL_BAD_PROFILE 6        /* an embedded ICC profile that cannot be used */
#define LINSCALE_THUMBNAIL_CANNOT_READ 7        /* the system refused to read (system_error) */
#define LINSCALE_THUMBNAIL_CANNOT_WRITE 8       /* the system refused to write (system_error) */
#define LINSCALE_THUMBNAIL_NO_MEMORY 9
#define LINSCALE_THUMBNAIL_ENGINE_FAILED 10 /* the resampling engine refused */

/* linscale_thumbnail_options.fit */
#define LINSCALE_FIT_INSIDE 0 /* inside width x height, keeping the shape */
#define LINSCALE_FIT_WIDTH 1  /* this width, the height from the shape */
#define LINSCALE_FIT_HEIGHT 2 /* this height, the width from the shape */
#define LINSCALE_FIT_EXACT 3  /* exactly width x height, distorting */

/* Sample types of linscale_read_image. */
#define LINSCALE_SAMPLES_AS_STORED 0 /* 8 or 16 bits, as the file has them */
#define LINSCALE_SAMPLES_U8 1
#define LINSCALE_SAMPLES_U16 2
#define LINSCALE_SAMPLES_F32 3 /* linear light 0..1 (sRGB curve for colour, alpha as is) */

#define LINSCALE_DEFAULT_MAX_PIXELS 100000000u

typedef struct linscale_thumbnail_error {
  int32_t failure;
  int32_t system_error; /* errno for CANNOT_READ and CANNOT_WRITE, else 0 */
  char message[256];    /* one line, without the file's name */
} linscale_thumbnail_error;

/* Flags are 0 or nonzero. Fill with linscale_thumbnail_options_init first. */
typedef struct linscale_thumbnail_options {
  int32_t width;  /* 256 */
  int32_t height; /* 256 */
  int32_t fit;    /* LINSCALE_FIT_*; LINSCALE_FIT_INSIDE */
  int32_t crop;   /* FIT_INSIDE: fill the box, cutting the centre; 0 */
  int32_t no_enlarge;
  int32_t rotate;          /* apply the EXIF orientation; 1 */
  int32_t keep_metadata;   /* keep EXIF (orientation reset), GPS and XMP; 0 */
  int32_t keep_profile;    /* embed the source's profile unconverted; 0 */
  const char* filter_name; /* NULL: "lanczos3" */
  int32_t transfer;        /* LINSCALE_TRANSFER_* of linscale.h; sRGB */
  int32_t alpha;           /* LINSCALE_ALPHA_*; premultiplied */
  int32_t quality;         /* JPEG (85) and WebP (80): 1..100, -1 the default */
  int32_t lossless;        /* WebP */
  int32_t png_level;       /* 0..9, -1 the default (6) */
  int32_t progressive;     /* JPEG */
  int32_t subsample;       /* JPEG 4:2:0 (1); 0: 4:4:4 */
  uint8_t background[3];   /* alpha flattened on this for JPEG; white */
  uint64_t max_pixels;     /* LINSCALE_DEFAULT_MAX_PIXELS */
} linscale_thumbnail_options;

void linscale_thumbnail_options_init(linscale_thumbnail_options* options);

/* What a file holds, from its header without decoding the pixels. */
typedef struct linscale_image_info {
  char format[8]; /* "jpeg", "png", "webp", "heif", "avif", "gif", ... */
  int32_t width;  /* upright, after the orientation */
  int32_t height;
  int32_t stored_width;
  int32_t stored_height;
  int32_t channels; /* after conversion to sRGB: 1..4 (CMYK gives 3) */
  int32_t bits;     /* 8 or 16 */
  int32_t orientation;
  int32_t has_alpha;
  int32_t has_profile;
  int32_t animated;
  char profile[64]; /* the profile's description; empty without one */
} linscale_image_info;

/* Pixels in memory, rows packed; free with linscale_free_pixels. */
typedef struct linscale_image_pixels {
  void* pixels;
  int32_t width;
  int32_t height;
  int32_t channels;
  int32_t type; /* LINSCALE_SAMPLES_U8, _U16 or _F32 */
} linscale_image_pixels;

typedef struct linscale_read_options {
  int32_t type;        /* LINSCALE_SAMPLES_*; as stored */
  int32_t rotate;      /* 1 */
  uint64_t max_pixels; /* LINSCALE_DEFAULT_MAX_PIXELS */
} linscale_read_options;

void linscale_read_options_init(linscale_read_options* options);

/* A thumbnail from a file into a file, whole or not at all; the format from
 * dst_path's extension (.jpg, .jpeg, .png, .webp, .tga). */
int linscale_thumbnail_file(const char* src_path, const char* dst_path,
                            const linscale_thumbnail_options* options,
                            linscale_thumbnail_error* error);

/* A thumbnail from memory into a new buffer in the named format ("jpeg",
 * "png", "webp", "tga"); free *out with linscale_thumbnail_free. */
int linscale_thumbnail_memory(const uint8_t* data, size_t size, const char* format,
                              const linscale_thumbnail_options* options, uint8_t** out,
                              size_t* out_size, linscale_thumbnail_error* error);

void linscale_thumbnail_free(void* data);

int linscale_read_image_info(const char* path, linscale_image_info* info,
                             linscale_thumbnail_error* error);

/* The whole image, upright (unless rotate is 0) and in sRGB. */
int linscale_read_image(const char* path, const linscale_read_options* options,
                        linscale_image_pixels* out, linscale_thumbnail_error* error);

/* Frees the pixels and empties *pixels; safe on an empty or failed read. */
void linscale_free_pixels(linscale_image_pixels* pixels);

#ifdef __cplusplus
}
#endif

#endif /* LINSCALE_LINSCALE_THUMBNAIL_H */
