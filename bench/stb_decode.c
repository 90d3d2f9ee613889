/* The floor for linscale's run time: stb_image decoding the file, nothing else. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    printf("Usage: stb_decode input_image\n");
    return 1;
  }
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(argv[1], &w, &h, &n, 0);
  if (!pixels) {
    printf("Failed loading image!\n");
    return 1;
  }
  /* Touch one byte per page so the decode cannot be skipped. */
  unsigned sum = 0;
  for (size_t i = 0; i < (size_t)w * h * n; i += 4096) sum += pixels[i];
  printf("%dx%d, %d channels (%u)\n", w, h, n, sum);
  stbi_image_free(pixels);
  return 0;
}
