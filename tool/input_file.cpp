#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace linscale_cli {

namespace {

// First buffer for a stream of unknown length; doubled as it fills.
constexpr size_t STREAM_START_BYTES = size_t{1} << 16;
// One read() moves at most this much (Linux caps a call near 2 GiB).
constexpr size_t MAX_READ_BYTES = size_t{1} << 30;

ReadStatus read_all(int fd, uint64_t max_bytes, size_t first_capacity, InputBuffer* Pbuffer) {
  // One byte beyond the limit tells "exactly at the limit" from "over it".
  const uint64_t limit = max_bytes + 1;
  size_t capacity = first_capacity < limit ? first_capacity : static_cast<size_t>(limit);
  if (capacity == 0) capacity = 1;
  uint8_t* Pdata = static_cast<uint8_t*>(std::malloc(capacity));
  if (!Pdata) return READ_NO_MEMORY;
  size_t size = 0;
  for (;;) {
    if (size == capacity) {
      if (capacity >= limit) {
        std::free(Pdata);
        return READ_TOO_LARGE;
      }
      const size_t grown = capacity < limit / 2 ? capacity * 2 : static_cast<size_t>(limit);
      uint8_t* Pgrown = static_cast<uint8_t*>(std::realloc(Pdata, grown));
      if (!Pgrown) {
        std::free(Pdata);
        return READ_NO_MEMORY;
      }
      Pdata = Pgrown;
      capacity = grown;
    }
    size_t want = capacity - size;
    if (want > MAX_READ_BYTES) want = MAX_READ_BYTES;
    const ssize_t got = read(fd, Pdata + size, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::free(Pdata);
      return READ_FAILED;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  if (size > max_bytes) {
    std::free(Pdata);
    return READ_TOO_LARGE;
  }
  Pbuffer->Pdata = Pdata;
  Pbuffer->size = size;
  return READ_OK;
}

}  // namespace

ReadStatus read_input_file(const char* path, uint64_t max_bytes, InputBuffer* Pbuffer) {
  *Pbuffer = InputBuffer{nullptr, 0};
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return READ_FAILED;
  struct stat st;
  ReadStatus status;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    status = READ_FAILED;
  } else if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_bytes) {
    status = READ_TOO_LARGE;
  } else {
    // A regular file's size is known: one buffer, plus the byte that shows
    // it has not grown since.
    const size_t first = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1
                                             : STREAM_START_BYTES;
    status = read_all(fd, max_bytes, first, Pbuffer);
  }
  close(fd);
  return status;
}

void free_input(InputBuffer* Pbuffer) {
  std::free(Pbuffer->Pdata);
  *Pbuffer = InputBuffer{nullptr, 0};
}

}  // namespace linscale_cli
