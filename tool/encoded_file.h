// Writing a TGA image to a file, with every write checked.
#pragma once

#include <cstdint>
#include <cstdio>

#include "output_file.h"

namespace linscale_cli {

// Writes the image (height rows of width pixels of n interleaved bytes, top
// row first) as a TGA stream to Pfile. False when any write fails.
bool write_tga_stream(std::FILE* Pfile, const uint8_t* Pimage, int32_t width, int32_t height,
                      int32_t n);

// Writes the image to the file at path whole or not at all (output_file.h):
// through a temporary file renamed over the name for regular files and new
// names, directly for pipes and devices. Pobserver, which may be null, is
// told about the temporary file. False when the image could not be written.
bool write_tga_file(const char* path, const uint8_t* Pimage, int32_t width, int32_t height,
                    int32_t n, const TempFileObserver* Pobserver);

}  // namespace linscale_cli
