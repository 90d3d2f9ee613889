// linscale-thumb: its arguments, the output names and refusals planned
// before any work, the run over many files (in-process and as the built
// binary), and its manual against the lines it prints.
#ifdef LINSCALE_THUMB_BINARY  // defined where linscale-thumb is built

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "files/version.h"
#include "linscale/filters.h"
#include "linscale/thumbnail.h"
#include "thumb_command/output_plan.h"
#include "thumb_command/thumb_arguments.h"
#include "thumb_command/thumb_messages.h"
#include "thumb_command/thumb_run.h"

namespace {

using namespace linscale_thumb_cli;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened reads as an empty string, the same as an empty file, so a test that
// compares two files must also check that one of them is not empty.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ASSERT_TRUE needs a function returning void and leaves only this helper: after a failed write
// the calling test is marked failed but carries on.
void write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// True for folders as well as files, which is how tests check that no output folder was made. stat
// follows symbolic links, so a link whose target is gone counts as absent, as does a path that
// stat fails on for another reason.
bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// An uncompressed true-colour TGA, top row first, with a pattern that
// differs per seed so that every input makes a different thumbnail.
Bytes tga_image(uint16_t width, uint16_t height, uint32_t seed) {
  // The 18-byte TGA header. Width and height go low byte first, so a width of 300 (0x012c) is
  // stored as 0x2c, 0x01. 24 is the bits per pixel, matching the three bytes pushed for each pixel
  // below, and 0x20 marks the top row as first.
  Bytes bytes = {0,
                 0,
                 2,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 static_cast<uint8_t>(width),
                 static_cast<uint8_t>(width >> 8),
                 static_cast<uint8_t>(height),
                 static_cast<uint8_t>(height >> 8),
                 24,
                 0x20};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The casts keep the low eight bits, so values wrap: at x = 40, seed 0 gives 280, stored as
      // 24, and seed 1 gives 311, stored as 55. Equal arguments give equal bytes, which lets a
      // test rebuild an input to compare it with the file on disk.
      bytes.push_back(static_cast<uint8_t>(x * 7 + seed * 31));
      bytes.push_back(static_cast<uint8_t>(y * 5 + seed * 17));
      bytes.push_back(static_cast<uint8_t>((x ^ y) * 3 + seed));
    }
  }
  return bytes;
}

// "" for equal files, else where they first differ (files are too long to print).
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return std::string();
  // When one text is the beginning of the other, the loop stops at the shorter length: "abc"
  // against "abcd" reports sizes 3 and 4 and byte 3.
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at byte " + std::to_string(at);
}

// The command in-process, its two streams captured.
struct InProcess {
  // From run_in_process this is what the command function returned; from run_binary it is the
  // process's exit code, or -1 when there was no normal exit.
  int status;
  std::string out;
  std::string err;
};

// Takes the arguments by value because the program name is put in front, as a real argv has it.
// The strings themselves are not copied, so they must outlive the call.
InProcess run_in_process(std::vector<const char*> args) {
  args.insert(args.begin(), "linscale-thumb");
  char* Pout_text = nullptr;
  char* Perr_text = nullptr;
  size_t out_size = 0, err_size = 0;
  // open_memstream sets the pointer and the size reliably only on a flush or close. Both streams
  // are therefore closed before the text is copied out, and the buffers, which belong to the
  // caller, are freed after that.
  std::FILE* Pout = open_memstream(&Pout_text, &out_size);
  std::FILE* Perr = open_memstream(&Perr_text, &err_size);
  InProcess result;
  result.status = run_thumb_command(static_cast<int>(args.size()), args.data(), Pout, Perr);
  std::fclose(Pout);
  std::fclose(Perr);
  result.out.assign(Pout_text, out_size);
  result.err.assign(Perr_text, err_size);
  std::free(Pout_text);
  std::free(Perr_text);
  return result;
}

// Inside single quotes the shell treats every character but the single quote as plain text. Each
// such quote closes the string, adds an escaped quote and opens the string again: it's becomes
// 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A fresh folder per test, removed afterwards.
class ThumbScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // string literal. m_dir is set only once the folder exists.
    char folder[] = "/tmp/linscale-thumb-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_dir = folder;
  }
  void TearDown() override {
    // The chmod comes first so that rm can enter and empty folders whose permissions a test took
    // away. With ';' between them the shell's exit status is that of rm, so only a failed removal
    // fails the assertion.
    ASSERT_EQ(
        std::system(
            ("chmod -R u+rwx " + shell_quoted(m_dir) + "; rm -rf " + shell_quoted(m_dir)).c_str()),
        0);
  }
  std::string path(const std::string& name) const { return m_dir + "/" + name; }

  // The built binary run in the scratch folder, so relative names land there.
  InProcess run_binary(const std::vector<std::string>& args) const {
    // The cd makes relative names in args, and in the messages printed, relative to the scratch
    // folder. It also applies to the binary's own path, so a relative LINSCALE_THUMB_BINARY would
    // be looked up from there. If the cd fails, '&&' keeps the binary from running at all.
    std::string command =
        "cd " + shell_quoted(m_dir) + " && " + shell_quoted(LINSCALE_THUMB_BINARY);
    for (const std::string& arg : args) command += " " + shell_quoted(arg);
    command += " > " + shell_quoted(m_dir + "/.stdout") + " 2> " + shell_quoted(m_dir + "/.stderr");
    const int raw = std::system(command.c_str());
    InProcess result;
    // std::system returns a wait status, not an exit code, so it has to be unpacked. The -1 for an
    // abnormal end equals no exit code a process can return.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_text(m_dir + "/.stdout");
    result.err = read_text(m_dir + "/.stderr");
    // The captures live in the scratch folder too; removing them leaves only what the test and the
    // command made, and the next run starts without old text.
    std::remove((m_dir + "/.stdout").c_str());
    std::remove((m_dir + "/.stderr").c_str());
    return result;
  }

  // Absolute and without a trailing slash; path() adds the separator. TearDown deletes everything
  // below it, so nothing but SetUp should assign it.
  std::string m_dir;
};

// ---------------------------------------------------------------- arguments

TEST(ThumbArguments, ValidCommandLines) {
  struct Case {
    std::vector<const char*> args;
    // Each case brings its own assertions, so it looks only at the fields its arguments bear on.
    // An ASSERT in one of these lambdas ends that lambda, not the loop over the cases.
    std::function<void(const ThumbArguments&)> check;
  };
  const Case cases[] = {
      {{"a.jpg"},
       [](const ThumbArguments& a) {
         ASSERT_EQ(a.inputs, (std::vector<const char*>{"a.jpg"}));
         EXPECT_EQ(a.options.width, 256);
         EXPECT_EQ(a.options.height, 256);
         EXPECT_EQ(a.options.fit, linscale::FIT_INSIDE);
         EXPECT_EQ(a.output_pattern, nullptr);
         // 0 means that no job count was given. The parser refuses -j 0, so it cannot come from
         // the command line, and effective_jobs turns it into a number based on the cores.
         EXPECT_EQ(a.jobs, 0);
         EXPECT_STREQ(a.options.filter_name, THUMB_DEFAULT_FILTER);
         // -1 lies outside the accepted 1 to 100, so it can only mean that no quality was asked
         // for.
         EXPECT_EQ(a.options.quality, -1);
         EXPECT_EQ(a.options.max_pixels, linscale::DEFAULT_MAX_PIXELS);
         EXPECT_TRUE(a.options.rotate);
         EXPECT_TRUE(a.options.subsample);
       }},
      // Options anywhere among the files; flags.
      {{"a", "-s", "256x192!", "b", "--crop", "--no-enlarge", "--lossless", "--progressive",
        "--keep-metadata", "--keep-profile", "--no-rotate", "c"},
       [](const ThumbArguments& a) {
         // The inputs keep their order once the options between them are taken out. 256x192! is
         // one value, and its '!' is what selects FIT_EXACT.
         EXPECT_EQ(a.inputs, (std::vector<const char*>{"a", "b", "c"}));
         EXPECT_EQ(a.options.width, 256);
         EXPECT_EQ(a.options.height, 192);
         EXPECT_EQ(a.options.fit, linscale::FIT_EXACT);
         EXPECT_TRUE(a.options.crop && a.options.no_enlarge && a.options.lossless &&
                     a.options.progressive && a.options.keep_metadata && a.options.keep_profile);
         EXPECT_FALSE(a.options.rotate);
       }},
      // Values attached, after '=' or apart; limits of each range.
      {{"--size=x100", "-q1", "--png-level", "9", "-j1024", "--max-pixels=18446744073709551615",
        "-o", "out/%s.webp", "--quality=100", "--png-level=0", "a"},
       [](const ThumbArguments& a) {
         EXPECT_EQ(a.options.height, 100);
         EXPECT_EQ(a.options.fit, linscale::FIT_HEIGHT);
         EXPECT_EQ(a.options.quality, 100);  // the last one counts
         // Given first as 9 and then as 0, so both ends of the range pass the parser although only
         // the later one can be seen here. In the same way -q1 is replaced by --quality=100: the
         // short and long spellings set one field.
         EXPECT_EQ(a.options.png_level, 0);
         EXPECT_EQ(a.jobs, 1024);
         // 18446744073709551615 is 2^64 - 1, the largest value the field holds; the usage cases
         // below check that one more is refused and does not wrap round to 0.
         EXPECT_EQ(a.options.max_pixels, UINT64_MAX);
         EXPECT_STREQ(a.output_pattern, "out/%s.webp");
       }},
      {{"--background", "#FF8000", "--subsample", "off", "--transfer", "linear", "--alpha",
        "separate", "--filter", "box", "x"},
       [](const ThumbArguments& a) {
         EXPECT_EQ(a.options.background[0], 255);
         // The hex pairs are read in the order red, green, blue: FF is 255, 80 is 8 * 16 = 128 and
         // 00 is 0.
         EXPECT_EQ(a.options.background[1], 128);
         EXPECT_EQ(a.options.background[2], 0);
         EXPECT_FALSE(a.options.subsample);
         EXPECT_EQ(a.options.transfer, linscale::TRANSFER_NONE);
         EXPECT_EQ(a.options.alpha, linscale::ALPHA_SEPARATE);
         EXPECT_STREQ(a.options.filter_name, "box");
       }},
      {{"--background=0,17,255", "--transfer=power", "--alpha=premultiplied", "--subsample=on",
        "--output=100%%_%s.png", "x"},
       [](const ThumbArguments& a) {
         EXPECT_EQ(a.options.background[0], 0);
         EXPECT_EQ(a.options.background[1], 17);
         EXPECT_EQ(a.options.background[2], 255);
         EXPECT_EQ(a.options.transfer, linscale::TRANSFER_POWER_1_75);
         EXPECT_EQ(a.options.alpha, linscale::ALPHA_PREMULTIPLIED);
         EXPECT_TRUE(a.options.subsample);
         // The parser checks the pattern but stores it as typed. The "%%" becomes a single '%'
         // only in expand_output_name.
         EXPECT_STREQ(a.output_pattern, "100%%_%s.png");
       }},
      // "-" is a file, and so is everything after "--".
      {{"-", "--", "-s", "--help", "--"},
       [](const ThumbArguments& a) {
         // The first "--" ends the options and is dropped, so five arguments leave four inputs.
         // The second "--" comes after that point and is a file name like the others.
         EXPECT_EQ(a.inputs, (std::vector<const char*>{"-", "-s", "--help", "--"}));
         EXPECT_EQ(a.options.width, 256);
       }},
  };
  for (const Case& c : cases) {
    // Works on a copy so that the program name can go in front while c.args[0] still names the
    // case in a failure. Every case therefore needs at least one argument.
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "linscale-thumb");
    ThumbArguments args;
    char message[1024] = "";
    ASSERT_EQ(parse_thumb_arguments(static_cast<int>(argv.size()), argv.data(), &args, message,
                                    sizeof message),
              THUMB_ARGS_OK)
        << message << " for " << c.args[0];
    c.check(args);
  }
}

TEST(ThumbArguments, BadUsageExitsTwoWithOneLineAndNoOutput) {
  struct Case {
    std::vector<const char*> args;
    const char* line;
  };
  // The lines are compared whole, so they fix the details too: the option is quoted as the user
  // spelled it (-s or --size), an unknown one keeps its "=1", and a flag given a value is named
  // without it. "-5" after --quality is taken as its value, not as another option.
  // 18446744073709551616 is 2^64, one past what fits in 64 bits.
  const Case cases[] = {
      {{}, "linscale-thumb: no input files (see linscale-thumb --help)\n"},
      {{"--crop"}, "linscale-thumb: no input files (see linscale-thumb --help)\n"},
      {{"--bogus", "a"}, "linscale-thumb: unknown option --bogus (see linscale-thumb --help)\n"},
      {{"a", "-x"}, "linscale-thumb: unknown option -x (see linscale-thumb --help)\n"},
      {{"--sizes=1", "a"},
       "linscale-thumb: unknown option --sizes=1 (see linscale-thumb --help)\n"},
      {{"a", "-s"}, "linscale-thumb: -s needs a value\n"},
      {{"a", "--output"}, "linscale-thumb: --output needs a value\n"},
      {{"--crop=yes", "a"}, "linscale-thumb: --crop takes no value\n"},
      {{"-s", "0", "a"},
       "linscale-thumb: invalid -s \"0\": want 256, 256x192, 256x, x192 or 256x192!\n"},
      {{"--size=256x192x1", "a"},
       "linscale-thumb: invalid --size \"256x192x1\": want 256, 256x192, 256x, x192 or "
       "256x192!\n"},
      {{"-q", "101", "a"},
       "linscale-thumb: invalid -q \"101\": want a whole number from 1 to 100\n"},
      {{"--quality", "-5", "a"},
       "linscale-thumb: invalid --quality \"-5\": want a whole number from 1 to 100\n"},
      {{"-q", " 80", "a"},
       "linscale-thumb: invalid -q \" 80\": want a whole number from 1 to 100\n"},
      {{"--png-level", "10", "a"},
       "linscale-thumb: invalid --png-level \"10\": want a whole number from 0 to 9\n"},
      {{"-j", "0", "a"}, "linscale-thumb: invalid -j \"0\": want a whole number from 1 to 1024\n"},
      {{"-j1025", "a"},
       "linscale-thumb: invalid -j \"1025\": want a whole number from 1 to 1024\n"},
      {{"--max-pixels", "0", "a"},
       "linscale-thumb: invalid --max-pixels \"0\": want a whole number of at least 1\n"},
      {{"--max-pixels", "18446744073709551616", "a"},
       "linscale-thumb: invalid --max-pixels \"18446744073709551616\": want a whole number of at "
       "least 1\n"},
      {{"--subsample", "yes", "a"},
       "linscale-thumb: invalid --subsample \"yes\": want on or off\n"},
      {{"--background", "256,0,0", "a"},
       "linscale-thumb: invalid --background \"256,0,0\": want R,G,B (each 0 to 255) or "
       "#rrggbb\n"},
      {{"--background", "1,2", "a"},
       "linscale-thumb: invalid --background \"1,2\": want R,G,B (each 0 to 255) or #rrggbb\n"},
      {{"--background", "1,2,3,4", "a"},
       "linscale-thumb: invalid --background \"1,2,3,4\": want R,G,B (each 0 to 255) or "
       "#rrggbb\n"},
      {{"--background", "#12345g", "a"},
       "linscale-thumb: invalid --background \"#12345g\": want R,G,B (each 0 to 255) or "
       "#rrggbb\n"},
      {{"--transfer", "gamma", "a"},
       "linscale-thumb: invalid --transfer \"gamma\": want srgb, power or linear\n"},
      {{"--alpha", "none", "a"},
       "linscale-thumb: invalid --alpha \"none\": want premultiplied or separate\n"},
      {{"-o", "%d.jpg", "a"},
       "linscale-thumb: invalid -o \"%d.jpg\": want %s for the input's name, %% for a percent "
       "sign\n"},
      {{"-o", "100%", "a"},
       "linscale-thumb: invalid -o \"100%\": want %s for the input's name, %% for a percent "
       "sign\n"},
      // Before any work: the planned names.
      {{"-o", "out/%s.gif", "a.jpg"},
       "linscale-thumb: out/a.gif: unknown output extension \".gif\" (want .jpg, .jpeg, .png, "
       ".webp or .tga)\n"},
      {{"-o", "out.d/%s", "a.jpg"},
       "linscale-thumb: out.d/a: the output name has no extension (want .jpg, .jpeg, .png, "
       ".webp or .tga)\n"},
      {{"-o", "one.png", "a.jpg", "b.jpg"},
       "linscale-thumb: a.jpg and b.jpg would both write one.png\n"},
  };
  for (const Case& c : cases) {
    const InProcess run = run_in_process(c.args);
    EXPECT_EQ(run.status, THUMB_EXIT_USAGE) << c.line;
    EXPECT_EQ(run.err, c.line);
    // A refusal goes to the error stream alone, so a script that reads standard output never takes
    // it for a result.
    EXPECT_EQ(run.out, "") << c.line;
  }
}

TEST(ThumbArguments, UnknownFilterListsEveryName) {
  // The empty name shows that an empty value reaches the filter check and is not reported as
  // missing. "box " shows that names are matched exactly, since "box" without the blank is
  // accepted above.
  for (const char* name : {"Lanczos3", "lanczos", "", "box "}) {
    const InProcess run = run_in_process({"--filter", name, "a.jpg"});
    EXPECT_EQ(run.status, THUMB_EXIT_USAGE);
    const std::string head = std::string("linscale-thumb: unknown filter \"") + name + "\": want ";
    // This has to be an ASSERT: substr below throws when the text is shorter than head, and the
    // comparison rules that out first.
    ASSERT_EQ(run.err.compare(0, head.size(), head), 0) << run.err;
    std::string names;
    // The expected list is built from the library's own table, in its order, so a filter added
    // there needs no change here but must show up in the message.
    for (int32_t i = 0; i < linscale::filter_count(); ++i)
      names += (i ? ", " : "") + std::string(linscale::filter_name_at(i));
    EXPECT_EQ(run.err.substr(head.size()), names + "\n");
  }
}

TEST(ThumbArguments, HelpAndVersionAnswerWhereMet) {
  // Arguments are handled from left to right and --help ends the parsing, so the --bogus after it
  // is never reported. The last check of this test swaps the two, and the unknown option then
  // wins.
  const InProcess help = run_in_process({"a.jpg", "--help", "--bogus"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Every option the parser takes is in the help, and the stated defaults.
  for (const char* name : thumb_long_options())
    EXPECT_NE(help.out.find(std::string("--") + name), std::string::npos) << name;
  EXPECT_NE(help.out.find("(default " + std::to_string(linscale::DEFAULT_MAX_PIXELS) + ")"),
            std::string::npos);
  EXPECT_NE(help.out.find(std::string("(default ") + THUMB_DEFAULT_FILTER + ")"),
            std::string::npos);
  // The last filter's name is looked for because a list that was cut short would lose that one
  // first.
  EXPECT_NE(help.out.find(linscale::filter_name_at(linscale::filter_count() - 1)),
            std::string::npos);
  // Checks each line that ends in a newline, without counting the newline itself: 79 characters
  // leave one column free on an 80-column terminal.
  for (size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos;
       start = end + 1)
    EXPECT_LE(end - start, 79u) << help.out.substr(start, end - start);

  const InProcess version = run_in_process({"--version", "a.jpg"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("linscale-thumb ") + linscale_cli::TOOL_VERSION + "\n");

  EXPECT_EQ(run_in_process({"--bogus", "--help"}).status, THUMB_EXIT_USAGE);
}

TEST(ThumbArguments, JobsFollowTheFilesAndTheCores) {
  // The first argument is the number of jobs asked for, the second the number of files. More jobs
  // than files are cut down, so 4 jobs for 2 files give 2, but the result stays at 1 even for no
  // files.
  EXPECT_EQ(effective_jobs(4, 10), 4);
  EXPECT_EQ(effective_jobs(4, 2), 2);
  EXPECT_EQ(effective_jobs(1, 0), 1);
  // With 100000 files the file count does not limit the result on an ordinary machine, so what is
  // left is the number of cores, compared with available_cores() below.
  const int32_t cores = effective_jobs(0, 100000);
  EXPECT_GE(cores, 1);
  EXPECT_EQ(effective_jobs(0, 1), 1);
  EXPECT_EQ(cores, available_cores());
}

// ---------------------------------------------------------------- output names

TEST(OutputNames, PatternsAndTheDefault) {
  struct Case {
    const char* pattern;
    const char* input;
    const char* expected;
  };
  // A null pattern means the default: the input's folder and stem, then _thumb.jpg. Only a dot in
  // the last path component starts an extension, so dir.x/noext keeps its whole name, and a
  // leading dot does not count, so .hidden does too. Only the last extension goes: b.c.png gives
  // b.c. In a pattern %s is the stem without its folder, as often as it appears: x/a.b gives
  // a-a.png.
  const Case cases[] = {
      {nullptr, "photos/cat.jpg", "photos/cat_thumb.jpg"},
      {nullptr, "cat.jpeg", "cat_thumb.jpg"},
      {nullptr, "/a/b.c.png", "/a/b.c_thumb.jpg"},
      {nullptr, "dir.x/noext", "dir.x/noext_thumb.jpg"},
      {nullptr, "a/.hidden", "a/.hidden_thumb.jpg"},
      {"out/%s.webp", "photos/cat.jpg", "out/cat.webp"},
      {"%s-%s.png", "x/a.b", "a-a.png"},
      {"100%%_%s.tga", "x.jpg", "100%_x.tga"},
      {"/abs/fixed.jpg", "a.png", "/abs/fixed.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expand_output_name(c.pattern, c.input), c.expected)
        << (c.pattern ? c.pattern : "(default)") << " " << c.input;
  }
}

TEST_F(ThumbScratch, NormalisedPathsAgreeForEveryNameOfAFile) {
  ASSERT_EQ(mkdir(path("real").c_str(), 0777), 0);
  ASSERT_EQ(symlink(path("real").c_str(), path("link").c_str()), 0);
  write_bytes(path("real/file.png"), {1});
  const std::string real = normalised_absolute_path(path("real/file.png").c_str());
  EXPECT_EQ(normalised_absolute_path(path("link/file.png").c_str()), real);
  // No folder named sub exists inside real, so the ".." has to cancel it in the text; a plain
  // realpath call would fail on this name. The doubled slash and the "." must vanish as well.
  EXPECT_EQ(normalised_absolute_path((m_dir + "//real/./sub/../file.png").c_str()), real);
  // Names that do not exist yet resolve the same way.
  const std::string fresh = normalised_absolute_path(path("real/new/x.jpg").c_str());
  EXPECT_EQ(normalised_absolute_path(path("link/new/../new/x.jpg").c_str()), fresh);
  // Only the end is compared, because the scratch folder's own path may contain links that are
  // resolved, as where /tmp is one. "/new/x.jpg" is 10 characters long.
  EXPECT_EQ(fresh.compare(fresh.size() - 10, 10, "/new/x.jpg"), 0) << fresh;
  // A relative name starts from the current folder.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(normalised_absolute_path("no-such-name.jpg"),
            normalised_absolute_path((std::string(cwd) + "/no-such-name.jpg").c_str()));
}

TEST_F(ThumbScratch, PlanRefusesOverwritingAnInputAndSharedOutputs) {
  ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
  write_bytes(path("a.jpg"), {1});
  write_bytes(path("a.png"), {2});
  write_bytes(path("b.png"), {3});
  // The target is relative to the folder the link is in, so link.jpg leads to a.png beside it.
  ASSERT_EQ(symlink("a.png", path("link.jpg").c_str()), 0);
  // A hard link is a second, equal name for the same file. Resolving paths leaves hard.jpg and
  // b.png different, so the refusal expected below must come from comparing the files themselves.
  ASSERT_EQ(link(path("b.png").c_str(), path("hard.jpg").c_str()), 0);
  struct Case {
    std::vector<std::string> inputs;
    std::string pattern;  // empty: the default
    std::string message;  // empty: the plan is accepted
  };
  const std::string d = m_dir + "/";
  // Messages quote names as they were given, not as they were resolved. In the last case a.jpg and
  // sub/../a.jpg give outputs that differ as text but are one file, and the message shows the
  // spelling of the later one, sub/../a_thumb.jpg.
  const Case cases[] = {
      {{d + "a.jpg", d + "b.png"}, "", ""},
      {{d + "a.jpg", d + "b.png"}, d + "out/%s.webp", ""},
      {{d + "a.jpg"},
       d + "%s.jpg",
       "linscale-thumb: " + d + "a.jpg would overwrite the input " + d + "a.jpg\n"},
      {{d + "a.png"}, d + "%s.PNG", ""},  // another name on a case-sensitive file system
      {{d + "a.png"},
       d + "link.jpg",
       "linscale-thumb: " + d + "link.jpg would overwrite the input " + d + "a.png\n"},
      {{d + "b.png"},
       d + "hard.jpg",
       "linscale-thumb: " + d + "hard.jpg would overwrite the input " + d + "b.png\n"},
      {{d + "b.png", d + "a.jpg"},
       d + "sub/../%s.png",
       "linscale-thumb: " + d + "sub/../b.png would overwrite the input " + d + "b.png\n"},
      {{d + "a.jpg", d + "a.png"},
       d + "out/%s.tga",
       "linscale-thumb: " + d + "a.jpg and " + d + "a.png would both write " + d + "out/a.tga\n"},
      {{d + "a.jpg", d + "sub/../a.jpg"},
       "",
       "linscale-thumb: " + d + "a.jpg and " + d + "sub/../a.jpg would both write " + d +
           "sub/../a_thumb.jpg\n"},
  };
  for (const Case& c : cases) {
    // These pointers lead into the strings of the case, which stay unchanged for as long as the
    // plan uses them.
    std::vector<const char*> inputs;
    for (const std::string& input : c.inputs) inputs.push_back(input.c_str());
    std::vector<std::string> outputs;
    std::string message;
    const bool accepted =
        plan_outputs(inputs, c.pattern.empty() ? nullptr : c.pattern.c_str(), &outputs, &message);
    EXPECT_EQ(accepted, c.message.empty()) << c.pattern << ": " << message;
    EXPECT_EQ(message, c.message) << c.pattern;
    if (accepted) {
      // Outputs match inputs by position: outputs[i] belongs to inputs[i]. The sizes are asserted
      // first because the loop indexes both.
      ASSERT_EQ(outputs.size(), inputs.size());
      for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(outputs[i],
                  expand_output_name(c.pattern.empty() ? nullptr : c.pattern.c_str(), inputs[i]));
    }
  }
  // Planning makes no folders.
  EXPECT_FALSE(exists(path("out")));
}

TEST_F(ThumbScratch, OutputFoldersAreMadeWithTheUmask) {
  // The mask belongs to the whole process, so it is put back right after the one call that needs
  // it. The check in between is an EXPECT and not an ASSERT, so a failure cannot skip the
  // restoring.
  const mode_t old_mask = umask(027);
  std::string failed;
  EXPECT_EQ(make_output_folders(path("n1/n2/x.jpg"), &failed), 0);
  umask(old_mask);
  struct stat info;
  ASSERT_EQ(stat(path("n1/n2").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Folders are asked for with 0777 and the mask takes bits away: 0777 without 027 is 0750.
  EXPECT_EQ(info.st_mode & 0777, 0750u);
  EXPECT_FALSE(exists(path("n1/n2/x.jpg")));
  // Existing folders, and a name without any, need nothing.
  EXPECT_EQ(make_output_folders(path("n1/n2/y.jpg"), &failed), 0);
  EXPECT_EQ(make_output_folders("plain.jpg", &failed), 0);
  // A file in the way is named.
  write_bytes(path("file"), {1});
  // The result is an errno value, 0 for success, and failed receives the path of the component
  // that stopped the work: here the plain file itself, not the folder wanted below it.
  EXPECT_EQ(make_output_folders(path("file/deeper/x.jpg"), &failed), ENOTDIR);
  EXPECT_EQ(failed, path("file"));
}

// ---------------------------------------------------------------- the run

TEST(ThumbRun, SummaryAndCauseLines) {
  // The counts are written, then failed. One file that succeeds gives no line at all, while one
  // that fails still gets a summary. Only a count of exactly 1 takes the singular, so 0 written
  // reads "0 thumbnails", and the failed part is left out when it is zero.
  const struct {
    RunCounts counts;
    size_t files;
    const char* line;
  } summaries[] = {
      {{1, 0}, 1, ""},
      {{0, 1}, 1, "0 thumbnails written, 1 failed\n"},
      {{12, 0}, 12, "12 thumbnails written\n"},
      {{1, 1}, 2, "1 thumbnail written, 1 failed\n"},
      {{11, 3}, 14, "11 thumbnails written, 3 failed\n"},
  };
  for (const auto& s : summaries) EXPECT_EQ(summary_line(s.counts, s.files), s.line);

  linscale::ThumbnailError error{};
  error.failure = linscale::THUMBNAIL_CANNOT_WRITE;
  // A system error adds its text after the kind of failure, and 0 adds nothing. The expected text
  // comes from strerror because its wording differs between platforms.
  error.system_error = EACCES;
  EXPECT_EQ(failure_cause(error), std::string("cannot write: ") + std::strerror(EACCES));
  error.failure = linscale::THUMBNAIL_TRUNCATED;
  error.system_error = 0;
  EXPECT_EQ(failure_cause(error), "truncated data");
  // A message set in the error takes the place of the general text for the failure. Its line break
  // becomes a blank so that each failed file stays on one line of the error output.
  std::snprintf(error.message, sizeof error.message, "%s", "two\nlines");
  EXPECT_EQ(failure_cause(error), "two lines");
}

TEST_F(ThumbScratch, ProgressBarIsClearedBeforeFailuresAndAtTheEnd) {
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) {
    names.push_back(path("in" + std::to_string(i) + ".tga"));
    write_bytes(names.back(), tga_image(20, 10, static_cast<uint32_t>(i)));
  }
  // Replaces the third image with text, so one of the five inputs fails and the other four are
  // written.
  write_bytes(path("in2.tga"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  std::vector<const char*> inputs;
  std::vector<std::string> outputs;
  for (const std::string& name : names) {
    inputs.push_back(name.c_str());
    outputs.push_back(name + ".png");
  }
  char* Ptext = nullptr;
  size_t size = 0;
  std::FILE* Perr = open_memstream(&Ptext, &size);
  linscale::ThumbnailOptions options;
  options.width = options.height = 8;
  // The 2 is the number of jobs. The final true turns the progress bar on although the stream is
  // memory and not a terminal, which lets the test read what would have been drawn.
  const RunCounts counts = run_thumbnail_jobs(inputs, outputs, options, 2, Perr, true);
  std::fclose(Perr);
  const std::string err(Ptext, size);
  std::free(Ptext);
  EXPECT_EQ(counts.written, 4);
  EXPECT_EQ(counts.failed, 1);
  // The carriage return goes back to the first column and ESC [ K erases to the end of the line.
  // Without the erase, a message shorter than the bar would leave the rest of the bar behind it.
  const std::string clear = "\r\033[K";
  const std::string failure = clear + path("in2.tga") + ": ";
  // Searched for and not expected at a fixed place, because with two jobs the number of files
  // finished before the broken one can vary. Looking for the clear sequence together with the name
  // proves that the message starts on an emptied line.
  const size_t at = err.find(failure);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_NE(err.find('\n', at), std::string::npos);
  // Drawn from 0/5 to 5/5, and the line cleared last.
  EXPECT_EQ(err.compare(0, progress_bar(0, 5).size(), progress_bar(0, 5)), 0) << err;
  const std::string last = progress_bar(5, 5) + clear;
  EXPECT_EQ(err.substr(err.size() - last.size()), last);
  // A finished bar has no '.' left in it.
  EXPECT_EQ(progress_bar(5, 5).find('.'), std::string::npos);
}

TEST_F(ThumbScratch, FolderWithABrokenFileNamesItAndWritesTheRest) {
  ASSERT_EQ(mkdir(path("photos").c_str(), 0777), 0);
  const char* const good[] = {"a", "b", "c", "d"};
  for (uint32_t i = 0; i < 4; ++i)
    write_bytes(path("photos/") + good[i] + ".tga", tga_image(64, 48, i));
  write_bytes(path("photos/broken.jpg"), {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});
  // Nothing makes the thumbs folder beforehand, so this run also shows that output folders are
  // created. The broken file sits in the middle, so files after it must still be handled.
  const InProcess run =
      run_binary({"-s", "x24", "-o", "thumbs/%s.png", "photos/a.tga", "photos/b.tga",
                  "photos/broken.jpg", "photos/c.tga", "photos/d.tga"});
  EXPECT_EQ(run.status, THUMB_EXIT_FAILED);
  EXPECT_EQ(run.out, "");
  // One line naming the file, then the summary; no progress bar off a terminal.
  const size_t line_end = run.err.find('\n');
  ASSERT_NE(line_end, std::string::npos) << run.err;
  // "photos/broken.jpg: " is 19 characters long, so a line end beyond position 19 below means that
  // some cause follows the name.
  EXPECT_EQ(run.err.compare(0, 19, "photos/broken.jpg: "), 0) << run.err;
  EXPECT_GT(line_end, 19u) << "a cause after the name";
  EXPECT_EQ(run.err.substr(line_end + 1), "4 thumbnails written, 1 failed\n");
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  for (const char* name : good) {
    const std::string output = path("thumbs/") + name + ".png";
    linscale::ImageFileInfo info{};
    linscale::ThumbnailError error{};
    ASSERT_EQ(linscale::read_image_info(output.c_str(), &info, &error), 0) << error.message;
    EXPECT_STREQ(info.format, "png");
    // Only the height was given: 48 down to 24 is a half, so the width of 64 becomes 32.
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 24);
  }
  EXPECT_FALSE(exists(path("thumbs/broken.png")));

  // Without -o each thumbnail goes beside its input; one file, no summary.
  const InProcess single = run_binary({"photos/a.tga"});
  EXPECT_EQ(single.status, 0);
  EXPECT_EQ(single.err, "");
  EXPECT_TRUE(exists(path("photos/a_thumb.jpg")));
}

TEST_F(ThumbScratch, JobsGiveTheSameBytesAsOneJob) {
  std::vector<std::string> inputs;
  for (uint32_t i = 0; i < 6; ++i) {
    inputs.push_back("in" + std::to_string(i) + ".tga");
    // Width and seed both differ per input (90, 103, 116 and so on up to 155), so a thumbnail
    // stored under another input's name would show up as a difference.
    write_bytes(path(inputs.back()), tga_image(static_cast<uint16_t>(90 + i * 13), 70, i));
  }
  const struct {
    const char* extension;
    std::vector<std::string> options;
  } formats[] = {{"png", {}}, {"jpg", {"-q", "90"}}, {"webp", {}}};
  for (const auto& format : formats) {
    // The same inputs go through once with one job and once with two, into the folders j1 and j2,
    // so the later run does not replace the files it is compared with.
    for (const char* jobs : {"1", "2"}) {
      std::vector<std::string> args = {
          "-j", jobs, "-s", "40x30", "-o", std::string("j") + jobs + "/%s." + format.extension};
      args.insert(args.end(), format.options.begin(), format.options.end());
      args.insert(args.end(), inputs.begin(), inputs.end());
      const InProcess run = run_binary(args);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "6 thumbnails written\n");
    }
    for (uint32_t i = 0; i < 6; ++i) {
      const std::string name = "/in" + std::to_string(i) + "." + format.extension;
      const std::string one = read_text(path("j1") + name);
      // read_text gives an empty string for a missing file, so without this check two missing
      // outputs would compare as equal.
      EXPECT_FALSE(one.empty()) << name;
      EXPECT_EQ(first_difference(one, read_text(path("j2") + name)), "") << name;
    }
  }
}

TEST_F(ThumbScratch, RefusedRunsWriteNothing) {
  write_bytes(path("a.tga"), tga_image(16, 16, 1));
  write_bytes(path("b.tga"), tga_image(16, 16, 2));
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"-o", "out/%s.bmp", "a.tga"},
       "linscale-thumb: out/a.bmp: unknown output extension \".bmp\" (want .jpg, .jpeg, .png, "
       ".webp or .tga)\n"},
      {{"-o", "out/x.png", "a.tga", "b.tga"},
       "linscale-thumb: a.tga and b.tga would both write out/x.png\n"},
      {{"-o", "%s.tga", "b.tga", "a.tga"},
       "linscale-thumb: b.tga would overwrite the input b.tga\n"},
  };
  for (const auto& c : cases) {
    const InProcess run = run_binary(c.args);
    EXPECT_EQ(run.status, THUMB_EXIT_USAGE);
    EXPECT_EQ(run.err, c.line);
    // The whole plan is checked before the first file is handled, so a refused run leaves not even
    // the output folder behind.
    EXPECT_FALSE(exists(path("out")));
  }
  // Rebuilds b's image from the same arguments to show that the run which named b.tga as its own
  // output left the input as it was.
  const Bytes b = tga_image(16, 16, 2);
  EXPECT_EQ(read_text(path("b.tga")), std::string(b.begin(), b.end()));
}

TEST_F(ThumbScratch, OutputsThatCannotBeWrittenFailTheirFileOnly) {
  for (const char* name : {"a", "b", "c"}) write_bytes(path(name) + ".tga", tga_image(16, 16, 1));
  write_bytes(path("b"), {1});                         // where b's folder would go
  ASSERT_EQ(mkdir(path("c").c_str(), 0777), 0);        // c's folder is there,
  ASSERT_EQ(mkdir(path("c/x.png").c_str(), 0777), 0);  // but its output name is a folder
  // One job handles the files in the order given, so the failures come in a known order and the
  // whole error text can be compared at once.
  const InProcess run = run_binary({"-j", "1", "-o", "%s/x.png", "a.tga", "b.tga", "c.tga"});
  EXPECT_EQ(run.status, THUMB_EXIT_FAILED);
  // b fails while its folder is made, because a plain file already has that name. c gets past that
  // step and fails on writing, because its output name is a folder. a is written all the same,
  // hence the count of 1.
  EXPECT_EQ(run.err, "b.tga: cannot create folder b: " + std::string(std::strerror(ENOTDIR)) +
                         "\nc.tga: cannot write: " + std::strerror(EISDIR) +
                         "\n1 thumbnail written, 2 failed\n");
  EXPECT_TRUE(exists(path("a/x.png")));
}

// ---------------------------------------------------------------- the manual

const std::string MAN_PAGE = std::string(LINSCALE_SOURCE_DIR) + "/doc/linscale-thumb.1";

// Returns the command's output with its error stream mixed in, and the wait status from pclose,
// which is 0 only for a normal exit with code 0. The pipe is read to its end before pclose, so a
// long output cannot block the command.
std::pair<std::string, int> shell(const std::string& command) {
  std::FILE* Ppipe = popen((command + " 2>&1").c_str(), "r");
  if (!Ppipe) return {"popen failed", -1};
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, Ppipe)) > 0) out.append(buffer, n);
  return {out, pclose(Ppipe)};
}

// Runs of white space become one blank, so the page's line breaks do not matter.
std::string squeeze(const std::string& text) {
  // Blanks at either end disappear too: "  a \n\t b " becomes "a b". The page and the text
  // searched for both have to go through this, or their spacing would not match.
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\t')
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(ThumbManPage, RendersWithoutWarningsAndNamesThisVersion) {
  // -z drops the formatted page and -ww turns on all warnings, so whatever text comes back is a
  // complaint from groff.
  const auto warnings = shell("groff -man -Tutf8 -ww -z " + shell_quoted(MAN_PAGE));
  EXPECT_EQ(warnings.second, 0);
  EXPECT_EQ(warnings.first, "");
  const std::string page = read_text(MAN_PAGE);
  // Looks in the page's source, where the name and version stand together between double quotes,
  // so a change of TOOL_VERSION has to be made in the page as well.
  EXPECT_NE(page.find(std::string("\"linscale-thumb ") + linscale_cli::TOOL_VERSION + "\""),
            std::string::npos);
}

TEST(ThumbManPage, ShowsEveryLineAndOption) {
  // The very long line and HY=0 keep groff from splitting words with hyphens, which squeeze could
  // not undo. -P-cbou tells the terminal driver to leave out colour, bold and underlining, whose
  // control characters would otherwise sit inside the words searched for.
  const auto rendered =
      shell("groff -man -Tascii -rLL=2000n -rHY=0 -P-cbou " + shell_quoted(MAN_PAGE));
  ASSERT_EQ(rendered.second, 0) << rendered.first;
  const std::string page = squeeze(rendered.first);
  // Each message's fixed pieces, between its conversions, in order.
  const char* const messages[] = {
      MSG_THUMB_NO_INPUT,
      MSG_THUMB_UNKNOWN_OPTION,
      MSG_THUMB_MISSING_VALUE,
      MSG_THUMB_FLAG_VALUE,
      MSG_THUMB_BAD_VALUE,
      MSG_THUMB_UNKNOWN_FILTER,
      MSG_THUMB_UNKNOWN_EXTENSION,
      MSG_THUMB_NO_EXTENSION,
      MSG_THUMB_OVERWRITES_INPUT,
      MSG_THUMB_SAME_OUTPUT,
      MSG_THUMB_FILE_FAILED,
      MSG_THUMB_CANNOT_CREATE_FOLDER,
      MSG_THUMB_SUMMARY_MANY,
      MSG_THUMB_SUMMARY_FAILED,
      MSG_THUMB_VERSION,
      WANT_SIZE,
      WANT_QUALITY,
      WANT_PNG_LEVEL,
      WANT_JOBS,
      WANT_MAX_PIXELS,
      WANT_BACKGROUND,
  };
  for (const char* message : messages) {
    size_t at = 0;
    std::string piece;
    // Cuts the message at each conversion and looks up the text between: "a %s: b" gives "a" and
    // ": b". A conversion is taken to be '%' and one letter, so a longer one such as %zu would
    // leave its 'u' in the next piece. The end of the string closes the last piece in the same
    // way.
    for (const char* p = message;; ++p) {
      if (*p == '\0' || (*p == '%' && p[1] != '%' && p[1] != '\0')) {
        const std::string fixed = squeeze(piece);
        if (!fixed.empty()) {
          // The search goes on from where the previous piece ended, so the pieces must follow one
          // another on the page, with any placeholder text between them. Each message starts again
          // from the top, so the order of the messages does not matter.
          const size_t found = page.find(fixed, at);
          EXPECT_NE(found, std::string::npos) << "\"" << fixed << "\" of: " << message;
          // Once a piece is missing there is no position to go on from, so the rest of this
          // message is skipped and it is reported once.
          if (found == std::string::npos) break;
          at = found + fixed.size();
        }
        piece.clear();
        if (*p == '\0') break;
        ++p;  // the conversion's letter
      } else {
        piece += *p;
        if (*p == '%') ++p;  // "%%" prints one '%'
      }
    }
  }
  for (const char* name : thumb_long_options())
    EXPECT_NE(page.find(std::string("--") + name), std::string::npos) << name;
  // The page must give the limit as plain digits, without separators, and must change together
  // with the constant.
  EXPECT_NE(page.find(std::to_string(linscale::DEFAULT_MAX_PIXELS)), std::string::npos);
}

}  // namespace

#endif  // LINSCALE_THUMB_BINARY
