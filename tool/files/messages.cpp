/*
 * Builds the unknown-filter line by measuring and formatting each piece into a string of its own
 * length and joining them, so no name is cut.
 */
#include "files/messages.h"

#include <cstdint>
#include <cstdio>

#include "linscale/filters.h"

namespace linscale_cli {

namespace {

// One format with one string argument, filled in.
std::string formatted(const char* format, const char* text) {
  const int length = std::snprintf(nullptr, 0, format, text);
  std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // The extra byte is for snprintf's terminator, which lands on the string's own; without it the
  // last character would be lost.
  if (length > 0) std::snprintf(&line[0], line.size() + 1, format, text);
  return line;
}

}  // namespace

std::string unknown_filter_line(const char* filter_name) {
  std::string line = formatted(MSG_UNKNOWN_FILTER, filter_name);
  for (int32_t i = 0; i < linscale::filter_count(); ++i)
    line += formatted(i == 0 ? MSG_FILTER_FIRST : MSG_FILTER_NEXT, linscale::filter_name_at(i));
  return line + MSG_LINE_END;
}

}  // namespace linscale_cli
