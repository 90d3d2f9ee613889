// The Scaler and the engine under it: row bookkeeping, the scan buffer and
// the two passes.
#include "linscale/scaler.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "base/heap_block.h"
#include "linscale/assert.h"
#include "plan/band_engine.h"
#include "plan/scale_plan.h"

namespace linscale {
namespace {

inline int check_index(int v, int h) {
  LINSCALE_ASSERT((v >= 0) && (v < h));
  return v;
}

}  // namespace

bool ScanBuffer::allocate(int slot_count) {
  m_block = heap_array<unsigned char>(static_cast<size_t>(slot_count) *
                                      (sizeof(int) + sizeof(SampleValue*)));
  if (!m_block) return false;
  slots = slot_count;
  touched = 0;
  row = reinterpret_cast<SampleValue**>(m_block.get());
  row_index = reinterpret_cast<int*>(row + slots);
  std::memset(row_index, 0xFF, sizeof(int) * slots);  // every index -1
  std::memset(row, 0, sizeof(SampleValue*) * slots);
  return true;
}

void ScanBuffer::free_rows() {
  for (int k = 0; k < touched; ++k) {
    row_index[k] = -1;
    free_float_row(row[k]);
    row[k] = nullptr;
  }
  touched = 0;
}

BandEngine::BandEngine(OwnedScalePlan own_plan, int plan_status)
    : m_own_plan(std::move(own_plan)), m_plan(m_own_plan), m_status(plan_status) {
  if (m_status == STATUS_OK) set_up(0, m_plan->dst_y);
}

BandEngine::BandEngine(const ScalePlan* Pplan, int dst_first, int dst_end) : m_plan(Pplan) {
  const bool band_valid = Pplan && dst_first >= 0 && dst_first < dst_end && dst_end <= Pplan->dst_y;
  m_status = band_valid ? STATUS_OK : STATUS_INVALID_ARGUMENT;
  if (!band_valid) m_plan = nullptr;
  if (m_status == STATUS_OK) set_up(dst_first, dst_end);
}

// Everything this engine owns for rows dst_first..dst_end-1 of the plan, all
// of it allocated here, none of it per row; whatever a failure leaves
// allocated goes with the engine.
void BandEngine::set_up(int dst_first, int dst_end) {
  m_dst_first = dst_first;
  m_dst_end = dst_end;
  m_cur_dst_row = dst_first;
  const ScalePlan& plan = *m_plan;

  // The band's source rows: from the lowest row any of its lists reads to the highest.
  int lowest = plan.src_y, highest = -1;
  for (int d = dst_first; d < dst_end; ++d) {
    const ContributorList& list = plan.contrib_y[d];
    for (int e = 0; e < list.count; ++e) {
      const int row = list.entries[e].src_index;
      if (row < lowest) lowest = row;
      if (row > highest) highest = row;
    }
  }
  LINSCALE_ASSERT(highest >= 0);  // every list has an entry
  // A whole-image engine takes every row, as it always has, needed or not.
  const bool whole_image = dst_first == 0 && dst_end == plan.dst_y;
  m_first_src_row = whole_image ? 0 : lowest;
  m_end_src_row = whole_image ? plan.src_y : highest + 1;
  m_cur_src_row = m_first_src_row;

  m_dst_row = float_row(plan.dst_x);
  m_src_row_uses = zeroed_heap_array<int>(plan.src_y);
  m_src_row_held = zeroed_heap_array<unsigned char>(plan.src_y);
  m_src_row_slot = heap_array<int>(plan.src_y);
  // Only rows of the band are ever held, so it never needs more slots than it
  // has rows: a small band or image gets a small buffer.
  const int band_rows = m_end_src_row - m_first_src_row;
  const bool scan_buf =
      m_scan.allocate(band_rows < MAX_SCAN_BUF_SIZE ? band_rows : MAX_SCAN_BUF_SIZE);
  if (plan.vertical_first) m_work_row = float_row(plan.intermediate_x);
  m_vertical_rows = heap_array<const SampleValue*>(plan.longest_y);
  m_vertical_weights = heap_array<float>(plan.longest_y);
  if (plan.packed_x && plan.packed_x->periodic) {
    m_periodic_scratch.reset(build_periodic_scratch(plan.packed_x->periodic));
  }
  if (!m_dst_row || !m_src_row_uses || !m_src_row_held || !m_src_row_slot || !scan_buf ||
      (plan.vertical_first && !m_work_row) || !m_vertical_rows || !m_vertical_weights ||
      (plan.packed_x && plan.packed_x->periodic && !m_periodic_scratch)) {
    m_status = STATUS_NO_MEMORY;
    return;
  }
  count_row_uses();
}

void BandEngine::count_row_uses() {
  for (int d = m_dst_first; d < m_dst_end; ++d) {
    const ContributorList& list = m_plan->contrib_y[d];
    for (int e = 0; e < list.count; ++e) {
      m_src_row_uses[check_index(list.entries[e].src_index, m_plan->src_y)]++;
    }
  }
}

bool BandEngine::push_src_row(const SampleValue* Psrc) {
  // A caller's slip, not an engine failure: refused before the row is counted,
  // so the same row can still come and nothing sticky is left behind.
  if (!Psrc) return false;
  if (!usable() || m_cur_src_row >= m_end_src_row) return false;

  if (m_src_row_uses[check_index(m_cur_src_row, m_plan->src_y)] == 0) {
    ++m_cur_src_row;  // no destination row needs it
    return true;
  }

  int slot = 0;
  while (slot < m_scan.touched && m_scan.row_index[slot] != -1) ++slot;
  if (slot == m_scan.slots) {
    m_status = STATUS_SCAN_BUF_FULL;
    return false;
  }
  if (slot == m_scan.touched) ++m_scan.touched;

  m_src_row_held[check_index(m_cur_src_row, m_plan->src_y)] = 1;
  m_src_row_slot[m_cur_src_row] = slot;
  m_scan.row_index[slot] = m_cur_src_row;

  if (!m_scan.row[slot]) {
    m_scan.row[slot] = alloc_float_row(m_plan->intermediate_x);
    if (!m_scan.row[slot]) {
      m_status = STATUS_NO_MEMORY;
      return false;
    }
  }

  if (m_plan->vertical_first) {
    LINSCALE_ASSERT(m_plan->intermediate_x == m_plan->src_x);
    std::memcpy(m_scan.row[slot], Psrc, sizeof(SampleValue) * m_plan->intermediate_x);
  } else {
    LINSCALE_ASSERT(m_plan->intermediate_x == m_plan->dst_x);
    horizontal_pass(m_scan.row[slot], Psrc);
  }

  ++m_cur_src_row;
  return true;
}

const SampleValue* BandEngine::pull_dst_row() {
  if (!usable() || m_cur_dst_row == m_dst_end) return nullptr;

  const ContributorList& list = m_plan->contrib_y[m_cur_dst_row];
  for (int e = 0; e < list.count; ++e) {
    if (!m_src_row_held[check_index(list.entries[e].src_index, m_plan->src_y)]) return nullptr;
  }

  vertical_pass(m_dst_row);
  ++m_cur_dst_row;
  return m_dst_row;
}

void BandEngine::vertical_pass(SampleValue* Pdst) {
  const ContributorList& list = m_plan->contrib_y[m_cur_dst_row];
  SampleValue* Ptmp = m_plan->vertical_first ? m_work_row : Pdst;
  LINSCALE_ASSERT(Ptmp);

  // Find every entry's row first and combine them in one sweep afterwards; a
  // spent row's slot is freed at once, but its buffer stays intact until the
  // next push, so the gathered pointers remain valid.
  for (int i = 0; i < list.count; ++i) {
    const Contributor& e = list.entries[i];
    const int j = m_src_row_slot[check_index(e.src_index, m_plan->src_y)];
    LINSCALE_ASSERT(j >= 0 && j < m_scan.touched && m_scan.row_index[j] == e.src_index);
    m_vertical_rows[i] = m_scan.row[j];
    m_vertical_weights[i] = e.weight;

    // The row's last use frees its slot; the slot keeps its buffer for the next row.
    if (--m_src_row_uses[check_index(e.src_index, m_plan->src_y)] == 0) {
      m_src_row_held[check_index(e.src_index, m_plan->src_y)] = 0;
      m_scan.row_index[j] = -1;
    }
  }
  m_plan->row_passes.combine_rows(Ptmp, m_vertical_rows, m_vertical_weights, list.count,
                                  m_plan->intermediate_x);

  if (m_plan->vertical_first) {
    LINSCALE_ASSERT(Pdst != Ptmp);
    horizontal_pass(Pdst, Ptmp);
  } else {
    LINSCALE_ASSERT(Pdst == Ptmp);
  }

  if (m_plan->clamp_hi > m_plan->clamp_lo) {
    m_plan->row_passes.clamp_row(Pdst, m_plan->dst_x, m_plan->clamp_lo, m_plan->clamp_hi);
  }
}

void BandEngine::horizontal_pass(SampleValue* Pdst, const SampleValue* Psrc) {
  LINSCALE_ASSERT(Pdst);
  LINSCALE_ASSERT(Psrc);
  m_plan->row_passes.filter_row(Pdst, Psrc, m_plan->contrib_x, m_plan->dst_x, m_plan->packed_x,
                                m_periodic_scratch);
}

void BandEngine::reset() {
  if (m_status != STATUS_OK) return;
  m_cur_dst_row = m_dst_first;
  m_cur_src_row = m_first_src_row;
  std::memset(m_src_row_uses, 0, sizeof(int) * m_plan->src_y);
  std::memset(m_src_row_held, 0, m_plan->src_y);
  count_row_uses();
  m_scan.free_rows();
}

int BandEngine::rows_held() const {
  int held = 0;
  for (int k = 0; k < m_scan.touched; ++k) held += m_scan.row_index[k] != -1;
  return held;
}

Scaler::Scaler(int src_x, int src_y, int dst_x, int dst_y, int edge_mode, float sample_lo,
               float sample_hi, const char* filter_name, const ContributorList* shared_contrib_x,
               const ContributorList* shared_contrib_y, float kernel_x_scale, float kernel_y_scale,
               float src_x_offset, float src_y_offset) {
  ScalePlanRequest request;
  request.x.src_length = src_x;
  request.x.dst_length = dst_x;
  request.x.kernel_scale = kernel_x_scale;
  request.x.src_offset = src_x_offset;
  request.x.shared_table = shared_contrib_x;
  request.y.src_length = src_y;
  request.y.dst_length = dst_y;
  request.y.kernel_scale = kernel_y_scale;
  request.y.src_offset = src_y_offset;
  request.y.shared_table = shared_contrib_y;
  request.edge_mode = edge_mode;
  request.sample_lo = sample_lo;
  request.sample_hi = sample_hi;
  request.filter_name = filter_name;
  OwnedScalePlan plan;
  const int status = build_scale_plan(request, &plan);
  m_engine.reset(new (std::nothrow) BandEngine(std::move(plan), status));
}

Scaler::~Scaler() = default;

bool Scaler::push_src_row(const SampleValue* Psrc) {
  return m_engine && m_engine->push_src_row(Psrc);
}
const SampleValue* Scaler::pull_dst_row() { return m_engine ? m_engine->pull_dst_row() : nullptr; }
void Scaler::reset() {
  if (m_engine) m_engine->reset();
}
int Scaler::status() const { return m_engine ? m_engine->status() : STATUS_NO_MEMORY; }

const ContributorList* Scaler::contrib_x() const {
  const ScalePlan* Pplan = m_engine ? m_engine->plan() : nullptr;
  return Pplan ? Pplan->contrib_x : nullptr;
}
const ContributorList* Scaler::contrib_y() const {
  const ScalePlan* Pplan = m_engine ? m_engine->plan() : nullptr;
  return Pplan ? Pplan->contrib_y : nullptr;
}

void Scaler::get_contrib_tables(const ContributorList** Pcx, const ContributorList** Pcy) const {
  if (Pcx) *Pcx = contrib_x();
  if (Pcy) *Pcy = contrib_y();
}

bool vertical_first(const Scaler& s) {
  const BandEngine* Pengine = ScalerAccess::engine(s);
  return Pengine && Pengine->vertical_first();
}
int intermediate_x(const Scaler& s) {
  const BandEngine* Pengine = ScalerAccess::engine(s);
  return Pengine ? Pengine->intermediate_x() : 0;
}
int rows_held(const Scaler& s) {
  const BandEngine* Pengine = ScalerAccess::engine(s);
  return Pengine ? Pengine->rows_held() : 0;
}

}  // namespace linscale
