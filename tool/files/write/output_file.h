// Writing an output file whole or not at all.
//
// A regular file, or a name that does not exist yet, is written to a new
// temporary file beside it (".NAME.linscale-XXXXXX": X random letters and
// digits, NAME cut to 200 bytes), which is flushed, synced and renamed over
// the name, and then the folder is synced; a failure removes the temporary
// file and leaves an existing file untouched. A symbolic link is followed to
// the file it finally points to: that file is replaced, and the link stays a
// link. A replaced file keeps its permission bits and, where the system
// permits, its owner and group; other hard links to it keep the old content.
//
// Pipes, terminals, devices and paths that do not name a plain file of their
// own (/dev/stdout on a pipe, /proc/self/fd/N of a deleted file) are written
// in place, as is a file in a folder where no temporary file can be created.
// A regular file written in place is not truncated first: a content that the
// file-size limit (RLIMIT_FSIZE) or the free space would stop part-way is
// refused before a byte of the old file changes. Only a signal, a crash or a
// write error reported part-way (an I/O error; on a copy-on-write filesystem,
// a full disk too) can still leave a mix of old and new bytes. After such an
// error, and after any failure when the call created the file, the file is
// removed where its folder permits.
#pragma once

#include <cstddef>
#include <cstdio>

namespace linscale_cli {

// Told about each temporary file, so that a signal handler can remove it.
// Both are called on the writing thread, with the temporary file's path.
struct TempFileObserver {
  void (*created)(const char* temp_path);  // it exists from now on
  void (*gone)(const char* temp_path);     // renamed into place or removed
};

// Writes the content to Pfile; false when a write fails.
typedef bool (*FillFile)(std::FILE* Pfile, const void* Pcontent);

// Writes fill's content, content_size bytes, to path as described above.
// Pobserver may be null. False, with errno saying why, when the content could
// not be written whole: an existing file is then unchanged, but for the
// in-place cases above. An existing file that access(2) says is not writable
// is refused untouched. Safe to call from several threads at once.
bool write_file_whole(const char* path, FillFile fill, const void* Pcontent, size_t content_size,
                      const TempFileObserver* Pobserver);

// True when path names the very file standard output writes to (the same
// device and inode): /dev/stdout, /proc/self/fd/1, or the file it is
// redirected to.
bool names_standard_output(const char* path);

}  // namespace linscale_cli
