// resize_in_memory: halve a three-channel float image held in memory with the
// linscale engine, one Scaler per channel, all sharing one pair of
// contributor tables, and check that the result is what the filter must give.
//
// The image is made here, interleaved like a decoded RGB picture:
//   channel 0  the constant 0.5            -> must stay 0.5
//   channel 1  a horizontal ramp x / 63    -> every output row the same, and
//              inside the image the ramp value at the output sample's centre
//              (a symmetric kernel reproduces a straight line)
//   channel 2  top half 1, bottom half 0   -> clamped to 0..1; rows whose
//              filter window lies on one side are 1 or 0
//
// Usage: resize_in_memory [filter]     (default lanczos3)
// Exit status 0 when every check passes, 1 otherwise.
#include <linscale/scaler.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int SRC_W = 64, SRC_H = 48, DST_W = 32, DST_H = 24, CHANNELS = 3;

int failures = 0;

void expect_near(float got, float want, float tolerance, const char* what, int x, int y) {
  if (!(std::fabs(got - want) <= tolerance)) {
    if (++failures <= 10) std::printf("%s at (%d, %d): got %.9g, want %.9g\n", what, x, y, got, want);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* filter = argc > 1 ? argv[1] : "lanczos3";

  // The source image, interleaved: SRC_W * CHANNELS floats per row.
  std::vector<float> src(SRC_W * SRC_H * CHANNELS);
  for (int y = 0; y < SRC_H; ++y)
    for (int x = 0; x < SRC_W; ++x) {
      float* p = &src[(y * SRC_W + x) * CHANNELS];
      p[0] = 0.5f;
      p[1] = static_cast<float>(x) / (SRC_W - 1);
      p[2] = y < SRC_H / 2 ? 1.0f : 0.0f;
    }

  // Channel 0's engine builds the contributor tables; the others borrow them.
  // Outputs are clamped to 0..1.
  std::unique_ptr<linscale::Scaler> scalers[CHANNELS];
  for (int c = 0; c < CHANNELS; ++c) {
    const linscale::ContributorList* cx = c ? scalers[0]->contrib_x() : nullptr;
    const linscale::ContributorList* cy = c ? scalers[0]->contrib_y() : nullptr;
    scalers[c] = std::make_unique<linscale::Scaler>(SRC_W, SRC_H, DST_W, DST_H, linscale::EDGE_CLAMP,
                                                    0.0f, 1.0f, filter, cx, cy);
    if (scalers[c]->status() != linscale::STATUS_OK) {
      std::printf("cannot set up filter \"%s\" (status %d)\n", filter, scalers[c]->status());
      return 1;
    }
  }

  // Stream: push each source row (split into one row per channel), then pull
  // every destination row that has become ready.
  std::vector<float> dst(DST_W * DST_H * CHANNELS);
  std::vector<float> row(SRC_W);
  int dst_y = 0;
  for (int y = 0; y < SRC_H; ++y) {
    for (int c = 0; c < CHANNELS; ++c) {
      for (int x = 0; x < SRC_W; ++x) row[x] = src[(y * SRC_W + x) * CHANNELS + c];
      if (!scalers[c]->push_src_row(row.data())) {
        std::printf("row %d refused (status %d)\n", y, scalers[c]->status());
        return 1;
      }
    }
    // Channels share tables and get the same rows, so they deliver together.
    while (const float* first = scalers[0]->pull_dst_row()) {
      for (int c = 0; c < CHANNELS; ++c) {
        const float* out = c ? scalers[c]->pull_dst_row() : first;
        if (!out || dst_y >= DST_H) {
          std::printf("channel %d out of step at output row %d\n", c, dst_y);
          return 1;
        }
        for (int x = 0; x < DST_W; ++x) dst[(dst_y * DST_W + x) * CHANNELS + c] = out[x];
      }
      ++dst_y;
    }
  }
  if (dst_y != DST_H) {
    std::printf("got %d output rows, want %d\n", dst_y, DST_H);
    return 1;
  }
  // Destroy the borrowers before the owner of the tables.
  for (int c = CHANNELS - 1; c >= 0; --c) scalers[c].reset();

  // Halving puts output sample i's centre at source position 2i + 0.5, and
  // the filter's window reaches 2 * support source samples either side of it.
  const float reach = 2.0f * linscale::find_filter(filter)->support;
  auto inside = [reach](int i, int len) {
    const float centre = 2.0f * static_cast<float>(i) + 0.5f;
    return centre - reach >= 0.0f && centre + reach <= static_cast<float>(len - 1);
  };
  auto at = [&dst](int x, int y, int c) { return dst[(y * DST_W + x) * CHANNELS + c]; };
  for (int y = 0; y < DST_H; ++y)
    for (int x = 0; x < DST_W; ++x) {
      expect_near(at(x, y, 0), 0.5f, 1e-6f, "constant channel", x, y);

      expect_near(at(x, y, 1), at(x, 0, 1), 1e-6f, "ramp differs from row 0", x, y);
      if (inside(x, SRC_W))
        expect_near(at(x, y, 1), (2.0f * x + 0.5f) / (SRC_W - 1), 1e-5f, "ramp value", x, y);

      const float e = at(x, y, 2);
      expect_near(e, 0.5f, 0.5f, "edge outside 0..1", x, y);
      const float centre = 2.0f * static_cast<float>(y) + 0.5f;
      if (centre + reach < SRC_H / 2 - 0.5f) expect_near(e, 1.0f, 1e-6f, "above the edge", x, y);
      if (centre - reach > SRC_H / 2 - 0.5f) expect_near(e, 0.0f, 1e-6f, "below the edge", x, y);
    }

  std::printf("%s: %dx%d -> %dx%d, %d channels; ramp row 0: %.4f %.4f ... %.4f; %s\n", filter, SRC_W,
              SRC_H, DST_W, DST_H, CHANNELS, at(0, 0, 1), at(1, 0, 1), at(DST_W - 1, 0, 1),
              failures ? "FAILED" : "all checks passed");
  return failures ? 1 : 0;
}
