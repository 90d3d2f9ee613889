/*
 * Fills a ThumbnailError and returns the status, so that a caller can report a failure and return
 * in one statement. The system and decoder variants build their text and pass it through
 * set_failure. A null Perror is accepted throughout, and the status comes back all the same.
 */
#include "thumbnail_errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace linscale_thumb {

using linscale::ThumbnailError;
using linscale::ThumbnailFailure;

int set_failure(ThumbnailError* Perror, ThumbnailFailure failure, const char* Pformat, ...) {
  if (Perror) {
    Perror->failure = failure;
    Perror->system_error = 0;
    va_list args;
    va_start(args, Pformat);
    // Text longer than the field is cut, and the result is still terminated.
    std::vsnprintf(Perror->message, sizeof Perror->message, Pformat, args);
    va_end(args);
  }
  return failure;
}

int set_system_failure(ThumbnailError* Perror, ThumbnailFailure failure, int error_number,
                       const char* Pwhat) {
  // strerror_r, not strerror: several images may fail on several threads.
  char reason[128];
  // This form of strerror_r returns the text, which need not be in reason, so the returned pointer
  // is the one to print.
  const char* Preason = strerror_r(error_number, reason, sizeof reason);
  set_failure(Perror, failure, "%s: %s", Pwhat, Preason);
  // Has to follow set_failure, which sets system_error to 0.
  if (Perror) Perror->system_error = error_number;
  return failure;
}

int set_decode_failure(ThumbnailError* Perror, const linscale_cli::DecodeError& error) {
  // Damaged is also the answer when the decoder failed without giving a reason (DECODE_OK).
  ThumbnailFailure failure = linscale::THUMBNAIL_DAMAGED;
  switch (error.failure) {
    case linscale_cli::DECODE_UNSUPPORTED:
      failure = linscale::THUMBNAIL_UNSUPPORTED_FORMAT;
      break;
    case linscale_cli::DECODE_TRUNCATED:
      failure = linscale::THUMBNAIL_TRUNCATED;
      break;
    case linscale_cli::DECODE_TOO_LARGE:
      failure = linscale::THUMBNAIL_TOO_LARGE;
      break;
    case linscale_cli::DECODE_NO_MEMORY:
      failure = linscale::THUMBNAIL_NO_MEMORY;
      break;
    case linscale_cli::DECODE_OK:
    case linscale_cli::DECODE_DAMAGED:
      break;
  }
  // The decoder's message may fill its whole buffer without a terminator.
  return set_failure(Perror, failure, "%.*s", static_cast<int>(sizeof error.message),
                     error.message);
}

int set_success(ThumbnailError* Perror) {
  if (Perror) *Perror = ThumbnailError{linscale::THUMBNAIL_OK, 0, {}};
  return linscale::THUMBNAIL_OK;
}

}  // namespace linscale_thumb
