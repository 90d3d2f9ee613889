#include "tga_writer.h"

namespace linscale_cli {

int32_t tga_bytes_per_pixel(int32_t n) { return (n % 2 == 0) ? 4 : 3; }

void tga_encode_header(uint8_t* Pheader, int32_t width, int32_t height, int32_t n) {
  const bool has_alpha = (n % 2 == 0);
  struct Field {
    int32_t size;  // bytes, written low byte first
    uint32_t value;
  };
  // Field sizes follow the template "111 221 2222 11".
  const Field fields[] = {
      {1, 0},                              // image ID length
      {1, 0},                              // colour-map type: none
      {1, 2},                              // image type: uncompressed true-colour
      {2, 0},                              // colour-map first index
      {2, 0},                              // colour-map length
      {1, 0},                              // colour-map entry size
      {2, 0},                              // x origin
      {2, 0},                              // y origin
      {2, static_cast<uint32_t>(width)},   // width
      {2, static_cast<uint32_t>(height)},  // height
      {1, has_alpha ? 32u : 24u},          // bits per pixel
      {1, has_alpha ? 8u : 0u},            // 8 alpha bits; bit 5 clear: bottom row first
  };
  for (const Field& field : fields) {
    for (int32_t b = 0; b < field.size; ++b)
      *Pheader++ = static_cast<uint8_t>(field.value >> (8 * b));
  }
}

size_t tga_file_size(int32_t width, int32_t height, int32_t n) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  return static_cast<size_t>(TGA_HEADER_SIZE) +
         pixels * static_cast<size_t>(tga_bytes_per_pixel(n));
}

size_t tga_row_offset(int32_t width, int32_t height, int32_t n, int32_t y) {
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(tga_bytes_per_pixel(n));
  const size_t stored_at = static_cast<size_t>(height - 1 - y);  // bottom row first
  return static_cast<size_t>(TGA_HEADER_SIZE) + stored_at * row_bytes;
}

const OutputEncoder TGA_ENCODER = {tga_file_size, tga_encode_header, tga_row_offset, true};

}  // namespace linscale_cli
