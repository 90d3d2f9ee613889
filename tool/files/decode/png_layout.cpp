/*
 * Turns a PNG's chunk list into a PngLayout and, from that layout alone, stored rows into
 * interleaved 8-bit samples. read_png_layout comes first: the header gives the size and a starting
 * channel count, then one pass over the chunks adds palette, transparency key and perhaps an alpha
 * channel. A refused file may leave the layout partly filled, so it counts only after a true
 * return. The row functions just read it, and do no checks of their own.
 */
#include "files/decode/png_layout.h"

#include <cstring>

#include "files/decode/png_chunks.h"
#include "files/limits.h"
#include "files/read/format_bytes.h"

namespace linscale_cli {

namespace {

// The decoder's factor for grey samples below 8 bits, by depth.
constexpr uint8_t GREY_SCALE[9] = {0, 0xff, 0x55, 0, 0x11, 0, 0, 0, 0x01};

bool is_letter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Ancillary chunks are the ones with a lower-case first letter; every other
// chunk is one the decoder refuses or treats in its own way.
bool plain_ancillary(uint32_t type) {
  for (int shift = 0; shift < 32; shift += 8)
    if (!is_letter((type >> shift) & 0xFF)) return false;
  // Bit 29 is the 0x20 bit of the first letter, set in lower case: 'g' (0x67) has it, 'C' (0x43)
  // does not, so a CgBI chunk is refused.
  return (type & (1u << 29)) != 0;
}

// The combinations the PNG format allows (the decoder takes a few more).
bool legal_depth(uint32_t colour, uint32_t depth) {
  switch (colour) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

bool read_header(const uint8_t* Pd, size_t size, PngLayout* Playout) {
  static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // At least 33 bytes, so every fixed offset read below, up to 28, lies inside the input.
  if (size < PNG_SIGNATURE_BYTES + PNG_CHUNK_FRAME_BYTES + PNG_IHDR_LENGTH) return false;
  if (std::memcmp(Pd, SIGNATURE, sizeof SIGNATURE) != 0) return false;
  if (be32_at(Pd, size, 8) != PNG_IHDR_LENGTH || be32_at(Pd, size, 12) != PNG_IHDR) return false;
  const uint32_t width = be32_at(Pd, size, 16);
  const uint32_t height = be32_at(Pd, size, 20);
  const uint32_t depth = byte_at(Pd, size, 24);
  const uint32_t colour = byte_at(Pd, size, 25);
  // Zero must be refused before the pixel bound below, which divides by the width.
  if (width < 1 || height < 1 || width > MAX_DIMENSION || height > MAX_DIMENSION) return false;
  if (!legal_depth(colour, depth)) return false;
  // Compression, filter method, interlacing: only the plain ones.
  if (byte_at(Pd, size, 26) != 0 || byte_at(Pd, size, 27) != 0 || byte_at(Pd, size, 28) != 0)
    return false;
  // A palette image counts as four samples, since a tRNS chunk may still follow: at width 20000
  // the bound allows 13421 rows.
  const int32_t decoded = colour == 3 ? 4 : png_stored_samples(static_cast<int32_t>(colour));
  // The decoder's own bound on the pixel count.
  if ((1u << 30) / width / static_cast<uint32_t>(decoded) < height) return false;
  Playout->width = static_cast<int32_t>(width);
  Playout->height = static_cast<int32_t>(height);
  Playout->depth = static_cast<int32_t>(depth);
  Playout->colour_type = static_cast<int32_t>(colour);
  Playout->channels = colour == 3 ? 3 : png_stored_samples(Playout->colour_type);
  Playout->has_trns = false;
  return true;
}

// The key of a grey or RGB tRNS, as the decoder keeps it: at 16 bits as
// stored; below that the low byte, times the grey scale, cut to a byte.
void read_trns_key(const uint8_t* Pd, size_t size, uint64_t at, PngLayout* Playout) {
  const int32_t n = png_stored_samples(Playout->colour_type);
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t v = be16_at(Pd, size, at + 2 * static_cast<uint64_t>(k));
    Playout->trns16[k] = static_cast<uint16_t>(v);
    // At depth 2 a key of 2 becomes 2 * 0x55 = 170, the value convert_keyed_row gets for such a
    // sample. Bits above the depth are not masked off: at depth 4 a key of 31 gives 527, cut to
    // 15, which no scaled sample equals.
    Playout->trns8[k] =
        Playout->depth == 16 ? 0 : static_cast<uint8_t>((v & 255) * GREY_SCALE[Playout->depth]);
  }
  Playout->has_trns = true;
  // The added alpha: grey goes from 1 to 2 channels, RGB from 3 to 4. The caller admits one tRNS
  // only, so this happens once.
  ++Playout->channels;
}

}  // namespace

bool read_png_layout(const ImageInput& input, PngLayout* Playout) {
  const uint8_t* Pd = input.Pdata;
  const size_t size = input.size;
  if (!Pd || !read_header(Pd, size, Playout)) return false;
  const bool paletted = Playout->colour_type == 3;
  uint32_t palette_entries = 0;
  bool seen_trns = false;
  enum { BEFORE_IDAT, IN_IDAT, AFTER_IDAT } idat = BEFORE_IDAT;
  uint64_t at = PNG_SIGNATURE_BYTES + PNG_CHUNK_FRAME_BYTES + PNG_IHDR_LENGTH;
  for (;;) {
    if (at + PNG_CHUNK_FRAME_BYTES > size) return false;  // no IEND
    const uint32_t length = be32_at(Pd, size, at);
    const uint32_t type = be32_at(Pd, size, at + 4);
    // The check above leaves at least 12 bytes, so this subtraction cannot wrap, and the chunk
    // with its CRC ends inside the input.
    if (length > PNG_MAX_CHUNK_LENGTH || length > size - at - PNG_CHUNK_FRAME_BYTES) return false;
    const uint64_t data = at + 8;
    if (type == PNG_IEND) return idat != BEFORE_IDAT && length == 0;
    if (type == PNG_IDAT) {
      // The palette must come before the pixel data, so a paletted file that is accepted has its
      // whole table filled.
      if (idat == AFTER_IDAT || length == 0 || (paletted && palette_entries == 0)) return false;
      idat = IN_IDAT;
    } else {
      // Any other chunk ends the run of IDATs; a later IDAT, PLTE or tRNS is then refused.
      if (idat == IN_IDAT) idat = AFTER_IDAT;
      if (type == PNG_PLTE) {
        // Grey images have no palette; the decoder would read one anyway.
        if (idat != BEFORE_IDAT || palette_entries != 0 || length == 0 || length % 3 != 0 ||
            length > 768 || Playout->colour_type == 0 || Playout->colour_type == 4)
          return false;
        palette_entries = length / 3;
        // All 256 entries are written, those not given as opaque black, so even an index beyond
        // the file's palette reads defined bytes.
        for (uint32_t i = 0; i < 256; ++i) {
          const bool given = i < palette_entries;
          for (uint32_t c = 0; c < 3; ++c)
            Playout->palette[4 * i + c] =
                given ? static_cast<uint8_t>(byte_at(Pd, size, data + 3 * i + c)) : 0;
          Playout->palette[4 * i + 3] = 255;
        }
      } else if (type == PNG_TRNS) {
        if (idat != BEFORE_IDAT || seen_trns) return false;
        seen_trns = true;
        if (paletted) {
          // Needs the palette first, because PLTE sets every alpha to 255. A shorter tRNS is fine:
          // the entries it does not reach stay opaque.
          if (palette_entries == 0 || length > palette_entries) return false;
          for (uint32_t i = 0; i < length; ++i)
            Playout->palette[4 * i + 3] = static_cast<uint8_t>(byte_at(Pd, size, data + i));
          Playout->channels = 4;
        } else {
          if (Playout->colour_type == 4 || Playout->colour_type == 6) return false;
          if (length != 2 * static_cast<uint32_t>(png_stored_samples(Playout->colour_type)))
            return false;
          read_trns_key(Pd, size, data, Playout);
        }
      } else if (!plain_ancillary(type)) {
        return false;
      }
    }
    // Steps over the data and the four CRC bytes, which are not compared.
    at = data + length + 4;
  }
}

size_t png_raw_row_bytes(const PngLayout& layout) {
  const uint64_t bits = static_cast<uint64_t>(layout.width) *
                        static_cast<uint64_t>(png_stored_samples(layout.colour_type)) *
                        static_cast<uint64_t>(layout.depth);
  // Rounds up to whole bytes: 10 grey pixels at depth 1 take 10 bits, so 2 bytes.
  return static_cast<size_t>((bits + 7) / 8);
}

namespace {

// Sample i of a row packed at depth bits (1, 2 or 4), first sample in the high bits.
uint32_t packed_sample(const uint8_t* Praw, int32_t depth, int32_t i) {
  const uint32_t bit = static_cast<uint32_t>(i) * static_cast<uint32_t>(depth);
  // For sample 5 at depth 2, bit is 10: byte 1, shifted right by 8 - 2 - 2 = 4, then masked with
  // 3.
  const uint32_t shift = 8 - static_cast<uint32_t>(depth) - (bit & 7);
  return (Praw[bit >> 3] >> shift) & ((1u << depth) - 1);
}

void convert_palette_row(const PngLayout& layout, const uint8_t* Praw, uint8_t* Pout) {
  const int32_t n = layout.channels;
  for (int32_t x = 0; x < layout.width; ++x) {
    const uint32_t index = layout.depth == 8 ? Praw[x] : packed_sample(Praw, layout.depth, x);
    // With three channels the copy stops before the entry's alpha byte.
    std::memcpy(Pout + static_cast<size_t>(x) * n, layout.palette + 4 * index,
                static_cast<size_t>(n));
  }
}

// Grey or RGB with a tRNS key: a pixel equal to the key gets alpha 0, every other 255.
void convert_keyed_row(const PngLayout& layout, const uint8_t* Praw, uint8_t* Pout) {
  const int32_t stored = png_stored_samples(layout.colour_type);
  for (int32_t x = 0; x < layout.width; ++x) {
    bool match = true;
    for (int32_t k = 0; k < stored; ++k) {
      const int32_t i = x * stored + k;
      uint8_t byte;
      if (layout.depth == 16) {
        const uint32_t v = static_cast<uint32_t>(Praw[2 * i]) << 8 | Praw[2 * i + 1];
        // The whole 16-bit value is compared though only its high byte is delivered: with key
        // 0x1234, a pixel of 0x1235 also gives 0x12 but stays opaque.
        match = match && v == layout.trns16[k];
        byte = Praw[2 * i];
      } else {
        byte = layout.depth == 8 ? Praw[i]
                                 : static_cast<uint8_t>(packed_sample(Praw, layout.depth, i) *
                                                        GREY_SCALE[layout.depth]);
        match = match && byte == layout.trns8[k];
      }
      Pout[static_cast<size_t>(x) * (stored + 1) + k] = byte;
    }
    Pout[static_cast<size_t>(x) * (stored + 1) + stored] = match ? 0 : 255;
  }
}

}  // namespace

void convert_png_row(const PngLayout& layout, const uint8_t* Praw, uint8_t* Pout) {
  if (layout.colour_type == 3) return convert_palette_row(layout, Praw, Pout);
  if (layout.has_trns) return convert_keyed_row(layout, Praw, Pout);
  // With palette and keyed images gone, channels equals the stored samples per pixel, so this
  // counts input and output samples alike. Depths below 8 are grey only here, one sample per
  // pixel.
  const size_t samples = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.channels);
  if (layout.depth == 8) {
    std::memcpy(Pout, Praw, samples);
  } else if (layout.depth == 16) {
    // The decoder keeps the high byte of each sample.
    for (size_t i = 0; i < samples; ++i) Pout[i] = Praw[2 * i];
  } else {
    const uint32_t scale = GREY_SCALE[layout.depth];
    for (size_t i = 0; i < samples; ++i)
      Pout[i] =
          static_cast<uint8_t>(packed_sample(Praw, layout.depth, static_cast<int32_t>(i)) * scale);
  }
}

}  // namespace linscale_cli
