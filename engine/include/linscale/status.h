// Status values of every library call that can fail, and their messages.
//
// Calls and objects report failure with one of these instead of throwing:
//
//   if (status != linscale::STATUS_OK) std::fprintf(stderr, "%s\n", linscale::status_message(status));
#pragma once

namespace linscale {

constexpr int STATUS_OK = 0;
constexpr int STATUS_NO_MEMORY = 1;        // an allocation failed
constexpr int STATUS_UNKNOWN_FILTER = 2;   // the filter name is not in the filter table
constexpr int STATUS_SCAN_BUF_FULL = 3;    // a needed source row found no free slot
constexpr int STATUS_LIST_TOO_LONG = 4;    // a contributor list would exceed 65535 entries
constexpr int STATUS_INVALID_ARGUMENT = 5; // a call broke a documented precondition
// Some destination sample's window holds no usable weight, e.g. a kernel scale
// so small that every kernel value in it is 0.
constexpr int STATUS_NO_WEIGHTS = 6;

// A one-line English description of `status` (no trailing newline); the one
// for STATUS_UNKNOWN_FILTER lists every valid filter name. Unknown values get
// a generic text. The strings are constant and safe to use from any thread.
const char* status_message(int status);

}  // namespace linscale
