// linscale.resize_file: the command-line tool's run, in-process.
#pragma once

#include <string>

namespace linscale_py {

// Resizes the image file at src into a TGA file at dst exactly as
// `linscale src dst width height filter` does, printing nothing: the run's
// failure line becomes the exception (errors.h). Works without the GIL and
// may run on several threads at once.
void resize_file(const std::string& src, const std::string& dst, int width, int height,
                 const std::string& filter);

}  // namespace linscale_py
