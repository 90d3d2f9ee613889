// The output is written whole or not at all: through a temporary file beside
// the file finally named, renamed over it, or in place where renaming would be
// wrong (pipes, devices, /proc's links) or impossible (a folder that takes no
// new files). Standard output holds nothing but the image when it is the output.
#include "files/write/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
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

bool fill_bytes(std::FILE* Pfile, const void* Pcontent) {
  const Bytes& bytes = *static_cast<const Bytes*>(Pcontent);
  return std::fwrite(bytes.data(), 1, bytes.size(), Pfile) == bytes.size();
}

// Writes half of the bytes, then reports a failed write.
bool fill_half_then_fail(std::FILE* Pfile, const void* Pcontent) {
  const Bytes& bytes = *static_cast<const Bytes*>(Pcontent);
  std::fwrite(bytes.data(), 1, bytes.size() / 2, Pfile);
  std::fflush(Pfile);
  return false;
}

// What one write_file_whole call told its observer. Calls are on the writing
// thread, so plain statics do.
std::vector<std::string> g_created, g_gone;
void note_created(const char* path) { g_created.push_back(path); }
void note_gone(const char* path) { g_gone.push_back(path); }
const linscale_cli::TempFileObserver RECORDER = {note_created, note_gone};

// While the content is being written: where the temporary file is and what
// the final name holds at that moment.
struct Snapshot {
  const Bytes* Pcontent;
  std::string final_path;
  Bytes final_during;
  bool temp_exists_during;
};

bool fill_and_look(std::FILE* Pfile, const void* Pcontext) {
  Snapshot* Psnap = const_cast<Snapshot*>(static_cast<const Snapshot*>(Pcontext));
  struct stat st;
  Psnap->temp_exists_during = !g_created.empty() && lstat(g_created.back().c_str(), &st) == 0;
  if (!read_file(Psnap->final_path, &Psnap->final_during)) Psnap->final_during.clear();
  return fill_bytes(Pfile, Psnap->Pcontent);
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool is_symlink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class OutputFile : public tool_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    g_created.clear();
    g_gone.clear();
    ASSERT_EQ(mkdir(path("elsewhere").c_str(), 0755), 0);
  }
  void expect_no_temp_files() {
    EXPECT_TRUE(temp_files_in(m_dir).empty()) << temp_files_in(m_dir)[0];
    EXPECT_TRUE(temp_files_in(path("elsewhere")).empty());
  }
};

// Each way of naming the output: the content lands in the file finally
// named, through a temporary file in that file's folder, and the old
// content stays visible until the rename.
TEST_F(OutputFile, ReplacesTheFileFinallyNamedThroughATemporaryFileBesideIt) {
  struct Case {
    const char* what;
    const char* given;   // the path written to
    const char* target;  // the file that must receive the content
    bool old_exists;
  };
  const Case cases[] = {
      {"new name", "new.tga", "new.tga", false},
      {"existing file", "old.tga", "old.tga", true},
      {"relative link to another folder", "link.tga", "elsewhere/target.txt", true},
      {"chain of links, one absolute", "chain.tga", "elsewhere/target.txt", true},
      {"dangling link", "dangling.tga", "elsewhere/new_target.tga", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(write_file(path("old.tga"), OLD));
    ASSERT_TRUE(write_file(path("elsewhere/target.txt"), OLD));
    unlink(path("new.tga").c_str());
    unlink(path("elsewhere/new_target.tga").c_str());
    unlink(path("link.tga").c_str());
    unlink(path("chain.tga").c_str());
    unlink(path("dangling.tga").c_str());
    ASSERT_EQ(symlink("elsewhere/target.txt", path("link.tga").c_str()), 0);
    ASSERT_EQ(symlink(path("link.tga").c_str(), path("chain.tga").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere/new_target.tga", path("dangling.tga").c_str()), 0);
    g_created.clear();
    g_gone.clear();

    const Bytes content = {'n', 'e', 'w', 0, 255, '\n'};
    Snapshot snap{&content, path(c.target), {}, false};
    ASSERT_TRUE(linscale_cli::write_file_whole(path(c.given).c_str(), fill_and_look, &snap,
                                               content.size(), &RECORDER))
        << c.what;
    Bytes written;
    ASSERT_TRUE(read_file(path(c.target), &written)) << c.what;
    EXPECT_EQ(written, content) << c.what;
    EXPECT_EQ(snap.final_during, c.old_exists ? OLD : Bytes()) << c.what;
    ASSERT_EQ(g_created.size(), 1u) << c.what;
    EXPECT_TRUE(snap.temp_exists_during) << c.what;
    EXPECT_EQ(folder_of(g_created[0]), folder_of(path(c.target))) << c.what;
    EXPECT_EQ(g_gone, g_created) << c.what;
    if (std::string(c.given) != c.target) {
      EXPECT_TRUE(is_symlink(path(c.given))) << c.what;
    }
    expect_no_temp_files();
  }
}

TEST_F(OutputFile, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  ASSERT_TRUE(write_file(path("old.tga"), OLD));
  ASSERT_TRUE(write_file(path("elsewhere/target.txt"), OLD));
  ASSERT_EQ(symlink("elsewhere/target.txt", path("link.tga").c_str()), 0);
  const Bytes content(100000, 7);
  for (const char* name : {"old.tga", "link.tga", "new.tga"}) {
    g_created.clear();
    g_gone.clear();
    EXPECT_FALSE(linscale_cli::write_file_whole(path(name).c_str(), fill_half_then_fail, &content,
                                                content.size(), &RECORDER))
        << name;
    EXPECT_EQ(g_created.size(), 1u) << name;
    EXPECT_EQ(g_gone, g_created) << name;
  }
  Bytes after;
  ASSERT_TRUE(read_file(path("old.tga"), &after));
  EXPECT_EQ(after, OLD);
  ASSERT_TRUE(read_file(path("elsewhere/target.txt"), &after));
  EXPECT_EQ(after, OLD);
  EXPECT_TRUE(is_symlink(path("link.tga")));
  EXPECT_FALSE(tool_test::file_exists(path("new.tga")));
  expect_no_temp_files();
}

// /proc/self/fd/N reads as a link to "NAME (deleted)" once the file is
// unlinked: following the text would create a stray file of that name. The
// write must go to the open file itself. A pipe's "pipe:[N]" likewise.
TEST_F(OutputFile, ProcLinksThatNameNoFileAreWrittenInPlace) {
  const std::string victim = path("deleted.tga");
  std::FILE* Pvictim = std::fopen(victim.c_str(), "w+b");
  ASSERT_NE(Pvictim, nullptr);
  ASSERT_EQ(unlink(victim.c_str()), 0);
  // Longer than the new content, which must not keep its tail.
  ASSERT_GE(std::fputs("an old and longer content", Pvictim), 0);
  ASSERT_EQ(std::fflush(Pvictim), 0);
  const Bytes content = {'i', 'm', 'a', 'g', 'e'};
  const std::string through = "/proc/self/fd/" + std::to_string(fileno(Pvictim));
  EXPECT_TRUE(linscale_cli::write_file_whole(through.c_str(), fill_bytes, &content, content.size(),
                                             &RECORDER));
  Bytes seen(64, 0);
  std::rewind(Pvictim);
  seen.resize(std::fread(seen.data(), 1, seen.size(), Pvictim));
  std::fclose(Pvictim);
  EXPECT_EQ(seen, content);
  EXPECT_FALSE(tool_test::file_exists(victim + " (deleted)"));

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string pipe_path = "/proc/self/fd/" + std::to_string(fds[1]);
  EXPECT_TRUE(linscale_cli::write_file_whole(pipe_path.c_str(), fill_bytes, &content,
                                             content.size(), &RECORDER));
  close(fds[1]);
  Bytes piped(16, 0);
  piped.resize(static_cast<size_t>(read(fds[0], piped.data(), piped.size())));
  close(fds[0]);
  EXPECT_EQ(piped, content);
  EXPECT_TRUE(g_created.empty()) << g_created[0];
  expect_no_temp_files();
}

TEST_F(OutputFile, DevicesAndFoldersAreNeverReplaced) {
  const Bytes content = {1, 2, 3};
  EXPECT_TRUE(
      linscale_cli::write_file_whole("/dev/null", fill_bytes, &content, content.size(), &RECORDER));
  EXPECT_FALSE(
      linscale_cli::write_file_whole("/dev/full", fill_bytes, &content, content.size(), &RECORDER));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(linscale_cli::write_file_whole(path("elsewhere").c_str(), fill_bytes, &content,
                                              content.size(), &RECORDER));
  EXPECT_EQ(errno, EISDIR);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(stat(path("elsewhere").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(g_created.empty());
}

// Writers without an observer share nothing: each one's file is whole, and
// the last rename wins.
TEST_F(OutputFile, ConcurrentThreadsLeaveOneWholeFile) {
  const std::string out = path("shared.tga");
  std::vector<Bytes> contents;
  for (int i = 0; i < 8; ++i) contents.push_back(Bytes(200000 + 1000 * i, static_cast<uint8_t>(i)));
  std::vector<std::thread> threads;
  bool ok[8] = {};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      ok[i] = linscale_cli::write_file_whole(out.c_str(), fill_bytes, &contents[i],
                                             contents[i].size(), nullptr);
    });
  for (std::thread& t : threads) t.join();
  for (bool each : ok) EXPECT_TRUE(each);
  Bytes result;
  ASSERT_TRUE(read_file(out, &result));
  bool matches_one = false;
  for (const Bytes& c : contents) matches_one = matches_one || result == c;
  EXPECT_TRUE(matches_one) << result.size() << " bytes";
  expect_no_temp_files();
}

// Through the tool: an RGB 2x2 image resized with "box" comes back exactly.
class OutputThroughTool : public tool_test::ScratchDirTest {
 protected:
  std::string write_input() {
    const std::string in = path("in.tga");
    EXPECT_TRUE(write_file(
        in, tool_test::input_tga(2, 2, 2, 24, {0, 0, 255, 0, 255, 0, 255, 0, 0, 30, 20, 10})));
    return in;
  }
  static Bytes expected_image() {
    return tool_test::concat(tool_test::output_tga_header(2, 2, 3),
                             {255, 0, 0, 30, 20, 10, 0, 0, 255, 0, 255, 0});
  }
  static std::string lines(const std::string& in, const std::string& out) {
    return tool_test::progress_lines(in, 2, 2, 3, out, 2, 2);
  }
  mode_t mode_of(const std::string& file) {
    struct stat st;
    EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
  }
};

TEST_F(OutputThroughTool, NewFilesFollowTheUmaskExistingFilesKeepModeAndOwner) {
  const std::string in = write_input();
  struct Case {
    const char* umask;
    mode_t expected;
  };
  for (const Case& c : {Case{"027", 0640}, Case{"0", 0666}, Case{"077", 0600}}) {
    const std::string out = path(std::string("new_") + c.umask + ".tga");
    const auto r = tool_test::run_linscale_split({in, out, "2", "2", "box"},
                                                 std::string("umask ") + c.umask + "; exec ");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(mode_of(out), c.expected) << "umask " << c.umask;
  }

  const std::string existing = path("existing.tga");
  ASSERT_TRUE(write_file(existing, OLD));
  ASSERT_EQ(chmod(existing.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(existing.c_str(), 1234, 5678), 0);
  }
  // A umask that would give another mode to a new file.
  const auto r = tool_test::run_linscale_split({in, existing, "2", "2", "box"}, "umask 077; exec ");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Bytes written;
  ASSERT_TRUE(read_file(existing, &written));
  EXPECT_EQ(written, expected_image());
  EXPECT_EQ(mode_of(existing), 0640u);
  if (root) {
    struct stat st;
    ASSERT_EQ(stat(existing.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
}

TEST_F(OutputThroughTool, LinkKeepsPointingAtItsTargetWhichGetsTheImage) {
  const std::string in = write_input();
  ASSERT_TRUE(write_file(path("target.txt"), OLD));
  ASSERT_EQ(symlink("target.txt", path("link.tga").c_str()), 0);
  const auto r = tool_test::run_linscale_split({in, path("link.tga"), "2", "2", "box"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines(in, path("link.tga")));
  Bytes written;
  ASSERT_TRUE(read_file(path("target.txt"), &written));
  EXPECT_EQ(written, expected_image());
  EXPECT_TRUE(is_symlink(path("link.tga")));
  EXPECT_TRUE(temp_files_in(m_dir).empty());
}

// When the image goes to standard output, every line goes to standard
// error, failures included; otherwise nothing changes.
TEST_F(OutputThroughTool, LinesMoveToStandardErrorWhenTheImageIsStandardOutput) {
  const std::string in = write_input();
  const Bytes image = expected_image();
  const std::string image_text(image.begin(), image.end());

  auto r = tool_test::run_linscale_split({in, path("out.tga"), "2", "2", "box"});
  EXPECT_EQ(r.out, lines(in, path("out.tga")));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
    r = tool_test::run_linscale_split({in, name, "2", "2", "box"});
    EXPECT_EQ(r.out, image_text) << name;
    EXPECT_EQ(r.err, lines(in, name)) << name;
    EXPECT_EQ(r.status, 0) << name;
  }

  r = tool_test::run_linscale_split({in, "/dev/stdout", "2", "2", "nonsense"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, tool_test::loading_line(in) + tool_test::resolution_line(2, 2, 3) +
                       tool_test::unknown_filter_line("nonsense"));
  EXPECT_EQ(r.status, 1);

  // Argument errors too, which come before anything is loaded.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{in, "/dev/stdout", "0", "2"},
        std::vector<std::string>{in, "/dev/stdout", "2"}}) {
    r = tool_test::run_linscale_split(args);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err == linscale_cli::MSG_INVALID_SIZE || r.err == linscale_cli::MSG_USAGE)
        << r.err;
    EXPECT_EQ(r.status, 1);
  }

  // Standard output redirected to the very file named as the output.
  const std::string out = path("redirected.tga");
  ASSERT_TRUE(write_file(out, OLD));
  r = tool_test::run_linscale_split({in, out, "2", "2", "box"}, "exec >'" + out + "'; ");
  EXPECT_EQ(r.err, lines(in, out));
  EXPECT_EQ(r.status, 0);
  Bytes written;
  ASSERT_TRUE(read_file(out, &written));
  EXPECT_EQ(written, image);
}

// Many runs at once on one name, with two different images: the file ends
// up as one of them, whole.
TEST_F(OutputThroughTool, ConcurrentRunsLeaveOneWholeImage) {
  const std::string seeds = LINSCALE_SEED_DIR;
  const std::string inputs[2] = {seeds + "/rgb.png", seeds + "/rgba.png"};
  Bytes expected[2];
  for (int i = 0; i < 2; ++i) {
    const std::string reference = path("reference" + std::to_string(i) + ".tga");
    const auto r = tool_test::run_linscale_split({inputs[i], reference, "1500", "1500", "box"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(read_file(reference, &expected[i]));
  }
  const std::string out = path("shared.tga");
  std::vector<pid_t> runs;
  for (int i = 0; i < 16; ++i)
    runs.push_back(tool_test::start_linscale({inputs[i % 2], out, "1500", "1500", "box"}));
  for (pid_t pid : runs) {
    ASSERT_GT(pid, 0);
    int wait_status = 0;
    ASSERT_EQ(waitpid(pid, &wait_status, 0), pid);
    EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << wait_status;
  }
  Bytes result;
  ASSERT_TRUE(read_file(out, &result));
  EXPECT_TRUE(result == expected[0] || result == expected[1]) << result.size() << " bytes";
  EXPECT_TRUE(temp_files_in(m_dir).empty());
}

// Permission bits do not hold root back, so these run the tool as "nobody".
class OutputAsOtherUser : public OutputThroughTool {
 protected:
  static constexpr int NOBODY = 65534;
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    OutputThroughTool::SetUp();
    ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
  }
  // Writes an old file anyone may write in folder (which takes no new files
  // from the tool's user), then has the tool write a 400 x 400 image there,
  // 480018 bytes, which must fail before a byte of the old file changes.
  void expect_refused_in_place(const std::string& folder, const std::string& shell_prefix) {
    const std::string in = write_input();
    const std::string out = folder + "/writable.tga";
    Bytes old(20000);
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(write_file(out, old));
    ASSERT_EQ(chmod(out.c_str(), 0666), 0);
    // An old time, which a later run of make must still see.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, out.c_str(), times, 0), 0);
    const auto r =
        tool_test::run_linscale_split({in, out, "400", "400", "box"}, shell_prefix, NOBODY);
    EXPECT_EQ(r.out, tool_test::progress_lines(in, 2, 2, 3, out, 400, 400) +
                         linscale_cli::MSG_WRITE_FAILED)
        << r.err;
    EXPECT_EQ(r.status, 1);
    Bytes after;
    ASSERT_TRUE(read_file(out, &after));
    EXPECT_TRUE(after == old) << "the old file is now " << after.size() << " bytes";
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
  }
};

// A folder that takes no new files, holding a file anyone may write: no
// temporary file can be made, so the file is written in place, and cut to
// the new length when the old one was longer.
TEST_F(OutputAsOtherUser, FileInAFolderWithoutRoomForATemporaryFileIsWrittenInPlace) {
  const std::string in = write_input();
  const std::string out = path("writable.tga");
  for (const Bytes& old : {OLD, Bytes(1000, 'x')}) {
    ASSERT_TRUE(write_file(out, old));
    ASSERT_EQ(chmod(out.c_str(), 0666), 0);
    struct stat before, after;
    ASSERT_EQ(stat(out.c_str(), &before), 0);
    const auto r = tool_test::run_linscale_split({in, out, "2", "2", "box"}, "", NOBODY);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    Bytes written;
    ASSERT_TRUE(read_file(out, &written));
    EXPECT_EQ(written, expected_image()) << old.size() << " old bytes";
    ASSERT_EQ(stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place, not replaced";
    EXPECT_EQ(after.st_uid, 0u);
  }
}

TEST_F(OutputAsOtherUser, FileSizeLimitRefusesAFileWrittenInPlaceUntouched) {
  expect_refused_in_place(m_dir, "ulimit -f 100; exec ");
}

// A filesystem of 64 KiB of its own, mounted here, so that it fills up.
struct SmallDisk {
  std::string folder;
  bool mounted;
  ~SmallDisk() {
    if (mounted) umount2(folder.c_str(), MNT_DETACH);
  }
};

TEST_F(OutputAsOtherUser, FullDiskRefusesAFileWrittenInPlaceUntouched) {
  SmallDisk disk{path("small_disk"), false};
  ASSERT_EQ(mkdir(disk.folder.c_str(), 0755), 0);
  disk.mounted = mount("tmpfs", disk.folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small filesystem: " << std::strerror(errno);
  expect_refused_in_place(disk.folder, "");
}

// A read-only file in a folder anyone may write to could be replaced, but is
// refused, as opening it for writing would be.
TEST_F(OutputAsOtherUser, ReadOnlyFileIsRefusedEvenWhereItCouldBeReplaced) {
  const std::string in = write_input();
  const std::string folder = path("open_to_all");
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const std::string out = folder + "/read_only.tga";
  ASSERT_TRUE(write_file(out, OLD));
  ASSERT_EQ(chmod(out.c_str(), 0444), 0);
  const auto r = tool_test::run_linscale_split({in, out, "2", "2", "box"}, "", NOBODY);
  EXPECT_EQ(r.out, lines(in, out) + linscale_cli::MSG_WRITE_FAILED);
  EXPECT_EQ(r.status, 1);
  Bytes after;
  ASSERT_TRUE(read_file(out, &after));
  EXPECT_EQ(after, OLD);
  EXPECT_TRUE(temp_files_in(folder).empty());
}

}  // namespace
