#include "image_loader.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The only translation unit that compiles the decoder. The formats are limited
// to the ones the tool promises; the packaged build's other decoders (GIF
// among them, with known memory-safety flaws) stay out of the binary.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_PSD
#define STBI_ONLY_TGA
#define STBI_ONLY_HDR
#include <stb_image.h>

namespace linscale_cli {

namespace {

// The decoder counts bytes in an int; a longer buffer is not an image it can read.
bool fits_decoder(const ImageInput& input) { return input.size <= static_cast<size_t>(INT_MAX); }

// Reads an ImageInput byte by byte: the buffer, or the file through stdio's buffer.
class ByteSource {
 public:
  explicit ByteSource(const ImageInput& input)
      : m_data(input.Pdata), m_size(input.size),
        m_file(input.Pdata ? nullptr : std::fopen(input.path, "rb")) {}
  ~ByteSource() {
    if (m_file) std::fclose(m_file);
  }
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  int next() {  // -1 at the end
    if (m_file) return std::getc(m_file);
    return m_pos < m_size ? m_data[m_pos++] : -1;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  std::FILE* m_file;
};

// This stb_image (2.27) builds a JPEG Huffman table from the 16 code counts of
// a DHT segment without checking that they add up to at most 256 symbols, and
// so writes past the table's arrays. Walk the file's markers the way the
// decoder does and refuse any such table before the decoder sees it. True for
// anything that is not a JPEG, or has no bad table.
bool jpeg_huffman_tables_safe(const ImageInput& input) {
  ByteSource in(input);
  if (in.next() != 0xFF) return true;
  int soi = in.next();
  while (soi == 0xFF) soi = in.next();  // the decoder skips fill bytes here too
  if (soi != 0xD8) return true;
  int c = in.next();
  while (c != -1) {
    if (c != 0xFF) {  // entropy-coded data or fill: look for the next marker
      c = in.next();
      continue;
    }
    int marker = in.next();
    while (marker == 0xFF) marker = in.next();
    if (marker == -1 || marker == 0xD9) return true;
    const bool standalone = marker == 0x00 || marker == 0x01 || marker == 0xD8 ||
                            (marker >= 0xD0 && marker <= 0xD7);
    if (standalone) {
      c = in.next();
      continue;
    }
    const int hi = in.next(), lo = in.next();
    if (lo == -1) return true;
    int remaining = ((hi << 8) | lo) - 2;
    if (marker == 0xC4) {
      while (remaining > 0) {  // the decoder reads a whole table even past the length
        in.next();  // table class and id
        int symbols = 0;
        // Past the end the decoder reads zeros, so a cut-off table still counts.
        for (int i = 0; i < 16; ++i) {
          const int count = in.next();
          symbols += count > 0 ? count : 0;
        }
        if (symbols > 256) return false;
        for (int i = 0; i < symbols; ++i) in.next();
        remaining -= 17 + symbols;
      }
    }
    for (; remaining > 0; --remaining) in.next();
    c = in.next();
  }
  return true;
}

// This stb_image also never finishes an RLE scanline of a Radiance HDR file
// that holds a literal run of length 0 (which is what it reads past the end
// of a cut-off file): it spins forever. Walk the scanlines as the decoder
// does and refuse such a file. True for anything that is not such an HDR.
bool hdr_runs_terminate(const ImageInput& input) {
  ByteSource in(input);
  auto next = [&]() {  // the decoder reads zeros past the end
    const int c = in.next();
    return c < 0 ? 0 : c;
  };
  auto line = [&]() {
    std::string text;
    for (int c = in.next(); c != -1 && c != '\n'; c = in.next()) {
      if (text.size() < 1023) text += static_cast<char>(c);
    }
    return text;
  };
  const std::string magic = line();
  if (magic != "#?RADIANCE" && magic != "#?RGBE") return true;
  while (!line().empty()) {
  }
  const std::string size = line();
  if (size.compare(0, 3, "-Y ") != 0) return true;
  char* Pend = nullptr;
  const long height = std::strtol(size.c_str() + 3, &Pend, 10);
  while (*Pend == ' ') ++Pend;
  if (std::strncmp(Pend, "+X ", 3) != 0) return true;
  const long width = std::strtol(Pend + 3, nullptr, 10);
  if (width < 8 || width >= 32768 || height < 1) return true;  // stored flat
  for (long row = 0; row < height; ++row) {
    const int c1 = next(), c2 = next(), len_hi = next();
    if (c1 != 2 || c2 != 2 || (len_hi & 0x80)) return true;  // the rest is flat
    if (((len_hi << 8) | next()) != width) return true;       // refused by the decoder
    for (int k = 0; k < 4; ++k) {
      for (long i = 0; i < width;) {
        int count = next();
        if (count > 128) {
          next();
          count -= 128;
          if (count > width - i) return true;  // refused by the decoder
        } else {
          if (count == 0) return false;
          if (count > width - i) return true;
          for (int z = 0; z < count; ++z) next();
        }
        i += count;
      }
    }
  }
  return true;
}

}  // namespace

bool probe_image(const ImageInput& input, int32_t* Pwidth, int32_t* Pheight, int32_t* Pchannels) {
  int w = 0, h = 0, comp = 0;
  // Reading the header already builds the Huffman tables that precede the frame.
  if (!jpeg_huffman_tables_safe(input)) return false;
  const int known =
      input.Pdata ? (fits_decoder(input) && stbi_info_from_memory(input.Pdata,
                                                                  static_cast<int>(input.size),
                                                                  &w, &h, &comp))
                  : stbi_info(input.path, &w, &h, &comp);
  if (!known) return false;
  *Pwidth = w;
  *Pheight = h;
  *Pchannels = comp;
  return true;
}

LoadStatus load_image(const ImageInput& input, SourceImage* Pimage) {
  int w = 0, h = 0, comp = 0;
  if ((input.Pdata && !fits_decoder(input)) || !jpeg_huffman_tables_safe(input) ||
      !hdr_runs_terminate(input)) {
    *Pimage = SourceImage{nullptr, 0, 0, 0};
    return LOAD_FAILED;
  }
  Pimage->Ppixels = input.Pdata ? stbi_load_from_memory(input.Pdata, static_cast<int>(input.size),
                                                        &w, &h, &comp, 0)
                                : stbi_load(input.path, &w, &h, &comp, 0);
  Pimage->width = w;
  Pimage->height = h;
  Pimage->channels = comp;
  if (Pimage->Ppixels) return LOAD_OK;
  const char* reason = stbi_failure_reason();
  return (reason && std::strcmp(reason, "outofmem") == 0) ? LOAD_NO_MEMORY : LOAD_FAILED;
}

void free_image(SourceImage* Pimage) {
  if (Pimage->Ppixels) stbi_image_free(Pimage->Ppixels);
  Pimage->Ppixels = nullptr;
}

}  // namespace linscale_cli
