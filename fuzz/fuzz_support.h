// Shared by the fuzz targets and the replay driver: a check that aborts with
// its condition (so libFuzzer and ctest both see a crash) and a byte reader
// that never runs out (missing bytes read as 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Pdata, size_t size);

#define FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::fuzz_support::check_failed(#cond, __FILE__, __LINE__))

namespace fuzz_support {

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "Fuzz check failed: %s, file %s, line %d\n", condition, file, line);
  std::abort();
}

class ByteReader {
 public:
  ByteReader(const uint8_t* Pdata, size_t size) : m_data(Pdata), m_size(size) {}
  bool empty() const { return m_pos >= m_size; }
  uint8_t u8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
  float raw_float() {
    const uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

}  // namespace fuzz_support
