// FNV-1a over a defined byte stream: integers and float bits are fed least
// significant byte first, so a big-endian machine hashes the same bytes as a
// little-endian one for the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace golden {

struct Fnv64 {
  uint64_t m_state = 14695981039346656037ull;

  void byte(uint8_t b) {
    m_state ^= b;
    m_state *= 1099511628211ull;
  }
  void bytes(const uint8_t* Pdata, size_t size) {
    for (size_t i = 0; i < size; ++i) byte(Pdata[i]);
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void f32(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    u32(bits);
  }
  void floats(const float* Pdata, size_t count) {
    for (size_t i = 0; i < count; ++i) f32(Pdata[i]);
  }
};

}  // namespace golden
