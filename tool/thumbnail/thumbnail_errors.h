// Filling a ThumbnailError: one line, without the file's name, for every
// failure the thumbnail library reports.
#pragma once

#include "codecs/decode/image_decoder.h"
#include "linscale/thumbnail.h"

namespace linscale_thumb {

// Fills *Perror (when not null) from a printf format and returns `failure`.
int set_failure(linscale::ThumbnailError* Perror, linscale::ThumbnailFailure failure,
                const char* Pformat, ...) __attribute__((format(printf, 3, 4)));

// "what: the system's reason", with errno kept in system_error.
int set_system_failure(linscale::ThumbnailError* Perror, linscale::ThumbnailFailure failure,
                       int error_number, const char* Pwhat);

// The decoder's failure and message as the library's.
int set_decode_failure(linscale::ThumbnailError* Perror, const linscale_cli::DecodeError& error);

// Empties *Perror (when not null) for a call that succeeded.
int set_success(linscale::ThumbnailError* Perror);

}  // namespace linscale_thumb
