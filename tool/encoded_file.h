// Writing an encoded output file (output_encoder.h) to its path.
#pragma once

#include "output_encoder.h"
#include "output_file.h"

namespace linscale_cli {

// Writes the image's bytes to the file at path whole or not at all
// (output_file.h): through a temporary file renamed over the name for regular
// files and new names, directly for pipes and devices. Pobserver, which may be
// null, is told about the temporary file. False, with errno saying why, when
// they could not be written.
bool write_encoded_file(const char* path, const EncodedImage& image,
                        const TempFileObserver* Pobserver);

}  // namespace linscale_cli
