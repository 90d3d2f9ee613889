// Reading the input file once, whole, into memory: every check and the
// decoder then work on the same bytes, whatever kind of file it is (pipes,
// FIFOs, /dev/stdin and process substitution included).
#pragma once

#include <cstddef>
#include <cstdint>

namespace linscale_cli {

struct InputBuffer {
  uint8_t* Pdata;  // never null after READ_OK (even for an empty file)
  size_t size;
  size_t mapped_bytes;  // Pdata is a private mapping of this length, or 0: malloc'd
};

enum ReadStatus : int {
  READ_OK = 0,
  READ_FAILED = 1,     // cannot be opened or read (missing, a folder, an I/O error); errno says why
  READ_TOO_LARGE = 2,  // more than max_bytes
  READ_NO_MEMORY = 3,
};

// Reads all of path. A regular file larger than max_bytes is refused before
// anything is read; any other kind of file as soon as it has given more.
ReadStatus read_input_file(const char* path, uint64_t max_bytes, InputBuffer* Pbuffer);

void free_input(InputBuffer* Pbuffer);

}  // namespace linscale_cli
