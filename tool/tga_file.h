// Writing a TGA image to a file, with every write checked.
#pragma once

#include <cstdint>
#include <cstdio>

namespace linscale_cli {

// Writes the image (height rows of width pixels of n interleaved bytes, top
// row first) as a TGA stream to Pfile. False when any write fails.
bool write_tga_stream(std::FILE* Pfile, const uint8_t* Pimage, int32_t width, int32_t height,
                      int32_t n);

// Creates or truncates the file at path and writes the image to it. Works for
// pipes and devices too (nothing is seeked or renamed). False when the file
// cannot be opened, a write fails or closing fails; in the last two cases a
// regular file at path that this call wrote is removed, so no truncated image
// is left under the name.
bool write_tga_file(const char* path, const uint8_t* Pimage, int32_t width, int32_t height,
                    int32_t n);

}  // namespace linscale_cli
