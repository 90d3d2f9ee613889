#include "colour/colour_tables16.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "colour/colour_tables.h"
#include "linscale/assert.h"

namespace linscale {

namespace {

float float_of_bits(uint32_t bits) {
  float f = 0.0f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// The least float at or above t: a float compares with it as t itself would.
float float_at_or_above(double t) {
  float f = static_cast<float>(t);
  if (static_cast<double>(f) < t) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

// The exact code of a float in 0..1: how many thresholds it reaches.
int32_t code_by_search(const Colour16Tables& t, float v) {
  return static_cast<int32_t>(std::upper_bound(t.threshold, t.threshold + CODES_16 - 1, v) -
                              t.threshold);
}

// The fewest top mantissa bits (the largest shift) for which no bucket of
// binade e spans more than two thresholds.
int32_t bucket_shift_for(const Colour16Tables& t, uint32_t e) {
  for (int32_t shift = 23; shift > 0; --shift) {
    bool fits = true;
    const uint32_t buckets = 1u << (23 - shift);
    for (uint32_t b = 0; fits && b < buckets; ++b) {
      const uint32_t lo = (e << 23) | (b << shift);
      const uint32_t hi = lo | ((1u << shift) - 1u);
      fits = code_by_search(t, float_of_bits(hi)) - code_by_search(t, float_of_bits(lo)) <= 2;
    }
    if (fits) return shift;
  }
  return 0;
}

void build_buckets(Colour16Tables* Ptables) {
  int32_t next = 0;
  for (uint32_t e = 0; e < BINADES_16; ++e) {
    const int32_t shift = bucket_shift_for(*Ptables, e);
    const int32_t buckets = int32_t{1} << (23 - shift);
    LINSCALE_ASSERT(next + buckets <= BUCKET_CAPACITY);
    Ptables->bucket_start[e] = next;
    Ptables->bucket_shift[e] = static_cast<uint8_t>(shift);
    for (int32_t b = 0; b < buckets; ++b) {
      const uint32_t lo = (e << 23) | (static_cast<uint32_t>(b) << shift);
      Ptables->first_code[next + b] =
          static_cast<uint16_t>(code_by_search(*Ptables, float_of_bits(lo)));
    }
    next += buckets;
  }
  Ptables->buckets = next;
}

}  // namespace

void build_colour16_tables(Colour16Tables* Ptables, TransferCurve curve) {
  for (int32_t c = 0; c < CODES_16; ++c) {
    Ptables->code_to_linear[c] = static_cast<float>(curve_to_linear(curve, c / 65535.0));
  }
  for (int32_t c = 0; c + 1 < CODES_16; ++c) {
    Ptables->threshold[c] = float_at_or_above(curve_to_linear(curve, (c + 0.5) / 65535.0));
  }
  // No value reaches past the last code.
  Ptables->threshold[CODES_16 - 1] = std::numeric_limits<float>::infinity();
  build_buckets(Ptables);
}

const Colour16Tables* colour16_tables(TransferCurve curve) {
  if (curve != TRANSFER_POWER_1_75 && curve != TRANSFER_SRGB) curve = TRANSFER_NONE;
  // Indexed by the curve; published whole, once built, and never freed.
  static std::atomic<Colour16Tables*> built[3];
  static std::mutex building;
  std::atomic<Colour16Tables*>& slot = built[curve];
  Colour16Tables* Ptables = slot.load(std::memory_order_acquire);
  if (Ptables) return Ptables;
  std::lock_guard<std::mutex> lock(building);
  Ptables = slot.load(std::memory_order_relaxed);
  if (!Ptables) {
    Ptables = new (std::nothrow) Colour16Tables;
    if (Ptables) {
      build_colour16_tables(Ptables, curve);
      slot.store(Ptables, std::memory_order_release);
    }
  }
  return Ptables;
}

}  // namespace linscale
