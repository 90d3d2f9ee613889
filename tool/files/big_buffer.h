// Large buffers with their pages present from the start. On a virtual
// machine every page fault traps into the host: faulting in a buffer 4 KiB
// at a time can cost more than the work done on it. One call that fills in
// the whole block, on 2 MiB pages where the system offers them, costs a
// small fraction of that. Every allocation of a large buffer in the tool
// goes through here; all of them fall back to plain malloc when a mapping
// cannot be made, and return null only when that fails too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linscale_cli {

// From this size on a buffer is worth filling in ahead of use.
constexpr size_t PRESENT_MIN_BYTES = size_t{1} << 18;

// Under AddressSanitizer every block comes from the heap, where overruns of
// the decoder's buffers are caught; it does not watch mappings of our own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool BIG_BLOCKS_MAPPED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool BIG_BLOCKS_MAPPED = false;
#else
constexpr bool BIG_BLOCKS_MAPPED = true;
#endif
#else
constexpr bool BIG_BLOCKS_MAPPED = true;
#endif

// An owned mapping: Pdata is a private anonymous mapping of mapped_bytes
// (zero-filled when made), or malloc'd when mapped_bytes is 0.
struct BigBlock {
  uint8_t* Pdata;
  size_t mapped_bytes;
};

// At least `bytes` of zero-filled memory with its pages present; {null, 0}
// when out of memory. Released with free_big_block.
BigBlock alloc_big_block(size_t bytes);
void free_big_block(BigBlock* Pblock);

// Heap memory whose pages are present, freed with std::free like any other
// (so it can be handed to callers that own it from then on). Not zeroed.
uint8_t* alloc_present_heap(size_t bytes);

// The zero-filled blocks of a decoder that frees them by pointer alone: the
// size travels in a header in front of each block. Blocks the decoder grows
// keep their contents; the growth is not zeroed.
void* decoder_block_alloc(size_t bytes);
void* decoder_block_realloc(void* Pblock, size_t new_bytes);
void decoder_block_free(void* Pblock);

}  // namespace linscale_cli
