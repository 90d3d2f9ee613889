/*
 * Launches the linscale binary, builds small image files in memory and moves bytes to and from
 * disk for the tests. The binary is started in three ways: through popen, through a forked shell
 * with two pipes, or by a direct exec that returns without waiting. Both shell routes build their
 * command with the same quoting helper, and both forked routes reset signals before exec. The only
 * state kept between calls is the fixture's directory, which must be set up before paths are
 * formed from it.
 */
#include "tool_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tool_test {

namespace {

// Nothing is special to the shell inside single quotes except the quote itself, which is written
// by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Low byte first, as TGA and BMP store numbers: 0x0102 becomes 02 01. Bits above the lower 16 are
// dropped.
void put16(Bytes* Pbytes, uint32_t v) {
  Pbytes->push_back(static_cast<uint8_t>(v));
  Pbytes->push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes* Pbytes, uint32_t v) {
  put16(Pbytes, v & 0xFFFFu);
  put16(Pbytes, v >> 16);
}

// The prefix goes in unquoted so that the shell interprets it; the binary's path and the arguments
// are quoted and reach the tool literally.
std::string command_line(const std::vector<std::string>& args, const std::string& shell_prefix) {
  std::string command = shell_prefix + shell_quote(LINSCALE_BINARY);
  for (const std::string& arg : args) command += " " + shell_quote(arg);
  return command;
}

// In a child before exec: the handled signals as a fresh shell would have them.
void reset_signals() {
  // An ignored signal stays ignored across exec, so the tool would otherwise inherit that from the
  // test runner.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
    signal(signal_number, SIG_DFL);
  // The blocked-signal mask also survives exec and is cleared for the same reason.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Appends what fd delivers; false at end of file.
bool drain(int fd, std::string* Ptext) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) Ptext->append(buffer, static_cast<size_t>(got));
  // An interrupted read counts as still open, so the caller polls again; any other read error ends
  // the stream as end of file does.
  return got > 0 || (got < 0 && errno == EINTR);
}

// Reaps the child, retrying when a signal interrupts the wait. Death by a signal and a failed wait
// both give -1.
int exit_status(pid_t pid) {
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace

SplitRunResult run_linscale_split(const std::vector<std::string>& args,
                                  const std::string& shell_prefix, int run_as_id) {
  SplitRunResult result{"", "", -1};
  const std::string command = command_line(args, shell_prefix);
  int out[2], err[2];
  if (pipe(out) != 0) return result;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // The duplicates on standard output and error remain; the original descriptors must not leak
    // into the shell.
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    reset_signals();
    // Groups go first, then the group id, then the user id: once the user id is given up, the
    // process may no longer change its groups.
    if (run_as_id >= 0 &&
        (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(run_as_id)) != 0 ||
         setuid(static_cast<uid_t>(run_as_id)) != 0))
      _exit(126);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only if exec fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent, which would otherwise run or be flushed twice.
    _exit(127);
  }
  // The parent must drop its write ends, or the pipes would never report end of file and the loop
  // below would not finish.
  close(out[1]);
  close(err[1]);
  if (pid > 0) {
    // Both pipes are watched together. Reading one to its end first could deadlock, with the tool
    // blocked on the other once that pipe is full.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        // Any event leads to a read, including a hang-up without POLLIN, since that is how end of
        // file may be announced.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        if (!drain(fds[i].fd, texts[i])) {
          // poll skips negative descriptors, so a finished pipe no longer wakes the loop while the
          // other is still open.
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
    // Waiting comes after draining: a child blocked on a full pipe would never exit.
    result.status = exit_status(pid);
  }
  close(out[0]);
  close(err[0]);
  return result;
}

pid_t start_linscale(const std::vector<std::string>& args) {
  std::vector<std::string> argv_text = {LINSCALE_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of argv_text, which must therefore be complete before this loop
  // and stay unchanged until exec.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    reset_signals();
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

std::vector<std::string> temp_files_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* Pdir = opendir(folder.c_str());
  if (!Pdir) return names;
  const std::string marker = ".linscale-";
  while (const dirent* Pentry = readdir(Pdir)) {
    const std::string name = Pentry->d_name;
    const size_t at = name.rfind(marker);
    // For ".out.tga.linscale-aB3xY9" the marker is found at 8 and the length is 8 + 10 + 6 = 24. A
    // marker at 0 means there is no NAME part. rfind takes the last marker, so NAME may contain
    // one itself.
    if (name[0] != '.' || at == std::string::npos || at == 0 ||
        name.size() != at + marker.size() + 6)
      continue;
    bool random_part = true;
    for (size_t i = at + marker.size(); i < name.size(); ++i)
      random_part = random_part && std::isalnum(static_cast<unsigned char>(name[i]));
    if (random_part) names.push_back(name);
  }
  closedir(Pdir);
  return names;
}

// popen captures standard output only; standard error goes wherever the test's own goes unless
// shell_prefix redirects it.
RunResult run_linscale(const std::vector<std::string>& args, const std::string& shell_prefix) {
  RunResult result{"", -1};
  std::FILE* Ppipe = popen(command_line(args, shell_prefix).c_str(), "r");
  if (!Ppipe) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, Ppipe)) > 0) result.output.append(buffer, got);
  const int wait_status = pclose(Ppipe);
  if (wait_status != -1 && WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  return result;
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::FILE* Pfile = std::fopen(path.c_str(), "wb");
  if (!Pfile) return false;
  // An empty vector's data() may be null, which fwrite must not be given.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), Pfile) == bytes.size();
  // fclose is called first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail to reach the disk only then.
  return std::fclose(Pfile) == 0 && written;
}

bool read_file(const std::string& path, Bytes* Pbytes) {
  Pbytes->clear();
  std::FILE* Pfile = std::fopen(path.c_str(), "rb");
  if (!Pfile) return false;
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, Pfile)) > 0)
    Pbytes->insert(Pbytes->end(), buffer, buffer + got);
  // fread returns 0 both at the end and on an error, and only the stream can tell which, so this
  // is asked before closing.
  const bool ok = !std::ferror(Pfile);
  std::fclose(Pfile);
  return ok;
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is
// missing.
bool file_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

Bytes input_tga(uint8_t image_type, uint16_t width, uint16_t height, uint8_t bits_per_pixel,
                const Bytes& stored_pixels) {
  // 16 bits is grey with alpha and 32 is colour with alpha; either way 8 bits are alpha, giving a
  // descriptor of 0x28 below.
  const uint8_t alpha_bits = (bits_per_pixel == 16 || bits_per_pixel == 32) ? 8 : 0;
  Bytes file = {0, 0, image_type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put16(&file, width);
  put16(&file, height);
  file.push_back(bits_per_pixel);
  file.push_back(static_cast<uint8_t>(0x20 | alpha_bits));  // bit 5: top row first
  file.insert(file.end(), stored_pixels.begin(), stored_pixels.end());
  return file;
}

Bytes input_bmp_24(int32_t width, int32_t height, const Bytes& pixel_bytes) {
  Bytes file = {'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header. The size follows the data actually
  // supplied, not width x height, so a test can claim more pixels than it stores.
  put32(&file, static_cast<uint32_t>(54 + pixel_bytes.size()));  // file size
  put32(&file, 0);                                               // reserved
  put32(&file, 54);                                              // pixel data offset
  put32(&file, 40);                                              // BITMAPINFOHEADER
  put32(&file, static_cast<uint32_t>(width));
  put32(&file, static_cast<uint32_t>(height));
  put16(&file, 1);                              // planes
  put16(&file, 24);                             // bits per pixel
  for (int i = 0; i < 6; ++i) put32(&file, 0);  // no compression, sizes, resolution, palette
  file.insert(file.end(), pixel_bytes.begin(), pixel_bytes.end());
  return file;
}

// An even channel count means alpha. Unlike input_tga, the descriptor leaves bit 5 clear, so the
// rows are stored bottom first.
Bytes output_tga_header(uint16_t width, uint16_t height, int n) {
  const bool alpha = (n % 2 == 0);
  Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put16(&header, width);
  put16(&header, height);
  header.push_back(alpha ? 32 : 24);
  header.push_back(alpha ? 8 : 0);
  return header;
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

void ScratchDirTest::SetUp() {
  const char* Ptmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six X's in place, so pattern must be a writable string and holds the real
  // name afterwards.
  std::string pattern = std::string(Ptmp && *Ptmp ? Ptmp : "/tmp") + "/linscale_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  m_dir = pattern;
}

void ScratchDirTest::TearDown() {
  // With an error code remove_all reports failure without throwing, so a failed cleanup does not
  // fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(m_dir, ignored);
}

}  // namespace tool_test
