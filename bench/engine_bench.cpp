// Throughput of the engine alone: whole images through one Scaler per
// channel (tables shared, as the tool does), construction included; and the
// same with the Scalers built once outside the timing, so the row passes
// alone can be set against the scalar reference.
//
// Names read engine/<src>-><dst>/<channels>ch/<filter>/<pass order>/<target>,
// or rows/... for the row passes alone; the target "reference" runs the
// scalar row routines. Pick cases with --benchmark_filter, e.g.
// 'engine/4000x3000->800x600/3ch/lanczos3/.*'.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine_switches.h"
#include "linscale/scaler.h"

namespace {

using linscale::Scaler;
namespace switches = linscale::switches;

struct Case {
  int src_x, src_y, dst_x, dst_y, channels;
};

// The 333 and 320 wide reductions are one ratio without a short period and
// one with; the two 16384 wide ones have long irregular lists; 1000 -> 1600
// interleaves eight output phases; 1001 -> 701 reads packed groups through
// permute windows where the target has them.
const Case CASES[] = {
    {4000, 3000, 800, 600, 3}, {1920, 1080, 1280, 720, 3}, {640, 480, 2560, 1920, 3},
    {16384, 16, 100, 16, 3},   {1920, 1080, 1280, 720, 1}, {4000, 3000, 800, 600, 4},
    {4000, 3000, 333, 250, 3}, {4000, 3000, 320, 240, 3},  {16384, 1024, 100, 6, 3},
    {1000, 800, 1600, 1280, 3}, {1001, 801, 701, 561, 3},
};
const char* const FILTERS[] = {"blackman", "lanczos3", "tent", "lanczos12"};

// One plane of smooth-ish values in 0..1 serves every channel: the engine's
// speed does not depend on the values, only on them being normal floats.
const std::vector<float>& source_plane(int w, int h) {
  static std::vector<float> plane;
  static int plane_w = 0, plane_h = 0;
  if (plane_w != w || plane_h != h) {
    plane.resize(static_cast<size_t>(w) * h);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> noise(0.0f, 0.1f);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        plane[static_cast<size_t>(y) * w + x] =
            0.45f * (x % 97) / 97.0f + 0.45f * (y % 61) / 61.0f + noise(rng);
      }
    }
    plane_w = w;
    plane_h = h;
  }
  return plane;
}

// One Scaler per channel, the first one's tables shared by the others; false
// (and the state marked) when construction fails.
bool build_scalers(benchmark::State& state, const Case& c, const char* filter, Scaler** scalers) {
  for (int k = 0; k < c.channels; ++k) {
    scalers[k] =
        new Scaler(c.src_x, c.src_y, c.dst_x, c.dst_y, linscale::EDGE_CLAMP, 0.0f, 1.0f, filter,
                   k ? scalers[0]->contrib_x() : nullptr, k ? scalers[0]->contrib_y() : nullptr);
    if (scalers[k]->status() != linscale::STATUS_OK) {
      state.SkipWithError("engine construction failed");
      return false;
    }
  }
  return true;
}

// Pushes every source row and pulls every destination row; a checksum of the outputs.
float run_rows(const Case& c, const std::vector<float>& plane, Scaler* const* scalers) {
  float checksum = 0.0f;
  for (int y = 0; y < c.src_y; ++y) {
    const float* Prow = plane.data() + static_cast<size_t>(y) * c.src_x;
    for (int k = 0; k < c.channels; ++k) scalers[k]->push_src_row(Prow);
    for (;;) {
      bool all = true;
      for (int k = 0; k < c.channels; ++k) {
        const float* Pout = scalers[k]->pull_dst_row();
        if (!Pout) {
          all = false;
          break;
        }
        checksum += Pout[0];
      }
      if (!all) break;
    }
  }
  return checksum;
}

void count_pixels(benchmark::State& state, const Case& c) {
  const double images = static_cast<double>(state.iterations());
  state.counters["in_MP/s"] =
      benchmark::Counter(images * c.src_x * c.src_y / 1e6, benchmark::Counter::kIsRate);
  state.counters["out_MP/s"] =
      benchmark::Counter(images * c.dst_x * c.dst_y / 1e6, benchmark::Counter::kIsRate);
}

void run_image(benchmark::State& state, const Case& c, const char* filter) {
  const std::vector<float>& plane = source_plane(c.src_x, c.src_y);
  for (auto _ : state) {
    Scaler* scalers[4] = {};
    if (build_scalers(state, c, filter, scalers)) {
      benchmark::DoNotOptimize(run_rows(c, plane, scalers));
    }
    for (int k = 0; k < c.channels; ++k) delete scalers[k];
  }
  count_pixels(state, c);
}

// The row passes alone: the Scalers are built (and rebuilt, since a Scaler
// runs one image) with the timer paused.
void run_rows_only(benchmark::State& state, const Case& c, const char* filter) {
  const std::vector<float>& plane = source_plane(c.src_x, c.src_y);
  for (auto _ : state) {
    state.PauseTiming();
    Scaler* scalers[4] = {};
    const bool built = build_scalers(state, c, filter, scalers);
    state.ResumeTiming();
    if (built) benchmark::DoNotOptimize(run_rows(c, plane, scalers));
    state.PauseTiming();
    for (int k = 0; k < c.channels; ++k) delete scalers[k];
    state.ResumeTiming();
  }
  count_pixels(state, c);
}

void register_all() {
  struct Order {
    switches::PassOrder order;
    const char* name;
  };
  const Order orders[] = {{switches::PASS_ORDER_AUTO, "auto"},
                          {switches::PASS_ORDER_HORIZONTAL_FIRST, "hfirst"},
                          {switches::PASS_ORDER_VERTICAL_FIRST, "vfirst"}};
  // 0 stands for the scalar reference routines.
  std::vector<int64_t> targets = switches::supported_targets();
  targets.push_back(0);

  for (bool rows_only : {false, true}) {
    for (const Case& c : CASES) {
      for (const char* filter : FILTERS) {
        for (const Order& o : orders) {
          for (int64_t target : targets) {
            const std::string name = (rows_only ? "rows/" : "engine/") + std::to_string(c.src_x) +
                                     "x" + std::to_string(c.src_y) + "->" +
                                     std::to_string(c.dst_x) + "x" + std::to_string(c.dst_y) + "/" +
                                     std::to_string(c.channels) + "ch/" + filter + "/" + o.name +
                                     "/" + (target ? switches::target_name(target) : "reference");
            benchmark::RegisterBenchmark(name.c_str(),
                                         [c, filter, o, target, rows_only](benchmark::State& st) {
                                           switches::force_pass_order(o.order);
                                           switches::force_reference_row_ops(target == 0);
                                           switches::force_target(target);  // 0: the CPU's best
                                           if (rows_only) {
                                             run_rows_only(st, c, filter);
                                           } else {
                                             run_image(st, c, filter);
                                           }
                                           switches::force_target(0);
                                           switches::force_reference_row_ops(false);
                                           switches::force_pass_order(switches::PASS_ORDER_AUTO);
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
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
