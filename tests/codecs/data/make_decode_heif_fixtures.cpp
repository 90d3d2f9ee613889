// Writes decode_gradient.heic (HEVC, RGB) and decode_gradient.avif (AV1,
// RGBA) into the current folder with libheif's encoders (x265, aom), each
// with the EXIF block decode_exif.tiff, the XMP packet decode_xmp.xml and
// Ghostscript's a98.icc profile. Run from this folder:
//   g++ -std=c++17 make_decode_heif_fixtures.cpp $(pkg-config --cflags --libs libheif) \
//       -o /tmp/make_heif && /tmp/make_heif
#include <libheif/heif.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The size keeps gradient() within a byte: red reaches 31 * 8 = 248, green 23 * 10 = 230, and
// alpha falls to 255 - 31 * 4 = 131, so no value wraps.
constexpr int WIDTH = 32;
constexpr int HEIGHT = 24;

// The same gradient as decode_heif_test.cpp: red across, green down, alpha
// falling across, blue flat.
uint8_t gradient(int x, int y, int c) {
  // c is the position of the sample in an interleaved pixel; the default case is reached only for
  // RGBA.
  switch (c) {
    case 0:
      return static_cast<uint8_t>(x * 8);
    case 1:
      return static_cast<uint8_t>(y * 10);
    case 2:
      return 128;
    default:
      return static_cast<uint8_t>(255 - x * 4);
  }
}

// A file that cannot be opened gives an empty vector, which write() treats as a failure.
std::vector<uint8_t> file_bytes(const char* Ppath) {
  std::ifstream in(Ppath, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Turns libheif's error value into a bool, so that calls can be chained with &&, and prints which
// step failed.
bool check(const heif_error& error, const char* Pwhat) {
  if (error.code == heif_error_Ok) return true;
  std::fprintf(stderr, "%s: %s\n", Pwhat, error.message);
  return false;
}

bool write(const char* Ppath, heif_compression_format format, bool alpha) {
  const std::vector<uint8_t> exif = file_bytes("decode_exif.tiff");
  const std::vector<uint8_t> xmp = file_bytes("decode_xmp.xml");
  const std::vector<uint8_t> icc = file_bytes("/usr/share/color/icc/ghostscript/a98.icc");
  // Tested before anything is allocated, so returning here leaves nothing to release.
  if (exif.empty() || xmp.empty() || icc.empty()) return false;
  heif_image* Pimage = nullptr;
  const int channels = alpha ? 4 : 3;
  if (!check(heif_image_create(WIDTH, HEIGHT, heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                               &Pimage),
             "create"))
    return false;
  if (!check(heif_image_add_plane(Pimage, heif_channel_interleaved, WIDTH, HEIGHT, 8), "plane"))
    return false;
  int stride = 0;
  // libheif chooses the stride, which may be larger than WIDTH * channels. Rows are therefore
  // addressed through it: green of pixel x = 2, y = 1 in RGB is at stride + 2 * 3 + 1.
  uint8_t* Pplane = heif_image_get_plane(Pimage, heif_channel_interleaved, &stride);
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x)
      for (int c = 0; c < channels; ++c) Pplane[y * stride + x * channels + c] = gradient(x, y, c);
  heif_image_set_raw_color_profile(Pimage, "prof", icc.data(), icc.size());
  heif_context* Pctx = heif_context_alloc();
  heif_encoder* Pencoder = nullptr;
  heif_image_handle* Phandle = nullptr;
  // The order matters: encoding creates Phandle, the EXIF and XMP blocks are attached to that
  // handle, and only then is the file written. The first failure skips the rest but still reaches
  // the releases below.
  const bool written =
      check(heif_context_get_encoder_for_format(Pctx, format, &Pencoder), "encoder") &&
      check(heif_encoder_set_lossy_quality(Pencoder, 95), "quality") &&
      check(heif_context_encode_image(Pctx, Pimage, Pencoder, nullptr, &Phandle), "encode") &&
      check(
          heif_context_add_exif_metadata(Pctx, Phandle, exif.data(), static_cast<int>(exif.size())),
          "exif") &&
      check(heif_context_add_XMP_metadata(Pctx, Phandle, xmp.data(), static_cast<int>(xmp.size())),
            "xmp") &&
      check(heif_context_write_to_file(Pctx, Ppath), "write");
  // Phandle and Pencoder are still null if the chain stopped before creating them.
  if (Phandle) heif_image_handle_release(Phandle);
  if (Pencoder) heif_encoder_release(Pencoder);
  heif_context_free(Pctx);
  heif_image_release(Pimage);
  return written;
}

}  // namespace

int main() {
  heif_init(nullptr);
  // If the HEIC file fails, the AVIF one is not attempted, and the exit status is 1.
  const bool written = write("decode_gradient.heic", heif_compression_HEVC, false) &&
                       write("decode_gradient.avif", heif_compression_AV1, true);
  heif_deinit();
  return written ? 0 : 1;
}
