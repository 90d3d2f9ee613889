// Scaler: streaming separable resampling of one channel of float samples.
//
// Push source rows top to bottom; after each push, pull destination rows until
// pull_dst_row returns null. A destination row comes out as soon as every
// source row it needs has arrived, and only rows still needed are kept.
//
//   linscale::Scaler s(src_w, src_h, dst_w, dst_h, linscale::EDGE_CLAMP, 0.0f, 1.0f, "lanczos3");
//   if (s.status() != linscale::STATUS_OK) return error;
//   for (int y = 0; y < src_h; ++y) {
//     s.push_src_row(src + y * src_w);
//     while (const float* row = s.pull_dst_row()) consume(row);  // dst_w samples
//   }
//
// Channels of one image can share one pair of contributor tables: build the
// first Scaler normally and pass its contrib_x() and contrib_y() to the
// others. The first one owns the tables; the borrowers never free them and
// must not push or pull after the owner is gone.
//
// Output rows are clamped to [sample_lo, sample_hi] when sample_hi > sample_lo
// (so a NaN bound means no clamping). A null filter name means "lanczos4".
// Any edge_mode is accepted; values other than EDGE_WRAP and EDGE_REFLECT
// behave like EDGE_CLAMP.
//
// Preconditions, checked by the constructor (a violation gives
// STATUS_INVALID_ARGUMENT, never undefined behaviour):
//   1 <= src_x, src_y <= MAX_SOURCE_LENGTH (65536: 16-bit source indices);
//   1 <= dst_x, dst_y <= MAX_DESTINATION_LENGTH;
//   for each table the engine builds itself (not for a borrowed one):
//   MIN_KERNEL_SCALE <= kernel_*_scale <= MAX_KERNEL_SCALE and
//   -MAX_SOURCE_OFFSET <= src_*_offset <= MAX_SOURCE_OFFSET (NaN is refused).
// A borrowed table must have been built for the same sizes of its axis (not
// checked) and outlive every push and pull of the borrower.
//
// The constructor never fails loudly: read status() before pushing. Pushing
// to or pulling from an engine whose construction failed, or that refused a
// push with STATUS_NO_MEMORY, is refused (false / null) and changes nothing;
// such an engine is only good for destruction. A null Psrc is refused (false)
// and changes nothing: no status is set and the row is still expected, so the
// engine stays usable. A status other than STATUS_OK, once set, stays;
// reset() does not clear it.
// One engine is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "linscale/contributors.h"
#include "linscale/status.h"

namespace linscale {

class BandEngine;

using SampleValue = float;

constexpr int MAX_SCAN_BUF_SIZE = 16384;

class Scaler {
 public:
  Scaler(int src_x, int src_y, int dst_x, int dst_y, int edge_mode, float sample_lo,
         float sample_hi, const char* filter_name = nullptr,
         const ContributorList* shared_contrib_x = nullptr,
         const ContributorList* shared_contrib_y = nullptr, float kernel_x_scale = 1.0f,
         float kernel_y_scale = 1.0f, float src_x_offset = 0.0f, float src_y_offset = 0.0f);
  ~Scaler();
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;

  // Takes the next source row (src_x samples; copied or filtered before the
  // call returns). False when Psrc is null, all rows are in already, no row
  // could be kept, or the engine is not usable (see above).
  bool push_src_row(const SampleValue* Psrc);

  // The next destination row (dst_x samples, valid until the next pull, reset
  // or destruction), or null when a needed source row has not arrived yet,
  // every row has been made, or the engine is not usable.
  const SampleValue* pull_dst_row();

  // Rewinds a healthy engine for another image of the same sizes.
  void reset();

  int status() const;
  const ContributorList* contrib_x() const;
  const ContributorList* contrib_y() const;
  void get_contrib_tables(const ContributorList** Pcx, const ContributorList** Pcy) const;

 private:
  // The library's own view of the engine inside.
  friend struct ScalerAccess;

  // The tables, the row bookkeeping and the scan buffer; null only when there
  // was no memory for it (status() is then STATUS_NO_MEMORY).
  std::unique_ptr<BandEngine> m_engine;
};

}  // namespace linscale
