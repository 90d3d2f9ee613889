// Heap memory the engine owns: cache-line-aligned rows, blocks whose parts
// each start on a cache line, and the holders that free them.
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
// multiples of 16 samples never straddle two lines; freed with free_float_row.
inline float* alloc_float_row(int64_t n) {
  const size_t bytes = round_up(sizeof(float) * static_cast<size_t>(n), CACHE_LINE);
  return static_cast<float*>(std::aligned_alloc(CACHE_LINE, bytes));
}
inline void free_float_row(float* Prow) { std::free(Prow); }

// The first cache-line boundary in a block allocated with CACHE_LINE bytes to spare.
inline char* cache_line_start(void* block) {
  char* Pat = static_cast<char*>(block);
  return Pat + (CACHE_LINE - reinterpret_cast<uintptr_t>(Pat) % CACHE_LINE) % CACHE_LINE;
}

// Owns one object or block and frees it with FREE when it goes, so a failure
// at any step of a set-up leaves nothing to free by hand. Reads as the plain
// pointer it holds: rows and tables are passed on as they were before.
template <class T, void (*FREE)(T*)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T* P) : m_P(P) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : m_P(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  void reset(T* P = nullptr) {
    T* Pold = m_P;
    m_P = P;
    if (Pold) FREE(Pold);
  }
  T* release() {
    T* P = m_P;
    m_P = nullptr;
    return P;
  }
  T* get() const { return m_P; }
  operator T*() const { return m_P; }
  T* operator->() const { return m_P; }

 private:
  T* m_P = nullptr;
};

template <class T>
void free_heap_block(T* P) {
  std::free(const_cast<void*>(static_cast<const void*>(P)));
}

// An owning array of plain values from malloc, calloc or aligned_alloc.
template <class T>
using HeapArray = Owned<T, free_heap_block<T>>;

// n values, not initialised; null when out of memory.
template <class T>
HeapArray<T> heap_array(size_t n) {
  return HeapArray<T>(static_cast<T*>(std::malloc(sizeof(T) * n)));
}
// n values, all bits zero; null when out of memory.
template <class T>
HeapArray<T> zeroed_heap_array(size_t n) {
  return HeapArray<T>(static_cast<T*>(std::calloc(n, sizeof(T))));
}
// An owned alloc_float_row.
inline HeapArray<float> float_row(int64_t n) { return HeapArray<float>(alloc_float_row(n)); }

}  // namespace linscale
