// linscale.resize: numpy images through the library's one-call resize.
#pragma once

#include <pybind11/numpy.h>

#include <string>

namespace linscale_py {

// uint8 or float32, shape (H, W) or (H, W, C) with C in 1..4, any strides;
// returns a new array of the same dtype and number of dimensions. Raises
// ValueError for a bad argument, linscale.ImageError for an empty or too
// large image and MemoryError when memory runs out, TypeError for a keyword
// it does not know or of the wrong type. keywords are resize's keyword
// options by name (transfer, alpha, threads); those missing keep the
// library's defaults. Works without the GIL.
pybind11::array resize_array(const pybind11::array& src, int width, int height,
                             const std::string& filter, const pybind11::dict& keywords);

}  // namespace linscale_py
