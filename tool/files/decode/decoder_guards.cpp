#include "files/decode/decoder_guards.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace linscale_cli {

namespace {

// Reads an ImageInput front to back.
class ByteSource {
 public:
  explicit ByteSource(const ImageInput& input)
      : m_pos(input.Pdata), m_end(input.Pdata + input.size) {}

  int next() {  // -1 at the end
    if (m_pos == m_end) return -1;
    return *m_pos++;
  }

  // Skips to just past the next byte equal to `value` and returns it; -1 at the end.
  int next_equal(uint8_t value) {
    if (m_pos == m_end) return -1;
    const void* Phit = std::memchr(m_pos, value, static_cast<size_t>(m_end - m_pos));
    if (!Phit) {
      m_pos = m_end;
      return -1;
    }
    m_pos = static_cast<const uint8_t*>(Phit) + 1;
    return value;
  }

  uint64_t remaining() const { return static_cast<uint64_t>(m_end - m_pos); }

  void skip(uint64_t n) { m_pos += n < remaining() ? n : remaining(); }

 private:
  const uint8_t* m_pos;
  const uint8_t* m_end;
};

}  // namespace

bool jpeg_huffman_tables_safe(const ImageInput& input) {
  ByteSource in(input);
  if (in.next() != 0xFF) return true;
  int soi = in.next();
  while (soi == 0xFF) soi = in.next();  // the decoder skips fill bytes here too
  if (soi != 0xD8) return true;
  bool defined[2][4] = {};  // [DC or AC][table id]
  bool progressive = false;
  int c = in.next();
  while (c != -1) {
    if (c != 0xFF) {  // entropy-coded data or fill: look for the next marker
      c = in.next_equal(0xFF);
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
    if (marker == 0xC2) progressive = true;
    if (marker == 0xC4) {
      while (remaining > 0) {  // the decoder reads a whole table even past the length
        const int class_and_id = in.next();
        if (class_and_id >= 0 && (class_and_id >> 4) <= 1 && (class_and_id & 15) <= 3)
          defined[class_and_id >> 4][class_and_id & 15] = true;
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
    if (marker == 0xDA) {
      // The decoder's tables start out as uninitialised memory: a scan that
      // decodes with a table no DHT has defined indexes far out of bounds.
      const int components = in.next();
      int tables[4] = {};
      for (int i = 0; i < components && i < 4; ++i) {
        in.next();  // component id
        tables[i] = in.next();
      }
      const int spectral_start = in.next();
      in.next();  // spectral end
      const int approximation_high = in.next() >> 4;
      remaining -= 1 + 2 * (components < 4 ? components : 4) + 3;
      const bool dc_decoded = !progressive || (spectral_start == 0 && approximation_high == 0);
      const bool ac_decoded = !progressive || spectral_start != 0;
      for (int i = 0; i < components && i < 4; ++i) {
        const int dc = (tables[i] >> 4) & 15, ac = tables[i] & 15;
        if (dc_decoded && dc <= 3 && !defined[0][dc]) return false;
        if (ac_decoded && ac <= 3 && !defined[1][ac]) return false;
      }
    }
    for (; remaining > 0; --remaining) in.next();
    c = in.next();
  }
  return true;
}

bool hdr_data_complete(const ImageInput& input) {
  ByteSource in(input);
  bool ran_out = false;  // the decoder would have read zeros past the end
  auto next = [&]() {
    const int c = in.next();
    if (c >= 0) return c;
    ran_out = true;
    return 0;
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
  // The decoder ends the header at the first line that starts with NUL or is empty.
  for (std::string header = line(); !header.empty() && header[0] != '\0'; header = line()) {
  }
  const std::string size = line();
  if (size.compare(0, 3, "-Y ") != 0) return true;
  char* Pend = nullptr;
  // Narrowed to int as the decoder does.
  const int height = static_cast<int>(std::strtol(size.c_str() + 3, &Pend, 10));
  while (*Pend == ' ') ++Pend;
  if (std::strncmp(Pend, "+X ", 3) != 0) return true;
  const int width = static_cast<int>(std::strtol(Pend + 3, nullptr, 10));
  if (width < 1 || height < 1) return true;  // refused by the decoder
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (width < 8 || width >= 32768) return in.remaining() / 4 >= pixels;  // stored flat
  for (int row = 0; row < height; ++row) {
    const int c1 = next(), c2 = next(), len_hi = next();
    if (ran_out) return false;
    if (c1 != 2 || c2 != 2 || (len_hi & 0x80)) {
      // Not run-length coded after all: the decoder takes these bytes as the
      // first pixel and reads every other pixel of the image flat.
      next();
      return !ran_out && in.remaining() / 4 >= pixels - 1;
    }
    if (((len_hi << 8) | next()) != width) return true;  // refused by the decoder
    for (int k = 0; k < 4; ++k) {
      for (int i = 0; i < width;) {
        int count = next();
        if (count > 128) {
          next();
          count -= 128;
          if (count > width - i) return true;  // refused by the decoder
        } else {
          if (count == 0) return false;  // a run that never ends
          if (count > width - i) return true;
          if (in.remaining() < static_cast<uint64_t>(count)) return false;  // cut off
          in.skip(static_cast<uint64_t>(count));
        }
        if (ran_out) return false;
        i += count;
      }
    }
  }
  return !ran_out;
}

bool png_chunks_fit(const ImageInput& input) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ByteSource in(input);
  for (uint8_t expected : signature) {
    if (in.next() != expected) return true;
  }
  for (;;) {
    uint8_t header[8];
    for (uint8_t& b : header) {
      const int c = in.next();
      if (c < 0) return true;  // a cut-off file fails in the decoder without harm
      b = static_cast<uint8_t>(c);
    }
    const uint64_t length = (uint64_t{header[0]} << 24) | (uint64_t{header[1]} << 16) |
                            (uint64_t{header[2]} << 8) | header[3];
    if (std::memcmp(header + 4, "IEND", 4) == 0) return true;
    // A chunk cut off before the end of its CRC ends the file the decoder
    // refuses anyway; an empty IDAT cut so would have it copy from a null block.
    if (length + 4 > in.remaining()) return false;
    in.skip(length + 4);  // the data and its CRC
  }
}

bool safe_to_decode(const ImageInput& input) {
  return jpeg_huffman_tables_safe(input) && hdr_data_complete(input) && png_chunks_fit(input);
}

}  // namespace linscale_cli
