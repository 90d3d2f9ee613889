// The sixteen reconstruction filters.
//
// A filter is a kernel function of one signed distance t (in kernel units) and
// a support radius beyond which the kernel is zero. The filters live in one
// constant table whose order is part of the interface:
//
//   box tent bell b-spline mitchell lanczos3 blackman lanczos4 lanczos6
//   lanczos12 kaiser gaussian catmullrom quadratic_interp quadratic_approx
//   quadratic_mix
//
// Look a filter up by its exact, case-sensitive name:
//
//   const linscale::FilterEntry* f = linscale::find_filter("lanczos3");
//   if (f) { float w = f->kernel(0.5f); float radius = f->support; }
//
// find_filter(nullptr) gives DEFAULT_FILTER_NAME ("lanczos4"). Kernels are pure
// and never fail: NaN and infinities give 0. Polynomial kernels compute in
// single precision; windowed ones (lanczos*, blackman, kaiser, gaussian) in
// double, returning exactly 0 where the product is below 1.25e-5 in magnitude.
// Everything here is constant and may be used from any thread.
//
// Adding a filter: one struct and one table row in filters.cpp, FILTER_COUNT
// and the list above, and the documents that list the filters.
#pragma once

#include <cstdint>

namespace linscale {

using FilterKernel = float (*)(float t);

constexpr int FILTER_NAME_SIZE = 32;
constexpr int FILTER_COUNT = 16;
constexpr const char* DEFAULT_FILTER_NAME = "lanczos4";

struct FilterEntry {
  char name[FILTER_NAME_SIZE];
  FilterKernel kernel;
  float support;
};

extern const FilterEntry filter_table[FILTER_COUNT];

// The entry whose name equals `name` byte for byte, or nullptr when none does.
const FilterEntry* find_filter(const char* name);

int32_t filter_count();

// Name of entry `index` (a pointer into the constant table), or nullptr
// outside 0..FILTER_COUNT-1.
const char* filter_name_at(int32_t index);

}  // namespace linscale
