// The tool's lines as it prints them, made from its message formats and the
// engine's filter table, so that a reworded message or a new filter is one
// edit in the tool and none in its tests.
#pragma once

#include <cstdio>
#include <string>

#include "linscale/filters.h"
#include "files/messages.h"

namespace tool_test {

// A message format filled in as the tool's printf fills it.
template <typename... Args>
std::string message(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::snprintf(&text[0], text.size() + 1, format, args...);
  return text;
}

inline std::string loading_line(const std::string& in) {
  return message(linscale_cli::MSG_LOADING, in.c_str());
}

inline std::string resolution_line(unsigned width, unsigned height, unsigned channels) {
  return message(linscale_cli::MSG_RESOLUTION, width, height, channels);
}

inline std::string resampling_line(unsigned width, unsigned height) {
  return message(linscale_cli::MSG_RESAMPLING, width, height);
}

inline std::string writing_line(const std::string& out) {
  return message(linscale_cli::MSG_WRITING, out.c_str());
}

// The four progress lines of a run that reaches the writing phase.
inline std::string progress_lines(const std::string& in, unsigned src_width, unsigned src_height,
                                  unsigned channels, const std::string& out, unsigned dst_width,
                                  unsigned dst_height) {
  return loading_line(in) + resolution_line(src_width, src_height, channels) +
         resampling_line(dst_width, dst_height) + writing_line(out);
}

// Every filter name of the engine in table order, joined as the unknown-filter
// line joins them.
inline std::string valid_filter_list() {
  std::string list;
  for (int32_t i = 0; i < linscale::filter_count(); ++i)
    list += message(i == 0 ? linscale_cli::MSG_FILTER_FIRST : linscale_cli::MSG_FILTER_NEXT,
                    linscale::filter_name_at(i));
  return list;
}

inline std::string unknown_filter_line(const std::string& name) {
  return message(linscale_cli::MSG_UNKNOWN_FILTER, name.c_str()) + valid_filter_list() +
         linscale_cli::MSG_LINE_END;
}

inline std::string list_too_long_line(const std::string& filter) {
  return message(linscale_cli::MSG_LIST_TOO_LONG, filter.c_str());
}

}  // namespace tool_test
