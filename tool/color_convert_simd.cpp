// Vectorised byte <-> linear float conversions: a schedule of the scalar code
// in color_tables.cpp. Highway compiles this file once per instruction set and
// dispatches per row. Lanes are pixels; table lookups are gathers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "color_convert_simd.cpp"
#include "color_convert_simd.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace linscale_cli {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;

// One channel's N bytes to linear floats.
HWY_INLINE void decode_lanes(const ColorTables& tables, hn::Vec<hn::Rebind<uint8_t, DI>> bytes,
                             bool alpha, float* HWY_RESTRICT Pout) {
  const DF d;
  const DI di;
  const auto b = hn::PromoteTo(di, bytes);
  const auto v = alpha ? hn::Mul(hn::ConvertTo(d, b), hn::Set(d, 0.003921569f))
                       : hn::GatherIndex(d, tables.srgb_to_linear, b);
  hn::StoreU(v, d, Pout);
}

// N pixels of n channels at a time, split into channels with the
// de-interleaving loads.
template <int n>
HWY_INLINE int32_t decode_pixels(const ColorTables& tables, const uint8_t* HWY_RESTRICT Psrc,
                                 int32_t width, linscale::SampleValue* const* Psamples) {
  const hn::Rebind<uint8_t, DI> d8;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d8));
  hn::Vec<decltype(d8)> c[4];
  int32_t x = 0;
  for (; x + N <= width; x += N) {
    const uint8_t* Ppixel = Psrc + int64_t{x} * n;
    if (n == 1) c[0] = hn::LoadU(d8, Ppixel);
    if (n == 2) hn::LoadInterleaved2(d8, Ppixel, c[0], c[1]);
    if (n == 3) hn::LoadInterleaved3(d8, Ppixel, c[0], c[1], c[2]);
    if (n == 4) hn::LoadInterleaved4(d8, Ppixel, c[0], c[1], c[2], c[3]);
    for (int32_t k = 0; k < n; ++k) {
      decode_lanes(tables, c[k], is_alpha_channel(k, n), Psamples[k] + x);
    }
  }
  return x;
}

void DecodeRow(const ColorTables& tables, const uint8_t* HWY_RESTRICT Psrc, int32_t width,
               int32_t n, linscale::SampleValue* const* Psamples) {
  int32_t x = 0;
  switch (n) {
    case 1:
      x = decode_pixels<1>(tables, Psrc, width, Psamples);
      break;
    case 2:
      x = decode_pixels<2>(tables, Psrc, width, Psamples);
      break;
    case 3:
      x = decode_pixels<3>(tables, Psrc, width, Psamples);
      break;
    case 4:
      x = decode_pixels<4>(tables, Psrc, width, Psamples);
      break;
    default:
      break;
  }
  for (; x < width; ++x) {
    for (int32_t k = 0; k < n; ++k) {
      const uint8_t b = Psrc[int64_t{x} * n + k];
      Psamples[k][x] = is_alpha_channel(k, n) ? decode_alpha_byte(b) : tables.srgb_to_linear[b];
    }
  }
}

// trunc(scale * v + 0.5) clamped to 0..top exactly as trunc_clamped does: NaN
// and anything below 0 give 0, anything from top up gives top.
HWY_INLINE hn::Vec<DI> quantise(hn::Vec<DF> v, float scale, int32_t top) {
  const DF d;
  const DI di;
  const auto f = hn::Add(hn::Mul(v, hn::Set(d, scale)), hn::Set(d, 0.5f));
  const auto at_least_0 = hn::Ge(f, hn::Zero(d));
  const auto at_top = hn::Ge(f, hn::Set(d, static_cast<float>(top)));
  // Only values in 0..top are converted; the rest are replaced first.
  const auto inside = hn::AndNot(at_top, at_least_0);
  const auto i = hn::ConvertTo(di, hn::IfThenElseZero(inside, f));
  return hn::IfThenElse(hn::RebindMask(di, at_top), hn::Set(di, top), i);
}

void EncodeRow(const ColorTables& tables, const linscale::SampleValue* HWY_RESTRICT Prow,
               int32_t width, int32_t n, int32_t k, uint8_t* HWY_RESTRICT Pdst) {
  const DF d;
  const DI di;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  const bool alpha = is_alpha_channel(k, n);
  HWY_ALIGN int32_t bytes[hn::MaxLanes(di)];
  Pdst += k;
  int32_t x = 0;
  for (; x + N <= width; x += N) {
    const auto v = hn::LoadU(d, Prow + x);
    const auto b = alpha ? quantise(v, 255.0f, 255)
                         : hn::GatherIndex(di, tables.linear_to_srgb_wide,
                                           quantise(v, 4096.0f, LINEAR_TO_SRGB_SIZE - 1));
    hn::Store(b, di, bytes);
    // Interleaved output: one byte every n, the other channels left alone.
    for (int32_t j = 0; j < N; ++j) Pdst[int64_t{x + j} * n] = static_cast<uint8_t>(bytes[j]);
  }
  for (; x < width; ++x) {
    Pdst[int64_t{x} * n] =
        alpha ? encode_alpha_sample(Prow[x]) : encode_colour_sample(tables, Prow[x]);
  }
}

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale_cli
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace linscale_cli {

HWY_EXPORT(DecodeRow);
HWY_EXPORT(EncodeRow);
HWY_EXPORT(TargetName);

void decode_source_row_fast(const ColorTables& tables, const uint8_t* Psrc, int32_t width,
                            int32_t n, linscale::SampleValue* const* Psamples) {
  HWY_DYNAMIC_DISPATCH(DecodeRow)(tables, Psrc, width, n, Psamples);
}

void encode_channel_row_fast(const ColorTables& tables, const linscale::SampleValue* Prow,
                             int32_t width, int32_t n, int32_t k, uint8_t* Pdst) {
  HWY_DYNAMIC_DISPATCH(EncodeRow)(tables, Prow, width, n, k, Pdst);
}

const char* color_convert_target_name() { return HWY_DYNAMIC_DISPATCH(TargetName)(); }

}  // namespace linscale_cli
#endif  // HWY_ONCE
