// A run ended part way through writing, by a signal or by a file-size limit,
// leaves the old file or the whole new one under the name, never a part of
// one; only SIGKILL, which nothing can catch, may leave a temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "message_lines.h"
#include "files/messages.h"
#include "tool_test_support.h"

namespace {

using tool_test::Bytes;
using tool_test::read_file;
using tool_test::temp_files_in;
using tool_test::write_file;

const Bytes OLD = {'o', 'l', 'd', '\n'};
const std::string RGBA_SEED = std::string(LINSCALE_SEED_DIR) + "/rgba.png";

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class OutputSignals : public tool_test::ScratchDirTest {};

// 400 x 400 RGBA is 640018 bytes, well over the limit of 100 blocks.
TEST_F(OutputSignals, FileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
  ASSERT_TRUE(write_file(path("existing.tga"), OLD));
  ASSERT_TRUE(write_file(path("target.txt"), OLD));
  ASSERT_EQ(symlink("target.txt", path("link.tga").c_str()), 0);
  for (const char* name : {"existing.tga", "link.tga", "new.tga"}) {
    const std::string out = path(name);
    // Signals at their default actions: an unhandled SIGXFSZ would kill the tool.
    const auto r =
        tool_test::run_linscale_split({RGBA_SEED, out, "400", "400"}, "ulimit -f 100; exec ");
    EXPECT_TRUE(ends_with(r.out, tool_test::writing_line(out) + linscale_cli::MSG_WRITE_FAILED))
        << name << ": " << r.out << r.err;
    EXPECT_EQ(r.status, 1) << name;
  }
  for (const char* name : {"existing.tga", "target.txt"}) {
    Bytes after;
    ASSERT_TRUE(read_file(path(name), &after));
    EXPECT_EQ(after, OLD) << name;
  }
  struct stat st;
  ASSERT_EQ(lstat(path("link.tga").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(tool_test::file_exists(path("new.tga")));
  EXPECT_TRUE(temp_files_in(m_dir).empty());
}

// Waits, polling, until the run's temporary file appears in folder or the
// run ends; the bound only keeps a broken build from hanging the suite.
bool wait_for_temp_file(const std::string& folder, pid_t pid) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < give_up) {
    if (!temp_files_in(folder).empty()) return true;
    int wait_status;
    if (waitpid(pid, &wait_status, WNOHANG) != 0) return false;
    const timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

// 5000 x 5000 RGBA, 100 MB: the write takes long enough to be interrupted.
TEST_F(OutputSignals, SignalDuringTheWriteLeavesTheOldFileWhole) {
  constexpr int SIDE = 5000;
  const std::string out = path("out.tga");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGKILL}) {
    const std::string name = strsignal(signal_number);
    ASSERT_TRUE(write_file(out, OLD));
    const pid_t pid = tool_test::start_linscale(
        {RGBA_SEED, out, std::to_string(SIDE), std::to_string(SIDE), "box"});
    ASSERT_GT(pid, 0);
    const bool writing = wait_for_temp_file(m_dir, pid);
    if (writing) kill(pid, signal_number);
    int wait_status = 0;
    ASSERT_EQ(waitpid(pid, &wait_status, 0), pid);
    ASSERT_TRUE(writing) << name << ": the run ended before writing, status " << wait_status;
    // The signal may come just after the rename, on a fast disk: then the run
    // has finished and the new file must be whole, which is checked below.
    const bool finished = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
    if (!finished) {
      ASSERT_TRUE(WIFSIGNALED(wait_status)) << name << ": status " << wait_status;
      EXPECT_EQ(WTERMSIG(wait_status), signal_number) << name;
    }

    Bytes after;
    ASSERT_TRUE(read_file(out, &after));
    // Killed while writing, so the rename has not happened; a whole new
    // file would be acceptable too, a part of one never.
    if (after != OLD || finished) {
      EXPECT_EQ(after.size(), 18u + 4u * SIDE * SIDE) << name;
      after.resize(18);
      EXPECT_EQ(after, tool_test::output_tga_header(SIDE, SIDE, 4)) << name;
    }
    const std::vector<std::string> temps = temp_files_in(m_dir);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
      (void)entry;
      ++entries;
    }
    // Nothing but the output and, after SIGKILL only, a temporary file.
    EXPECT_EQ(entries, 1 + temps.size()) << name;
    if (signal_number == SIGKILL && !finished) {
      EXPECT_EQ(temps.size(), 1u);
    } else {
      EXPECT_TRUE(temps.empty()) << name << " left " << temps[0];
    }
    for (const std::string& temp : temps) unlink(path(temp).c_str());
  }
}

}  // namespace
