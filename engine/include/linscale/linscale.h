/* The C interface of linscale: whole interleaved images, 8-bit, 16-bit or float.
 *
 * Plain C (C89 with <stdint.h>, C99, and C++), over the same code as
 * linscale/image_resizer.h, and giving the same bytes. Link the shared
 * library (CMake: linscale::shared; pkg-config: linscale-shared).
 *
 *   One call, whole images in memory (strides in bytes, rows top to bottom):
 *
 *     int status = linscale_resize_image(src, 640, 480, 640 * 3, dst, 320, 240, 320 * 3,
 *                                        3, "lanczos3", NULL);
 *     if (status != LINSCALE_STATUS_OK) fprintf(stderr, "%s\n", linscale_status_message(status));
 *
 *   Streaming, a few rows in memory at a time:
 *
 *     linscale_resizer* r;
 *     int status = linscale_resizer_create(&r, src_w, src_h, 4, dst_w, dst_h, "blackman", NULL);
 *     for (y = 0; status == LINSCALE_STATUS_OK && y < src_h; ++y) {
 *       const uint8_t* out;
 *       status = linscale_resizer_push_row(r, row(y));   -- src_w * 4 bytes
 *       while ((out = linscale_resizer_pull_row(r)) != NULL) consume(out);   -- dst_w * 4
 *     }
 *     if (status == LINSCALE_STATUS_OK) status = linscale_resizer_status(r);
 *     linscale_resizer_destroy(r);
 *
 * Channels: 1..4; with 2 or 4 the last is alpha unless options->has_alpha
 * is 0. Sizes: 1..65536 source and 1..1048576 destination samples per axis.
 * A null filter name means the default filter ("lanczos4"); a null options
 * pointer means the defaults, which reproduce the linscale command.
 *
 * Errors are LINSCALE_STATUS_* values; nothing here aborts or throws. Null
 * pointers, sizes, strides, channel counts, option values and thread counts
 * out of range give LINSCALE_STATUS_INVALID_ARGUMENT.
 *
 * Threads: the filter list, status messages and version may be read from any
 * thread. Different resizers and different one-call resizes may run on
 * different threads at once; one resizer is used by one thread at a time.
 */
#ifndef LINSCALE_LINSCALE_H
#define LINSCALE_LINSCALE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of these headers; linscale_version() gives the library's. */
#define LINSCALE_VERSION_MAJOR 0
#define LINSCALE_VERSION_MINOR 3
#define LINSCALE_VERSION_PATCH 0
#define LINSCALE_VERSION_STRING "0.3.0"

/* Status values, equal to linscale::STATUS_* of linscale/status.h. */
#define LINSCALE_STATUS_OK 0
#define LINSCALE_STATUS_NO_MEMORY 1        /* an allocation failed */
#define LINSCALE_STATUS_UNKNOWN_FILTER 2   /* the filter name is not in the list */
#define LINSCALE_STATUS_SCAN_BUF_FULL 3    /* a needed source row found no free slot */
#define LINSCALE_STATUS_LIST_TOO_LONG 4    /* a reduction too large for the filter's window */
#define LINSCALE_STATUS_INVALID_ARGUMENT 5 /* a null pointer or a value out of range */
#define LINSCALE_STATUS_NO_WEIGHTS 6       /* a filter window holds no usable weight */

/* linscale_options.transfer: how colour bytes relate to linear light. */
#define LINSCALE_TRANSFER_POWER_1_75 0 /* byte / 255 to the power 1.75 (the command's) */
#define LINSCALE_TRANSFER_SRGB 1       /* the piecewise sRGB curve */
#define LINSCALE_TRANSFER_NONE 2       /* colour bytes are linear, like alpha */

/* linscale_options.alpha: how alpha takes part in resampling colour. */
#define LINSCALE_ALPHA_SEPARATE 0      /* colour and alpha independently */
#define LINSCALE_ALPHA_PREMULTIPLIED 1 /* colour weighted by alpha: no fringes */

typedef struct linscale_options {
  int32_t transfer;  /* LINSCALE_TRANSFER_*; 8- and 16-bit images only */
  int32_t alpha;     /* LINSCALE_ALPHA_* */
  int32_t has_alpha; /* 0: every channel is colour, whatever the count */
  int32_t clamp;     /* float images: nonzero clamps outputs to 0..1 (bytes always are) */
  /* The one-call forms: threads to use, each on its own band of destination
   * rows (the calling thread does one; at most 128). Every count gives the
   * same bytes; memory grows with it. The streaming resizers use one. */
  int32_t threads;
  /* The window of the source that fills the destination, as resizing a copy
   * of it would, without the copy: columns src_crop_x..+src_crop_width-1,
   * rows likewise; a width or height of 0 is the whole axis (its start must
   * then be 0). The one-call forms read only the window; the streaming
   * resizers take every full source row and skip the rows outside it.
   * Negative values or a window outside the source give INVALID_ARGUMENT. */
  int32_t src_crop_x;
  int32_t src_crop_y;
  int32_t src_crop_width;
  int32_t src_crop_height;
} linscale_options;

/* The defaults as an initialiser: linscale_options o = LINSCALE_OPTIONS_INIT; */
#define LINSCALE_OPTIONS_INIT \
  { LINSCALE_TRANSFER_POWER_1_75, LINSCALE_ALPHA_SEPARATE, 1, 1, 1, 0, 0, 0, 0 }

/* The same defaults as a value. */
linscale_options linscale_default_options(void);

/* One line of English for a status (no newline), constant, never null;
 * values not listed above get a generic text. */
const char* linscale_status_message(int status);

/* The library's version, "MAJOR.MINOR.PATCH", and as
 * MAJOR * 10000 + MINOR * 100 + PATCH. */
const char* linscale_version(void);
int32_t linscale_version_number(void);

/* The filters, in their fixed order: count, and the name at index
 * 0..count-1 (a constant string), or NULL outside that range. */
int32_t linscale_filter_count(void);
const char* linscale_filter_name(int32_t index);

/* One call, whole images. Strides are in bytes from one row's start to the
 * next's, at least a row's length (for floats, a whole number of floats)
 * and at most what keeps stride * (height - 1) + a row's length within
 * PTRDIFF_MAX. Source and destination must not overlap. On failure the
 * destination may be partly written. */
int linscale_resize_image(const uint8_t* src, int32_t src_width, int32_t src_height,
                          ptrdiff_t src_stride, uint8_t* dst, int32_t dst_width,
                          int32_t dst_height, ptrdiff_t dst_stride, int32_t channels,
                          const char* filter_name, const linscale_options* options);
/* 16-bit samples (codes 0..65535) through the transfer curve as bytes are;
 * strides still in bytes, a whole number of samples. */
int linscale_resize_image_u16(const uint16_t* src, int32_t src_width, int32_t src_height,
                              ptrdiff_t src_stride, uint16_t* dst, int32_t dst_width,
                              int32_t dst_height, ptrdiff_t dst_stride, int32_t channels,
                              const char* filter_name, const linscale_options* options);
/* Float samples that are linear already: no transfer curve; clamped to 0..1
 * only when options->clamp is set. */
int linscale_resize_image_float(const float* src, int32_t src_width, int32_t src_height,
                                ptrdiff_t src_stride, float* dst, int32_t dst_width,
                                int32_t dst_height, ptrdiff_t dst_stride, int32_t channels,
                                const char* filter_name, const linscale_options* options);

/* Streaming resizer for 8-bit images, owned by the caller from a successful
 * create to destroy.
 *
 * create: on success stores a new resizer in *out; on failure stores NULL
 * (when out is not null) and returns why, with nothing to destroy.
 *
 * push_row: a source row of src_width * channels bytes, rows top to bottom;
 * the row is copied before the call returns. INVALID_ARGUMENT for a null
 * resizer or row, or a row past the last; those leave the resizer usable.
 * Any other failure is kept, and every later call returns or reports it.
 *
 * pull_row: after each push, call until it returns NULL. A row holds
 * dst_width * channels bytes and belongs to the resizer: it stays valid
 * until the next push, pull or destroy. NULL also when the resizer failed
 * (status says so) or every row is out.
 *
 * status: LINSCALE_STATUS_OK, or the failure kept; INVALID_ARGUMENT for NULL.
 * destroy: frees the resizer and its rows; NULL is allowed. */
typedef struct linscale_resizer linscale_resizer;

int linscale_resizer_create(linscale_resizer** out, int32_t src_width, int32_t src_height,
                            int32_t channels, int32_t dst_width, int32_t dst_height,
                            const char* filter_name, const linscale_options* options);
int linscale_resizer_push_row(linscale_resizer* resizer, const uint8_t* src_row);
const uint8_t* linscale_resizer_pull_row(linscale_resizer* resizer);
int linscale_resizer_status(const linscale_resizer* resizer);
void linscale_resizer_destroy(linscale_resizer* resizer);

/* The same for linear float samples: rows of src_width * channels and
 * dst_width * channels floats. */
typedef struct linscale_float_resizer linscale_float_resizer;

int linscale_float_resizer_create(linscale_float_resizer** out, int32_t src_width,
                                  int32_t src_height, int32_t channels, int32_t dst_width,
                                  int32_t dst_height, const char* filter_name,
                                  const linscale_options* options);
int linscale_float_resizer_push_row(linscale_float_resizer* resizer, const float* src_row);
const float* linscale_float_resizer_pull_row(linscale_float_resizer* resizer);
int linscale_float_resizer_status(const linscale_float_resizer* resizer);
void linscale_float_resizer_destroy(linscale_float_resizer* resizer);

#ifdef __cplusplus
}
#endif

#endif /* LINSCALE_LINSCALE_H */
