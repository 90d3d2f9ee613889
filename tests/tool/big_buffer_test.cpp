// Large buffers filled in ahead of use: every byte usable and zero where
// promised, each kind released the way its owner releases it, and the pages
// really present (the point of the exercise).
#include "files/big_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tool_test_support.h"

namespace {

using linscale_cli::alloc_big_block;
using linscale_cli::BigBlock;
using linscale_cli::PRESENT_MIN_BYTES;

constexpr size_t MIB = size_t{1} << 20;

// Sizes around each threshold: the heap, a small mapping, huge pages with
// and without a tail.
const size_t SIZES[] = {0, 1, PRESENT_MIN_BYTES - 1, PRESENT_MIN_BYTES, 2 * MIB - 1,
                        2 * MIB + 4096 + 3, 5 * MIB + 17};

bool all_zero(const uint8_t* Pdata, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (Pdata[i] != 0) return false;
  return true;
}

// How many of the pages spanning [Pdata, Pdata + size) are resident.
size_t resident_pages(const uint8_t* Pdata, size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(Pdata) / page * page;
  const size_t pages = (reinterpret_cast<uintptr_t>(Pdata) + size - start + page - 1) / page;
  std::vector<unsigned char> present(pages);
  if (mincore(reinterpret_cast<void*>(start), pages * page, present.data()) != 0) return 0;
  size_t n = 0;
  for (unsigned char p : present) n += p & 1;
  return n;
}

TEST(BigBuffer, BlocksAreZeroedWritableAndMappedFromTheThreshold) {
  for (size_t size : SIZES) {
    BigBlock block = alloc_big_block(size);
    ASSERT_NE(block.Pdata, nullptr) << size;
    EXPECT_TRUE(all_zero(block.Pdata, size)) << size;
    EXPECT_EQ(block.mapped_bytes != 0, linscale_cli::BIG_BLOCKS_MAPPED && size >= PRESENT_MIN_BYTES)
        << size;
    EXPECT_GE(block.mapped_bytes, block.mapped_bytes ? size : 0) << size;
    if (size) std::memset(block.Pdata, 0xA5, size);
    linscale_cli::free_big_block(&block);
    EXPECT_EQ(block.Pdata, nullptr);
  }
}

TEST(BigBuffer, LargeBuffersArePresentBeforeFirstUse) {
  if (tool_test::TOOL_UNDER_EMULATOR) GTEST_SKIP() << "the emulator ignores the advice";
  if (!linscale_cli::BIG_BLOCKS_MAPPED) GTEST_SKIP() << "sanitized builds keep blocks on the heap";
  const size_t size = 5 * MIB + 17;
  BigBlock block = alloc_big_block(size);
  ASSERT_NE(block.mapped_bytes, 0u);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(resident_pages(block.Pdata, size), (size + page - 1) / page);
  linscale_cli::free_big_block(&block);

  uint8_t* Pheap = linscale_cli::alloc_present_heap(size);
  ASSERT_NE(Pheap, nullptr);
  // Whole pages inside the block; the partial ones at its ends may be shared.
  EXPECT_GE(resident_pages(Pheap, size), size / page - 1);
  std::free(Pheap);
}

TEST(BigBuffer, HeapBuffersAreWholeAndFreedLikeAnyOther) {
  for (size_t size : SIZES) {
    uint8_t* Pdata = linscale_cli::alloc_present_heap(size);
    ASSERT_NE(Pdata, nullptr) << size;
    if (size) {
      std::memset(Pdata, 0x5A, size);
      EXPECT_EQ(Pdata[size - 1], 0x5A);
    }
    std::free(Pdata);  // what every owner of the output bytes does
  }
}

// The decoder's blocks through a life like a PNG's data buffer: zeroed when
// made, grown across every threshold and shrunk, keeping their contents.
TEST(BigBuffer, DecoderBlocksKeepContentsAcrossGrowthAndShrinking) {
  const size_t steps[] = {1, 4096, PRESENT_MIN_BYTES + 5, 3 * MIB, 9 * MIB + 1, 2 * MIB, 100};
  uint8_t* Pblock = static_cast<uint8_t*>(linscale_cli::decoder_block_alloc(steps[0]));
  ASSERT_NE(Pblock, nullptr);
  EXPECT_EQ(Pblock[0], 0);
  size_t filled = 0;
  for (size_t size : steps) {
    uint8_t* Pnext = static_cast<uint8_t*>(linscale_cli::decoder_block_realloc(Pblock, size));
    ASSERT_NE(Pnext, nullptr) << size;
    Pblock = Pnext;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Pblock) % 16, 0u) << size;
    const size_t kept = filled < size ? filled : size;
    for (size_t i = 0; i < kept; ++i)
      ASSERT_EQ(Pblock[i], static_cast<uint8_t>(i * 13 + 1)) << size << " at " << i;
    for (size_t i = kept; i < size; ++i) Pblock[i] = static_cast<uint8_t>(i * 13 + 1);
    filled = size;
  }
  linscale_cli::decoder_block_free(Pblock);
  linscale_cli::decoder_block_free(nullptr);

  for (size_t size : SIZES) {
    uint8_t* Pzeroed = static_cast<uint8_t*>(linscale_cli::decoder_block_alloc(size));
    ASSERT_NE(Pzeroed, nullptr) << size;
    EXPECT_TRUE(all_zero(Pzeroed, size)) << size;
    linscale_cli::decoder_block_free(Pzeroed);
  }
}

}  // namespace
