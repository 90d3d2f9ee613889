// Helpers for the tool's end-to-end tests: a scratch directory, small image
// files written byte by byte, and running the built linscale binary.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tool_test {

using Bytes = std::vector<uint8_t>;

// True in a cross build, where the tool runs under qemu-user (see
// tests/CMakeLists.txt): qemu needs address space of its own, so a capped
// address space tests qemu rather than the tool, and valgrind cannot run a
// foreign binary.
constexpr bool TOOL_UNDER_EMULATOR = LINSCALE_TOOL_UNDER_EMULATOR != 0;

struct RunResult {
  std::string output;  // everything the tool wrote to standard output
  int status;          // exit status, or -1 when it did not exit normally
};

// Runs linscale with args. shell_prefix is put in front of the command line
// (e.g. "ulimit -f 0; exec "); arguments are quoted for the shell.
RunResult run_linscale(const std::vector<std::string>& args, const std::string& shell_prefix = "");

// Standard output and standard error kept apart.
struct SplitRunResult {
  std::string out;
  std::string err;
  int status;  // exit status, or -1 when it did not exit normally
};

// Runs linscale as run_linscale does, with the signals it handles at their
// default actions. A run_as_id of 0 or more runs it under that user and group
// id (the caller must be root), so that permission bits apply to it.
SplitRunResult run_linscale_split(const std::vector<std::string>& args,
                                  const std::string& shell_prefix = "", int run_as_id = -1);

// Starts linscale in the background, without a shell, its output and errors
// discarded and the signals it handles at their default actions (a shell
// running the tests in the background ignores SIGINT). Returns the process
// id for waitpid, or -1.
pid_t start_linscale(const std::vector<std::string>& args);

// The names in folder of the tool's temporary files, ".NAME.linscale-XXXXXX".
std::vector<std::string> temp_files_in(const std::string& folder);

bool write_file(const std::string& path, const Bytes& bytes);
// False when the file cannot be read.
bool read_file(const std::string& path, Bytes* Pbytes);
bool file_exists(const std::string& path);

// An uncompressed TGA input: image type 2 (colour, pixels stored B,G,R[,A])
// or 3 (grey[, alpha]), rows stored top row first.
Bytes input_tga(uint8_t image_type, uint16_t width, uint16_t height, uint8_t bits_per_pixel,
                const Bytes& stored_pixels);

// A BMP whose header claims width x height at 24 bits, with pixel_bytes of data.
Bytes input_bmp_24(int32_t width, int32_t height, const Bytes& pixel_bytes);

// The header linscale writes for a width x height output of n channels.
Bytes output_tga_header(uint16_t width, uint16_t height, int n);

Bytes concat(const Bytes& a, const Bytes& b);

// A fresh directory per test, removed afterwards.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string& name) const { return m_dir + "/" + name; }
  std::string m_dir;
};

}  // namespace tool_test
