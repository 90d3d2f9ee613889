#include "files/write/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

namespace linscale_cli {

namespace {

// As many as the kernel follows itself (MAXSYMLINKS).
constexpr int MAX_LINK_HOPS = 40;
// Of the final name, so the temporary name stays within NAME_MAX (255).
constexpr size_t MAX_NAME_IN_TEMP = 200;
constexpr int TEMP_RANDOM_CHARS = 6;
constexpr int MAX_TEMP_ATTEMPTS = 100;

// What the given path finally names, symbolic links followed.
struct OutputTarget {
  std::string path;  // the file to write or replace
  bool exists;
  struct stat st;  // when it exists
};

// Up to and including the last '/'; empty for a name in the current folder.
std::string folder_prefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Follows the chain of links ourselves, so the temporary file goes beside
// the file really replaced (rename must stay on one filesystem) and the link
// survives. False when the path must be written in place: too many links,
// an error other than "no such file", or a link whose text does not lead to
// what the kernel opens (the magic links of /proc, "pipe:[N]", "(deleted)").
bool resolve_target(const char* path, OutputTarget* Ptarget) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      struct stat named;
      if (stat(path, &named) == 0 || errno != ENOENT) return false;
      Ptarget->path = current;
      Ptarget->exists = false;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      struct stat named;
      if (stat(path, &named) != 0 || !same_file(named, st)) return false;
      Ptarget->path = current;
      Ptarget->exists = true;
      Ptarget->st = st;
      return true;
    }
    if (hops == MAX_LINK_HOPS) return false;
    std::string text(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096, '\0');
    const ssize_t length = readlink(current.c_str(), &text[0], text.size());
    // A link that grew since lstat is left to the kernel.
    if (length <= 0 || static_cast<size_t>(length) >= text.size()) return false;
    text.resize(static_cast<size_t>(length));
    current = text[0] == '/' ? text : folder_prefix(current) + text;
  }
}

// Random bytes from the kernel; without them, a mix of time, process id and
// a counter, which O_EXCL and the retries make sufficient.
void random_bytes(uint8_t* Pbytes, size_t count) {
  if (getrandom(Pbytes, count, GRND_NONBLOCK) == static_cast<ssize_t>(count)) return;
  static std::atomic<uint64_t> counter{0};
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (static_cast<uint64_t>(getpid()) << 40) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
  for (size_t i = 0; i < count; ++i) {
    x += 0x9E3779B97F4A7C15u;  // splitmix64
    uint64_t z = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    Pbytes[i] = static_cast<uint8_t>(z ^ (z >> 31));
  }
}

std::string temp_name_for(const std::string& target) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string prefix = folder_prefix(target);
  std::string name = prefix + "." + target.substr(prefix.size(), MAX_NAME_IN_TEMP) + ".linscale-";
  uint8_t bytes[TEMP_RANDOM_CHARS];
  random_bytes(bytes, sizeof bytes);
  for (uint8_t b : bytes) name += ALPHABET[b % (sizeof ALPHABET - 1)];
  return name;
}

// Errors that say the system is short of something, not that the folder
// refuses new names: writing in place then would only lose the old file too.
bool is_resource_error(int error) {
  return error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE ||
         error == ENOMEM || error == EIO;
}

enum TempStatus { TEMP_OK, TEMP_IN_PLACE, TEMP_FAILED };

// Creates the temporary file beside target. With an observer, signals are
// held from the creation until the observer knows the name, so none can end
// the process with the file made but not yet tracked.
TempStatus create_temp(const std::string& target, const TempFileObserver* Pobserver,
                       std::string* Ptemp, int* Pfd) {
  for (int attempt = 0; attempt < MAX_TEMP_ATTEMPTS; ++attempt) {
    *Ptemp = temp_name_for(target);
    sigset_t all, previous;
    if (Pobserver) {
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &previous);
    }
    // Mode 0666: the umask applies, as to any new file.
    *Pfd = open(Ptemp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int error = errno;
    if (*Pfd >= 0 && Pobserver) Pobserver->created(Ptemp->c_str());
    if (Pobserver) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (*Pfd >= 0) return TEMP_OK;
    errno = error;
    if (error == EEXIST) continue;
    return is_resource_error(error) ? TEMP_FAILED : TEMP_IN_PLACE;
  }
  return TEMP_FAILED;
}

// Keeps errno, which says why the temporary file is given up.
void remove_temp(const std::string& temp, const TempFileObserver* Pobserver) {
  const int error = errno;
  // Removed before it is untracked: a signal in between unlinks a name that
  // is gone, which is harmless since no one else uses it.
  unlink(temp.c_str());
  if (Pobserver) Pobserver->gone(temp.c_str());
  errno = error;
}

// A replaced file keeps its owner and group where we may set them (first
// both, then the group alone), then its permission bits; chown first, since
// it may clear the set-user-ID and set-group-ID bits. False when the bits
// could not be set.
bool keep_owner_and_mode(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid)) {
    // Not permitted: the file becomes ours, as any new file would.
  }
  return fchmod(fd, old.st_mode & 07777) == 0;
}

// Closes fd, keeping errno.
void close_keeping_errno(int fd) {
  const int error = errno;
  close(fd);
  errno = error;
}

// Runs fill and flushes its bytes to the file. False with errno set; a fill
// that fails without a failed call to blame counts as an I/O error.
bool fill_and_flush(std::FILE* Pfile, FillFile fill, const void* Pcontent) {
  errno = 0;
  if (fill(Pfile, Pcontent) && std::fflush(Pfile) == 0) return true;
  if (errno == 0) errno = EIO;
  return false;
}

// Closes Pfile after work that succeeded when ok is true. False with errno
// set: by fclose, or, when ok is false, still by the earlier failure.
bool close_after(std::FILE* Pfile, bool ok) {
  const int error = errno;
  const bool closed = std::fclose(Pfile) == 0;
  if (!ok) errno = error;
  return ok && closed;
}

bool fill_and_sync(int fd, FillFile fill, const void* Pcontent) {
  std::FILE* Pfile = fdopen(fd, "wb");
  if (!Pfile) {
    close_keeping_errno(fd);
    return false;
  }
  bool ok = fill_and_flush(Pfile, fill, Pcontent);
  // Synced before the rename, so a crash cannot leave an empty file under the name.
  ok = ok && (fsync(fd) == 0 || errno == EINVAL);
  return close_after(Pfile, ok);
}

void sync_folder(const std::string& target) {
  const std::string prefix = folder_prefix(target);
  const int fd = open(prefix.empty() ? "." : prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is durable once this succeeds; nothing to do if it fails
  close(fd);
}

// True when path names, without following a symbolic link, the regular file
// that *Popened describes. Guards the removal against paths such as
// /dev/stdout, which are links to whatever the process writes to.
bool path_is_this_regular_file(const char* path, const struct stat* Popened) {
  struct stat named;
  if (lstat(path, &named) != 0) return false;
  return S_ISREG(named.st_mode) && same_file(named, *Popened);
}

// Opens path for writing without truncating it, creating it if it does not
// exist; *Pcreated says whether this call made the file.
int open_for_overwrite(const char* path, bool* Pcreated) {
  *Pcreated = false;
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    *Pcreated = true;
    return fd;
  }
  // A dangling link, which O_EXCL refuses, or a file made meanwhile.
  if (errno != EEXIST) return fd;
  return open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

// Makes sure a regular file can grow to size bytes before any of its old
// bytes change, so that the limit or a full disk refuses the write instead of
// stopping it part-way. The space beyond the old length is reserved (by
// writing zeros there where the filesystem cannot allocate ahead); a failed
// reservation puts the old length back. False with errno set.
bool reserve_for_overwrite(int fd, off_t old_length, size_t size) {
  struct rlimit limit;
  const bool limited = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
      (limited && size > limit.rlim_cur)) {
    errno = EFBIG;
    return false;
  }
  const off_t new_length = static_cast<off_t>(size);
  if (new_length <= old_length) return true;
  const int error = posix_fallocate(fd, old_length, new_length - old_length);
  if (error == 0) return true;
  // Part of the range may have been added before the failure; truncating
  // only then leaves the file's times alone otherwise.
  struct stat now;
  if (fstat(fd, &now) == 0 && now.st_size != old_length && ftruncate(fd, old_length) != 0) {
    // The reservation's error is the one to report.
  }
  errno = error;
  return false;
}

// Removes a regular file this wrote into, or created, after a failure, so
// that neither a mix of old and new bytes nor an empty file is left under the
// name; the folder may not allow it. Keeps errno.
void remove_after_failure(const char* path, const struct stat& opened) {
  const int error = errno;
  if (path_is_this_regular_file(path, &opened)) unlink(path);
  errno = error;
}

// Writes into the file at path itself; for pipes, devices and folders where
// no temporary file can be made. A regular file is checked and reserved first
// and cut to the new length last, never truncated before it is written.
bool write_in_place(const char* path, FillFile fill, const void* Pcontent, size_t content_size) {
  bool created = false;
  const int fd = open_for_overwrite(path, &created);
  if (fd < 0) return false;
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    close_keeping_errno(fd);
    return false;
  }
  const bool regular = S_ISREG(opened.st_mode);
  if (regular && !reserve_for_overwrite(fd, opened.st_size, content_size)) {
    close_keeping_errno(fd);
    if (created) remove_after_failure(path, opened);
    return false;
  }
  std::FILE* Pfile = fdopen(fd, "wb");
  if (!Pfile) {
    close_keeping_errno(fd);
    if (created) remove_after_failure(path, opened);
    return false;
  }
  bool written = fill_and_flush(Pfile, fill, Pcontent);
  if (written && regular) {
    // The file ends where the new content does: old bytes beyond go.
    const off_t end = ftello(Pfile);
    written = end >= 0 && ftruncate(fd, end) == 0;
  }
  if (close_after(Pfile, written)) return true;
  if (regular) remove_after_failure(path, opened);
  return false;
}

}  // namespace

bool write_file_whole(const char* path, FillFile fill, const void* Pcontent, size_t content_size,
                      const TempFileObserver* Pobserver) {
  OutputTarget target;
  if (!resolve_target(path, &target) || (target.exists && !S_ISREG(target.st.st_mode)) ||
      target.path.empty() || target.path.back() == '/')
    return write_in_place(path, fill, Pcontent, content_size);
  // A file we may not write is refused, as opening it would be, though
  // replacing it needs only the folder's permission.
  if (target.exists && access(target.path.c_str(), W_OK) != 0) return false;

  std::string temp;
  int fd = -1;
  switch (create_temp(target.path, Pobserver, &temp, &fd)) {
    case TEMP_OK:
      break;
    case TEMP_IN_PLACE:
      return write_in_place(path, fill, Pcontent, content_size);
    default:
      return false;
  }
  if (target.exists && !keep_owner_and_mode(fd, target.st)) {
    // Where modes cannot be set, writing in place is what keeps the file's mode.
    close(fd);
    remove_temp(temp, Pobserver);
    return write_in_place(path, fill, Pcontent, content_size);
  }
  if (!fill_and_sync(fd, fill, Pcontent) || rename(temp.c_str(), target.path.c_str()) != 0) {
    remove_temp(temp, Pobserver);
    return false;
  }
  if (Pobserver) Pobserver->gone(temp.c_str());
  sync_folder(target.path);
  return true;
}

bool names_standard_output(const char* path) {
  struct stat out, named;
  return fstat(STDOUT_FILENO, &out) == 0 && stat(path, &named) == 0 && same_file(out, named);
}

}  // namespace linscale_cli
