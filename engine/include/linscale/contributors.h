// Contributor tables: how each destination sample of one axis is made from
// source samples.
//
// A table is an array of dst_len ContributorList records; list i holds `count`
// (source index, weight) entries whose weighted sum is destination sample i.
// The weights of a list add up to 1. A table is exactly two heap blocks: the
// list array and one entry pool reached through list 0's `entries`.
//
//   ContributorList* t = build_contributor_table(src_len, dst_len, EDGE_CLAMP,
//                                                f->kernel, f->support, 1.0f, 0.0f);
//   if (!t) { /* no memory, or no usable weights */ }
//   for (int i = 0; i < dst_len; ++i)
//     for (int k = 0; k < t[i].count; ++k) use(t[i].entries[k].src_index, t[i].entries[k].weight);
//   free_contributor_table(t);
//
// A finished table is read-only and may be shared by several scalers and
// threads; whoever built it frees it, once.
#pragma once

#include <cstdint>

#include "linscale/filters.h"

namespace linscale {

// How a source position beyond either end of an axis is mapped back into it.
// Any other value behaves like EDGE_CLAMP.
constexpr int EDGE_WRAP = 0;     // the axis repeats
constexpr int EDGE_REFLECT = 1;  // mirrored: -1 -> 1 at the low end, n -> n-1 at the high end
constexpr int EDGE_CLAMP = 2;    // the end sample repeats

// Longest list a table can hold (16-bit count) and longest source axis
// (16-bit source index).
constexpr int MAX_CONTRIBUTORS_PER_LIST = 65535;
constexpr int MAX_SOURCE_LENGTH = 65536;
// Longest destination axis: keeps every row and table size and the engine's
// cost estimates far from overflow.
constexpr int MAX_DESTINATION_LENGTH = 1 << 20;
// Accepted kernel scales (inclusive): from a 256-fold narrowed kernel to a
// 256-fold widened one.
constexpr float MIN_KERNEL_SCALE = 1.0f / 256.0f;
constexpr float MAX_KERNEL_SCALE = 256.0f;
// Accepted source offsets: -MAX_SOURCE_OFFSET..MAX_SOURCE_OFFSET samples. A
// larger shift would only ever sample the edge of the longest axis.
constexpr float MAX_SOURCE_OFFSET = 65536.0f;

struct Contributor {
  float weight;
  uint16_t src_index;
};

struct ContributorList {
  uint16_t count;
  Contributor* entries;
};

// Why build_contributor_table returned null.
enum BuildFailure : int {
  BUILD_OK = 0,
  BUILD_NO_MEMORY = 1,      // an allocation failed
  BUILD_NO_WEIGHTS = 2,     // some list would have no usable weight (e.g. all kernel values 0)
  BUILD_LIST_TOO_LONG = 3,  // some list would need more than MAX_CONTRIBUTORS_PER_LIST entries
  BUILD_INVALID_ARGUMENT = 4,  // an argument outside the preconditions below
};

// Builds the table for one axis of src_len samples scaled to dst_len samples.
// kernel_scale widens (>1) or narrows (<1) the kernel; src_offset shifts the
// source sampling positions. Returns null on failure, with nothing left
// allocated and the reason stored through Pfailure when it is not null.
// Preconditions, checked (a violation gives BUILD_INVALID_ARGUMENT):
//   1 <= src_len <= MAX_SOURCE_LENGTH, 1 <= dst_len <= MAX_DESTINATION_LENGTH;
//   kernel not null; support finite and > 0;
//   MIN_KERNEL_SCALE <= kernel_scale <= MAX_KERNEL_SCALE (so not NaN);
//   -MAX_SOURCE_OFFSET <= src_offset <= MAX_SOURCE_OFFSET (so not NaN).
// Any edge_mode is accepted. Within these, a window so wide that its bounds
// or the entry pool would not fit in 32 bits gives BUILD_LIST_TOO_LONG.
ContributorList* build_contributor_table(int32_t src_len, int32_t dst_len, int32_t edge_mode,
                                         FilterKernel kernel, float support, float kernel_scale,
                                         float src_offset, BuildFailure* Pfailure = nullptr);

// Frees a table made by build_contributor_table; null is a no-op.
void free_contributor_table(const ContributorList* table);

// Maps source position j (possibly outside 0..n-1) into 0..n-1. n >= 1.
int32_t map_edge_index(int32_t j, int32_t n, int32_t edge_mode);

// a mod b in 0..b-1 for any a. b >= 1.
int32_t positive_modulo(int32_t a, int32_t b);

}  // namespace linscale
