/* thumbnail_c: the thumbnail library from a C program. Reads an image file's
 * header, prints what it holds, and writes its thumbnail in the format the
 * output name's extension gives, fitting inside SIZE x SIZE pixels.
 *
 * Usage: thumbnail_c INPUT OUTPUT [SIZE]     (default 128)
 * Exit status 0 when the thumbnail was written, 1 otherwise. */
#include <linscale/linscale_thumbnail.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  linscale_image_info info;
  linscale_thumbnail_options options;
  linscale_thumbnail_error error;
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "Usage: thumbnail_c INPUT OUTPUT [SIZE]\n");
    return 1;
  }
  if (linscale_read_image_info(argv[1], &info, &error) != LINSCALE_THUMBNAIL_OK) {
    fprintf(stderr, "%s: %s\n", argv[1], error.message);
    return 1;
  }
  printf("%s: %s, %dx%d upright (orientation %d), %d channels of %d bits%s%s\n", argv[1],
         info.format, (int)info.width, (int)info.height, (int)info.orientation,
         (int)info.channels, (int)info.bits, info.has_profile ? ", profile " : "", info.profile);

  linscale_thumbnail_options_init(&options);
  if (argc == 4) options.width = options.height = atoi(argv[3]);
  if (linscale_thumbnail_file(argv[1], argv[2], &options, &error) != LINSCALE_THUMBNAIL_OK) {
    fprintf(stderr, "%s: %s\n", argv[1], error.message);
    return 1;
  }
  printf("wrote %s\n", argv[2]);
  return 0;
}
