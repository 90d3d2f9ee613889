#include "files/big_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace linscale_cli {

namespace {

// Where the system has transparent huge pages (x86-64, most Arm kernels),
// one of them spans this much; elsewhere the hint is ignored.
constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

// In front of every decoder block: how to release it and how much it holds.
struct DecoderHeader {
  size_t mapped_bytes;
  size_t bytes;
};
constexpr size_t DECODER_HEADER_BYTES = 16;  // keeps blocks 16-byte aligned
static_assert(sizeof(DecoderHeader) == DECODER_HEADER_BYTES, "header size");

size_t page_bytes() {
  static const size_t s_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return s_page;
}

uintptr_t round_down(uintptr_t n, size_t to) { return n / to * to; }
uintptr_t round_up(uintptr_t n, size_t to) { return (n + to - 1) / to * to; }

// Asks for huge pages over the whole huge pages inside [Pat, Pat + bytes) and
// then fills in every page there. The tail beyond the last whole huge page
// stays on small pages: a huge page there would add up to 2 MiB to the peak
// for a few milliseconds saved. Both calls are hints; whatever they do not
// do is left to page faults, as without them.
void make_present(void* Pat, size_t bytes) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(Pat);
#ifdef MADV_HUGEPAGE
  const uintptr_t huge_start = round_up(at, HUGE_PAGE_BYTES);
  const uintptr_t huge_end = round_down(at + bytes, HUGE_PAGE_BYTES);
  if (huge_end > huge_start)
    madvise(reinterpret_cast<void*>(huge_start), huge_end - huge_start, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE  // Linux 5.14 on; older kernels refuse it and fault as before
  const uintptr_t start = round_up(at, page_bytes());
  const uintptr_t end = round_down(at + bytes, page_bytes());
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

// A private anonymous mapping of `length` bytes (a multiple of the page),
// starting on a huge page boundary when it spans one; null on failure.
uint8_t* map_aligned(size_t length) {
  if (length < HUGE_PAGE_BYTES) {
    void* Pmap = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return Pmap == MAP_FAILED ? nullptr : static_cast<uint8_t*>(Pmap);
  }
  // Mapped with room to slide to the next boundary; the ends are given back.
  const size_t span = length + HUGE_PAGE_BYTES - page_bytes();
  void* Pmap = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Pmap == MAP_FAILED) return nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(Pmap);
  const uintptr_t aligned = round_up(at, HUGE_PAGE_BYTES);
  if (aligned > at) munmap(Pmap, aligned - at);
  const uintptr_t end = at + span;
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  return reinterpret_cast<uint8_t*>(aligned);
}

}  // namespace

BigBlock alloc_big_block(size_t bytes) {
  if (BIG_BLOCKS_MAPPED && bytes >= PRESENT_MIN_BYTES && bytes <= SIZE_MAX - HUGE_PAGE_BYTES) {
    const size_t length = round_up(bytes, page_bytes());
    if (uint8_t* Pmap = map_aligned(length)) {
      make_present(Pmap, length);
      return BigBlock{Pmap, length};
    }
  }
  // Small, or no mapping to be had (an address-space cap, say): the heap.
  return BigBlock{static_cast<uint8_t*>(std::calloc(1, bytes ? bytes : 1)), 0};
}

void free_big_block(BigBlock* Pblock) {
  if (Pblock->mapped_bytes)
    munmap(Pblock->Pdata, Pblock->mapped_bytes);
  else
    std::free(Pblock->Pdata);
  *Pblock = BigBlock{nullptr, 0};
}

uint8_t* alloc_present_heap(size_t bytes) {
  if (bytes < PRESENT_MIN_BYTES) return static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  void* Pdata = nullptr;
  // On a huge page boundary so that the hint can take effect from the start.
  if (bytes >= HUGE_PAGE_BYTES)
    Pdata = std::aligned_alloc(HUGE_PAGE_BYTES, round_up(bytes, HUGE_PAGE_BYTES));
  if (!Pdata) Pdata = std::malloc(bytes);
  if (Pdata) make_present(Pdata, bytes);
  return static_cast<uint8_t*>(Pdata);
}

void* decoder_block_alloc(size_t bytes) {
  if (bytes > SIZE_MAX - DECODER_HEADER_BYTES) return nullptr;
  const BigBlock block = alloc_big_block(DECODER_HEADER_BYTES + bytes);
  if (!block.Pdata) return nullptr;
  const DecoderHeader header{block.mapped_bytes, bytes};
  std::memcpy(block.Pdata, &header, sizeof header);
  return block.Pdata + DECODER_HEADER_BYTES;
}

void* decoder_block_realloc(void* Pblock, size_t new_bytes) {
  if (!Pblock) return decoder_block_alloc(new_bytes);
  uint8_t* const Pstart = static_cast<uint8_t*>(Pblock) - DECODER_HEADER_BYTES;
  DecoderHeader header;
  std::memcpy(&header, Pstart, sizeof header);
  if (new_bytes <= header.bytes && header.mapped_bytes) return Pblock;  // shrinking in place
  if (!header.mapped_bytes && new_bytes < PRESENT_MIN_BYTES) {
    uint8_t* Pgrown = static_cast<uint8_t*>(std::realloc(Pstart, DECODER_HEADER_BYTES + new_bytes));
    if (!Pgrown) return nullptr;
    header.bytes = new_bytes;
    std::memcpy(Pgrown, &header, sizeof header);
    return Pgrown + DECODER_HEADER_BYTES;
  }
  // Large: a new block, present from the start, and a copy.
  void* Pgrown = decoder_block_alloc(new_bytes);
  if (!Pgrown) return nullptr;  // the old block stays valid, as with realloc
  std::memcpy(Pgrown, Pblock, header.bytes < new_bytes ? header.bytes : new_bytes);
  decoder_block_free(Pblock);
  return Pgrown;
}

void decoder_block_free(void* Pblock) {
  if (!Pblock) return;
  uint8_t* const Pstart = static_cast<uint8_t*>(Pblock) - DECODER_HEADER_BYTES;
  DecoderHeader header;
  std::memcpy(&header, Pstart, sizeof header);
  BigBlock block{Pstart, header.mapped_bytes};
  free_big_block(&block);
}

}  // namespace linscale_cli
