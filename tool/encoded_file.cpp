#include "tga_file.h"

#include "tga_writer.h"

namespace linscale_cli {

namespace {

// Pixels encoded per fwrite: bounds the stack buffer whatever the width.
constexpr int32_t CHUNK_PIXELS = 1024;

// The image write_tga_file hands to the file writer.
struct TgaImage {
  const uint8_t* Pimage;
  int32_t width;
  int32_t height;
  int32_t n;
};

bool fill_tga(std::FILE* Pfile, const void* Pcontent) {
  const TgaImage* Ptga = static_cast<const TgaImage*>(Pcontent);
  return write_tga_stream(Pfile, Ptga->Pimage, Ptga->width, Ptga->height, Ptga->n);
}

}  // namespace

bool write_tga_stream(std::FILE* Pfile, const uint8_t* Pimage, int32_t width, int32_t height,
                      int32_t n) {
  uint8_t header[TGA_HEADER_SIZE];
  tga_encode_header(header, width, height, n);
  if (std::fwrite(header, 1, sizeof header, Pfile) != sizeof header) return false;

  const int32_t bpp = tga_bytes_per_pixel(n);
  uint8_t chunk[CHUNK_PIXELS * 4];
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(n);
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t* Prow = Pimage + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; x += CHUNK_PIXELS) {
      const int32_t count = (width - x < CHUNK_PIXELS) ? width - x : CHUNK_PIXELS;
      tga_encode_pixels(chunk, Prow + static_cast<size_t>(x) * n, count, n);
      const size_t bytes = static_cast<size_t>(count) * bpp;
      if (std::fwrite(chunk, 1, bytes, Pfile) != bytes) return false;
    }
  }
  return std::fflush(Pfile) == 0;
}

bool write_tga_file(const char* path, const uint8_t* Pimage, int32_t width, int32_t height,
                    int32_t n, const TempFileObserver* Pobserver) {
  const TgaImage image{Pimage, width, height, n};
  return write_file_whole(path, fill_tga, &image, Pobserver);
}

}  // namespace linscale_cli
