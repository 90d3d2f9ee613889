#include "png_fixture.h"

#include <algorithm>
#include <queue>
#include <utility>

namespace tool_test {

namespace {

void put_be32(std::vector<uint8_t>* Pout, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) Pout->push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t crc32_of(const uint8_t* Pdata, size_t size) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ Pdata[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_chunk(std::vector<uint8_t>* Pout, const char* type, const uint8_t* Pdata, size_t size) {
  put_be32(Pout, static_cast<uint32_t>(size));
  const size_t type_at = Pout->size();
  Pout->insert(Pout->end(), type, type + 4);
  if (size > 0) Pout->insert(Pout->end(), Pdata, Pdata + size);
  put_be32(Pout, crc32_of(Pout->data() + type_at, size + 4));
}

uint32_t samples_per_pixel(uint8_t colour_type) {
  switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Deflate bits go out least significant first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t m_pending = 0;
  int m_count = 0;
  void put(uint32_t value, int bits) {
    m_pending |= uint64_t{value} << m_count;
    m_count += bits;
    for (; m_count >= 8; m_count -= 8, m_pending >>= 8) bytes.push_back(static_cast<uint8_t>(m_pending));
  }
  // Huffman codes go out most significant bit first.
  void put_code(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    put(reversed, length);
  }
  void flush() {
    if (m_count > 0) put(0, 8 - m_count);
  }
};

// Huffman code lengths of at most `limit` bits for the symbols used; at
// least two symbols get a code, so every code is complete (zlib insists).
std::vector<int> code_lengths(std::vector<uint64_t> freq, int limit) {
  auto used = std::count_if(freq.begin(), freq.end(), [](uint64_t f) { return f > 0; });
  for (size_t s = 0; used < 2; ++s) {
    if (freq[s] == 0) {
      freq[s] = 1;
      ++used;
    }
  }
  for (;;) {
    // Nodes 0..n-1 are symbols; parents follow.
    std::vector<int> parent(freq.size(), -1);
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (size_t s = 0; s < freq.size(); ++s) {
      if (freq[s] > 0) queue.push({freq[s], static_cast<int>(s)});
    }
    while (queue.size() > 1) {
      const Item a = queue.top();
      queue.pop();
      const Item b = queue.top();
      queue.pop();
      const int node = static_cast<int>(parent.size());
      parent.push_back(-1);
      parent[a.second] = node;
      parent[b.second] = node;
      queue.push({a.first + b.first, node});
    }
    std::vector<int> lengths(freq.size(), 0);
    int longest = 0;
    for (size_t s = 0; s < freq.size(); ++s) {
      if (freq[s] == 0) continue;
      for (int n = parent[s]; n >= 0; n = parent[n]) ++lengths[s];
      longest = std::max(longest, lengths[s]);
    }
    if (longest <= limit) return lengths;
    // Too deep: flatten the counts and build again.
    for (uint64_t& f : freq) f = f > 0 ? f / 2 + 1 : 0;
  }
}

// Canonical codes for a set of lengths (RFC 1951, 3.2.2).
std::vector<uint32_t> canonical_codes(const std::vector<int>& lengths) {
  int count[16] = {};
  for (int l : lengths) ++count[l];
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] > 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// A zlib stream made of literals and runs of one byte (matches at distance
// 1) in one deflate block with codes fitted to them: about as dense as
// zlib's best on the long runs of zeros the big fixtures are, and fed in
// runs, so a 256 MB image costs no time or memory.
class RunDeflater {
 public:
  RunDeflater(uint8_t cmf, bool lit_codes_287)
      : m_cmf(cmf), m_lit_codes(lit_codes_287 ? 287 : 286) {}

  void add_run(uint8_t value, uint64_t count) {
    if (count == 0) return;
    // Adler-32 over `count` copies of value, in closed form.
    const uint64_t mod = 65521;
    const uint64_t c = count % mod;
    const uint64_t triangle = (count % (2 * mod)) * ((count + 1) % (2 * mod)) / 2 % mod;
    m_s2 = (m_s2 + c * m_s1 + value * triangle) % mod;
    m_s1 = (m_s1 + c * value) % mod;
    if (m_run > 0 && m_run_value == value) {
      m_run += count;
      return;
    }
    end_run();
    m_run_value = value;
    m_run = count;
  }

  void add_bytes(const uint8_t* Pdata, size_t size) {
    for (size_t i = 0; i < size;) {
      size_t j = i + 1;
      while (j < size && Pdata[j] == Pdata[i]) ++j;
      add_run(Pdata[i], j - i);
      i = j;
    }
  }

  std::vector<uint8_t> finish() {
    end_run();
    m_symbols.push_back({256, 0, 0});
    std::vector<uint64_t> lit_freq(m_lit_codes, 0), dist_freq(2, 0);
    for (const Symbol& s : m_symbols) {
      ++lit_freq[s.code];
      if (s.code > 256) ++dist_freq[0];
    }
    const std::vector<int> lit_len = code_lengths(lit_freq, 15);
    const std::vector<int> dist_len = code_lengths(dist_freq, 15);
    const std::vector<uint32_t> lit_code = canonical_codes(lit_len);
    const std::vector<uint32_t> dist_code = canonical_codes(dist_len);

    // Both tables' lengths, coded with the code-length code (symbols 0..15 only).
    std::vector<int> all_lengths(lit_len);
    all_lengths.insert(all_lengths.end(), dist_len.begin(), dist_len.end());
    std::vector<uint64_t> cl_freq(19, 0);
    for (int l : all_lengths) ++cl_freq[l];
    const std::vector<int> cl_len = code_lengths(cl_freq, 7);
    const std::vector<uint32_t> cl_code = canonical_codes(cl_len);
    static const int ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int cl_count = 19;
    while (cl_count > 4 && cl_len[ORDER[cl_count - 1]] == 0) --cl_count;

    BitWriter w;
    // FLG: no preset dictionary, and CMF * 256 + FLG a multiple of 31.
    w.bytes = {m_cmf, static_cast<uint8_t>(31 - m_cmf * 256 % 31)};
    w.put(1, 1);  // the final block
    w.put(2, 2);  // dynamic Huffman codes
    w.put(static_cast<uint32_t>(lit_len.size() - 257), 5);
    w.put(static_cast<uint32_t>(dist_len.size() - 1), 5);
    w.put(static_cast<uint32_t>(cl_count - 4), 4);
    for (int i = 0; i < cl_count; ++i) w.put(static_cast<uint32_t>(cl_len[ORDER[i]]), 3);
    for (int l : all_lengths) w.put_code(cl_code[l], cl_len[l]);
    for (const Symbol& s : m_symbols) {
      w.put_code(lit_code[s.code], lit_len[s.code]);
      if (s.code > 256) {
        w.put(s.extra_value, s.extra_bits);
        w.put_code(dist_code[0], dist_len[0]);
      }
    }
    w.flush();
    put_be32(&w.bytes, static_cast<uint32_t>(m_s2 << 16 | m_s1));
    return w.bytes;
  }

 private:
  struct Symbol {
    uint16_t code;  // 0..255 literal, 256 end, 257..285 length of a distance-1 match
    uint16_t extra_value;
    uint8_t extra_bits;
  };

  void add_match(uint32_t length) {
    static const uint16_t BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int i = 28;
    while (BASE[i] > length) --i;
    m_symbols.push_back({static_cast<uint16_t>(257 + i), static_cast<uint16_t>(length - BASE[i]),
                         EXTRA[i]});
  }

  // The run so far: its first byte a literal (runs end on a change of
  // value), the rest matches of up to 258 bytes one byte back.
  void end_run() {
    if (m_run == 0) return;
    m_symbols.push_back({m_run_value, 0, 0});
    uint64_t left = m_run - 1;
    for (; left >= 258; left -= 258) add_match(258);
    if (left >= 3) {
      add_match(static_cast<uint32_t>(left));
    } else {
      for (; left > 0; --left) m_symbols.push_back({m_run_value, 0, 0});
    }
    m_run = 0;
  }

  uint8_t m_cmf;
  size_t m_lit_codes;
  std::vector<Symbol> m_symbols;
  uint8_t m_run_value = 0;
  uint64_t m_run = 0;
  uint64_t m_s1 = 1, m_s2 = 0;
};

}  // namespace

uint64_t png_rows_inflated_bytes(const PngImage& image) {
  auto rows = [&](uint64_t width, uint64_t height) {
    return (width * samples_per_pixel(image.colour_type) * image.depth + 7) / 8 * height + height;
  };
  if (!image.interlaced) return rows(image.width, image.height);
  // The Adam7 passes: first column and row, and the steps between.
  const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  for (const auto& p : passes) {
    const uint64_t w = image.width > p[0] ? (image.width - p[0] + p[2] - 1) / p[2] : 0;
    const uint64_t h = image.height > p[1] ? (image.height - p[1] + p[3] - 1) / p[3] : 0;
    if (w > 0 && h > 0) total += rows(w, h);
  }
  return total;
}

std::vector<uint8_t> idat_after_iend_claiming_2gib(bool zero_bits, size_t tail_bytes) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const uint8_t ihdr[13] = {0, 0, 0, 8, 0, 0, 0, 8, 8, 0, 0, 0, 0};
  put_chunk(&out, "IHDR", ihdr, sizeof ihdr);
  // The rows in a stored block, not the final one: with zero_bits a whole
  // one; without, one that claims 65535 bytes, most of them after IEND.
  std::vector<uint8_t> stream = {0x78, 0x01, 0, 72, 0, 255 - 72, 255};
  if (!zero_bits) stream = {0x78, 0x01, 0, 255, 255, 0, 0};
  for (uint8_t y = 0; y < 8; ++y) {
    stream.push_back(0);
    for (uint8_t x = 0; x < 8; ++x) stream.push_back(static_cast<uint8_t>(y * 8 + x));
  }
  put_chunk(&out, "IDAT", stream.data(), stream.size());
  put_chunk(&out, "IEND", nullptr, 0);
  put_be32(&out, 0x7FFFFF00);
  out.insert(out.end(), {'I', 'D', 'A', 'T'});
  // Dynamic codes: literal 0 and end of block one bit each, the all-zero
  // code the literal; one distance code.
  static const uint8_t ZERO_BITS_BLOCK[12] = {0x04, 0xe0, 0x81, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x10, 0xf8, 0xaf, 0x06};
  std::vector<uint8_t> tail(tail_bytes, 0);
  if (zero_bits)
    std::copy(ZERO_BITS_BLOCK, ZERO_BITS_BLOCK + std::min(tail_bytes, sizeof ZERO_BITS_BLOCK),
              tail.begin());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

std::vector<uint8_t> make_png(const PngImage& image) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put_be32(&ihdr, image.width);
  put_be32(&ihdr, image.height);
  ihdr.insert(ihdr.end(),
              {image.depth, image.colour_type, 0, 0, image.interlaced ? uint8_t{1} : uint8_t{0}});
  put_chunk(&out, "IHDR", ihdr.data(), ihdr.size());
  if (!image.palette.empty()) put_chunk(&out, "PLTE", image.palette.data(), image.palette.size());
  if (image.empty_idat_first) put_chunk(&out, "IDAT", nullptr, 0);

  const size_t row_bytes =
      (static_cast<size_t>(image.width) * samples_per_pixel(image.colour_type) * image.depth + 7) / 8;
  RunDeflater deflater(image.zlib_cmf, image.lit_codes_287);
  if (image.pixels.empty()) {
    // Filter type 0 and zero samples, row after row (pass after pass).
    deflater.add_run(0, png_rows_inflated_bytes(image));
  } else {
    for (uint32_t y = 0; y < image.height; ++y) {
      deflater.add_run(0, 1);
      deflater.add_bytes(image.pixels.data() + y * row_bytes, row_bytes);
    }
  }
  deflater.add_run(0, image.extra_zeros);
  const std::vector<uint8_t> stream = deflater.finish();
  constexpr size_t IDAT_MAX = size_t{1} << 16;
  for (size_t at = 0; at < stream.size(); at += IDAT_MAX) {
    put_chunk(&out, "IDAT", stream.data() + at, std::min(IDAT_MAX, stream.size() - at));
  }
  put_chunk(&out, "IEND", nullptr, 0);
  return out;
}

}  // namespace tool_test
