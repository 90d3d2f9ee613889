// The C++ one-call resize on raw interleaved samples, for the Python tests to
// compare linscale.resize with byte for byte.
//
//   raw_resize_driver u8|f32 IN WIDTH HEIGHT CHANNELS DST_W DST_H FILTER
//                     TRANSFER ALPHA THREADS OUT
//
// TRANSFER and ALPHA are the enum values of linscale/image_resizer.h; ALPHA -1
// means no alpha channel. Exits 1 with the status message when the call fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linscale/image_resizer.h"

namespace {

template <typename Sample>
int run(char** argv) {
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]), n = std::atoi(argv[5]);
  const int dw = std::atoi(argv[6]), dh = std::atoi(argv[7]);
  linscale::ResizeOptions options;
  options.transfer = static_cast<linscale::TransferCurve>(std::atoi(argv[9]));
  const int alpha = std::atoi(argv[10]);
  options.has_alpha = alpha >= 0;
  if (alpha >= 0) options.alpha = static_cast<linscale::AlphaMode>(alpha);
  options.threads = std::atoi(argv[11]);
  std::vector<Sample> src(static_cast<size_t>(w) * h * n);
  std::FILE* Pin = std::fopen(argv[2], "rb");
  if (!Pin || std::fread(src.data(), sizeof(Sample), src.size(), Pin) != src.size()) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  std::fclose(Pin);
  std::vector<Sample> dst(static_cast<size_t>(dw) * dh * n);
  const int status = linscale::resize_image(
      src.data(), w, h, static_cast<ptrdiff_t>(sizeof(Sample)) * w * n, dst.data(), dw, dh,
      static_cast<ptrdiff_t>(sizeof(Sample)) * dw * n, n, argv[8], options);
  if (status != linscale::STATUS_OK) {
    std::printf("%s\n", linscale::status_message(status));
    return 1;
  }
  std::FILE* Pout = std::fopen(argv[12], "wb");
  if (!Pout || std::fwrite(dst.data(), sizeof(Sample), dst.size(), Pout) != dst.size()) return 2;
  return std::fclose(Pout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 13) {
    std::fprintf(stderr,
                 "usage: raw_resize_driver u8|f32 IN WIDTH HEIGHT CHANNELS DST_W DST_H FILTER "
                 "TRANSFER ALPHA THREADS OUT\n");
    return 2;
  }
  return std::strcmp(argv[1], "f32") == 0 ? run<float>(argv) : run<unsigned char>(argv);
}
