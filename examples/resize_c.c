/* resize_c: the linscale C API from a C program. Makes an RGBA picture in
 * memory, reduces it with one call (two threads) and again row by row, and
 * checks what the filter must give:
 *   - both forms give the same bytes (every thread count does);
 *   - a flat colour stays that colour, within one step of rounding;
 *   - a float image of one value keeps it;
 *   - an unknown filter name is refused with its status and message.
 *
 * Usage: resize_c [filter]     (default lanczos3)
 * Exit status 0 when every check passes, 1 otherwise. */
#include <linscale/linscale.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { SRC_W = 64, SRC_H = 48, DST_W = 24, DST_H = 18, CHANNELS = 4 };

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok && ++failures <= 10) printf("failed: %s\n", what);
}

static int check_status(int status, const char* what) {
  if (status != LINSCALE_STATUS_OK) {
    printf("%s: %s\n", what, linscale_status_message(status));
    ++failures;
  }
  return status == LINSCALE_STATUS_OK;
}

/* Left half one colour, right half another, opaque; FLAT gives the left
 * colour everywhere. */
static void make_picture(uint8_t* Ppixels, int flat) {
  static const uint8_t left[CHANNELS] = {200, 100, 50, 255};
  static const uint8_t right[CHANNELS] = {20, 160, 240, 255};
  int x, y, c;
  for (y = 0; y < SRC_H; ++y)
    for (x = 0; x < SRC_W; ++x)
      for (c = 0; c < CHANNELS; ++c)
        Ppixels[(y * SRC_W + x) * CHANNELS + c] = (flat || x < SRC_W / 2) ? left[c] : right[c];
}

/* The streaming form: push each row, pull whatever is ready. */
static int resize_streaming(const uint8_t* Psrc, uint8_t* Pdst, const char* filter,
                            const linscale_options* Poptions) {
  const size_t dst_row = (size_t)DST_W * CHANNELS;
  linscale_resizer* Presizer;
  int rows_out = 0, y;
  int status = linscale_resizer_create(&Presizer, SRC_W, SRC_H, CHANNELS, DST_W, DST_H, filter,
                                       Poptions);
  if (status != LINSCALE_STATUS_OK) return status;
  for (y = 0; y < SRC_H && status == LINSCALE_STATUS_OK; ++y) {
    const uint8_t* Pout;
    status = linscale_resizer_push_row(Presizer, Psrc + (size_t)y * SRC_W * CHANNELS);
    while ((Pout = linscale_resizer_pull_row(Presizer)) != NULL)
      memcpy(Pdst + (size_t)rows_out++ * dst_row, Pout, dst_row);
  }
  if (status == LINSCALE_STATUS_OK) status = linscale_resizer_status(Presizer);
  linscale_resizer_destroy(Presizer);
  if (status == LINSCALE_STATUS_OK && rows_out != DST_H) status = LINSCALE_STATUS_INVALID_ARGUMENT;
  return status;
}

int main(int argc, char** argv) {
  const char* filter = argc > 1 ? argv[1] : "lanczos3";
  static uint8_t src[SRC_W * SRC_H * CHANNELS];
  static uint8_t one_call[DST_W * DST_H * CHANNELS], streamed[DST_W * DST_H * CHANNELS];
  static float fsrc[SRC_W * SRC_H], fdst[DST_W * DST_H];
  linscale_options options = LINSCALE_OPTIONS_INIT;
  int i, status;

  printf("linscale %s, %d filters:", linscale_version(), (int)linscale_filter_count());
  for (i = 0; i < linscale_filter_count(); ++i) printf(" %s", linscale_filter_name(i));
  printf("\n");

  /* Two colours: the one-call form on two threads against the streaming form. */
  make_picture(src, 0);
  options.threads = 2;
  if (check_status(linscale_resize_image(src, SRC_W, SRC_H, SRC_W * CHANNELS, one_call, DST_W,
                                         DST_H, DST_W * CHANNELS, CHANNELS, filter, &options),
                   "one call") &&
      check_status(resize_streaming(src, streamed, filter, &options), "streaming"))
    check(memcmp(one_call, streamed, sizeof one_call) == 0, "streaming gives the one call's bytes");

  /* One colour: every output pixel is that colour, give or take a rounding. */
  make_picture(src, 1);
  options = linscale_default_options();
  if (check_status(linscale_resize_image(src, SRC_W, SRC_H, SRC_W * CHANNELS, one_call, DST_W,
                                         DST_H, DST_W * CHANNELS, CHANNELS, filter, &options),
                   "flat colour"))
    for (i = 0; i < DST_W * DST_H * CHANNELS; ++i)
      check(abs(one_call[i] - src[i % CHANNELS]) <= 1, "a flat colour stays flat");

  /* Floats, one grey channel, unclamped: 0.25 stays 0.25 to float rounding. */
  for (i = 0; i < SRC_W * SRC_H; ++i) fsrc[i] = 0.25f;
  options.clamp = 0;
  if (check_status(linscale_resize_image_float(fsrc, SRC_W, SRC_H, SRC_W * sizeof(float), fdst,
                                               DST_W, DST_H, DST_W * sizeof(float), 1, filter,
                                               &options),
                   "float"))
    for (i = 0; i < DST_W * DST_H; ++i) check(fabs(fdst[i] - 0.25) < 1e-6, "a flat float stays");

  /* Failures come back as statuses with a message, never as a crash. */
  status = linscale_resize_image(src, SRC_W, SRC_H, SRC_W * CHANNELS, one_call, DST_W, DST_H,
                                 DST_W * CHANNELS, CHANNELS, "Lanczos3", NULL);
  check(status == LINSCALE_STATUS_UNKNOWN_FILTER, "a misspelt filter is refused");
  printf("\"Lanczos3\": %s\n", linscale_status_message(status));

  if (failures) {
    printf("resize_c with %s: %d checks failed\n", filter, failures);
    return 1;
  }
  printf("resize_c with %s: %dx%d RGBA to %dx%d, all checks passed\n", filter, SRC_W, SRC_H,
         DST_W, DST_H);
  return 0;
}
