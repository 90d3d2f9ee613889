#include "files/read/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/big_buffer.h"

namespace linscale_cli {

namespace {

// First buffer for a stream of unknown length; doubled as it fills.
constexpr size_t STREAM_START_BYTES = size_t{1} << 16;
// One read() moves at most this much (Linux caps a call near 2 GiB).
constexpr size_t MAX_READ_BYTES = size_t{1} << 30;
// Reads fd to its end into Pbuffer, which holds `capacity` bytes to start
// with (mapped or malloc'd as its mapped_bytes says) and grows on the heap.
ReadStatus read_all(int fd, uint64_t max_bytes, size_t capacity, InputBuffer* Pbuffer) {
  // One byte beyond the limit tells "exactly at the limit" from "over it".
  const uint64_t limit = max_bytes + 1;
  size_t size = 0;
  for (;;) {
    if (size == capacity) {
      if (capacity >= limit) return READ_TOO_LARGE;
      const size_t grown = capacity < limit / 2 ? capacity * 2 : static_cast<size_t>(limit);
      uint8_t* Pgrown;
      if (Pbuffer->mapped_bytes) {  // a file that grew while being read
        Pgrown = static_cast<uint8_t*>(std::malloc(grown));
        if (Pgrown) std::memcpy(Pgrown, Pbuffer->Pdata, size);
      } else {
        Pgrown = static_cast<uint8_t*>(std::realloc(Pbuffer->Pdata, grown));
      }
      if (!Pgrown) return READ_NO_MEMORY;
      if (Pbuffer->mapped_bytes) free_input(Pbuffer);
      Pbuffer->Pdata = Pgrown;
      capacity = grown;
    }
    size_t want = capacity - size;
    if (want > MAX_READ_BYTES) want = MAX_READ_BYTES;
    const ssize_t got = read(fd, Pbuffer->Pdata + size, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return READ_FAILED;
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  if (size > max_bytes) return READ_TOO_LARGE;
  Pbuffer->size = size;
  return READ_OK;
}

// The first buffer: for a regular file its size and the one byte that shows
// it has not grown since, else a small one.
bool allocate_first(const struct stat& st, size_t* Pcapacity, InputBuffer* Pbuffer) {
  if (!S_ISREG(st.st_mode)) {
    *Pcapacity = STREAM_START_BYTES;
    Pbuffer->Pdata = static_cast<uint8_t*>(std::malloc(*Pcapacity));
    return Pbuffer->Pdata != nullptr;
  }
  *Pcapacity = static_cast<size_t>(st.st_size) + 1;
  // Present from the start: faulting in a large file's pages one by one
  // costs more than reading it.
  const BigBlock block = alloc_big_block(*Pcapacity);
  Pbuffer->Pdata = block.Pdata;
  Pbuffer->mapped_bytes = block.mapped_bytes;
  return Pbuffer->Pdata != nullptr;
}

}  // namespace

ReadStatus read_input_file(const char* path, uint64_t max_bytes, InputBuffer* Pbuffer) {
  *Pbuffer = InputBuffer{nullptr, 0, 0};
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return READ_FAILED;
  struct stat st;
  size_t capacity = 0;
  ReadStatus status;
  if (fstat(fd, &st) != 0) {
    status = READ_FAILED;
  } else if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    status = READ_FAILED;
  } else if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_bytes) {
    status = READ_TOO_LARGE;
  } else if (!allocate_first(st, &capacity, Pbuffer)) {
    status = READ_NO_MEMORY;
  } else {
    status = read_all(fd, max_bytes, capacity, Pbuffer);
  }
  const int error = errno;
  close(fd);
  if (status != READ_OK) free_input(Pbuffer);
  errno = error;  // READ_FAILED's reason, past the clean-up
  return status;
}

void free_input(InputBuffer* Pbuffer) {
  BigBlock block{Pbuffer->Pdata, Pbuffer->mapped_bytes};
  free_big_block(&block);
  *Pbuffer = InputBuffer{nullptr, 0, 0};
}

}  // namespace linscale_cli
