// Fuzz target: the engine API as a library caller may use it.
//
// From the input bytes: sizes 1..300 per axis, a filter (any of the sixteen,
// null, or a name that is not in the table), any edge mode, kernel scales and
// source offsets inside their documented ranges (and, now and then, any float
// at all, which must then be refused), clamp bounds including NaN and
// reversed ones, up to two engines borrowing the first one's tables, then a
// random interleaving of pushes, pulls, resets and destructions (the owner
// may go first; a borrower is then only destroyed). Rows are random samples,
// sometimes NaN or infinite, and now and then a null row.
//
// Checked: a violating construction gives STATUS_INVALID_ARGUMENT; a failed
// engine refuses every push and pull; a null row is refused and leaves the
// status as it was; a healthy engine takes exactly src_y rows, yields exactly
// dst_y rows once they are all in, and clamps every finite result into its
// bounds.
#include <cmath>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "linscale/scaler.h"

namespace {

using namespace linscale;
using fuzz_support::ByteReader;

constexpr int MAX_AXIS = 300;
constexpr int MAX_ENGINES = 3;
constexpr int MAX_OPS = 4000;
// Multiply-adds one input may ask for; wider kernels are skipped, not run.
constexpr double MAX_WORK = 3e5;

const char* pick_filter(uint8_t b, float* Psupport) {
  const int k = b % (FILTER_COUNT + 3);
  if (k < FILTER_COUNT) {
    *Psupport = filter_table[k].support;
    return filter_table[k].name;
  }
  *Psupport = find_filter(nullptr)->support;
  if (k == FILTER_COUNT) return nullptr;  // the default, "lanczos4"
  return k == FILTER_COUNT + 1 ? "Lanczos4" : "";
}

bool in_range(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Mostly a value in the documented range; with the flag bit, any float.
float pick_kernel_scale(ByteReader& in) {
  const uint8_t mode = in.u8();
  if (mode & 0x80) return in.raw_float();
  return std::exp2(static_cast<float>(mode % 17) - 8.0f) * (1.0f + in.u8() / 256.0f);
}

float pick_offset(ByteReader& in) {
  const uint8_t mode = in.u8();
  if (mode & 0x80) return in.raw_float();
  if (mode & 0x40) return (static_cast<float>(in.u16()) / 32767.5f - 1.0f) * MAX_SOURCE_OFFSET;
  return static_cast<float>(static_cast<int8_t>(in.u8())) / 16.0f;
}

void pick_clamp(uint8_t b, float* Plo, float* Phi) {
  const float NaN = std::nanf("");
  const float bounds[][2] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {NaN, 1.0f},       {0.0f, NaN},
                             {0.5f, 0.5f}, {-1.0f, 2.0f}, {0.25f, 0.75f},   {-INFINITY, INFINITY}};
  *Plo = bounds[b % 8][0];
  *Phi = bounds[b % 8][1];
}

float pick_sample(uint8_t b) {
  if (b == 255) return std::nanf("");
  if (b == 254) return INFINITY;
  if (b == 253) return -INFINITY;
  return (static_cast<float>(b) - 100.0f) / 100.0f;
}

double window(int src, int dst, float support, float scale) {
  const double stretch = dst < src ? static_cast<double>(src) / dst : 1.0;
  return 2.0 * support * scale * stretch + 3.0;
}

struct Engine {
  std::unique_ptr<Scaler> scaler;
  bool healthy = false;  // construction succeeded
  int pushed = 0;        // rows taken since construction or the last reset
  int pulled = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Pdata, size_t size) {
  ByteReader in(Pdata, size);
  const int src_x = 1 + in.u16() % MAX_AXIS;
  const int src_y = 1 + in.u16() % MAX_AXIS;
  const int dst_x = 1 + in.u16() % MAX_AXIS;
  const int dst_y = 1 + in.u16() % MAX_AXIS;
  const int edge_mode = static_cast<int8_t>(in.u8());
  float support = 0.0f;
  const char* filter_name = pick_filter(in.u8(), &support);
  const float kx = pick_kernel_scale(in), ky = pick_kernel_scale(in);
  const float ox = pick_offset(in), oy = pick_offset(in);
  float lo = 0.0f, hi = 0.0f;
  pick_clamp(in.u8(), &lo, &hi);
  const int engine_count = 1 + in.u8() % MAX_ENGINES;

  const bool args_valid = in_range(kx, MIN_KERNEL_SCALE, MAX_KERNEL_SCALE) &&
                          in_range(ky, MIN_KERNEL_SCALE, MAX_KERNEL_SCALE) &&
                          in_range(ox, -MAX_SOURCE_OFFSET, MAX_SOURCE_OFFSET) &&
                          in_range(oy, -MAX_SOURCE_OFFSET, MAX_SOURCE_OFFSET);
  if (args_valid) {
    const double entries_x = dst_x * window(src_x, dst_x, support, kx);
    const double entries_y = dst_y * window(src_y, dst_y, support, ky);
    // Each window position costs two kernel calls when the table is built.
    const double build = 20.0 * (entries_x + entries_y);
    if (build + entries_x * src_y + entries_y * (src_x > dst_x ? src_x : dst_x) > MAX_WORK)
      return 0;
  }

  Engine engines[MAX_ENGINES];
  for (int k = 0; k < engine_count; ++k) {
    const ContributorList* cx = k > 0 && engines[0].scaler ? engines[0].scaler->contrib_x() : nullptr;
    const ContributorList* cy = k > 0 && engines[0].scaler ? engines[0].scaler->contrib_y() : nullptr;
    engines[k].scaler = std::make_unique<Scaler>(src_x, src_y, dst_x, dst_y, edge_mode, lo, hi,
                                                 filter_name, cx, cy, kx, ky, ox, oy);
    const int status = engines[k].scaler->status();
    engines[k].healthy = status == STATUS_OK;
    // The owner checks the scales and offsets before anything else; a
    // borrower of both tables uses neither.
    if (k == 0) FUZZ_CHECK((status == STATUS_INVALID_ARGUMENT) == !args_valid);
    if (k > 0 && engines[0].healthy) FUZZ_CHECK(status == STATUS_OK);
    if (!engines[k].healthy) {
      FUZZ_CHECK(status != STATUS_SCAN_BUF_FULL);
      if (k == 0) FUZZ_CHECK(engines[k].scaler->contrib_y() == nullptr);
    }
  }

  std::vector<float> row(src_x);
  bool finite_rows = true;
  auto fill_row = [&]() {
    for (float& v : row) {
      v = pick_sample(in.u8());
      finite_rows = finite_rows && std::isfinite(v);
    }
  };
  auto check_row = [&](const Engine& e, const float* Prow) {
    if (!(hi > lo) || !finite_rows || !std::isfinite(lo) || !std::isfinite(hi)) return;
    for (int x = 0; x < dst_x; ++x) FUZZ_CHECK(Prow[x] >= lo && Prow[x] <= hi);
    (void)e;
  };
  // Borrowers must not push or pull once the owner is gone.
  auto may_use = [&](int k) { return engines[k].scaler && (k == 0 || engines[0].scaler); };

  for (int op = 0; op < MAX_OPS && !in.empty(); ++op) {
    const uint8_t code = in.u8();
    const int k = (code >> 2) % engine_count;
    Engine& e = engines[k];
    switch (code & 3) {
      case 0:
        if (may_use(k) && (code & 0xE0) == 0xE0) {
          const int before = e.scaler->status();
          FUZZ_CHECK(!e.scaler->push_src_row(nullptr));
          FUZZ_CHECK(e.scaler->status() == before);
        } else if (may_use(k)) {
          fill_row();
          const bool taken = e.scaler->push_src_row(row.data());
          if (!e.healthy) FUZZ_CHECK(!taken);
          if (taken) ++e.pushed;
          FUZZ_CHECK(e.pushed <= src_y);
        }
        break;
      case 1:
        if (may_use(k)) {
          const float* Prow = e.scaler->pull_dst_row();
          if (!e.healthy) FUZZ_CHECK(Prow == nullptr);
          if (Prow) {
            ++e.pulled;
            check_row(e, Prow);
          }
          FUZZ_CHECK(e.pulled <= dst_y);
        }
        break;
      case 2:
        if (may_use(k)) {
          e.scaler->reset();
          if (e.healthy) e.pushed = e.pulled = 0;
        }
        break;
      default:
        e.scaler.reset();  // destroy; the owner may go before its borrowers
        break;
    }
  }

  // Finish every healthy engine: all rows in, then every row out.
  for (int k = 0; k < engine_count; ++k) {
    Engine& e = engines[k];
    if (!may_use(k) || !e.healthy) continue;
    while (e.pushed < src_y) {
      fill_row();
      FUZZ_CHECK(e.scaler->push_src_row(row.data()));
      ++e.pushed;
      while (const float* Prow = e.scaler->pull_dst_row()) {
        ++e.pulled;
        check_row(e, Prow);
      }
    }
    while (const float* Prow = e.scaler->pull_dst_row()) {
      ++e.pulled;
      check_row(e, Prow);
    }
    FUZZ_CHECK(e.pulled == dst_y);
    FUZZ_CHECK(!e.scaler->push_src_row(row.data()));
    FUZZ_CHECK(e.scaler->status() == STATUS_OK);
  }
  return 0;
}
