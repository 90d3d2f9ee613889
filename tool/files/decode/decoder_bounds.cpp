#include "files/decode/decoder_bounds.h"

#include <climits>

#include "files/decode/png_chunks.h"
#include "files/read/format_bytes.h"

namespace linscale_cli {

namespace {

// The decoders refuse larger sides themselves.
constexpr uint64_t DECODER_MAX_SIDE = uint64_t{1} << 24;

uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

bool bmp_fits(const uint8_t* Pd, size_t size) {
  const int32_t offset = static_cast<int32_t>(le32_at(Pd, size, 10));
  const uint32_t hsz = le32_at(Pd, size, 14);
  const bool os2 = hsz == 12;
  const uint64_t width = os2 ? le16_at(Pd, size, 18) : le32_at(Pd, size, 18);
  const int32_t stored_height =
      os2 ? static_cast<int32_t>(le16_at(Pd, size, 20)) : static_cast<int32_t>(le32_at(Pd, size, 22));
  // Negative: rows stored top down.
  const uint64_t height = stored_height < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(stored_height))
                                            : static_cast<uint64_t>(stored_height);
  const uint32_t bits = le16_at(Pd, size, os2 ? 24 : 28);
  if (!os2) {
    const uint32_t compression = le32_at(Pd, size, 30);
    if (compression != 0 && compression != 3) return true;  // refused by the decoder
  }
  if (offset < 0 || width == 0 || height == 0 || width > DECODER_MAX_SIDE ||
      height > DECODER_MAX_SIDE)
    return true;
  uint64_t row;
  switch (bits) {
    case 1: row = ceil_div(width, 8); break;
    case 4: row = ceil_div(width, 2); break;
    case 8: row = width; break;
    case 16: row = 2 * width; break;
    case 24: row = 3 * width; break;
    case 32: row = 4 * width; break;
    default: return true;  // refused by the decoder
  }
  const uint64_t padded = (row + 3) / 4 * 4;
  // The pixels start at the offset; the last row's padding may be missing.
  return size >= static_cast<uint64_t>(offset) + (height - 1) * padded + row;
}

bool tga_fits(const uint8_t* Pd, size_t size) {
  const uint64_t id_length = byte_at(Pd, size, 0);
  const bool indexed = byte_at(Pd, size, 1) == 1;
  const bool run_length = byte_at(Pd, size, 2) >= 8;
  const uint64_t palette_skip = le16_at(Pd, size, 3);  // the decoder skips this many bytes
  const uint64_t palette_entries = le16_at(Pd, size, 5);
  const uint32_t palette_bits = byte_at(Pd, size, 7);
  const uint64_t pixels = uint64_t{le16_at(Pd, size, 12)} * le16_at(Pd, size, 14);
  const uint32_t bits = byte_at(Pd, size, 16);
  // 15-bit colour takes two bytes, like 16.
  const uint64_t pixel_bytes = indexed ? (bits == 8 ? 1 : 2) : (bits + 7) / 8;
  const uint64_t palette_bytes = indexed ? palette_skip + palette_entries * ((palette_bits + 7) / 8) : 0;
  const uint64_t data_start = 18 + id_length + palette_bytes;
  if (!run_length) return size >= data_start + pixels * pixel_bytes;
  // Packets as the decoder reads them: a header byte, then one pixel repeated
  // or up to 128 literal ones; the last packet may reach past the image.
  uint64_t at = data_start;
  for (uint64_t left = pixels; left > 0;) {
    if (at >= size) return false;
    const uint32_t header = Pd[at++];
    const uint64_t count = 1 + (header & 127u);
    const uint64_t used = count < left ? count : left;
    at += (header & 128u) ? pixel_bytes : used * pixel_bytes;
    if (at > size) return false;
    left -= used;
  }
  return true;
}

// One channel's PackBits runs, as the decoder reads them; false when the
// data ends first, or when a run reaches past the channel (which the decoder
// refuses too).
bool psd_runs_complete(const uint8_t* Pd, size_t size, uint64_t* Pat, uint64_t values) {
  uint64_t at = *Pat;
  for (uint64_t done = 0; done < values;) {
    if (at >= size) return false;
    const uint32_t header = Pd[at++];
    if (header == 128) continue;  // no-op
    const uint64_t count = header < 128 ? header + 1 : 257 - header;
    if (count > values - done) return false;
    at += header < 128 ? count : 1;
    if (at > size) return false;
    done += count;
  }
  *Pat = at;
  return true;
}

bool psd_fits(const uint8_t* Pd, size_t size) {
  if (be16_at(Pd, size, 4) != 1) return true;  // refused by the decoder
  const uint64_t channels = be16_at(Pd, size, 12);
  const uint64_t height = be32_at(Pd, size, 14);
  const uint64_t width = be32_at(Pd, size, 18);
  const uint32_t depth = be16_at(Pd, size, 22);
  if (be16_at(Pd, size, 24) != 3 || channels > 16 || (depth != 8 && depth != 16) ||
      height > DECODER_MAX_SIDE || width > DECODER_MAX_SIDE)
    return true;  // refused by the decoder
  uint64_t at = 26;
  for (int section = 0; section < 3; ++section) {  // mode data, resources, layers
    const uint32_t length = be32_at(Pd, size, at);
    at += 4;
    // The decoder takes a length beyond 2^31 as "skip to the end".
    at += length > 0x7FFFFFFFu ? static_cast<uint64_t>(size) : length;
  }
  const uint32_t compression = be16_at(Pd, size, at);
  at += 2;
  if (compression > 1) return true;  // refused by the decoder
  // The decoder reads no more than the first four channels.
  const uint64_t used = channels < 4 ? channels : 4;
  const uint64_t pixels = width * height;
  if (compression == 0) return size >= at + used * pixels * (depth / 8);
  // Run-length: a table of 2 bytes per row and channel, then each channel's
  // runs in turn.
  at += height * channels * 2;
  for (uint64_t channel = 0; channel < used; ++channel) {
    if (!psd_runs_complete(Pd, size, &at, pixels)) return false;
  }
  return true;
}

bool png_fits(const uint8_t* Pd, size_t size) {
  // IHDR first, or second after Apple's CgBI chunk.
  uint64_t at = 8;
  if (be32_at(Pd, size, at + 4) == PNG_CGBI) at += 12 + be32_at(Pd, size, at);
  if (be32_at(Pd, size, at + 4) != PNG_IHDR || be32_at(Pd, size, at) != PNG_IHDR_LENGTH) return true;
  const uint64_t width = be32_at(Pd, size, at + 8);
  const uint64_t height = be32_at(Pd, size, at + 12);
  const uint64_t depth = byte_at(Pd, size, at + 16);
  const uint32_t colour_type = byte_at(Pd, size, at + 17);
  uint64_t samples_per_pixel;
  switch (colour_type) {
    case 0: samples_per_pixel = 1; break;  // grey
    case 2: samples_per_pixel = 3; break;  // RGB
    case 3: samples_per_pixel = 1; break;  // palette index
    case 4: samples_per_pixel = 2; break;  // grey and alpha
    case 6: samples_per_pixel = 4; break;  // RGBA
    default: return true;                  // refused by the decoder
  }
  if (depth > 16 || width > DECODER_MAX_SIDE || height > DECODER_MAX_SIDE) return true;
  // The inflated data holds at least every sample's bits (plus filter bytes).
  const uint64_t sample_bytes = ceil_div(width * height * samples_per_pixel * depth, 8);
  return ceil_div(sample_bytes, DEFLATE_MAX_EXPANSION) <= size + DEFLATE_SLACK_BYTES;
}

// Inflated bytes of `height` rows of `width` pixels: a filter byte each and
// the samples packed as the decoder unfilters them.
uint64_t png_rows_bytes(uint64_t width, uint64_t height, uint64_t samples, uint64_t depth) {
  return (ceil_div(width * samples * depth, 8) + 1) * height;
}

}  // namespace

uint64_t png_inflate_bound(uint64_t width, uint64_t height, uint32_t depth, uint32_t colour_type,
                           bool interlaced) {
  // The decoder unfilters stored samples: a palette index is one.
  const uint64_t samples =
      static_cast<uint64_t>(png_stored_samples(static_cast<int32_t>(colour_type)));
  uint64_t need = 0;
  if (!interlaced) {
    need = png_rows_bytes(width, height, samples, depth);
  } else {
    // Adam7: each pass a smaller image of its own rows; empty passes have none.
    static const uint64_t X0[7] = {0, 4, 0, 2, 0, 1, 0}, Y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint64_t DX[7] = {8, 8, 4, 4, 2, 2, 1}, DY[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
      const uint64_t w = width > X0[p] ? ceil_div(width - X0[p], DX[p]) : 0;
      const uint64_t h = height > Y0[p] ? ceil_div(height - Y0[p], DY[p]) : 0;
      if (w > 0 && h > 0) need += png_rows_bytes(w, h, samples, depth);
    }
  }
  return need + PNG_INFLATE_SLACK_BYTES;
}

bool plan_png_stream(const ImageInput& input, PngStreamPlan* Pplan) {
  const uint8_t* Pd = input.Pdata;
  const size_t size = input.size;
  bool have_header = false, refused = false, raw_deflate = false;
  uint64_t idat_bytes = 0;
  uint64_t bound = 0;
  const bool reached_iend =
      walk_chunks_to_iend(Pd, size, [&](uint32_t type, uint64_t data, uint64_t length) {
        if (type == PNG_CGBI) {
          raw_deflate = true;  // wherever it comes
        } else if (!have_header) {
          // The decoder wants IHDR first, 13 bytes long.
          refused = type != PNG_IHDR || length != PNG_IHDR_LENGTH;
          have_header = true;
          bound = png_inflate_bound(be32_at(Pd, size, data), be32_at(Pd, size, data + 4),
                                    byte_at(Pd, size, data + 8), byte_at(Pd, size, data + 9),
                                    byte_at(Pd, size, data + 12) != 0);
        } else if (type == PNG_IDAT) {
          idat_bytes += length;
        }
      });
  // The decoder counts the data it joins in an int.
  if (!reached_iend || !have_header || refused || idat_bytes > static_cast<uint64_t>(INT_MAX))
    return false;
  *Pplan = PngStreamPlan{bound, !raw_deflate, idat_bytes};
  return true;
}

bool pixel_data_fits(const ImageInput& input) {
  const uint8_t* Pd = input.Pdata;
  const size_t size = input.size;
  switch (detect_format(Pd, size)) {
    case FORMAT_PNG:
      return png_fits(Pd, size);
    case FORMAT_BMP:
      return bmp_fits(Pd, size);
    case FORMAT_PSD:
      return psd_fits(Pd, size);
    case FORMAT_TGA:
      return tga_fits(Pd, size);
    default:
      return true;  // JPEG: no useful bound; HDR: hdr_data_complete
  }
}

}  // namespace linscale_cli
