#include "dimension_arg.h"

namespace linscale_cli {

namespace {

// The C locale's white space; independent of any setlocale call.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int32_t parse_dimension(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = (*p == '-');
    ++p;
  }
  // Once past 2^31 the value saturates whatever follows, so stop growing there
  // and the 64-bit accumulator can never overflow.
  const int64_t cap = int64_t{1} << 32;
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (magnitude < cap) magnitude = magnitude * 10 + (*p - '0');
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace linscale_cli
