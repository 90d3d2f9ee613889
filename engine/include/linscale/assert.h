// Assertions that stay on in every build.
//
// LINSCALE_ASSERT(cond) guards against programming errors only: when cond is
// false it prints "Assertion failed: <cond>, file <file>, line <line>" to
// standard error and aborts. Nothing that outside input can reach is allowed to
// trip one; such conditions are answered with a status code instead.
#pragma once

namespace linscale {

[[noreturn]] void assertion_failed(const char* condition, const char* file, int line);

}  // namespace linscale

#define LINSCALE_ASSERT(cond) \
  ((cond) ? static_cast<void>(0) : ::linscale::assertion_failed(#cond, __FILE__, __LINE__))
