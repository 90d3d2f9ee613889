// Times resize_image on raw interleaved 8-bit pixels read from a file, for
// bench/compare.py: prints the median of N calls in milliseconds.
//
//   image_driver RAW WIDTH HEIGHT CHANNELS DST_W DST_H FILTER THREADS RUNS [OUT]
//
// OUT, when given, receives the last result's raw pixels.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "linscale/image_resizer.h"

int main(int argc, char** argv) {
  if (argc < 10) {
    std::fprintf(stderr,
                 "usage: image_driver RAW WIDTH HEIGHT CHANNELS DST_W DST_H FILTER THREADS RUNS "
                 "[OUT]\n");
    return 2;
  }
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]), n = std::atoi(argv[4]);
  const int dw = std::atoi(argv[5]), dh = std::atoi(argv[6]);
  const char* filter = argv[7];
  linscale::ResizeOptions options;
  options.threads = std::atoi(argv[8]);
  const int runs = std::max(1, std::atoi(argv[9]));
  std::vector<unsigned char> src(static_cast<size_t>(w) * h * n);
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f || std::fread(src.data(), 1, src.size(), f) != src.size()) {
    std::fprintf(stderr, "cannot read %zu bytes from %s\n", src.size(), argv[1]);
    return 1;
  }
  std::fclose(f);
  std::vector<unsigned char> dst(static_cast<size_t>(dw) * dh * n);
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const int status =
        linscale::resize_image(src.data(), w, h, static_cast<ptrdiff_t>(w) * n, dst.data(), dw, dh,
                               static_cast<ptrdiff_t>(dw) * n, n, filter, options);
    const auto t1 = std::chrono::steady_clock::now();
    if (status != linscale::STATUS_OK) {
      std::fprintf(stderr, "%s\n", linscale::status_message(status));
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%.3f\n", ms[ms.size() / 2]);
  if (argc > 10) {
    std::FILE* o = std::fopen(argv[10], "wb");
    if (!o || std::fwrite(dst.data(), 1, dst.size(), o) != dst.size()) return 1;
    std::fclose(o);
  }
  return 0;
}
