/* Competitor for the comparison script: stb_image decodes, stb_image_resize
 * (v1) resizes with its sRGB-aware float path and default filters, and the
 * result is written as the same uncompressed TGA linscale writes.
 *   stbir_driver input_image output.tga width height */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 5) {
    printf("Usage: stbir_driver input_image output_image.tga width height\n");
    return 1;
  }
  const int dst_w = atoi(argv[3]), dst_h = atoi(argv[4]);
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(argv[1], &w, &h, &n, 0);
  if (!pixels || dst_w < 1 || dst_h < 1) {
    printf("Failed loading image!\n");
    return 1;
  }
  unsigned char* out = malloc((size_t)dst_w * dst_h * n);
  if (!out) return 1;
  /* The last channel is alpha for grey+alpha and RGBA, as in linscale. */
  const int alpha = (n == 2 || n == 4) ? n - 1 : STBIR_ALPHA_CHANNEL_NONE;
  if (!stbir_resize_uint8_srgb(pixels, w, h, 0, out, dst_w, dst_h, 0, n, alpha, 0)) return 1;
  stbi_image_free(pixels);
  /* linscale stores grey as three equal bytes (plus alpha): write the same layout. */
  int file_n = n;
  if (n <= 2) {
    file_n = n + 2;
    unsigned char* wide = malloc((size_t)dst_w * dst_h * file_n);
    if (!wide) return 1;
    for (size_t i = 0; i < (size_t)dst_w * dst_h; ++i) {
      for (int c = 0; c < 3; ++c) wide[i * file_n + c] = out[i * n];
      if (n == 2) wide[i * file_n + 3] = out[i * n + 1];
    }
    free(out);
    out = wide;
  }
  stbi_write_tga_with_rle = 0;
  if (!stbi_write_tga(argv[2], dst_w, dst_h, file_n, out)) return 1;
  free(out);
  return 0;
}
