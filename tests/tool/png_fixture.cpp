#include "png_fixture.h"

#include <zlib.h>

namespace tool_test {

namespace {

void put_be32(std::vector<uint8_t>* Pout, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) Pout->push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t>* Pout, const char* type, const uint8_t* Pdata, size_t size) {
  put_be32(Pout, static_cast<uint32_t>(size));
  const size_t type_at = Pout->size();
  Pout->insert(Pout->end(), type, type + 4);
  Pout->insert(Pout->end(), Pdata, Pdata + size);
  put_be32(Pout, static_cast<uint32_t>(crc32(0, Pout->data() + type_at, static_cast<uInt>(size + 4))));
}

uint32_t samples_per_pixel(uint8_t colour_type) {
  switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

}  // namespace

std::vector<uint8_t> make_png(const PngImage& image) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put_be32(&ihdr, image.width);
  put_be32(&ihdr, image.height);
  ihdr.insert(ihdr.end(), {image.depth, image.colour_type, 0, 0, 0});
  put_chunk(&out, "IHDR", ihdr.data(), ihdr.size());
  if (!image.palette.empty()) put_chunk(&out, "PLTE", image.palette.data(), image.palette.size());
  if (image.empty_idat_first) put_chunk(&out, "IDAT", nullptr, 0);

  const size_t row_bytes =
      (static_cast<size_t>(image.width) * samples_per_pixel(image.colour_type) * image.depth + 7) / 8;
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<uint8_t> row(1 + row_bytes, 0);  // filter type 0, then the samples
  std::vector<uint8_t> compressed(1 << 16);
  auto drain = [&](int flush) {
    do {
      z.next_out = compressed.data();
      z.avail_out = static_cast<uInt>(compressed.size());
      deflate(&z, flush);
      const size_t got = compressed.size() - z.avail_out;
      if (got > 0) put_chunk(&out, "IDAT", compressed.data(), got);
    } while (z.avail_out == 0);
  };
  for (uint32_t y = 0; y < image.height; ++y) {
    if (!image.pixels.empty())
      std::copy(image.pixels.begin() + y * row_bytes, image.pixels.begin() + (y + 1) * row_bytes,
                row.begin() + 1);
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    drain(Z_NO_FLUSH);
  }
  drain(Z_FINISH);
  deflateEnd(&z);
  put_chunk(&out, "IEND", nullptr, 0);
  return out;
}

}  // namespace tool_test
