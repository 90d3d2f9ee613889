// Fuzz target: the image-level API as a library caller may use it.
//
// From the input bytes: 8-bit or float samples; sizes 1..48 per axis (now and
// then 0 or negative, which must be refused); 0..5 channels; a filter (any of
// the table, null, or a name not in it); every option, including values
// outside their enums and thread counts 0..9; strides now and then shorter
// than a row; then the pixels themselves (floats may be NaN or infinite).
//
// Checked: the streaming resizer and the one-call form agree on the status;
// when it is STATUS_OK the streaming resizer takes exactly src_height rows
// and gives exactly dst_height, one thread and many give the same bits, and
// the streaming rows equal the one-call image. Any other status leaves the
// streaming resizer refusing every push and pull.
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "linscale/filters.h"
#include "linscale/image_resizer.h"

namespace {

using namespace linscale;
using fuzz_support::ByteReader;

constexpr int MAX_AXIS = 48;

int pick_size(ByteReader& in) {
  const uint8_t b = in.u8();
  if (b == 0xFF) return 0;
  if (b == 0xFE) return -static_cast<int>(in.u8());
  return 1 + b % MAX_AXIS;
}

const char* pick_filter(uint8_t b) {
  const int k = b % (FILTER_COUNT + 2);
  if (k < FILTER_COUNT) return filter_table[k].name;
  return k == FILTER_COUNT ? nullptr : "Box";
}

ResizeOptions pick_options(ByteReader& in) {
  ResizeOptions options;
  const uint8_t b = in.u8();
  options.transfer = static_cast<TransferCurve>(b % 4);  // 3 is not a curve
  options.alpha = static_cast<AlphaMode>((b >> 2) % 3);  // 2 is not a mode
  options.has_alpha = (b >> 4) & 1;
  options.clamp = (b >> 5) & 1;
  options.threads = in.u8() % 10;
  return options;
}

bool same_samples(uint8_t a, uint8_t b) { return a == b; }
bool same_samples(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

template <class T>
T pick_sample(ByteReader& in);
template <>
uint8_t pick_sample<uint8_t>(ByteReader& in) {
  return in.u8();
}
template <>
float pick_sample<float>(ByteReader& in) {
  const uint8_t mode = in.u8();
  if (mode == 0xFF) return in.raw_float();
  return static_cast<float>(in.u8()) / 200.0f - 0.1f;
}

template <class T, class Resizer>
void run(ByteReader& in) {
  const int src_w = pick_size(in), src_h = pick_size(in);
  const int dst_w = pick_size(in), dst_h = pick_size(in);
  const int channels = in.u8() % 6;
  const char* filter = pick_filter(in.u8());
  const ResizeOptions options = pick_options(in);
  const bool short_stride = in.u8() == 0xFF;

  const int n = channels > 0 ? channels : 1;
  const size_t src_row = static_cast<size_t>(src_w > 0 ? src_w : 1) * n;
  const size_t dst_row = static_cast<size_t>(dst_w > 0 ? dst_w : 1) * n;
  const size_t src_rows = static_cast<size_t>(src_h > 0 ? src_h : 1);
  const size_t dst_rows = static_cast<size_t>(dst_h > 0 ? dst_h : 1);
  std::vector<T> src(src_row * src_rows);
  for (T& v : src) v = pick_sample<T>(in);

  const ptrdiff_t src_stride = static_cast<ptrdiff_t>(sizeof(T) * src_row) - (short_stride ? 1 : 0);
  const ptrdiff_t dst_stride = static_cast<ptrdiff_t>(sizeof(T) * dst_row);
  std::vector<T> whole(dst_row * dst_rows);
  const int status = resize_image(src.data(), src_w, src_h, src_stride, whole.data(), dst_w, dst_h,
                                  dst_stride, channels, filter, options);

  Resizer streaming(src_w, src_h, channels, dst_w, dst_h, filter, options);
  // The one-call form checks strides and threads, which the streaming one has not.
  const bool call_only_refusal = short_stride || options.threads < 1;
  if (!call_only_refusal) FUZZ_CHECK(streaming.status() == status);
  if (streaming.status() != STATUS_OK) {
    FUZZ_CHECK(!streaming.push_src_row(src.data()));
    FUZZ_CHECK(streaming.pull_dst_row() == nullptr);
    return;
  }
  std::vector<T> rows;
  for (int y = 0; y < src_h; ++y) {
    FUZZ_CHECK(streaming.push_src_row(src.data() + y * src_row));
    while (const T* Prow = streaming.pull_dst_row()) rows.insert(rows.end(), Prow, Prow + dst_row);
  }
  FUZZ_CHECK(!streaming.push_src_row(src.data()));
  FUZZ_CHECK(streaming.pull_dst_row() == nullptr);
  FUZZ_CHECK(rows.size() == dst_row * dst_rows);
  if (status != STATUS_OK) return;

  for (size_t i = 0; i < rows.size(); ++i) FUZZ_CHECK(same_samples(rows[i], whole[i]));
  ResizeOptions one = options;
  one.threads = 1;
  std::vector<T> single(whole.size());
  FUZZ_CHECK(resize_image(src.data(), src_w, src_h, src_stride, single.data(), dst_w, dst_h,
                          dst_stride, channels, filter, one) == STATUS_OK);
  for (size_t i = 0; i < single.size(); ++i) FUZZ_CHECK(same_samples(single[i], whole[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Pdata, size_t size) {
  ByteReader in(Pdata, size);
  if (in.u8() & 1) {
    run<float, FloatImageResizer>(in);
  } else {
    run<uint8_t, ImageResizer>(in);
  }
  return 0;
}
