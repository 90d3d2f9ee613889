// Bit patterns of floats, for comparisons that must be exact to the last bit
// (and tell -0 from +0 and one NaN from another).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline uint32_t bits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// Rows of samples equal bit for bit.
inline bool same_bits(const std::vector<std::vector<float>>& a,
                      const std::vector<std::vector<float>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t k = 0; k < a[i].size(); ++k)
      if (bits(a[i][k]) != bits(b[i][k])) return false;
  }
  return true;
}
