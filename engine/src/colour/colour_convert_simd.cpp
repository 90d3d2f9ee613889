// Vectorised byte <-> linear float conversions: a schedule of the scalar code
// in colour_tables.cpp. Highway compiles this file once per instruction set;
// the two routines in each target's ColourConvertOps are the only entry points,
// chosen by dispatch.h once per row. Lanes are pixels. Byte-to-float lookups
// are gathers, except on AVX-512 with VBMI (byte permutes of the table held
// in registers); float-to-byte lookups never gather: a search of the byte
// thresholds on AVX-512, one load per sample elsewhere. Channels named in the
// linear mask convert like alpha.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "colour/colour_convert_simd.cpp"
#include "colour/colour_convert_simd.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "passes/dispatch.h"

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;

// The per-channel bodies below are lambdas; inlined, the channels' work
// overlaps instead of waiting on a call each.
#define LINSCALE_INLINE_LAMBDA __attribute__((always_inline))
using DI = hn::RebindToSigned<DF>;

// One channel's N bytes to linear floats.
HWY_INLINE void decode_lanes(const ColourTables& tables, hn::Vec<hn::Rebind<uint8_t, DI>> bytes,
                             bool linear, float* HWY_RESTRICT Pout) {
  const DF d;
  const DI di;
  const auto b = hn::PromoteTo(di, bytes);
  const auto v = linear ? hn::Mul(hn::ConvertTo(d, b), hn::Set(d, 0.003921569f))
                        : hn::GatherIndex(d, tables.srgb_to_linear, b);
  hn::StoreU(v, d, Pout);
}

// N pixels of n channels at a time, split into channels with the
// de-interleaving loads. The channels are named, not an array: SVE vectors
// are sizeless and cannot be array elements.
template <int n>
HWY_INLINE int32_t decode_pixels(const ColourTables& tables, uint32_t linear_mask,
                                 const uint8_t* HWY_RESTRICT Psrc, int32_t width,
                                 SampleValue* const* Psamples) {
  const hn::Rebind<uint8_t, DI> d8;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d8));
  auto decode = [&](hn::Vec<decltype(d8)> bytes, int32_t k, int32_t x) {
    decode_lanes(tables, bytes, is_linear_channel(linear_mask, k), Psamples[k] + x);
  };
  int32_t x = 0;
  for (; x + N <= width; x += N) {
    const uint8_t* Ppixel = Psrc + int64_t{x} * n;
    auto c0 = hn::Zero(d8), c1 = c0, c2 = c0, c3 = c0;
    if (n == 1) c0 = hn::LoadU(d8, Ppixel);
    if (n == 2) hn::LoadInterleaved2(d8, Ppixel, c0, c1);
    if (n == 3) hn::LoadInterleaved3(d8, Ppixel, c0, c1, c2);
    if (n == 4) hn::LoadInterleaved4(d8, Ppixel, c0, c1, c2, c3);
    decode(c0, 0, x);
    if (n >= 2) decode(c1, 1, x);
    if (n >= 3) decode(c2, 2, x);
    if (n == 4) decode(c3, 3, x);
  }
  return x;
}

#if HWY_TARGET == HWY_AVX3_DL
// Gathers are slow on many AVX-512 machines. With byte permutes (VBMI) the
// 256-entry table fits in registers as four byte planes (plane j holds byte
// j of every entry's bits, in four vectors of 64): a lookup of 64 bytes is,
// per plane, two 128-entry permutes and a blend on the index's top bit, and
// eight in-lane unpacks put the planes' bytes back together as floats.
struct TablePlanes {
  __m512i plane[4][4];
};

HWY_INLINE TablePlanes load_table_planes(const ColourTables& tables) {
  TablePlanes t;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      t.plane[j][i] = _mm512_load_si512(tables.srgb_to_linear_bytes[j] + 64 * i);
    }
  }
  return t;
}

HWY_INLINE __m512i lookup_plane(const __m512i* P, __m512i index, __mmask64 top) {
  const __m512i low = _mm512_permutex2var_epi8(P[0], index, P[1]);
  const __m512i high = _mm512_permutex2var_epi8(P[2], index, P[3]);
  return _mm512_mask_blend_epi8(top, low, high);
}

// 64 colour bytes to 64 floats at Pout. The bytes come in "unpack order":
// position 16L + 4g + i holds sample 16g + 4L + i, so that interleaving the
// looked-up byte planes with in-lane unpacks yields the samples in order.
HWY_INLINE void decode_colour_64(const TablePlanes& t, __m512i bytes, float* Pout) {
  const __mmask64 top = _mm512_movepi8_mask(bytes);
  const __m512i b0 = lookup_plane(t.plane[0], bytes, top);
  const __m512i b1 = lookup_plane(t.plane[1], bytes, top);
  const __m512i b2 = lookup_plane(t.plane[2], bytes, top);
  const __m512i b3 = lookup_plane(t.plane[3], bytes, top);
  const __m512i low01 = _mm512_unpacklo_epi8(b0, b1);
  const __m512i low23 = _mm512_unpacklo_epi8(b2, b3);
  const __m512i high01 = _mm512_unpackhi_epi8(b0, b1);
  const __m512i high23 = _mm512_unpackhi_epi8(b2, b3);
  _mm512_storeu_si512(Pout, _mm512_unpacklo_epi16(low01, low23));
  _mm512_storeu_si512(Pout + 16, _mm512_unpackhi_epi16(low01, low23));
  _mm512_storeu_si512(Pout + 32, _mm512_unpacklo_epi16(high01, high23));
  _mm512_storeu_si512(Pout + 48, _mm512_unpackhi_epi16(high01, high23));
}

// 64 linear (alpha) bytes, in order, to 64 floats at Pout.
HWY_INLINE void decode_alpha_64(__m512i bytes, float* Pout) {
  const __m512 scale = _mm512_set1_ps(0.003921569f);
  const __m128i q0 = _mm512_extracti32x4_epi32(bytes, 0);
  const __m128i q1 = _mm512_extracti32x4_epi32(bytes, 1);
  const __m128i q2 = _mm512_extracti32x4_epi32(bytes, 2);
  const __m128i q3 = _mm512_extracti32x4_epi32(bytes, 3);
  _mm512_storeu_ps(Pout, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(q0)), scale));
  _mm512_storeu_ps(Pout + 16, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(q1)), scale));
  _mm512_storeu_ps(Pout + 32, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(q2)), scale));
  _mm512_storeu_ps(Pout + 48, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(q3)), scale));
}

// Picks channel k of 64 pixels out of the n vectors R holding them: byte
// permutes over the first two vectors, and over the next one or two blended
// in; colour channels come out in unpack order, linear ones in order.
struct ChannelPick {
  __m512i index;
  __mmask64 from_second_pair;
};

HWY_INLINE ChannelPick channel_pick(int32_t k, int32_t n, bool linear) {
  HWY_ALIGN uint8_t index[64];
  uint64_t second = 0;
  for (int j = 0; j < 64; ++j) {
    const int sample = linear ? j : 16 * (j % 16 / 4) + 4 * (j / 16) + j % 4;
    const int byte = n * sample + k;
    index[j] = static_cast<uint8_t>(byte % 128);
    if (byte >= 128) second |= uint64_t{1} << j;
  }
  return {_mm512_load_si512(index), static_cast<__mmask64>(second)};
}

template <int n>
HWY_INLINE __m512i pick(const __m512i* R, const ChannelPick& p) {
  const __m512i v = _mm512_permutex2var_epi8(R[0], p.index, R[n > 1 ? 1 : 0]);
  if (n <= 2) return v;
  return _mm512_mask_blend_epi8(p.from_second_pair, v,
                                _mm512_permutex2var_epi8(R[2], p.index, R[n > 3 ? 3 : 2]));
}

// 64 pixels of n channels at a time; returns the pixels done.
template <int n>
HWY_INLINE int32_t decode_pixels_64(const ColourTables& tables, uint32_t linear_mask,
                                    const uint8_t* HWY_RESTRICT Psrc, int32_t width,
                                    SampleValue* const* Psamples) {
  const TablePlanes t = load_table_planes(tables);
  ChannelPick picks[n];
  for (int32_t k = 0; k < n; ++k) picks[k] = channel_pick(k, n, is_linear_channel(linear_mask, k));
  int32_t x = 0;
  for (; x + 64 <= width; x += 64) {
    const uint8_t* Ppixel = Psrc + int64_t{x} * n;
    // The decoded image comes from memory; asking ~10 blocks ahead hides most
    // of the wait (a prefetch past the image's end is harmless).
    for (int32_t i = 0; i < n; ++i) {
      _mm_prefetch(reinterpret_cast<const char*>(Ppixel + 2048 + 64 * i), _MM_HINT_T0);
    }
    __m512i R[n];
    for (int32_t i = 0; i < n; ++i) R[i] = _mm512_loadu_si512(Ppixel + 64 * i);
    for (int32_t k = 0; k < n; ++k) {
      const __m512i bytes = pick<n>(R, picks[k]);
      if (is_linear_channel(linear_mask, k)) {
        decode_alpha_64(bytes, Psamples[k] + x);
      } else {
        decode_colour_64(t, bytes, Psamples[k] + x);
      }
    }
  }
  return x;
}
#endif

template <int n>
HWY_INLINE int32_t decode_row(const ColourTables& tables, uint32_t linear_mask,
                              const uint8_t* HWY_RESTRICT Psrc, int32_t width,
                              SampleValue* const* Psamples) {
  int32_t x = 0;
#if HWY_TARGET == HWY_AVX3_DL
  x = decode_pixels_64<n>(tables, linear_mask, Psrc, width, Psamples);
#endif
  SampleValue* Prest[4];
  for (int32_t k = 0; k < n; ++k) Prest[k] = Psamples[k] + x;
  return x + decode_pixels<n>(tables, linear_mask, Psrc + int64_t{x} * n, width - x, Prest);
}

void ColourDecodeRow(const ColourTables& tables, uint32_t linear_mask,
                    const uint8_t* HWY_RESTRICT Psrc, int32_t width, int32_t n,
                    SampleValue* const* Psamples) {
  int32_t x = 0;
  switch (n) {
    case 1:
      x = decode_row<1>(tables, linear_mask, Psrc, width, Psamples);
      break;
    case 2:
      x = decode_row<2>(tables, linear_mask, Psrc, width, Psamples);
      break;
    case 3:
      x = decode_row<3>(tables, linear_mask, Psrc, width, Psamples);
      break;
    case 4:
      x = decode_row<4>(tables, linear_mask, Psrc, width, Psamples);
      break;
    default:
      break;
  }
  for (; x < width; ++x) {
    for (int32_t k = 0; k < n; ++k) {
      const uint8_t b = Psrc[int64_t{x} * n + k];
      Psamples[k][x] =
          is_linear_channel(linear_mask, k) ? decode_alpha_byte(b) : tables.srgb_to_linear[b];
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

// N pixels' bytes of one channel each (c0..c3, channel order) stored as
// the order's pixels: channel order, or B,G,R[,A] with grey repeated.
template <int n, bool tga, class D8, class V>
HWY_INLINE void store_pixels(D8 d8, V c0, V c1, V c2, V c3, uint8_t* HWY_RESTRICT Pdst) {
  if (n == 1 && !tga) hn::StoreU(c0, d8, Pdst);
  if (n == 1 && tga) hn::StoreInterleaved3(c0, c0, c0, d8, Pdst);
  if (n == 2 && !tga) hn::StoreInterleaved2(c0, c1, d8, Pdst);
  if (n == 2 && tga) hn::StoreInterleaved4(c0, c0, c0, c1, d8, Pdst);
  if (n == 3 && !tga) hn::StoreInterleaved3(c0, c1, c2, d8, Pdst);
  if (n == 3 && tga) hn::StoreInterleaved3(c2, c1, c0, d8, Pdst);
  if (n == 4 && !tga) hn::StoreInterleaved4(c0, c1, c2, c3, d8, Pdst);
  if (n == 4 && tga) hn::StoreInterleaved4(c2, c1, c0, c3, d8, Pdst);
}

// Whole blocks of Lanes(d8) pixels: encode(k, x) gives channel k's bytes of
// the block at x. Returns the pixels done.
template <int n, bool tga, class D8, class Encode>
HWY_INLINE int32_t encode_blocks(D8 d8, int32_t width, uint8_t* HWY_RESTRICT Pdst,
                                 const Encode& encode) {
  const int32_t N = static_cast<int32_t>(hn::Lanes(d8));
  constexpr int32_t m = dst_pixel_bytes(n, tga ? PIXELS_BGR : PIXELS_IN_CHANNEL_ORDER);
  int32_t x = 0;
  for (; x + N <= width; x += N) {
    const auto c0 = encode(0, x);
    const auto c1 = n >= 2 ? encode(1, x) : c0;
    const auto c2 = n >= 3 ? encode(2, x) : c0;
    const auto c3 = n >= 4 ? encode(3, x) : c0;
    store_pixels<n, tga>(d8, c0, c1, c2, c3, Pdst + int64_t{x} * m);
  }
  return x;
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// The table lookup as a search of the byte thresholds (colour_tables.h), 32
// 16-bit lanes at a time: eight steps, each comparing the index with the
// candidate threshold of the lane's interval, found in the level held in
// registers (byte shuffles for levels 1..3, word permutes beyond; levels 6
// and 7 span two and four registers). Exact for every index, as the
// thresholds count the table's entries.
struct ThresholdRegisters {
  __m512i level[6];
  __m512i level6[2];
  __m512i level7[4];
};

HWY_INLINE ThresholdRegisters load_thresholds(const ColourTables& tables) {
  ThresholdRegisters t;
  // Level 0 has one interval: its candidate goes to every lane. Levels 1..3
  // (at most 8 words) fit one 16-byte block: repeated in every block for the
  // in-block byte shuffles, cheaper than word permutes.
  t.level[0] = _mm512_set1_epi16(static_cast<int16_t>(tables.threshold_levels[0][0]));
  for (int j = 1; j < 4; ++j) {
    t.level[j] = _mm512_broadcast_i32x4(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.threshold_levels[j])));
  }
  for (int j = 4; j < 6; ++j) t.level[j] = _mm512_load_si512(tables.threshold_levels[j]);
  for (int i = 0; i < 2; ++i) t.level6[i] = _mm512_load_si512(tables.threshold_levels[6] + 32 * i);
  for (int i = 0; i < 4; ++i) t.level7[i] = _mm512_load_si512(tables.threshold_levels[7] + 32 * i);
  return t;
}

// One search step: add s to the lanes whose candidate is at most the index.
HWY_INLINE __m512i search_step(__m512i b, __m512i candidate, __m512i index, int s) {
  const __mmask32 up = _mm512_cmple_epu16_mask(candidate, index);
  return _mm512_mask_add_epi16(b, up, b, _mm512_set1_epi16(static_cast<int16_t>(s)));
}

// Word i of a 16-byte block for levels 1..3: b holds multiples of 2s, so
// b / s is 2i, the low byte's place; the high byte is the next one.
HWY_INLINE __m512i block_candidate(__m512i level, __m512i b, int shift) {
  const __m512i low = _mm512_srli_epi16(b, shift);
  const __m512i pair = _mm512_or_si512(low, _mm512_slli_epi16(low, 8));
  return _mm512_shuffle_epi8(level, _mm512_add_epi16(pair, _mm512_set1_epi16(0x100)));
}

// Indices 0..4095 in 16-bit lanes to their bytes (in 16-bit lanes).
HWY_INLINE __m512i search_bytes(const ThresholdRegisters& t, __m512i index) {
  __m512i b = _mm512_setzero_si512();
  b = search_step(b, t.level[0], index, 128);
  b = search_step(b, block_candidate(t.level[1], b, 6), index, 64);
  b = search_step(b, block_candidate(t.level[2], b, 5), index, 32);
  b = search_step(b, block_candidate(t.level[3], b, 4), index, 16);
  b = search_step(b, _mm512_permutexvar_epi16(_mm512_srli_epi16(b, 4), t.level[4]), index, 8);
  b = search_step(b, _mm512_permutexvar_epi16(_mm512_srli_epi16(b, 3), t.level[5]), index, 4);
  const __m512i i6 = _mm512_srli_epi16(b, 2);
  b = search_step(b, _mm512_permutex2var_epi16(t.level6[0], i6, t.level6[1]), index, 2);
  const __m512i i7 = _mm512_srli_epi16(b, 1);
  const __m512i low = _mm512_permutex2var_epi16(t.level7[0], i7, t.level7[1]);
  const __m512i high = _mm512_permutex2var_epi16(t.level7[2], i7, t.level7[3]);
  const __mmask32 upper = _mm512_test_epi16_mask(i7, _mm512_set1_epi16(64));
  return search_step(b, _mm512_mask_blend_epi16(upper, low, high), index, 1);
}

// 32 floats quantised into 16-bit lanes, in order.
HWY_INLINE __m512i quantise_32(const SampleValue* HWY_RESTRICT P, float scale, int32_t top) {
  const DF d;
  const __m256i low = _mm512_cvtepi32_epi16(quantise(hn::LoadU(d, P), scale, top).raw);
  const __m256i high = _mm512_cvtepi32_epi16(quantise(hn::LoadU(d, P + 16), scale, top).raw);
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// 32 samples of channel k at P to bytes.
HWY_INLINE __m256i encode_32(const ThresholdRegisters& t, bool linear, const SampleValue* P) {
  const __m512i words = linear ? quantise_32(P, 255.0f, 255)
                               : search_bytes(t, quantise_32(P, 4096.0f, LINEAR_TO_SRGB_SIZE - 1));
  return _mm512_cvtepi16_epi8(words);
}

// 64 pixels a block: two independent searches per channel keep the
// permutes' latency hidden.
template <int n, bool tga>
HWY_INLINE int32_t encode_pixels_64(const ColourTables& tables, uint32_t linear_mask,
                                    const SampleValue* const* Prows, int32_t width,
                                    uint8_t* HWY_RESTRICT Pdst) {
  const hn::Full512<uint8_t> d8;
  const ThresholdRegisters t = load_thresholds(tables);
  return encode_blocks<n, tga>(d8, width, Pdst, [&](int32_t k, int32_t x) LINSCALE_INLINE_LAMBDA {
    const bool linear = is_linear_channel(linear_mask, k);
    const __m256i low = encode_32(t, linear, Prows[k] + x);
    const __m256i high = encode_32(t, linear, Prows[k] + x + 32);
    return hn::Vec512<uint8_t>{_mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1)};
  });
}
#endif

// A whole byte vector of pixels at a time (four float vectors per channel):
// the quantised indices are looked up one by one from the byte table (no
// gathers), then stored as whole pixels.
template <int n, bool tga>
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
  return encode_blocks<n, tga>(d8, width, Pdst, [&](int32_t k, int32_t x) LINSCALE_INLINE_LAMBDA {
    const SampleValue* P = Prows[k] + x;
    if (is_linear_channel(linear_mask, k)) {
      for (int32_t q = 0; q < B; q += N) {
        hn::StoreU(hn::DemoteTo(d8q, quantise(hn::LoadU(d, P + q), 255.0f, 255)), d8q, bytes + q);
      }
    } else {
      for (int32_t q = 0; q < B; q += N) {
        hn::Store(quantise(hn::LoadU(d, P + q), 4096.0f, LINEAR_TO_SRGB_SIZE - 1), di, index + q);
      }
      for (int32_t j = 0; j < B; ++j) bytes[j] = tables.linear_to_srgb[index[j]];
    }
    return hn::Load(d8, bytes);
  });
}

template <int n, bool tga>
HWY_INLINE void encode_row(const ColourTables& tables, uint32_t linear_mask,
                           const SampleValue* const* Prows, int32_t width,
                           uint8_t* HWY_RESTRICT Pdst) {
  constexpr PixelOrder order = tga ? PIXELS_BGR : PIXELS_IN_CHANNEL_ORDER;
  constexpr int32_t m = dst_pixel_bytes(n, order);
  int32_t x = 0;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  x = encode_pixels_64<n, tga>(tables, linear_mask, Prows, width, Pdst);
#endif
  const SampleValue* Prest[MAX_IMAGE_CHANNELS] = {};
  for (int32_t k = 0; k < n; ++k) Prest[k] = Prows[k] + x;
  const int32_t done =
      encode_pixels<n, tga>(tables, linear_mask, Prest, width - x, Pdst + int64_t{x} * m);
  x += done;
  for (int32_t k = 0; k < n; ++k) Prest[k] = Prows[k] + x;
  encode_pixel_row(tables, linear_mask, Prest, width - x, n, order, Pdst + int64_t{x} * m);
}

void ColourEncodeRow(const ColourTables& tables, uint32_t linear_mask,
                    const SampleValue* const* Prows, int32_t width, int32_t n, PixelOrder order,
                    uint8_t* HWY_RESTRICT Pdst) {
  const bool tga = order == PIXELS_BGR;
  switch (n * 2 + (tga ? 1 : 0)) {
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

constexpr ColourConvertOps kColourConvertOps = {&ColourDecodeRow, &ColourEncodeRow, HWY_TARGET};

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace linscale {

LINSCALE_DISPATCH_TABLE(kColourConvertOps);

void decode_source_row_fast(const ColourTables& tables, uint32_t linear_mask, const uint8_t* Psrc,
                            int32_t width, int32_t n, SampleValue* const* Psamples) {
  kColourConvertOpsTable.chosen().decode_row(tables, linear_mask, Psrc, width, n, Psamples);
}

void encode_pixel_row_fast(const ColourTables& tables, uint32_t linear_mask,
                           const SampleValue* const* Prows, int32_t width, int32_t n,
                           PixelOrder order, uint8_t* Pdst) {
  kColourConvertOpsTable.chosen().encode_row(tables, linear_mask, Prows, width, n, order, Pdst);
}

const char* colour_convert_target_name() {
  return hwy::TargetName(kColourConvertOpsTable.chosen().target);
}

}  // namespace linscale
#endif  // HWY_ONCE
