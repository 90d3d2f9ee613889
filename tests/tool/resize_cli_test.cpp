// End-to-end tests: run the built linscale binary on images written here and
// compare its standard output, exit status and output file byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "files/version.h"
#include "linscale/filters.h"
#include "message_lines.h"
#include "files/messages.h"
#include "png_fixture.h"
#include "tool_test_support.h"

namespace {

using tool_test::Bytes;
using tool_test::concat;
using tool_test::input_bmp_24;
using tool_test::input_tga;
using tool_test::loading_line;
using tool_test::message;
using tool_test::output_tga_header;
using tool_test::progress_lines;
using tool_test::read_file;
using tool_test::run_linscale;
using tool_test::resolution_line;
using tool_test::RunResult;
using tool_test::write_file;
using namespace linscale_cli;

class ResizeCli : public tool_test::ScratchDirTest {
 protected:
  // A 2x2 RGB image; its TGA stores B,G,R.
  std::string write_rgb_2x2() {
    const std::string in = path("rgb.tga");
    EXPECT_TRUE(
        write_file(in, input_tga(2, 2, 2, 24, {0, 0, 255, 0, 255, 0, 255, 0, 0, 30, 20, 10})));
    return in;
  }
};

TEST_F(ResizeCli, ArgumentErrorsNeedNoInputFile) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  const char* const USAGE = MSG_USAGE;
  const char* const INVALID_SIZE = MSG_INVALID_SIZE;
  const std::string missing = path("missing.png");
  const std::string out = path("out.tga");
  const Case cases[] = {
      {{}, USAGE},
      {{missing, out, "4"}, USAGE},
      // The flags count only alone.
      {{"--help", "extra"}, USAGE},
      {{"--version", out, "4"}, USAGE},
      {{"-h"}, USAGE},
      {{"--HELP"}, USAGE},
      {{"--help", out, "x", "4"}, INVALID_SIZE},
      {{missing, out, "16385", "4"}, INVALID_SIZE},
      {{missing, out, "4", "16385"}, INVALID_SIZE},
      {{missing, out, "0", "4"}, INVALID_SIZE},
      {{missing, out, "4", "-3"}, INVALID_SIZE},
      {{missing, out, "abc", "4"}, INVALID_SIZE},
      {{missing, out, "4", "99999999999"}, INVALID_SIZE},
      {{missing, out, "-99999999999", "4"}, INVALID_SIZE},
      {{missing, out, "4294967297", "4"}, INVALID_SIZE},  // 2^32 + 1 must not wrap to 1
  };
  for (const Case& c : cases) {
    const RunResult r = run_linscale(c.args);
    EXPECT_EQ(r.output, c.expected) << "args: " << testing::PrintToString(c.args);
    EXPECT_EQ(r.status, 1) << "args: " << testing::PrintToString(c.args);
  }
  EXPECT_FALSE(tool_test::file_exists(out));
}

TEST_F(ResizeCli, HelpListsEveryFilterAndTheDefault) {
  const tool_test::SplitRunResult r = tool_test::run_linscale_split({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The usage and the largest size first, the default filter last.
  const std::string head = std::string(MSG_HELP_USAGE) + message(MSG_HELP_ABOUT, 16384);
  const std::string tail = std::string(MSG_LINE_END) + message(MSG_HELP_DEFAULT, "blackman");
  ASSERT_GE(r.out.size(), head.size() + tail.size()) << r.out;
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // Between them exactly the engine's names in its order, the list wrapped
  // onto indented lines.
  std::string listed = r.out.substr(head.size(), r.out.size() - head.size() - tail.size());
  const std::string wrap = message(MSG_HELP_FILTER_WRAP, "");
  const std::string next = message(MSG_HELP_FILTER_NEXT, "");
  for (size_t at; (at = listed.find(wrap)) != std::string::npos;)
    listed.replace(at, wrap.size(), next);
  std::string expected;
  for (int32_t i = 0; i < linscale::filter_count(); ++i)
    expected += message(i ? MSG_HELP_FILTER_NEXT : MSG_HELP_FILTERS, linscale::filter_name_at(i));
  EXPECT_EQ(listed, expected);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(line.size(), 79u) << "too long for a terminal: " << line;
}

TEST_F(ResizeCli, VersionIsTheProjectVersion) {
  const tool_test::SplitRunResult r = tool_test::run_linscale_split({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string("linscale ") + linscale_cli::TOOL_VERSION + "\n");
  // Filled in by the build from project(... VERSION ...): digits and dots.
  const std::string version = linscale_cli::TOOL_VERSION;
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
}

TEST_F(ResizeCli, HelpAndVersionFailWhenTheyCannotBeWritten) {
  for (const char* flag : {"--help", "--version"}) {
    const tool_test::SplitRunResult r =
        tool_test::run_linscale_split({flag}, "exec > /dev/full; exec ");
    EXPECT_EQ(r.status, 1) << flag;
  }
}

TEST_F(ResizeCli, FlagsAmongOtherArgumentsAreAnInputPath) {
  const std::string out = path("out.tga");
  const RunResult r = run_linscale({"--help", out, "4", "4"});
  EXPECT_EQ(r.output, loading_line("--help") + MSG_LOAD_FAILED);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(tool_test::file_exists(out));
}

TEST_F(ResizeCli, SizeArgumentsAtTheLimitsAreAccepted) {
  const std::string in = path("grey1.tga");
  ASSERT_TRUE(write_file(in, input_tga(3, 1, 1, 8, {200})));
  struct Case {
    const char* width;
    const char* height;
    uint16_t parsed_width;
    uint16_t parsed_height;
  };
  const Case cases[] = {{"16384", "1", 16384, 1}, {"1", "16384", 1, 16384}, {"64px", " +2", 64, 2}};
  for (const Case& c : cases) {
    const std::string out = path("sized.tga");
    const RunResult r = run_linscale({in, out, c.width, c.height, "box"});
    const std::string target =
        std::to_string(c.parsed_width) + "x" + std::to_string(c.parsed_height);
    EXPECT_EQ(r.output, progress_lines(in, 1, 1, 1, out, c.parsed_width, c.parsed_height));
    EXPECT_EQ(r.status, 0);
    Bytes written;
    ASSERT_TRUE(read_file(out, &written));
    ASSERT_EQ(written.size(), 18u + 3u * c.parsed_width * c.parsed_height) << target;
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 18),
              output_tga_header(c.parsed_width, c.parsed_height, 1));
    // A single grey sample stays the same at every size.
    for (size_t i = 18; i < written.size(); ++i) ASSERT_EQ(written[i], 200) << target << " @" << i;
  }
}

TEST_F(ResizeCli, UnreadableInputsFailToLoad) {
  const std::string text = path("notes.txt");
  ASSERT_TRUE(write_file(text, {'h', 'e', 'l', 'l', 'o', '\n'}));
  const std::string truncated_header = path("short.bmp");
  ASSERT_TRUE(write_file(truncated_header, {'B', 'M', 0, 0}));
  for (const std::string& in : {path("missing.png"), text, truncated_header}) {
    const std::string out = path("out.tga");
    const RunResult r = run_linscale({in, out, "4", "4"});
    EXPECT_EQ(r.output, loading_line(in) + MSG_LOAD_FAILED);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(tool_test::file_exists(out));
  }
}

TEST_F(ResizeCli, OversizedHeadersAreRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    Bytes file;
    unsigned width, height, channels;
  };
  // Headers only: no pixel data follows. 100000 x 100000 x 3 would be 30 GB.
  const Case cases[] = {
      {"wide.tga", input_tga(3, 16385, 1, 8, {}), 16385, 1, 1},
      {"tall.tga", input_tga(2, 1, 16385, 32, {}), 1, 16385, 4},
      {"huge.bmp", input_bmp_24(100000, 100000, {}), 100000, 100000, 3},
  };
  for (const Case& c : cases) {
    const std::string in = path(c.name);
    ASSERT_TRUE(write_file(in, c.file));
    const RunResult r = run_linscale({in, path("out.tga"), "4", "4"});
    EXPECT_EQ(r.output,
              loading_line(in) + resolution_line(c.width, c.height, c.channels) + MSG_TOO_LARGE);
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(ResizeCli, EmptyDecodedImageIsRefused) {
  // stb_image decodes a BMP of width 0 into zero pixels.
  const std::string in = path("empty.bmp");
  ASSERT_TRUE(write_file(in, input_bmp_24(0, 1, {})));
  const RunResult r = run_linscale({in, path("out.tga"), "4", "4"});
  EXPECT_EQ(r.output, loading_line(in) + resolution_line(0, 1, 3) + MSG_NO_PIXELS);
  EXPECT_EQ(r.status, 1);
}

TEST_F(ResizeCli, ExhaustedMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
  if (tool_test::TOOL_UNDER_EMULATOR) {
    GTEST_SKIP() << "qemu needs address space of its own: a cap would test qemu, not the tool";
  }
  // Under a 128 MB address-space limit: decoding an 8192 x 8192 RGB PNG (a
  // small file, all zeros) needs 192 MB, and the TGA file of a 16384 x 16384
  // grey output (three bytes a pixel) needs 768 MB. The PNG is marked
  // interlaced, so that it is decoded whole (a plain one streams through in a
  // few rows); the decoder runs out of memory before it finds its data short.
  const std::string huge = path("huge.png");
  Bytes huge_png = tool_test::make_png({8192, 8192, 2, 8, {}, {}});
  huge_png[28] = 1;  // IHDR's interlace method; the decoder ignores the CRC
  ASSERT_TRUE(write_file(huge, huge_png));
  const std::string dot = path("dot.tga");
  ASSERT_TRUE(write_file(dot, input_tga(3, 1, 1, 8, {99})));
  const std::string out = path("out.tga");
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {{huge, out, "4", "4"}, loading_line(huge) + MSG_OUT_OF_MEMORY},
      {{dot, out, "16384", "16384", "box"},
       loading_line(dot) + resolution_line(1, 1, 1) + MSG_OUT_OF_MEMORY},
  };
  for (const Case& c : cases) {
    const RunResult r = run_linscale(c.args, "ulimit -v 131072; exec ");
    EXPECT_EQ(r.output, c.expected);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(tool_test::file_exists(out));
  }
}

TEST_F(ResizeCli, EngineSetupFailuresLeaveAnExistingOutputAlone) {
  const std::string rgb = path("rgb.tga");
  ASSERT_TRUE(write_file(rgb, input_tga(2, 2, 2, 24, Bytes(12, 50))));
  // 16384 -> 1 with blackman needs a list of ~98000 entries.
  const std::string wide = path("wide.tga");
  ASSERT_TRUE(write_file(wide, input_tga(3, 16384, 1, 8, Bytes(16384, 90))));
  const std::string out = path("keep.tga");
  const Bytes previous = {'k', 'e', 'e', 'p'};
  ASSERT_TRUE(write_file(out, previous));

  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {{rgb, out, "1", "1", "Blackman"},
       loading_line(rgb) + resolution_line(2, 2, 3) + tool_test::unknown_filter_line("Blackman")},
      {{rgb, out, "1", "1", ""},
       loading_line(rgb) + resolution_line(2, 2, 3) + tool_test::unknown_filter_line("")},
      {{wide, out, "1", "1"},
       loading_line(wide) + resolution_line(16384, 1, 1) +
           tool_test::list_too_long_line("blackman")},
  };
  for (const Case& c : cases) {
    const RunResult r = run_linscale(c.args);
    EXPECT_EQ(r.output, c.expected);
    EXPECT_EQ(r.status, 1);
    Bytes after;
    ASSERT_TRUE(read_file(out, &after));
    EXPECT_EQ(after, previous);
  }
}

TEST_F(ResizeCli, UnwritableOutputsFailAfterAllProgressLines) {
  const std::string in = write_rgb_2x2();
  const std::string missing_dir = path("no/such/dir/out.tga");
  for (const std::string& out : {missing_dir, std::string("/dev/full")}) {
    const RunResult r = run_linscale({in, out, "3", "1"});
    EXPECT_EQ(r.output,
              progress_lines(in, 2, 2, 3, out, 3, 1) + MSG_WRITE_FAILED);
    EXPECT_EQ(r.status, 1);
  }
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a failed write must not remove a device";
}

TEST_F(ResizeCli, FailedWriteLeavesNoFileUnderTheName) {
  const std::string in = write_rgb_2x2();
  const std::string out = path("partial.tga");
  // A file can be created but not one byte written to it; the tool ignores
  // SIGXFSZ, so the write fails with an error instead of killing it.
  const RunResult r = run_linscale({in, out, "2", "2", "box"}, "ulimit -f 0; exec ");
  EXPECT_EQ(r.output,
            progress_lines(in, 2, 2, 3, out, 2, 2) + MSG_WRITE_FAILED);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(tool_test::file_exists(out));
}

// Same size with "box": every sample passes the engines unchanged, so each
// byte comes back except colour byte 1, which is 0 after the round trip.
TEST_F(ResizeCli, IdentityResizeGivesExactBytesForEachChannelCount) {
  struct Case {
    const char* name;
    Bytes input;
    const char* width;
    const char* height;
    const char* channels;
    Bytes expected;
  };
  // One line per stored row.
  // clang-format off
  const Case cases[] = {
      // Grey 3x2, rows 0 1 128 / 200 254 255: three equal bytes, bottom row first.
      {"grey.tga", input_tga(3, 3, 2, 8, {0, 1, 128, 200, 254, 255}),
       "3", "2", "1",
       {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0,
        200, 200, 200, 254, 254, 254, 255, 255, 255,
        0, 0, 0, 0, 0, 0, 128, 128, 128}},
      // Grey+alpha 2x2, (G,A) rows (10,1) (1,128) / (255,0) (77,255): alpha 1 survives.
      {"grey_alpha.tga", input_tga(3, 2, 2, 16, {10, 1, 1, 128, 255, 0, 77, 255}),
       "2", "2", "2",
       {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8,
        255, 255, 255, 0, 77, 77, 77, 255,
        10, 10, 10, 1, 0, 0, 0, 128}},
      // RGB 2x2, red green / blue (10,20,30); input and output store B,G,R.
      {"rgb.tga", input_tga(2, 2, 2, 24, {0, 0, 255, 0, 255, 0, 255, 0, 0, 30, 20, 10}),
       "2", "2", "3",
       {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0,
        255, 0, 0, 30, 20, 10,
        0, 0, 255, 0, 255, 0}},
      // RGBA 2x2, (255,128,0,255) (0,0,0,0) / (12,34,56,78) (255,255,255,1).
      {"rgba.tga",
       input_tga(2, 2, 2, 32, {0, 128, 255, 255, 0, 0, 0, 0, 56, 34, 12, 78, 255, 255, 255, 1}),
       "2", "2", "4",
       {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8,
        56, 34, 12, 78, 255, 255, 255, 1,
        0, 128, 255, 255, 0, 0, 0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string in = path(c.name);
    ASSERT_TRUE(write_file(in, c.input));
    const std::string out = path(std::string("out_") + c.name);
    const RunResult r = run_linscale({in, out, c.width, c.height, "box"});
    const unsigned w = std::stoul(c.width), h = std::stoul(c.height);
    EXPECT_EQ(r.output, progress_lines(in, w, h, std::stoul(c.channels), out, w, h)) << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    Bytes written;
    ASSERT_TRUE(read_file(out, &written)) << c.name;
    EXPECT_EQ(written, c.expected) << c.name;
  }
}

TEST_F(ResizeCli, AveragingHappensInLinearLight) {
  // RGBA columns alternate R 0/255 and A 0/255 over constant G 128, B 255;
  // "box" 4 -> 2 averages each pair with weights 1/2. Linear 0.5 encodes to
  // 172 (not 128), alpha averages linearly to 128, G and B stay.
  const std::string in = path("columns.tga");
  const Bytes column_pair = {255, 128, 0, 0, 255, 128, 255, 255};  // stored B,G,R,A
  ASSERT_TRUE(write_file(in, input_tga(2, 4, 1, 32, concat(column_pair, column_pair))));
  const std::string out = path("half.tga");
  const RunResult r = run_linscale({in, out, "2", "1", "box"});
  EXPECT_EQ(r.output, progress_lines(in, 4, 1, 4, out, 2, 1));
  EXPECT_EQ(r.status, 0);
  Bytes written;
  ASSERT_TRUE(read_file(out, &written));
  EXPECT_EQ(written, concat(output_tga_header(2, 1, 4), {255, 128, 172, 128, 255, 128, 172, 128}));
}

TEST_F(ResizeCli, DefaultFilterIsBlackmanAndExtraArgumentsAreIgnored) {
  // An 8x8 grey pattern with detail, so that filters give different results.
  Bytes pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      pixels.push_back(static_cast<uint8_t>(((x * 37 + y * 91) % 7) * 40));
  const std::string in = path("pattern.tga");
  ASSERT_TRUE(write_file(in, input_tga(3, 8, 8, 8, pixels)));

  struct Case {
    std::vector<std::string> extra;
    const char* out;
  };
  const Case cases[] = {{{}, "default.tga"},
                        {{"blackman"}, "blackman.tga"},
                        {{"blackman", "unused", "args"}, "extra.tga"},
                        {{"box"}, "box.tga"}};
  Bytes results[4];
  for (int i = 0; i < 4; ++i) {
    std::vector<std::string> args = {in, path(cases[i].out), "3", "5"};
    args.insert(args.end(), cases[i].extra.begin(), cases[i].extra.end());
    const RunResult r = run_linscale(args);
    EXPECT_EQ(r.output, progress_lines(in, 8, 8, 1, path(cases[i].out), 3, 5));
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(read_file(path(cases[i].out), &results[i]));
    EXPECT_EQ(results[i].size(), 18u + 3u * 3u * 5u);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[2], results[1]);
  EXPECT_NE(results[3], results[1]) << "box and blackman must differ on this pattern";
}

TEST_F(ResizeCli, OutputGoesToExactlyTheNameGivenOrAPipe) {
  const std::string in = write_rgb_2x2();
  const Bytes expected =
      concat(output_tga_header(2, 2, 3), {255, 0, 0, 30, 20, 10, 0, 0, 255, 0, 255, 0});
  const std::string plain = path("result.image");
  RunResult r = run_linscale({in, plain, "2", "2", "box"});
  EXPECT_EQ(r.output, progress_lines(in, 2, 2, 3, plain, 2, 2));
  EXPECT_EQ(r.status, 0);
  Bytes written;
  ASSERT_TRUE(read_file(plain, &written));
  EXPECT_EQ(written, expected);
  EXPECT_FALSE(tool_test::file_exists(plain + ".tga"));

  // Standard output is a pipe here: it holds the image alone, the lines go
  // to standard error (output_file_test.cpp checks them there).
  r = run_linscale({in, "/dev/stdout", "2", "2", "box"});
  EXPECT_EQ(r.output, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
