// Bytes to linear light, vectorised: a schedule of decode_source_row (at the
// end of this file). Highway compiles this file once per instruction set;
// each target's SourceDecodeOps is the only entry point, chosen by dispatch.h
// once per row. Lanes are pixels. Colour bytes are looked up with gathers,
// except on AVX-512 with VBMI (byte permutes of the table held in
// registers); channels named in the linear mask are multiplied like alpha.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "colour/decode_source_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/cache_control.h>
#include <hwy/highway.h>

// After foreach_target.h: it must come before anything that includes highway.h.
#include "colour/decode_source_rows.h"
#include "passes/dispatch.h"
#include "simd/target_caps.h"
#include "simd/x86_avx512-inl.h"

// The AVX-512 VBMI path: this target has the byte permutes it needs.
#undef LINSCALE_DECODE_PERMUTES_TABLE_BYTES
#if LINSCALE_TARGET_HAS_AVX512_DL
#define LINSCALE_DECODE_PERMUTES_TABLE_BYTES 1
#else
#define LINSCALE_DECODE_PERMUTES_TABLE_BYTES 0
#endif

HWY_BEFORE_NAMESPACE();
namespace linscale {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;

// One channel's N bytes to linear floats.
HWY_INLINE void decode_lanes(const ColourTables& tables, hn::Vec<hn::Rebind<uint8_t, DI>> bytes,
                             bool linear, float* HWY_RESTRICT Pout) {
  const DF d;
  const DI di;
  const auto b = hn::PromoteTo(di, bytes);
  const auto v = linear ? hn::Mul(hn::ConvertTo(d, b), hn::Set(d, LINEAR_BYTE_SCALE))
                        : hn::GatherIndex(d, tables.byte_to_linear, b);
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

#if LINSCALE_DECODE_PERMUTES_TABLE_BYTES
// Gathers are slow on many AVX-512 machines. With byte permutes (VBMI) the
// 256-entry table fits in registers as four byte planes (plane j holds byte
// j of every entry's bits, in four vectors of 64): a lookup of 64 bytes is,
// per plane, two 128-entry permutes and a blend on the index's top bit, and
// eight in-lane unpacks put the planes' bytes back together as floats.
using D8 = hn::Full512<uint8_t>;
using V8 = hn::Vec512<uint8_t>;

struct TablePlanes {
  V8 plane[4][4];
};

HWY_INLINE TablePlanes load_table_planes(const ColourTables& tables) {
  const D8 d8;
  TablePlanes t;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) t.plane[j][i] = hn::Load(d8, tables.byte_to_linear_planes[j] + 64 * i);
  }
  return t;
}

HWY_INLINE V8 lookup_plane(const V8* P, V8 index, hn::Mask512<uint8_t> top) {
  return hn::IfThenElse(top, permute_bytes_of_pair(P[2], index, P[3]),
                        permute_bytes_of_pair(P[0], index, P[1]));
}

// 64 colour bytes to 64 floats at Pout. The bytes come in "unpack order":
// position 16L + 4g + i holds sample 16g + 4L + i, so that interleaving the
// looked-up byte planes with in-lane unpacks yields the samples in order.
HWY_INLINE void decode_colour_64(const TablePlanes& t, V8 bytes, float* Pout) {
  const D8 d8;
  const hn::Full512<uint16_t> d16;
  const hn::Full512<float> df;
  const auto top = hn::MaskFromVec(bytes);
  const V8 b0 = lookup_plane(t.plane[0], bytes, top);
  const V8 b1 = lookup_plane(t.plane[1], bytes, top);
  const V8 b2 = lookup_plane(t.plane[2], bytes, top);
  const V8 b3 = lookup_plane(t.plane[3], bytes, top);
  const auto low01 = hn::BitCast(d16, hn::InterleaveLower(d8, b0, b1));
  const auto low23 = hn::BitCast(d16, hn::InterleaveLower(d8, b2, b3));
  const auto high01 = hn::BitCast(d16, hn::InterleaveUpper(d8, b0, b1));
  const auto high23 = hn::BitCast(d16, hn::InterleaveUpper(d8, b2, b3));
  hn::StoreU(hn::BitCast(df, hn::InterleaveLower(d16, low01, low23)), df, Pout);
  hn::StoreU(hn::BitCast(df, hn::InterleaveUpper(d16, low01, low23)), df, Pout + 16);
  hn::StoreU(hn::BitCast(df, hn::InterleaveLower(d16, high01, high23)), df, Pout + 32);
  hn::StoreU(hn::BitCast(df, hn::InterleaveUpper(d16, high01, high23)), df, Pout + 48);
}

// 64 linear (alpha) bytes, in order, to 64 floats at Pout, a 16-byte
// quarter at a time.
HWY_INLINE void decode_linear_64(V8 bytes, float* Pout) {
  const hn::Full512<float> df;
  const hn::Full512<int32_t> di;
  const hn::Full256<uint8_t> d8h;
  const hn::Full128<uint8_t> d8q;
  const auto scale = hn::Set(df, LINEAR_BYTE_SCALE);
  const auto low = hn::LowerHalf(d8h, bytes);
  const auto high = hn::UpperHalf(d8h, bytes);
  const auto decode_quarter = [&](hn::Vec128<uint8_t> q, float* P) {
    hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, q)), scale), df, P);
  };
  decode_quarter(hn::LowerHalf(d8q, low), Pout);
  decode_quarter(hn::UpperHalf(d8q, low), Pout + 16);
  decode_quarter(hn::LowerHalf(d8q, high), Pout + 32);
  decode_quarter(hn::UpperHalf(d8q, high), Pout + 48);
}

// Picks channel k of 64 pixels out of the n vectors R holding them: byte
// permutes over the first two vectors, and over the next one or two blended
// in; colour channels come out in unpack order, linear ones in order.
struct ChannelPick {
  V8 index;
  hn::Mask512<uint8_t> from_second_pair;
};

HWY_INLINE ChannelPick channel_pick(int32_t k, int32_t n, bool linear) {
  const D8 d8;
  HWY_ALIGN uint8_t index[64];
  HWY_ALIGN uint8_t second[8] = {};
  for (int j = 0; j < 64; ++j) {
    const int sample = linear ? j : 16 * (j % 16 / 4) + 4 * (j / 16) + j % 4;
    const int byte = n * sample + k;
    index[j] = static_cast<uint8_t>(byte % 128);
    if (byte >= 128) second[j / 8] |= static_cast<uint8_t>(1u << (j % 8));
  }
  return {hn::Load(d8, index), hn::LoadMaskBits(d8, second)};
}

template <int n>
HWY_INLINE V8 pick(const V8* R, const ChannelPick& p) {
  const V8 v = permute_bytes_of_pair(R[0], p.index, R[n > 1 ? 1 : 0]);
  if (n <= 2) return v;
  return hn::IfThenElse(p.from_second_pair, permute_bytes_of_pair(R[2], p.index, R[n > 3 ? 3 : 2]),
                        v);
}

// 64 pixels of n channels at a time; returns the pixels done.
template <int n>
HWY_INLINE int32_t decode_pixels_64(const ColourTables& tables, uint32_t linear_mask,
                                    const uint8_t* HWY_RESTRICT Psrc, int32_t width,
                                    SampleValue* const* Psamples) {
  const D8 d8;
  const TablePlanes t = load_table_planes(tables);
  ChannelPick picks[n];
  for (int32_t k = 0; k < n; ++k) picks[k] = channel_pick(k, n, is_linear_channel(linear_mask, k));
  int32_t x = 0;
  for (; x + 64 <= width; x += 64) {
    const uint8_t* Ppixel = Psrc + int64_t{x} * n;
    // The decoded image comes from memory; asking ~10 blocks ahead hides most
    // of the wait (a prefetch past the image's end is harmless).
    for (int32_t i = 0; i < n; ++i) hwy::Prefetch(Ppixel + 2048 + 64 * i);
    V8 R[n];
    for (int32_t i = 0; i < n; ++i) R[i] = hn::LoadU(d8, Ppixel + 64 * i);
    for (int32_t k = 0; k < n; ++k) {
      const V8 bytes = pick<n>(R, picks[k]);
      if (is_linear_channel(linear_mask, k)) {
        decode_linear_64(bytes, Psamples[k] + x);
      } else {
        decode_colour_64(t, bytes, Psamples[k] + x);
      }
    }
  }
  return x;
}
#endif  // LINSCALE_DECODE_PERMUTES_TABLE_BYTES

template <int n>
HWY_INLINE int32_t decode_row(const ColourTables& tables, uint32_t linear_mask,
                              const uint8_t* HWY_RESTRICT Psrc, int32_t width,
                              SampleValue* const* Psamples) {
  int32_t x = 0;
#if LINSCALE_DECODE_PERMUTES_TABLE_BYTES
  x = decode_pixels_64<n>(tables, linear_mask, Psrc, width, Psamples);
#endif
  SampleValue* Prest[MAX_IMAGE_CHANNELS];
  for (int32_t k = 0; k < n; ++k) Prest[k] = Psamples[k] + x;
  return x + decode_pixels<n>(tables, linear_mask, Psrc + int64_t{x} * n, width - x, Prest);
}

void DecodeSourceRow(const ColourTables& tables, uint32_t linear_mask,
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
  // The pixels short of a whole vector, by the scalar reference.
  SampleValue* Prest[MAX_IMAGE_CHANNELS];
  for (int32_t k = 0; k < n; ++k) Prest[k] = Psamples[k] + x;
  decode_source_row(tables, linear_mask, Psrc + int64_t{x} * n, width - x, n, Prest);
}

constexpr SourceDecodeOps kSourceDecodeOps = {&DecodeSourceRow, HWY_TARGET,
                                              LINSCALE_DECODE_PERMUTES_TABLE_BYTES != 0};

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace linscale
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace linscale {

void decode_source_row(const ColourTables& tables, uint32_t linear_mask, const uint8_t* Psrc,
                       int32_t width, int32_t n, SampleValue* const* Psamples) {
  for (int32_t x = 0; x < width; ++x) {
    for (int32_t k = 0; k < n; ++k) {
      const uint8_t b = *Psrc++;
      Psamples[k][x] =
          is_linear_channel(linear_mask, k) ? decode_alpha_byte(b) : tables.byte_to_linear[b];
    }
  }
}

LINSCALE_DISPATCH_TABLE(kSourceDecodeOps);

const DispatchTable<SourceDecodeOps>& source_decode_ops() { return kSourceDecodeOpsTable; }

const char* source_decode_target_name() {
  return hwy::TargetName(kSourceDecodeOpsTable.chosen().target);
}

}  // namespace linscale
#endif  // HWY_ONCE
