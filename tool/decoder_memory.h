// Where the decoder's buffers come from. A large photo makes the decoder
// allocate tens of megabytes (component planes, then the pixels); touching
// them page by page costs a fault per 4 KiB, a fifth of a JPEG decode. Blocks
// from 4 MiB up are mapped separately and marked for transparent huge pages
// (a hint the kernel may ignore), so they fault in 2 MiB at a time; smaller
// ones come from malloc. Same contract as malloc, realloc and free: null on
// failure, and every block goes back through decoder_free.
#pragma once

#include <cstddef>

namespace linscale_cli {

void* decoder_malloc(size_t bytes);
void* decoder_realloc(void* Pblock, size_t bytes);
void decoder_free(void* Pblock);

}  // namespace linscale_cli
