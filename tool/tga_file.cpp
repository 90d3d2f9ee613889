#include "tga_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tga_writer.h"

namespace linscale_cli {

namespace {

// Pixels encoded per fwrite: bounds the stack buffer whatever the width.
constexpr int32_t CHUNK_PIXELS = 1024;

// True when path names, without following a symbolic link, the regular file
// that *Popened describes. Guards the removal against paths such as
// /dev/stdout, which are links to whatever the process writes to.
bool path_is_this_regular_file(const char* path, const struct stat* Popened) {
  struct stat named;
  if (lstat(path, &named) != 0) return false;
  return S_ISREG(named.st_mode) && named.st_dev == Popened->st_dev &&
         named.st_ino == Popened->st_ino;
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
                    int32_t n) {
  std::FILE* Pfile = std::fopen(path, "wb");
  if (!Pfile) return false;
  struct stat opened;
  const bool known = fstat(fileno(Pfile), &opened) == 0;
  const bool written = write_tga_stream(Pfile, Pimage, width, height, n);
  const bool closed = std::fclose(Pfile) == 0;
  if (written && closed) return true;
  if (known && S_ISREG(opened.st_mode) && path_is_this_regular_file(path, &opened)) unlink(path);
  return false;
}

}  // namespace linscale_cli
