// The decoder's allocator: contents survive every kind of resize (within
// malloc, into a mapping, between mappings, back down), and failures leave
// the old block alone.
#include "decoder_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

void fill(void* Pblock, size_t bytes, uint8_t seed) {
  auto* P = static_cast<uint8_t*>(Pblock);
  for (size_t i = 0; i < bytes; i += 4093) P[i] = static_cast<uint8_t>(seed + i / 4093);
  P[bytes - 1] = static_cast<uint8_t>(seed ^ 0x5A);
}

bool holds(const void* Pblock, size_t bytes, uint8_t seed) {
  const auto* P = static_cast<const uint8_t*>(Pblock);
  for (size_t i = 0; i + 1 < bytes; i += 4093) {
    if (P[i] != static_cast<uint8_t>(seed + i / 4093)) return false;
  }
  return true;
}

TEST(DecoderMemory, ResizesKeepTheContents) {
  constexpr size_t MIB = size_t{1} << 20;
  // Small, across the mapping threshold, between mappings, then back down.
  const size_t sizes[] = {1000, 64 * 1024, 5 * MIB, 37 * MIB + 123, 9 * MIB, 3000};
  void* P = linscale_cli::decoder_malloc(100);
  ASSERT_NE(P, nullptr);
  fill(P, 100, 7);
  size_t kept = 100;
  for (size_t bytes : sizes) {
    void* Q = linscale_cli::decoder_realloc(P, bytes);
    ASSERT_NE(Q, nullptr) << bytes;
    const size_t common = kept < bytes ? kept : bytes;
    EXPECT_TRUE(holds(Q, common, 7)) << kept << " -> " << bytes;
    fill(Q, bytes, 7);  // every block is writable to its last byte
    P = Q;
    kept = bytes;
  }
  linscale_cli::decoder_free(P);
  linscale_cli::decoder_free(nullptr);
}

TEST(DecoderMemory, ImpossibleSizesFailAndLeaveTheBlock) {
  EXPECT_EQ(linscale_cli::decoder_malloc(SIZE_MAX), nullptr);
  for (size_t start : {size_t{100}, size_t{6} << 20}) {
    void* P = linscale_cli::decoder_malloc(start);
    ASSERT_NE(P, nullptr);
    fill(P, start, 3);
    EXPECT_EQ(linscale_cli::decoder_realloc(P, SIZE_MAX - 10), nullptr);
    EXPECT_TRUE(holds(P, start, 3));
    linscale_cli::decoder_free(P);
  }
  void* P = linscale_cli::decoder_realloc(nullptr, 10);  // like malloc
  ASSERT_NE(P, nullptr);
  linscale_cli::decoder_free(P);
}

}  // namespace
