// The embeddable run: the tool's lines in the caller's stream, the tool's
// file, and an outcome that names each failure, with the errno and path of a
// failed read or write.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "files/resize_file.h"
#include "tool_test_support.h"

namespace {

using tool_test::Bytes;

class ResizeFile : public tool_test::ScratchDirTest {};

// Runs resize_file with its lines collected; returns them.
std::string run_in_process(const linscale_cli::ResizeArgs& args, linscale_cli::RunOutcome* Poutcome,
                           linscale_cli::FileError* Pfile_error) {
  // open_memstream stores the buffer's address and length in Ptext and size, and these are
  // dependable only after a flush or close, so both stay untouched until then.
  char* Ptext = nullptr;
  size_t size = 0;
  FILE* Pmessages = open_memstream(&Ptext, &size);
  *Poutcome = linscale_cli::resize_file(args, Pmessages, Pfile_error);
  // Must come before the string is built: closing flushes the last lines and settles Ptext and
  // size.
  std::fclose(Pmessages);
  std::string text(Ptext, size);
  // The stream's buffer was allocated with malloc and outlives the stream, so it is released here,
  // once its text is copied.
  std::free(Ptext);
  return text;
}

// Each case runs twice on the same input, first through the built binary and then in this process,
// and the two are compared in lines, status and file bytes.
TEST_F(ResizeFile, SameLinesFilesAndFailuresAsTheTool) {
  Bytes pixels;
  // 53 is odd, so none of the 140 values repeats and a swapped channel or row changes the data; i
  // = 5 gives 265 % 256 = 9.
  for (int i = 0; i < 7 * 5 * 4; ++i) pixels.push_back(static_cast<uint8_t>(i * 53 % 256));
  ASSERT_TRUE(tool_test::write_file(path("in.tga"), tool_test::input_tga(2, 7, 5, 32, pixels)));
  ASSERT_TRUE(tool_test::write_file(path("garbage.png"), {'n', 'o', 'p', 'e'}));
  // Shrunk to width 1, this image and the next sit on either side of a limit: 16384 columns are
  // expected to give RUN_LIST_TOO_LONG, 16385 RUN_TOO_LARGE.
  ASSERT_TRUE(tool_test::write_file(path("wide.tga"),
                                    tool_test::input_tga(3, 16384, 1, 8, Bytes(16384, 9))));
  ASSERT_TRUE(tool_test::write_file(path("wider.tga"),
                                    tool_test::input_tga(3, 16385, 1, 8, Bytes(16385, 9))));
  struct Case {
    std::string in, out;
    int32_t width;
    const char* filter;
    linscale_cli::RunOutcome outcome;
    int error;  // the errno of a failed read (of in) or write (of out)
  };
  // An error of 0 marks failures that are not file errors: garbage.png is read without trouble and
  // fails later. "." is a directory, hence EISDIR, and "in.tga/out.tga" treats a regular file as a
  // folder, hence ENOTDIR.
  const Case cases[] = {
      {"in.tga", "out.tga", 3, "blackman", linscale_cli::RUN_DONE, 0},
      {"in.tga", "out.tga", 40, "mitchell", linscale_cli::RUN_DONE, 0},
      {"missing.png", "out.tga", 3, "blackman", linscale_cli::RUN_LOAD_FAILED, ENOENT},
      {".", "out.tga", 3, "blackman", linscale_cli::RUN_LOAD_FAILED, EISDIR},
      {"garbage.png", "out.tga", 3, "blackman", linscale_cli::RUN_LOAD_FAILED, 0},
      {"in.tga", "out.tga", 0, "blackman", linscale_cli::RUN_INVALID_SIZE, 0},
      {"in.tga", "out.tga", 3, "Blackman", linscale_cli::RUN_UNKNOWN_FILTER, 0},
      {"wide.tga", "out.tga", 1, "blackman", linscale_cli::RUN_LIST_TOO_LONG, 0},
      {"wider.tga", "out.tga", 1, "blackman", linscale_cli::RUN_TOO_LARGE, 0},
      {"in.tga", "no/out.tga", 3, "blackman", linscale_cli::RUN_WRITE_FAILED, ENOENT},
      {"in.tga", "in.tga/out.tga", 3, "blackman", linscale_cli::RUN_WRITE_FAILED, ENOTDIR},
  };
  for (const Case& c : cases) {
    const std::string in = path(c.in), out = path(c.out);
    // The tool writes beside, unless it is to fail where this run fails.
    const std::string tool_out =
        c.outcome == linscale_cli::RUN_WRITE_FAILED ? out : path("tool.tga");
    const tool_test::RunResult tool =
        tool_test::run_linscale({in, tool_out, std::to_string(c.width), "9", c.filter});
    Bytes expected;
    if (tool.status == 0) {
      ASSERT_TRUE(tool_test::read_file(tool_out, &expected));
    }

    const linscale_cli::ResizeArgs args{in.c_str(), out.c_str(), c.width, 9, c.filter};
    linscale_cli::RunOutcome outcome;
    // Neither value is an expected result, so the checks below show that the run sets both fields,
    // on success too.
    linscale_cli::FileError file_error{-1, "not set"};
    std::string lines = run_in_process(args, &outcome, &file_error);
    EXPECT_EQ(outcome, c.outcome) << c.in << " " << c.width << " " << c.filter;
    EXPECT_EQ(file_error.error, c.error) << c.in << " " << c.out;
    if (c.error == 0) {
      EXPECT_EQ(file_error.path, nullptr) << c.in << " " << c.out;
    } else {
      const bool writing = c.outcome == linscale_cli::RUN_WRITE_FAILED;
      // Compares addresses, not text: the reported path has to be the very pointer passed in args.
      EXPECT_EQ(file_error.path, writing ? args.output_path : args.input_path) << c.in;
    }
    // The same lines, but for the output name in the last progress line.
    const size_t name = lines.find(out);
    // When writing is to fail, out and tool_out are equal and this changes nothing.
    if (name != std::string::npos) lines.replace(name, out.size(), tool_out);
    EXPECT_EQ(lines, tool.output) << c.in;
    EXPECT_EQ(tool.status, c.outcome == linscale_cli::RUN_DONE ? 0 : 1) << c.in;
    Bytes written;
    // read_file is false for a file that does not exist, so a failed run must leave no output
    // behind.
    EXPECT_EQ(tool_test::read_file(out, &written), c.outcome == linscale_cli::RUN_DONE) << c.in;
    if (c.outcome == linscale_cli::RUN_DONE) {
      EXPECT_EQ(written, expected) << c.filter;
    }
    // The cases share out.tga; a leftover from a successful one would make the check above fail in
    // the next failing one. Where there is nothing to remove, the error is ignored.
    std::remove(out.c_str());
    std::remove(tool_out.c_str());
    EXPECT_TRUE(tool_test::temp_files_in(m_dir).empty()) << c.in;
  }
}

}  // namespace
