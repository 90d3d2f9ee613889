// The engine under every Scaler: the row bookkeeping, the scan buffer and
// the two passes for a run of destination rows of one plan. A Scaler is one
// engine for the whole image on a plan of its own; the image level gives
// each band of rows of each channel an engine of its own on a shared plan.
#pragma once

#include "base/heap_block.h"
#include "layout/periodic_layout.h"
#include "linscale/scaler.h"
#include "plan/scale_plan.h"

namespace linscale {

// Slots for the source rows an engine holds: per slot a row buffer, made on
// the slot's first use and kept for later rows, and the source row it holds
// (-1 = free). The buffers are freed with the slots.
class ScanBuffer {
 public:
  ScanBuffer() = default;
  ~ScanBuffer() { free_rows(); }
  ScanBuffer(const ScanBuffer&) = delete;
  ScanBuffer& operator=(const ScanBuffer&) = delete;

  // `slots` free slots without buffers; false when out of memory.
  bool allocate(int slots);
  // Every slot free again and without a buffer.
  void free_rows();

  int slots = 0;
  // Slots at or above this have never been taken since allocate or
  // free_rows: free, without a buffer. Bounds every walk over the slots.
  int touched = 0;
  int* row_index = nullptr;     // per slot: the source row it holds, -1 = free
  SampleValue** row = nullptr;  // per slot: its buffer, null until first used

 private:
  // One block: the row pointers, then the indices (pointers first: after an
  // odd number of ints they would be misaligned).
  HeapArray<unsigned char> m_block;
};

class BandEngine {
 public:
  // Destination rows dst_first..dst_end-1 of a plan that other engines
  // (channels, bands) share and that must outlive this one. It computes
  // exactly what an engine for the whole image computes for those rows. Push
  // source rows first_src_row()..end_src_row()-1, in order; others are not
  // needed.
  BandEngine(const ScalePlan* Pplan, int dst_first, int dst_end);
  // Every row of a plan of its own; a plan_status other than STATUS_OK (no
  // plan was built) gives a failed engine with that status.
  BandEngine(OwnedScalePlan own_plan, int plan_status);
  BandEngine(const BandEngine&) = delete;
  BandEngine& operator=(const BandEngine&) = delete;

  // As Scaler's (linscale/scaler.h).
  bool push_src_row(const SampleValue* Psrc);
  const SampleValue* pull_dst_row();
  void reset();
  int status() const { return m_status; }

  // Null when construction failed before there was a plan.
  const ScalePlan* plan() const { return m_plan; }
  bool vertical_first() const { return m_plan && m_plan->vertical_first; }
  int intermediate_x() const { return m_plan ? m_plan->intermediate_x : 0; }
  int rows_held() const;  // source rows currently sitting in the scan buffer
  // The source rows this engine takes: 0..src_y-1 for a whole image; for a
  // band, the rows its destination rows read.
  int first_src_row() const { return m_first_src_row; }
  int end_src_row() const { return m_end_src_row; }

 private:
  // Construction succeeded and no push ran out of memory; a full scan buffer
  // only refuses that one push.
  bool usable() const { return m_status == STATUS_OK || m_status == STATUS_SCAN_BUF_FULL; }
  void set_up(int dst_first, int dst_end);
  void vertical_pass(SampleValue* Pdst);
  void horizontal_pass(SampleValue* Pdst, const SampleValue* Psrc);
  void count_row_uses();

  // What every engine of this resize shares, read-only (sizes, tables,
  // layouts, pass order); m_own_plan when this engine built it itself.
  OwnedScalePlan m_own_plan;
  const ScalePlan* m_plan = nullptr;
  int m_status = STATUS_OK;
  // This engine's destination rows and the source rows they read.
  int m_dst_first = 0;
  int m_dst_end = 0;
  int m_first_src_row = 0;
  int m_end_src_row = 0;
  int m_cur_src_row = 0;
  int m_cur_dst_row = 0;
  HeapArray<SampleValue> m_dst_row;
  HeapArray<SampleValue> m_work_row;
  HeapArray<int> m_src_row_uses;
  HeapArray<unsigned char> m_src_row_held;
  // Per source row: the slot that holds it, valid while it is held, so a
  // tall source never makes the vertical pass search thousands of slots.
  HeapArray<int> m_src_row_slot;
  // At most MAX_SCAN_BUF_SIZE slots, and no more than the engine has source rows.
  ScanBuffer m_scan;
  // Room for the rows and weights of the longest y list, gathered before they
  // are combined, and this engine's scratch for a periodic x layout.
  HeapArray<const SampleValue*> m_vertical_rows;
  HeapArray<float> m_vertical_weights;
  Owned<PeriodicScratch, free_periodic_scratch> m_periodic_scratch;
};

// What the library reads of a Scaler beyond its interface: the engine
// inside, for its pass order and the rows it holds.
struct ScalerAccess {
  static const BandEngine* engine(const Scaler& s) { return s.m_engine.get(); }
};

// A Scaler's pass order, row length between the passes and source rows held
// now (false / 0 for a failed one).
bool vertical_first(const Scaler& s);
int intermediate_x(const Scaler& s);
int rows_held(const Scaler& s);

}  // namespace linscale
