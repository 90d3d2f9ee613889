#include "thumb_command/thumb_help.h"

#include <cstdint>
#include <cstring>

#include "files/version.h"
#include "linscale/filters.h"
#include "linscale/thumbnail.h"
#include "thumb_command/thumb_arguments.h"
#include "thumb_command/thumb_messages.h"

namespace linscale_thumb_cli {

namespace {

// The filter list breaks before a name that would reach past this column.
constexpr size_t HELP_LINE_WIDTH = 79;

// A full stream (a closed pipe, /dev/full) makes the request a failure.
int finish(std::FILE* Pout) { return std::fflush(Pout) == 0 && !std::ferror(Pout) ? 0 : 1; }

}  // namespace

int print_thumb_help(std::FILE* Pout) {
  std::fprintf(Pout, MSG_THUMB_HELP, THUMB_DEFAULT_FILTER, static_cast<int>(available_cores()),
               static_cast<unsigned long long>(linscale::DEFAULT_MAX_PIXELS));
  size_t column = 0;
  for (int32_t i = 0; i < linscale::filter_count(); ++i) {
    const char* Pname = linscale::filter_name_at(i);
    if (i == 0) {
      column = static_cast<size_t>(std::fprintf(Pout, MSG_THUMB_HELP_FILTERS, Pname));
    } else if (column + std::strlen(Pname) + 3 > HELP_LINE_WIDTH) {
      column = static_cast<size_t>(std::fprintf(Pout, ",\n  %s", Pname)) - 2;
    } else {
      column += static_cast<size_t>(std::fprintf(Pout, ", %s", Pname));
    }
  }
  std::fputs(MSG_THUMB_LINE_END, Pout);
  std::fputs(MSG_THUMB_HELP_END, Pout);
  return finish(Pout);
}

int print_thumb_version(std::FILE* Pout) {
  std::fprintf(Pout, MSG_THUMB_VERSION, linscale_cli::TOOL_VERSION);
  return finish(Pout);
}

}  // namespace linscale_thumb_cli
