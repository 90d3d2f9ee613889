// The whole engine against a deliberately plain re-computation.
//
// The reference below builds its own contributor tables step by step, decides
// the pass order from their counts, and resamples a whole image at once (no
// streaming, no scan buffer). The engine must agree with it bit for bit, for
// every filter, edge mode, kernel scale and source offset, and must also
// deliver each destination row exactly when its last source row has arrived
// while holding only rows that are still needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "float_bits.h"
#include "linscale/contributors.h"
#include "linscale/filters.h"
#include "linscale/scaler.h"
#include "plan/band_engine.h"

namespace {

using namespace linscale;

namespace ref {

struct Entry {
  int src_index;
  float weight;
};

struct List {
  int window_length;
  std::vector<Entry> entries;
};

int modulo(int a, int b) {
  int r = a % b;
  return r < 0 ? r + b : r;
}

int map_edge(int j, int n, int mode) {
  if (j >= 0 && j < n) return j;
  if (mode == EDGE_WRAP) return modulo(j, n);
  if (mode == EDGE_REFLECT) {
    if (j < 0) return -j < n ? -j : n - 1;
    const int m = 2 * n - 1 - j;
    return m >= 0 ? m : 0;
  }
  return j < 0 ? 0 : n - 1;
}

// An empty result means the build fails.
std::vector<List> build_table(int src_len, int dst_len, int mode, FilterKernel kernel,
                              float support, float kernel_scale, float src_offset) {
  const float inv_kernel_scale = 1.0f / kernel_scale;
  const float scale = static_cast<float>(dst_len) / static_cast<float>(src_len);
  const bool reduce = 1.0f > scale;
  const float half_width = reduce ? (support / scale) * kernel_scale : support * kernel_scale;

  std::vector<List> lists(dst_len);
  for (int i = 0; i < dst_len; ++i) {
    float center = static_cast<float>(i) + 0.5f;
    center = center / scale;
    center = center - 0.5f;
    center = center + src_offset;
    const float lo = center - half_width;
    const float hi = center + half_width;
    const int first = static_cast<int>(static_cast<float>(std::floor(static_cast<double>(lo))));
    const int last = static_cast<int>(static_cast<float>(std::ceil(static_cast<double>(hi))));
    lists[i].window_length = last - first + 1;

    std::vector<float> k;
    for (int j = first; j <= last; ++j) {
      const float d = center - static_cast<float>(j);
      const float x = reduce ? (d * scale) * inv_kernel_scale : d * inv_kernel_scale;
      k.push_back(kernel(x));
    }
    float sum = 0.0f;
    for (float v : k) sum = v + sum;
    const float r = 1.0f / sum;

    float running = 0.0f;
    float largest = -1e20f;
    int largest_at = -1;
    std::vector<Entry>& out = lists[i].entries;
    for (int j = first; j <= last; ++j) {
      const float w = k[j - first] * r;
      if (w == 0.0f) continue;
      out.push_back({map_edge(j, src_len, mode), w});
      running = running + w;
      if (w > largest) {
        largest = w;
        largest_at = static_cast<int>(out.size()) - 1;
      }
    }
    if (largest_at < 0 || out.empty() || out.size() > 65535) return {};
    if (!(running == 1.0f)) out[largest_at].weight = (1.0f - running) + out[largest_at].weight;
  }
  return lists;
}

int64_t total(const std::vector<List>& t) {
  int64_t n = 0;
  for (const List& l : t) n += static_cast<int64_t>(l.entries.size());
  return n;
}

bool vertical_first(const std::vector<List>& tx, const std::vector<List>& ty, int src_x, int src_y,
                    int dst_x, int dst_y) {
  const int64_t X = total(tx), Y = total(ty);
  const int64_t H = X * src_y + (4 * Y * dst_x) / 3;
  const int64_t V = (4 * Y * src_x) / 3 + X * dst_y;
  return H > V || (H == V && src_x < dst_x);
}

std::vector<float> filter_row(const float* src, const std::vector<List>& tx) {
  std::vector<float> out(tx.size());
  for (size_t d = 0; d < tx.size(); ++d) {
    float sum = 0.0f;
    for (const Entry& e : tx[d].entries) sum = src[e.src_index] * e.weight + sum;
    out[d] = sum;
  }
  return out;
}

std::vector<float> combine_rows(const std::vector<std::vector<float>>& rows, const List& l) {
  std::vector<float> out(rows[0].size());
  for (size_t k = 0; k < out.size(); ++k) {
    float v = rows[l.entries[0].src_index][k] * l.entries[0].weight;
    for (size_t i = 1; i < l.entries.size(); ++i)
      v = rows[l.entries[i].src_index][k] * l.entries[i].weight + v;
    out[k] = v;
  }
  return out;
}

std::vector<std::vector<float>> resample(const std::vector<std::vector<float>>& src,
                                         const std::vector<List>& tx, const std::vector<List>& ty,
                                         bool vertical_first, float lo, float hi) {
  std::vector<std::vector<float>> dst;
  if (vertical_first) {
    for (const List& l : ty) dst.push_back(filter_row(combine_rows(src, l).data(), tx));
  } else {
    std::vector<std::vector<float>> filtered;
    for (const auto& row : src) filtered.push_back(filter_row(row.data(), tx));
    for (const List& l : ty) dst.push_back(combine_rows(filtered, l));
  }
  if (hi > lo)
    for (auto& row : dst)
      for (float& v : row) v = v < lo ? lo : (v > hi ? hi : v);
  return dst;
}

}  // namespace ref

struct Case {
  int src_x, src_y, dst_x, dst_y;
  float scale_x, scale_y, offset_x, offset_y;
};

const Case kShapes[] = {
    {7, 5, 7, 5, 1.0f, 1.0f, 0.0f, 0.0f},         // same size
    {13, 11, 5, 4, 1.0f, 1.0f, 0.0f, 0.0f},       // reduction
    {3, 4, 11, 9, 1.0f, 1.0f, 0.0f, 0.0f},        // enlargement
    {17, 6, 6, 15, 1.0f, 1.0f, 0.0f, 0.0f},       // reduce x, enlarge y
    {5, 23, 12, 7, 1.0f, 1.0f, 0.0f, 0.0f},       // enlarge x, reduce y
    {1, 1, 4, 3, 1.0f, 1.0f, 0.0f, 0.0f},         // single sample source
    {9, 1, 1, 6, 1.0f, 1.0f, 0.5f, -0.3f},        // to and from one sample
    {40, 33, 19, 40, 1.5f, 0.75f, -0.3f, 0.5f},   // larger, scaled and shifted
    {8, 8, 3, 3, 0.75f, 0.75f, 0.5f, 0.5f},       // narrowed kernel on a reduction
    {2, 3, 5, 2, 1.5f, 1.5f, -0.3f, -0.3f},       // widened kernel, tiny source
    {31, 2, 40, 1, 1.0f, 1.5f, 0.0f, 0.5f},       // long and flat
    {6, 9, 12, 9, 0.75f, 1.0f, 0.5f, 0.0f},       // narrowed kernel on an enlargement
    {25, 14, 8, 38, 1.0f, 1.0f, 0.5f, -0.3f},     // mixed, shifted
};

std::string describe(const char* filter, int mode, const Case& c) {
  std::ostringstream s;
  s << filter << " mode " << mode << " " << c.src_x << "x" << c.src_y << "->" << c.dst_x << "x"
    << c.dst_y << " scale " << c.scale_x << "/" << c.scale_y << " offset " << c.offset_x << "/"
    << c.offset_y;
  return s.str();
}

void expect_same_table(const ContributorList* got, const std::vector<ref::List>& want) {
  ASSERT_NE(got, nullptr);
  const Contributor* slice = got[0].entries;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("list " + std::to_string(i));
    EXPECT_EQ(got[i].entries, slice);
    slice += want[i].window_length;
    ASSERT_EQ(got[i].count, want[i].entries.size());
    for (size_t k = 0; k < want[i].entries.size(); ++k) {
      EXPECT_EQ(got[i].entries[k].src_index, want[i].entries[k].src_index) << "entry " << k;
      EXPECT_EQ(bits(got[i].entries[k].weight), bits(want[i].entries[k].weight))
          << "entry " << k << ": " << got[i].entries[k].weight << " vs "
          << want[i].entries[k].weight;
    }
  }
}

// Random samples slightly beyond 0..1 so clamping matters, with zeros of both
// signs so that where each sum starts, and how -0 is clamped, shows.
std::vector<std::vector<float>> random_image(int w, int h, std::mt19937& rng) {
  std::uniform_real_distribution<float> value(-0.25f, 1.25f);
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<std::vector<float>> img(h, std::vector<float>(w));
  for (auto& row : img) {
    for (float& v : row) {
      const int p = pick(rng);
      v = p == 0 ? 0.0f : p == 1 ? -0.0f : value(rng);
    }
  }
  return img;
}

// Runs one case through the engine and the reference. Returns whether the
// engine went vertical first (-1 when the build fails).
int run_case(const char* filter, int mode, const Case& c, float lo, float hi, std::mt19937& rng) {
  const FilterEntry* f = find_filter(filter);
  const auto tx = ref::build_table(c.src_x, c.dst_x, mode, f->kernel, f->support, c.scale_x,
                                   c.offset_x);
  const auto ty = ref::build_table(c.src_y, c.dst_y, mode, f->kernel, f->support, c.scale_y,
                                   c.offset_y);

  Scaler s(c.src_x, c.src_y, c.dst_x, c.dst_y, mode, lo, hi, filter, nullptr, nullptr, c.scale_x,
           c.scale_y, c.offset_x, c.offset_y);
  if (tx.empty() || ty.empty()) {
    EXPECT_EQ(s.status(), STATUS_NO_WEIGHTS);
    if (tx.empty()) {
      EXPECT_EQ(s.contrib_y(), nullptr);  // y is not built after x failed
    }
    return -1;
  }
  EXPECT_EQ(s.status(), STATUS_OK);
  if (s.status() != STATUS_OK) return -1;
  {
    SCOPED_TRACE("x table");
    expect_same_table(s.contrib_x(), tx);
  }
  {
    SCOPED_TRACE("y table");
    expect_same_table(s.contrib_y(), ty);
  }

  const bool vf = ref::vertical_first(tx, ty, c.src_x, c.src_y, c.dst_x, c.dst_y);
  EXPECT_EQ(vertical_first(s), vf);
  EXPECT_EQ(intermediate_x(s), vertical_first(s) ? c.src_x : c.dst_x);

  const auto src = random_image(c.src_x, c.src_y, rng);
  const auto want = ref::resample(src, tx, ty, vertical_first(s), lo, hi);

  // When each destination row becomes available, and how many source rows
  // are still needed (held) after each push and the pulls that follow it.
  std::vector<int> ready_after(c.dst_y);
  int latest = 0;
  for (int d = 0; d < c.dst_y; ++d) {
    for (const ref::Entry& e : ty[d].entries) latest = std::max(latest, e.src_index);
    ready_after[d] = latest;
  }
  auto still_needed = [&](int pushed, int made) {
    int n = 0;
    for (int r = 0; r < pushed; ++r) {
      bool needed = false;
      for (int d = made; d < c.dst_y && !needed; ++d)
        for (const ref::Entry& e : ty[d].entries) needed = needed || e.src_index == r;
      n += needed;
    }
    return n;
  };

  int made = 0;
  for (int r = 0; r < c.src_y; ++r) {
    EXPECT_TRUE(s.push_src_row(src[r].data())) << "source row " << r;
    while (const SampleValue* row = s.pull_dst_row()) {
      EXPECT_LT(made, c.dst_y);
      if (made >= c.dst_y) return vf;
      for (int x = 0; x < c.dst_x; ++x) {
        if (bits(row[x]) != bits(want[made][x])) {
          ADD_FAILURE() << "destination (" << x << ", " << made << "): " << row[x] << " vs "
                        << want[made][x] << std::hexfloat << " (" << row[x] << " vs "
                        << want[made][x] << ")";
          return vf;
        }
      }
      ++made;
    }
    const int ready = static_cast<int>(
        std::count_if(ready_after.begin(), ready_after.end(), [r](int a) { return a <= r; }));
    EXPECT_EQ(made, ready) << "destination rows out after source row " << r;
    EXPECT_EQ(rows_held(s), still_needed(r + 1, made)) << "after source row " << r;
  }
  EXPECT_EQ(made, c.dst_y);
  EXPECT_EQ(rows_held(s), 0);
  EXPECT_FALSE(s.push_src_row(src[0].data()));
  EXPECT_EQ(s.pull_dst_row(), nullptr);
  EXPECT_EQ(s.status(), STATUS_OK);
  return vf;
}

TEST(EngineReference, EveryFilterModeAndShapeIsBitExact) {
  std::mt19937 rng(20240611u);
  int horizontal = 0, vertical = 0, failed = 0, n = 0;
  for (int fi = 0; fi < filter_count(); ++fi) {
    const char* filter = filter_name_at(fi);
    for (int mode : {EDGE_WRAP, EDGE_REFLECT, EDGE_CLAMP}) {
      for (const Case& c : kShapes) {
        SCOPED_TRACE(describe(filter, mode, c));
        // Alternate between clamping to 0..1 and no clamping at all.
        const bool clamp = (n++ % 2) == 0;
        const int vf = run_case(filter, mode, c, 0.0f, clamp ? 1.0f : 0.0f, rng);
        if (HasFatalFailure()) return;
        (vf < 0 ? failed : vf ? vertical : horizontal)++;
      }
    }
  }
  // The table of cases must exercise both pass orders; only a few narrowed
  // kernels leave a destination sample without weights.
  EXPECT_GT(horizontal, 50);
  EXPECT_GT(vertical, 50);
  EXPECT_LT(failed, n / 10);
}

}  // namespace
