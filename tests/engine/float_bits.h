// Bit patterns of floats, for comparisons that must be exact to the last bit
// (and tell -0 from +0 and one NaN from another).
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t bits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}
