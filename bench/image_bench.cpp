// Throughput of the image-level API: resize_image on 8-bit images with
// default options, one and two threads, conversions included, on every
// vector target this CPU runs; destination pixels interleaved, or (one
// thread) in the TGA layout.
//
// Names read image/<src>-><dst>/<channels>ch/<filter>/<threads>t[/tga]/<target>;
// pick cases with --benchmark_filter, e.g. 'image/4000x3000->800x600/3ch/.*/AVX2'.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine_switches.h"
#include "linscale/image_resizer.h"

namespace {

// Each combination of size, filter, thread count, layout and vector target is registered as its
// own benchmark before any of them runs. When one is picked, its lambda forces the target, builds
// the source and destination buffers outside the timed loop, times repeated whole-image resizes
// and puts the target choice back for the next benchmark.
struct Case {
  int32_t src_w, src_h, dst_w, dst_h, channels;
};

const Case CASES[] = {{4000, 3000, 800, 600, 3},
                      {4000, 3000, 800, 600, 4},
                      {4000, 3000, 800, 600, 1},
                      {640, 480, 2560, 1920, 3}};
const char* const FILTERS[] = {"blackman", "lanczos3"};
const int32_t THREADS[] = {1, 2};

// Smooth ramps with noise: every table entry and branch gets used, as in a photo.
std::vector<uint8_t> make_image(const Case& c) {
  std::vector<uint8_t> pixels(static_cast<size_t>(c.src_w) * c.src_h * c.channels);
  // The fixed seed gives every target and run the same pixels, so their timings compare like with
  // like.
  std::mt19937 rng(99);
  size_t i = 0;
  for (int32_t y = 0; y < c.src_h; ++y) {
    for (int32_t x = 0; x < c.src_w; ++x) {
      for (int32_t k = 0; k < c.channels; ++k) {
        // The sum wraps at 256: x = 700, y = 500, k = 2 and noise 0 give 100 + 100 + 80 = 280,
        // stored as 24.
        pixels[i++] = static_cast<uint8_t>((x / 7 + y / 5 + 40 * k + (rng() & 31)) & 0xFF);
      }
    }
  }
  return pixels;
}

void run(benchmark::State& state, const Case& c, const char* filter, int32_t threads,
         bool tga_layout) {
  const std::vector<uint8_t> src = make_image(c);
  // The TGA layout widens grey from 1 to 3 bytes and grey with alpha from 2 to 4; 3 and 4 channels
  // keep their size. Both the buffer size and the destination stride depend on this value.
  const int32_t pixel_bytes =
      tga_layout && c.channels <= 2 ? c.channels + 2 : c.channels;
  std::vector<uint8_t> dst(static_cast<size_t>(c.dst_w) * c.dst_h * pixel_bytes);
  linscale::ResizeOptions options;
  options.threads = threads;
  options.dst_bgr = options.dst_grey_as_rgb = options.dst_bottom_up = tga_layout;
  for (auto _ : state) {
    const int status = linscale::resize_image(src.data(), c.src_w, c.src_h, c.src_w * c.channels,
                                              dst.data(), c.dst_w, c.dst_h, c.dst_w * pixel_bytes,
                                              c.channels, filter, options);
    if (status != linscale::STATUS_OK) {
      state.SkipWithError(linscale::status_message(status));
      // SkipWithError does not leave the loop by itself, hence the explicit break.
      break;
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  const double images = static_cast<double>(state.iterations());
  // kIsRate divides the total by the elapsed time, which UseRealTime makes wall time, so work done
  // on a second thread is not misjudged. One 4000x3000 image counts as 12 MP.
  state.counters["in_MP/s"] =
      benchmark::Counter(images * c.src_w * c.src_h / 1e6, benchmark::Counter::kIsRate);
}

void register_all() {
  namespace switches = linscale::switches;
  struct Layout {
    bool tga;  // B,G,R[,A], grey tripled, bottom row first
    const char* suffix;
  };
  const Layout layouts[] = {{false, ""}, {true, "/tga"}};
  for (const Case& c : CASES) {
    for (const char* filter : FILTERS) {
      for (int32_t threads : THREADS) {
        for (const Layout& l : layouts) {
          // Leaves three variants per case, filter and target: one thread in either layout, and
          // two threads interleaved.
          if (l.tga && threads != 1) continue;
          for (int64_t target : switches::supported_targets()) {
            const std::string name =
                "image/" + std::to_string(c.src_w) + "x" + std::to_string(c.src_h) + "->" +
                std::to_string(c.dst_w) + "x" + std::to_string(c.dst_h) + "/" +
                std::to_string(c.channels) + "ch/" + filter + "/" + std::to_string(threads) + "t" +
                l.suffix + "/" + switches::target_name(target);
            // Captured by value because the lambda runs after register_all has returned, when
            // layouts and the loop variables no longer exist.
            benchmark::RegisterBenchmark(name.c_str(),
                                         [c, filter, threads, l, target](benchmark::State& st) {
                                           switches::force_target(target);
                                           run(st, c, filter, threads, l.tga);
                                           switches::force_target(0);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
          }
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before RunSpecifiedBenchmarks, which sees only what is already registered.
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
