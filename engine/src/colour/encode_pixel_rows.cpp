// Linear light to bytes, vectorised: a schedule of encode_pixel_row (at the
// end of this file). Highway compiles this file once per instruction set;
// each target's PixelEncodeOps is the only entry point, chosen by dispatch.h
// once per row. Lanes are pixels. The lookups never gather: a search of the
// byte thresholds on AVX-512, one load per sample elsewhere. Channels named
// in the linear mask are quantised like alpha.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "colour/encode_pixel_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

// After foreach_target.h: it must come before anything that includes highway.h.
#include "colour/encode_pixel_rows.h"
#include "passes/dispatch.h"
#include "simd/target_caps.h"
#include "simd/x86_avx512-inl.h"

// The AVX-512 path: this target has the word permutes and masks it needs.
#undef LINSCALE_ENCODE_SEARCHES_THRESHOLDS
#if LINSCALE_TARGET_HAS_AVX512
#define LINSCALE_ENCODE_SEARCHES_THRESHOLDS 1
#else
#define LINSCALE_ENCODE_SEARCHES_THRESHOLDS 0
#endif

// The per-channel bodies below are lambdas; inlined, the channels' work
// overlaps instead of waiting on a call each.
#define LINSCALE_INLINE_LAMBDA __attribute__((always_inline))

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;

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

// N pixels' bytes of one channel each (c0..c3, channel order) stored as
// the order's pixels: channel order, or B,G,R[,A] with grey repeated.
template <int n, bool bgr, class D8, class V>
HWY_INLINE void store_pixels(D8 d8, V c0, V c1, V c2, V c3, uint8_t* HWY_RESTRICT Pdst) {
  if (n == 1 && !bgr) hn::StoreU(c0, d8, Pdst);
  if (n == 1 && bgr) hn::StoreInterleaved3(c0, c0, c0, d8, Pdst);
  if (n == 2 && !bgr) hn::StoreInterleaved2(c0, c1, d8, Pdst);
  if (n == 2 && bgr) hn::StoreInterleaved4(c0, c0, c0, c1, d8, Pdst);
  if (n == 3 && !bgr) hn::StoreInterleaved3(c0, c1, c2, d8, Pdst);
  if (n == 3 && bgr) hn::StoreInterleaved3(c2, c1, c0, d8, Pdst);
  if (n == 4 && !bgr) hn::StoreInterleaved4(c0, c1, c2, c3, d8, Pdst);
  if (n == 4 && bgr) hn::StoreInterleaved4(c2, c1, c0, c3, d8, Pdst);
}

// Whole blocks of Lanes(d8) pixels: encode(k, x) gives channel k's bytes of
// the block at x. Returns the pixels done.
template <int n, bool bgr, class D8, class Encode>
HWY_INLINE int32_t encode_blocks(D8 d8, int32_t width, uint8_t* HWY_RESTRICT Pdst,
                                 const Encode& encode) {
  const int32_t N = static_cast<int32_t>(hn::Lanes(d8));
  constexpr int32_t m = dst_pixel_bytes(n, bgr ? PIXELS_BGR : PIXELS_IN_CHANNEL_ORDER);
  int32_t x = 0;
  for (; x + N <= width; x += N) {
    const auto c0 = encode(0, x);
    const auto c1 = n >= 2 ? encode(1, x) : c0;
    const auto c2 = n >= 3 ? encode(2, x) : c0;
    const auto c3 = n >= 4 ? encode(3, x) : c0;
    store_pixels<n, bgr>(d8, c0, c1, c2, c3, Pdst + int64_t{x} * m);
  }
  return x;
}

#if LINSCALE_ENCODE_SEARCHES_THRESHOLDS
// The table lookup as a search of the byte thresholds (colour_tables.h), 32
// 16-bit lanes at a time: eight steps, each comparing the index with the
// candidate threshold of the lane's interval, found in the level held in
// registers (byte shuffles for levels 1..3, word permutes beyond; levels 6
// and 7 span two and four registers). Exact for every index, as the
// thresholds count the table's entries.
using D16 = hn::Full512<uint16_t>;
using V16 = hn::Vec512<uint16_t>;

struct ThresholdRegisters {
  V16 level[6];
  V16 level6[2];
  V16 level7[4];
};

HWY_INLINE ThresholdRegisters load_thresholds(const ColourTables& tables) {
  const D16 d16;
  ThresholdRegisters t;
  // Level 0 has one interval: its candidate goes to every lane. Levels 1..3
  // (at most 8 words) fit one 16-byte block: repeated in every block for the
  // in-block byte shuffles, cheaper than word permutes.
  t.level[0] = hn::Set(d16, tables.threshold_levels[0][0]);
  for (int j = 1; j < 4; ++j) t.level[j] = hn::LoadDup128(d16, tables.threshold_levels[j]);
  for (int j = 4; j < 6; ++j) t.level[j] = hn::Load(d16, tables.threshold_levels[j]);
  for (int i = 0; i < 2; ++i) t.level6[i] = hn::Load(d16, tables.threshold_levels[6] + 32 * i);
  for (int i = 0; i < 4; ++i) t.level7[i] = hn::Load(d16, tables.threshold_levels[7] + 32 * i);
  return t;
}

// One search step: add s to the lanes whose candidate is at most the index.
HWY_INLINE V16 search_step(V16 b, V16 candidate, V16 index, uint16_t s) {
  return add_where_at_most(b, candidate, index, hn::Set(D16(), s));
}

// Word i of a 16-byte block for levels 1..3: b holds multiples of 2s, so
// b / s is 2i, the low byte's place; the high byte is the next one.
template <int shift>
HWY_INLINE V16 block_candidate(V16 level, V16 b) {
  const hn::Full512<uint8_t> d8;
  const D16 d16;
  const V16 low = hn::ShiftRight<shift>(b);
  const V16 pair = hn::Or(low, hn::ShiftLeft<8>(low));
  const V16 places = hn::Add(pair, hn::Set(d16, uint16_t{0x100}));
  return hn::BitCast(d16, hn::TableLookupBytes(hn::BitCast(d8, level), hn::BitCast(d8, places)));
}

// Indices 0..4095 in 16-bit lanes to their bytes (in 16-bit lanes).
HWY_INLINE V16 search_bytes(const ThresholdRegisters& t, V16 index) {
  const D16 d16;
  V16 b = hn::Zero(d16);
  b = search_step(b, t.level[0], index, 128);
  b = search_step(b, block_candidate<6>(t.level[1], b), index, 64);
  b = search_step(b, block_candidate<5>(t.level[2], b), index, 32);
  b = search_step(b, block_candidate<4>(t.level[3], b), index, 16);
  b = search_step(b, permute_words(t.level[4], hn::ShiftRight<4>(b)), index, 8);
  b = search_step(b, permute_words(t.level[5], hn::ShiftRight<3>(b)), index, 4);
  const V16 i6 = hn::ShiftRight<2>(b);
  b = search_step(b, permute_words_of_pair(t.level6[0], i6, t.level6[1]), index, 2);
  const V16 i7 = hn::ShiftRight<1>(b);
  const V16 low = permute_words_of_pair(t.level7[0], i7, t.level7[1]);
  const V16 high = permute_words_of_pair(t.level7[2], i7, t.level7[3]);
  const auto upper = hn::TestBit(i7, hn::Set(d16, uint16_t{64}));
  return search_step(b, hn::IfThenElse(upper, high, low), index, 1);
}

// 32 floats quantised into 16-bit lanes, in order.
HWY_INLINE V16 quantise_32(const SampleValue* HWY_RESTRICT P, float scale, int32_t top) {
  const hn::Full512<float> d;
  const auto low = truncate_to_words(quantise(hn::LoadU(d, P), scale, top));
  const auto high = truncate_to_words(quantise(hn::LoadU(d, P + 16), scale, top));
  return hn::Combine(D16(), high, low);
}

// 32 samples of channel k at P to bytes.
HWY_INLINE hn::Vec256<uint8_t> encode_32(const ThresholdRegisters& t, bool linear,
                                         const SampleValue* P) {
  const V16 words = linear ? quantise_32(P, 255.0f, 255)
                           : search_bytes(t, quantise_32(P, 4096.0f, LINEAR_TO_BYTE_SIZE - 1));
  return truncate_to_bytes(words);
}

// 64 pixels a block: two independent searches per channel keep the
// permutes' latency hidden.
template <int n, bool bgr>
HWY_INLINE int32_t encode_pixels_64(const ColourTables& tables, uint32_t linear_mask,
                                    const SampleValue* const* Prows, int32_t width,
                                    uint8_t* HWY_RESTRICT Pdst) {
  const hn::Full512<uint8_t> d8;
  const ThresholdRegisters t = load_thresholds(tables);
  return encode_blocks<n, bgr>(d8, width, Pdst, [&](int32_t k, int32_t x) LINSCALE_INLINE_LAMBDA {
    const bool linear = is_linear_channel(linear_mask, k);
    const auto low = encode_32(t, linear, Prows[k] + x);
    const auto high = encode_32(t, linear, Prows[k] + x + 32);
    return hn::Combine(d8, high, low);
  });
}
#endif  // LINSCALE_ENCODE_SEARCHES_THRESHOLDS

// A whole byte vector of pixels at a time (four float vectors per channel):
// the quantised indices are looked up one by one from the byte table (no
// gathers), then stored as whole pixels.
template <int n, bool bgr>
HWY_INLINE int32_t encode_pixels(const ColourTables& tables, uint32_t linear_mask,
                                 const SampleValue* const* Prows, int32_t width,
                                 uint8_t* HWY_RESTRICT Pdst) {
  const DF d;
  const DI di;
  const hn::Rebind<uint8_t, DF> d8q;  // one float vector's bytes
  const hn::ScalableTag<uint8_t> d8;  // Lanes(d) or 4 * Lanes(d) pixels
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  const int32_t B = static_cast<int32_t>(hn::Lanes(d8));
  HWY_ALIGN int32_t index[hn::MaxLanes(d8)];
  HWY_ALIGN uint8_t bytes[hn::MaxLanes(d8)];
  return encode_blocks<n, bgr>(d8, width, Pdst, [&](int32_t k, int32_t x) LINSCALE_INLINE_LAMBDA {
    const SampleValue* P = Prows[k] + x;
    if (is_linear_channel(linear_mask, k)) {
      for (int32_t q = 0; q < B; q += N) {
        hn::StoreU(hn::DemoteTo(d8q, quantise(hn::LoadU(d, P + q), 255.0f, 255)), d8q, bytes + q);
      }
    } else {
      for (int32_t q = 0; q < B; q += N) {
        hn::Store(quantise(hn::LoadU(d, P + q), 4096.0f, LINEAR_TO_BYTE_SIZE - 1), di, index + q);
      }
      for (int32_t j = 0; j < B; ++j) bytes[j] = tables.linear_to_byte[index[j]];
    }
    return hn::Load(d8, bytes);
  });
}

template <int n, bool bgr>
HWY_INLINE void encode_row(const ColourTables& tables, uint32_t linear_mask,
                           const SampleValue* const* Prows, int32_t width,
                           uint8_t* HWY_RESTRICT Pdst) {
  constexpr PixelOrder order = bgr ? PIXELS_BGR : PIXELS_IN_CHANNEL_ORDER;
  constexpr int32_t m = dst_pixel_bytes(n, order);
  int32_t x = 0;
#if LINSCALE_ENCODE_SEARCHES_THRESHOLDS
  x = encode_pixels_64<n, bgr>(tables, linear_mask, Prows, width, Pdst);
#endif
  const SampleValue* Prest[MAX_IMAGE_CHANNELS] = {};
  for (int32_t k = 0; k < n; ++k) Prest[k] = Prows[k] + x;
  const int32_t done =
      encode_pixels<n, bgr>(tables, linear_mask, Prest, width - x, Pdst + int64_t{x} * m);
  x += done;
  for (int32_t k = 0; k < n; ++k) Prest[k] = Prows[k] + x;
  encode_pixel_row(tables, linear_mask, Prest, width - x, n, order, Pdst + int64_t{x} * m);
}

void EncodePixelRow(const ColourTables& tables, uint32_t linear_mask,
                    const SampleValue* const* Prows, int32_t width, int32_t n, PixelOrder order,
                    uint8_t* HWY_RESTRICT Pdst) {
  const bool bgr = order == PIXELS_BGR;
  switch (n * 2 + (bgr ? 1 : 0)) {
    case 2:
      return encode_row<1, false>(tables, linear_mask, Prows, width, Pdst);
    case 3:
      return encode_row<1, true>(tables, linear_mask, Prows, width, Pdst);
    case 4:
      return encode_row<2, false>(tables, linear_mask, Prows, width, Pdst);
    case 5:
      return encode_row<2, true>(tables, linear_mask, Prows, width, Pdst);
    case 6:
      return encode_row<3, false>(tables, linear_mask, Prows, width, Pdst);
    case 7:
      return encode_row<3, true>(tables, linear_mask, Prows, width, Pdst);
    case 8:
      return encode_row<4, false>(tables, linear_mask, Prows, width, Pdst);
    case 9:
      return encode_row<4, true>(tables, linear_mask, Prows, width, Pdst);
    default:
      return;
  }
}

constexpr PixelEncodeOps kPixelEncodeOps = {&EncodePixelRow, HWY_TARGET,
                                            LINSCALE_ENCODE_SEARCHES_THRESHOLDS != 0};

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace linscale {

void encode_pixel_row(const ColourTables& tables, uint32_t linear_mask,
                      const SampleValue* const* Prows, int32_t width, int32_t n, PixelOrder order,
                      uint8_t* Pdst) {
  const int32_t m = dst_pixel_bytes(n, order);
  for (int32_t x = 0; x < width; ++x) {
    for (int32_t j = 0; j < m; ++j) {
      const int32_t k = dst_byte_channel(j, n, order);
      const SampleValue v = Prows[k][x];
      *Pdst++ = is_linear_channel(linear_mask, k) ? encode_alpha_sample(v)
                                                  : encode_colour_sample(tables, v);
    }
  }
}

LINSCALE_DISPATCH_TABLE(kPixelEncodeOps);

const DispatchTable<PixelEncodeOps>& pixel_encode_ops() { return kPixelEncodeOpsTable; }

const char* pixel_encode_target_name() {
  return hwy::TargetName(kPixelEncodeOpsTable.chosen().target);
}

}  // namespace linscale
#endif  // HWY_ONCE
