/*
 * Turns a status value into English through one switch. All texts are literals except the
 * unknown-filter one, which is assembled at run time in a static buffer, so a caller may keep the
 * returned pointer and must not free it.
 */
#include "linscale/status.h"

#include <cstring>

#include "linscale/filters.h"

namespace linscale {

namespace {

constexpr char UNKNOWN_FILTER_PREFIX[] = "unknown filter name; the filters are: ";

// Built once, by the first caller (function-local static: thread-safe), from
// the filter table itself so that the list cannot drift from it.
const char* unknown_filter_message() {
  // The prefix's sizeof already counts the terminating null, and each name adds at most
  // FILTER_NAME_SIZE - 1 characters and a two-character separator. The appends therefore fit as
  // long as filter_count() does not exceed FILTER_COUNT.
  static char text[sizeof(UNKNOWN_FILTER_PREFIX) + FILTER_COUNT * (FILTER_NAME_SIZE + 2)];
  static const char* const built = [] {
    std::strcpy(text, UNKNOWN_FILTER_PREFIX);
    for (int32_t i = 0; i < filter_count(); ++i) {
      if (i > 0) std::strcat(text, ", ");
      std::strncat(text, filter_name_at(i), FILTER_NAME_SIZE - 1);
    }
    return text;
  }();
  return built;
}

}  // namespace

const char* status_message(int status) {
  switch (status) {
    case STATUS_OK:
      return "success";
    case STATUS_NO_MEMORY:
      return "out of memory";
    case STATUS_UNKNOWN_FILTER:
      return unknown_filter_message();
    case STATUS_SCAN_BUF_FULL:
      return "a source row that is still needed found no free scan-buffer slot";
    case STATUS_LIST_TOO_LONG:
      return "the filter window is too wide for this reduction "
             "(a contributor list would exceed 65535 entries)";
    case STATUS_INVALID_ARGUMENT:
      return "invalid argument (a size, channel count, pointer, stride, option or thread count "
             "out of range)";
    case STATUS_NO_WEIGHTS:
      return "a destination sample's filter window holds no usable weight";
    default:
      return "unknown status";
  }
}

}  // namespace linscale
