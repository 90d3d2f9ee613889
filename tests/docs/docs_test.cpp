// The user documentation against the code it describes: the man page must
// render cleanly and show every line the tool can print, the README's sample
// session must show the tool's lines as it prints them, and the man page and
// README must both list every filter of the engine.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/messages.h"
#include "files/version.h"
#include "linscale/filters.h"

namespace {

const std::string MAN_PAGE = std::string(LINSCALE_SOURCE_DIR) + "/doc/linscale.1";
const std::string README = std::string(LINSCALE_SOURCE_DIR) + "/README.md";

// Output (standard output and standard error together) and exit status of a
// shell command.
std::pair<std::string, int> run(const std::string& command) {
  std::FILE* Ppipe = popen((command + " 2>&1").c_str(), "r");
  if (!Ppipe) return {"popen failed", -1};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, Ppipe)) > 0) out.append(buf, n);
  return {out, pclose(Ppipe)};
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs of white space become one blank, so line breaks of the layout do not matter.
std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (!space)
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The fixed pieces of a printf format, between its conversions.
std::vector<std::string> fixed_pieces(const std::string& format) {
  std::vector<std::string> pieces;
  std::string cur;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      ++i;
      pieces.push_back(squeeze(cur));
      cur.clear();
    } else {
      cur += format[i];
    }
  }
  pieces.push_back(squeeze(cur));
  std::vector<std::string> nonempty;
  for (const std::string& p : pieces)
    if (!p.empty()) nonempty.push_back(p);
  return nonempty;
}

// The page as plain ASCII text on one very long line length, without
// hyphenation, bold or underlining.
std::string rendered_man_page() {
  const auto [text, status] =
      run("groff -man -Tascii -rLL=2000n -rHY=0 -P-cbou '" + MAN_PAGE + "'");
  EXPECT_EQ(status, 0) << text;
  return squeeze(text);
}

TEST(ManPage, RendersWithoutWarnings) {
  const auto [warnings, status] = run("groff -man -Tutf8 -ww -z '" + MAN_PAGE + "'");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(warnings, "");
}

TEST(ManPage, ShowsEveryMessageOfTheTool) {
  using namespace linscale_cli;
  const std::string page = rendered_man_page();
  ASSERT_NE(page.find("SYNOPSIS"), std::string::npos) << page.substr(0, 200);
  const char* const messages[] = {
      MSG_LOADING,         MSG_RESOLUTION,   MSG_RESAMPLING,    MSG_WRITING,
      MSG_USAGE,           MSG_INVALID_SIZE, MSG_LOAD_FAILED,   MSG_TOO_LARGE,
      MSG_INPUT_TOO_LARGE, MSG_NO_PIXELS,    MSG_OUT_OF_MEMORY, MSG_WRITE_FAILED,
      MSG_UNKNOWN_FILTER,  MSG_FILTER_NEXT,  MSG_LIST_TOO_LONG, MSG_ENGINE_FAILED,
      MSG_HELP_USAGE,      MSG_HELP_ABOUT,   MSG_HELP_FILTERS,  MSG_HELP_DEFAULT,
      MSG_VERSION,
  };
  for (const char* message : messages) {
    // Every fixed piece, in order, on the page.
    size_t at = 0;
    for (const std::string& piece : fixed_pieces(message)) {
      const size_t found = page.find(piece, at);
      EXPECT_NE(found, std::string::npos) << "\"" << piece << "\" of message: " << message;
      if (found == std::string::npos) break;
      at = found + piece.size();
    }
  }
}

TEST(ManPage, HeaderNamesTheVersionOfThisBuild) {
  const std::string page = read_text(MAN_PAGE);
  const std::string expected = std::string("\"linscale ") + linscale_cli::TOOL_VERSION + "\"";
  const size_t th = page.find("\n.TH ");
  ASSERT_NE(th, std::string::npos);
  const std::string th_line = page.substr(th + 1, page.find('\n', th + 1) - th - 1);
  EXPECT_NE(th_line.find(expected), std::string::npos) << th_line;
}

// True when text is a line the printf format prints (its line end aside):
// %s stands for any text, any other conversion for an integer. With
// any_tail, text may go on past what the format prints.
bool matches_format(const char* Ptext, const char* Pformat, bool any_tail) {
  for (; *Pformat && *Pformat != '\n'; ++Pformat) {
    if (*Pformat == '%' && Pformat[1]) {
      ++Pformat;
      while (*Pformat == 'l') ++Pformat;
      if (*Pformat == 's') {
        for (const char* Prest = Ptext;; ++Prest) {
          if (matches_format(Prest, Pformat + 1, any_tail)) return true;
          if (!*Prest) return false;
        }
      }
      if (*Ptext == '-') ++Ptext;
      if (!std::isdigit(static_cast<unsigned char>(*Ptext))) return false;
      while (std::isdigit(static_cast<unsigned char>(*Ptext))) ++Ptext;
      continue;
    }
    if (*Ptext++ != *Pformat) return false;
  }
  return any_tail || *Ptext == '\0';
}

TEST(Readme, SampleSessionShowsTheToolsLines) {
  using namespace linscale_cli;
  // The unknown-filter line may shorten its list of names.
  const char* const lines[] = {
      MSG_LOADING,   MSG_RESOLUTION,  MSG_RESAMPLING,    MSG_WRITING,       MSG_USAGE,
      MSG_INVALID_SIZE, MSG_LOAD_FAILED, MSG_INPUT_TOO_LARGE, MSG_TOO_LARGE, MSG_NO_PIXELS,
      MSG_OUT_OF_MEMORY, MSG_WRITE_FAILED, MSG_LIST_TOO_LONG, MSG_ENGINE_FAILED};
  // The block of commands at a "$ " prompt, each followed by what it prints.
  std::istringstream readme(read_text(README));
  std::string line;
  while (std::getline(readme, line) && line.find("$ linscale ") == std::string::npos) {
  }
  ASSERT_FALSE(readme.fail()) << "no sample session in the README";
  const std::string indent = line.substr(0, line.find('$'));
  int shown = 0;
  while (std::getline(readme, line) && line != indent + "```") {
    ASSERT_EQ(line.rfind(indent, 0), 0u) << line;
    const std::string text = line.substr(indent.size());
    if (text.rfind("$ ", 0) == 0) continue;
    bool known = matches_format(text.c_str(), MSG_UNKNOWN_FILTER, true);
    for (const char* format : lines) known = known || matches_format(text.c_str(), format, false);
    EXPECT_TRUE(known) << "not a line of the tool: " << text;
    ++shown;
  }
  EXPECT_GE(shown, 4);
}

TEST(Documentation, ListsEveryFilter) {
  const std::string page = rendered_man_page();
  const std::string readme = read_text(README);
  ASSERT_FALSE(readme.empty());
  for (int32_t i = 0; i < linscale::filter_count(); ++i) {
    const std::string name = linscale::filter_name_at(i);
    // A definition of its own in the FILTERS section, and a row of the README's table.
    EXPECT_NE(page.find(" " + name + " ("), std::string::npos) << name;
    EXPECT_NE(readme.find("| `" + name + "` |"), std::string::npos) << name;
  }
}

}  // namespace
