// Cache-line-aligned heap memory: single rows, and layouts that live in one
// heap block, each part on a cache line so vector loads never straddle two lines:
//
//   const size_t b_at = round_up(a_at + a_bytes, CACHE_LINE);   // part offsets
//   void* block = std::malloc(b_at + b_bytes + CACHE_LINE);       // one block
//   char* Pat = cache_line_start(block);                          // parts at Pat + *_at
//   ...
//   std::free(block);
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace linscale {

constexpr size_t CACHE_LINE = 64;

inline size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A row of n floats on a cache-line boundary, so whole-vector loads at
// multiples of 16 samples never straddle two lines; freed with std::free.
inline float* alloc_float_row(int64_t n) {
  const size_t bytes = round_up(sizeof(float) * static_cast<size_t>(n), CACHE_LINE);
  return static_cast<float*>(std::aligned_alloc(CACHE_LINE, bytes));
}

// The first cache-line boundary in a block allocated with CACHE_LINE bytes to spare.
inline char* cache_line_start(void* block) {
  char* Pat = static_cast<char*>(block);
  return Pat + (CACHE_LINE - reinterpret_cast<uintptr_t>(Pat) % CACHE_LINE) % CACHE_LINE;
}

}  // namespace linscale
