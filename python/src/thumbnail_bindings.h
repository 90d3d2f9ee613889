// linscale.thumbnail, read and info: image files and buffers through the
// thumbnail library (linscale/thumbnail.h), where the codecs are built.
#pragma once

#include <pybind11/pybind11.h>

namespace linscale_py {

// Adds HAS_THUMBNAIL and, when the module is built with the thumbnail
// library (LINSCALE_PY_HAS_THUMBNAIL), thumbnail, read and info. Call after
// register_errors: the image failures are raised as its ImageError.
void register_thumbnail(pybind11::module_& m);

}  // namespace linscale_py
