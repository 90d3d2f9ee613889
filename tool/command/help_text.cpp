#include "command/help_text.h"

#include <cstdint>
#include <cstring>

#include "files/limits.h"
#include "files/messages.h"
#include "files/version.h"
#include "linscale/filters.h"

namespace linscale_cli {

namespace {

// The filter list breaks before a name that would reach past this column.
constexpr size_t HELP_LINE_WIDTH = 79;

// A full stream (a closed pipe, /dev/full) makes the request a failure.
int finish(std::FILE* Pout) { return std::fflush(Pout) == 0 && !std::ferror(Pout) ? 0 : 1; }

}  // namespace

int print_help(std::FILE* Pout) {
  std::fputs(MSG_HELP_USAGE, Pout);
  std::fprintf(Pout, MSG_HELP_ABOUT, static_cast<int>(MAX_DIMENSION));
  int column = 0;
  for (int32_t i = 0; i < linscale::filter_count(); ++i) {
    const char* name = linscale::filter_name_at(i);
    const size_t width = std::strlen(name) + 2;  // ", " or "\n  " before it
    if (i == 0) {
      column = std::fprintf(Pout, MSG_HELP_FILTERS, name);
    } else if (static_cast<size_t>(column) + width + 1 > HELP_LINE_WIDTH) {
      std::fprintf(Pout, MSG_HELP_FILTER_WRAP, name);
      column = static_cast<int>(width);
    } else {
      column += std::fprintf(Pout, MSG_HELP_FILTER_NEXT, name);
    }
  }
  std::fputs(MSG_LINE_END, Pout);
  std::fprintf(Pout, MSG_HELP_DEFAULT, DEFAULT_TOOL_FILTER);
  return finish(Pout);
}

int print_version(std::FILE* Pout) {
  std::fprintf(Pout, MSG_VERSION, TOOL_VERSION);
  return finish(Pout);
}

}  // namespace linscale_cli
