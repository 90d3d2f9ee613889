#include "decoder_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace linscale_cli {

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define LINSCALE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LINSCALE_ASAN 1
#endif
#endif

#ifdef LINSCALE_ASAN
// AddressSanitizer guards malloc blocks only: every block comes from there.
constexpr size_t MAPPED_FROM = SIZE_MAX;
#else
constexpr size_t MAPPED_FROM = size_t{4} << 20;
#endif
constexpr size_t HUGE_PAGE = size_t{2} << 20;

// Ahead of every block, padded so the block keeps malloc's alignment and more.
struct BlockHeader {
  size_t mapped;  // bytes mapped (header included), or 0 for a malloc block
  size_t bytes;   // bytes asked for
};
constexpr size_t HEADER = 64;
static_assert(sizeof(BlockHeader) <= HEADER, "the header fits its padding");

BlockHeader* header_of(void* Pblock) {
  return reinterpret_cast<BlockHeader*>(static_cast<char*>(Pblock) - HEADER);
}

void* block_after(void* Pheader, size_t mapped, size_t bytes) {
  *static_cast<BlockHeader*>(Pheader) = BlockHeader{mapped, bytes};
  return static_cast<char*>(Pheader) + HEADER;
}

size_t mapping_for(size_t bytes) {
  return (bytes + HEADER + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

void* map_block(size_t bytes) {
  // Mapped with a huge page of slack, then trimmed to start on a huge page boundary.
  const size_t length = mapping_for(bytes);
  void* Pmap =
      mmap(nullptr, length + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Pmap == MAP_FAILED) return nullptr;
  char* Pstart = static_cast<char*>(Pmap);
  const size_t head = (HUGE_PAGE - reinterpret_cast<uintptr_t>(Pstart) % HUGE_PAGE) % HUGE_PAGE;
  if (head > 0) munmap(Pstart, head);
  if (HUGE_PAGE - head > 0) munmap(Pstart + head + length, HUGE_PAGE - head);
  madvise(Pstart + head, length, MADV_HUGEPAGE);  // only a hint: failure is harmless
  return block_after(Pstart + head, length, bytes);
}

}  // namespace

void* decoder_malloc(size_t bytes) {
  if (bytes > SIZE_MAX / 2) return nullptr;
  if (bytes >= MAPPED_FROM) return map_block(bytes);
  void* Pheader = std::malloc(bytes + HEADER);
  return Pheader ? block_after(Pheader, 0, bytes) : nullptr;
}

void* decoder_realloc(void* Pblock, size_t bytes) {
  if (!Pblock) return decoder_malloc(bytes);
  if (bytes > SIZE_MAX / 2) return nullptr;
  const BlockHeader old = *header_of(Pblock);
  if (old.mapped != 0) {
    // The kernel moves the pages; nothing is copied.
    const size_t length = mapping_for(bytes);
    void* Pmap = mremap(header_of(Pblock), old.mapped, length, MREMAP_MAYMOVE);
    if (Pmap == MAP_FAILED) return nullptr;
    madvise(Pmap, length, MADV_HUGEPAGE);
    return block_after(Pmap, length, bytes);
  }
  if (bytes < MAPPED_FROM) {
    void* Pheader = std::realloc(header_of(Pblock), bytes + HEADER);
    return Pheader ? block_after(Pheader, 0, bytes) : nullptr;
  }
  // A malloc block outgrowing the threshold moves into a mapping.
  void* Pnew = map_block(bytes);
  if (!Pnew) return nullptr;
  std::memcpy(Pnew, Pblock, old.bytes < bytes ? old.bytes : bytes);
  decoder_free(Pblock);
  return Pnew;
}

void decoder_free(void* Pblock) {
  if (!Pblock) return;
  const BlockHeader* Pheader = header_of(Pblock);
  if (Pheader->mapped != 0) {
    munmap(const_cast<BlockHeader*>(Pheader), Pheader->mapped);
  } else {
    std::free(const_cast<BlockHeader*>(Pheader));
  }
}

}  // namespace linscale_cli
