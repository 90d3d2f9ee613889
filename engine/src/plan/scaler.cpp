// The Scaler: row bookkeeping, the scan buffer and the two passes.
#include "linscale/scaler.h"

#include <cstdlib>
#include <cstring>

#include "base/heap_block.h"
#include "passes/horizontal_pass.h"
#include "linscale/assert.h"
#include "plan/scale_plan.h"
#include "passes/vertical_pass.h"

namespace linscale {
namespace {

inline int check_index(int v, int h) {
  LINSCALE_ASSERT((v >= 0) && (v < h));
  return v;
}

}  // namespace

Scaler::Scaler(int src_x, int src_y, int dst_x, int dst_y, int edge_mode, float sample_lo,
               float sample_hi, const char* filter_name, const ContributorList* shared_contrib_x,
               const ContributorList* shared_contrib_y, float kernel_x_scale, float kernel_y_scale,
               float src_x_offset, float src_y_offset)
    : m_own_plan(nullptr), m_plan(nullptr) {
  m_status = build_scale_plan(src_x, src_y, dst_x, dst_y, edge_mode, sample_lo, sample_hi,
                              filter_name, shared_contrib_x, shared_contrib_y, kernel_x_scale,
                              kernel_y_scale, src_x_offset, src_y_offset, &m_own_plan);
  m_plan = m_own_plan;
  set_up(0, dst_y);
}

Scaler::Scaler(const ScalePlan* Pplan, int dst_first, int dst_end)
    : m_own_plan(nullptr), m_plan(Pplan) {
  const bool band_valid = Pplan && dst_first >= 0 && dst_first < dst_end && dst_end <= Pplan->dst_y;
  m_status = band_valid ? STATUS_OK : STATUS_INVALID_ARGUMENT;
  if (!band_valid) m_plan = nullptr;
  set_up(dst_first, dst_end);
}

// Everything this engine owns for rows dst_first..dst_end-1 of the plan, all
// of it allocated here, none of it per row. Every member gets a value first,
// so a failure at any step leaves an engine that destroys cleanly.
void Scaler::set_up(int dst_first, int dst_end) {
  m_dst_first = dst_first;
  m_dst_end = dst_end;
  m_first_src_row = 0;
  m_end_src_row = 0;
  m_dst_row = nullptr;
  m_work_row = nullptr;
  m_src_row_uses = nullptr;
  m_src_row_held = nullptr;
  m_scan_buf = nullptr;
  m_scan_slots = 0;
  m_slot_row_index = nullptr;
  m_slot_row = nullptr;
  m_slots_touched = 0;
  m_src_row_slot = nullptr;
  m_cur_src_row = 0;
  m_cur_dst_row = dst_first;
  m_vertical_rows = nullptr;
  m_vertical_weights = nullptr;
  m_periodic_scratch = nullptr;
  if (m_status != STATUS_OK) return;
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

  m_dst_row = alloc_float_row(plan.dst_x);
  m_src_row_uses = static_cast<int*>(std::calloc(plan.src_y, sizeof(int)));
  m_src_row_held = static_cast<unsigned char*>(std::calloc(plan.src_y, 1));
  m_src_row_slot = static_cast<int*>(std::malloc(sizeof(int) * plan.src_y));
  // Only rows of the band are ever held, so it never needs more slots than it
  // has rows: a small band or image gets a small buffer.
  const int band_rows = m_end_src_row - m_first_src_row;
  m_scan_slots = band_rows < MAX_SCAN_BUF_SIZE ? band_rows : MAX_SCAN_BUF_SIZE;
  m_scan_buf =
      std::malloc(static_cast<size_t>(m_scan_slots) * (sizeof(int) + sizeof(SampleValue*)));
  if (plan.vertical_first) m_work_row = alloc_float_row(plan.intermediate_x);
  m_vertical_rows =
      static_cast<const SampleValue**>(std::malloc(sizeof(SampleValue*) * plan.longest_y));
  m_vertical_weights = static_cast<float*>(std::malloc(sizeof(float) * plan.longest_y));
  if (plan.packed_x && plan.packed_x->periodic) {
    m_periodic_scratch = build_periodic_scratch(plan.packed_x->periodic);
  }
  if (!m_dst_row || !m_src_row_uses || !m_src_row_held || !m_src_row_slot || !m_scan_buf ||
      (plan.vertical_first && !m_work_row) || !m_vertical_rows || !m_vertical_weights ||
      (plan.packed_x && plan.packed_x->periodic && !m_periodic_scratch)) {
    m_status = STATUS_NO_MEMORY;
    return;
  }
  count_row_uses();
  // Pointers first: after an odd number of ints they would be misaligned.
  m_slot_row = static_cast<SampleValue**>(m_scan_buf);
  m_slot_row_index = reinterpret_cast<int*>(m_slot_row + m_scan_slots);
  std::memset(m_slot_row_index, 0xFF, sizeof(int) * m_scan_slots);  // every index -1
  std::memset(m_slot_row, 0, sizeof(SampleValue*) * m_scan_slots);
}

void Scaler::count_row_uses() {
  for (int d = m_dst_first; d < m_dst_end; ++d) {
    const ContributorList& list = m_plan->contrib_y[d];
    for (int e = 0; e < list.count; ++e) {
      m_src_row_uses[check_index(list.entries[e].src_index, m_plan->src_y)]++;
    }
  }
}

Scaler::~Scaler() {
  std::free(m_dst_row);
  std::free(m_work_row);
  std::free(m_src_row_uses);
  std::free(m_src_row_held);
  std::free(m_src_row_slot);
  std::free(m_vertical_rows);
  std::free(m_vertical_weights);
  free_periodic_scratch(m_periodic_scratch);
  if (m_slot_row) {
    for (int k = 0; k < m_slots_touched; ++k) std::free(m_slot_row[k]);
  }
  std::free(m_scan_buf);
  free_scale_plan(m_own_plan);
}

bool Scaler::push_src_row(const SampleValue* Psrc) {
  // A caller's slip, not an engine failure: refused before the row is counted,
  // so the same row can still come and nothing sticky is left behind.
  if (!Psrc) return false;
  if (!usable() || m_cur_src_row >= m_end_src_row) return false;

  if (m_src_row_uses[check_index(m_cur_src_row, m_plan->src_y)] == 0) {
    ++m_cur_src_row;  // no destination row needs it
    return true;
  }

  int slot = 0;
  while (slot < m_slots_touched && m_slot_row_index[slot] != -1) ++slot;
  if (slot == m_scan_slots) {
    m_status = STATUS_SCAN_BUF_FULL;
    return false;
  }
  if (slot == m_slots_touched) ++m_slots_touched;

  m_src_row_held[check_index(m_cur_src_row, m_plan->src_y)] = 1;
  m_src_row_slot[m_cur_src_row] = slot;
  m_slot_row_index[slot] = m_cur_src_row;

  if (!m_slot_row[slot]) {
    m_slot_row[slot] = alloc_float_row(m_plan->intermediate_x);
    if (!m_slot_row[slot]) {
      m_status = STATUS_NO_MEMORY;
      return false;
    }
  }

  if (m_plan->vertical_first) {
    LINSCALE_ASSERT(m_plan->intermediate_x == m_plan->src_x);
    std::memcpy(m_slot_row[slot], Psrc, sizeof(SampleValue) * m_plan->intermediate_x);
  } else {
    LINSCALE_ASSERT(m_plan->intermediate_x == m_plan->dst_x);
    horizontal_pass(m_slot_row[slot], Psrc);
  }

  ++m_cur_src_row;
  return true;
}

const SampleValue* Scaler::pull_dst_row() {
  if (!usable() || m_cur_dst_row == m_dst_end) return nullptr;

  const ContributorList& list = m_plan->contrib_y[m_cur_dst_row];
  for (int e = 0; e < list.count; ++e) {
    if (!m_src_row_held[check_index(list.entries[e].src_index, m_plan->src_y)]) return nullptr;
  }

  vertical_pass(m_dst_row);
  ++m_cur_dst_row;
  return m_dst_row;
}

void Scaler::vertical_pass(SampleValue* Pdst) {
  const ContributorList& list = m_plan->contrib_y[m_cur_dst_row];
  SampleValue* Ptmp = m_plan->vertical_first ? m_work_row : Pdst;
  LINSCALE_ASSERT(Ptmp);

  // Find every entry's row first and combine them in one sweep afterwards; a
  // spent row's slot is freed at once, but its buffer stays intact until the
  // next push, so the gathered pointers remain valid.
  for (int i = 0; i < list.count; ++i) {
    const Contributor& e = list.entries[i];
    const int j = m_src_row_slot[check_index(e.src_index, m_plan->src_y)];
    LINSCALE_ASSERT(j >= 0 && j < m_slots_touched && m_slot_row_index[j] == e.src_index);
    m_vertical_rows[i] = m_slot_row[j];
    m_vertical_weights[i] = e.weight;

    // The row's last use frees its slot; the slot keeps its buffer for the next row.
    if (--m_src_row_uses[check_index(e.src_index, m_plan->src_y)] == 0) {
      m_src_row_held[check_index(e.src_index, m_plan->src_y)] = 0;
      m_slot_row_index[j] = -1;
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

void Scaler::horizontal_pass(SampleValue* Pdst, const SampleValue* Psrc) {
  LINSCALE_ASSERT(Pdst);
  LINSCALE_ASSERT(Psrc);
  m_plan->row_passes.filter_row(Pdst, Psrc, m_plan->contrib_x, m_plan->dst_x, m_plan->packed_x,
                                m_periodic_scratch);
}

void Scaler::reset() {
  if (m_status != STATUS_OK) return;
  m_cur_dst_row = m_dst_first;
  m_cur_src_row = m_first_src_row;
  std::memset(m_src_row_uses, 0, sizeof(int) * m_plan->src_y);
  std::memset(m_src_row_held, 0, m_plan->src_y);
  count_row_uses();
  for (int k = 0; k < m_slots_touched; ++k) {
    m_slot_row_index[k] = -1;
    std::free(m_slot_row[k]);
    m_slot_row[k] = nullptr;
  }
  m_slots_touched = 0;
}

const ContributorList* Scaler::contrib_x() const { return m_plan ? m_plan->contrib_x : nullptr; }
const ContributorList* Scaler::contrib_y() const { return m_plan ? m_plan->contrib_y : nullptr; }
bool Scaler::vertical_first() const { return m_plan && m_plan->vertical_first; }
int Scaler::intermediate_x() const { return m_plan ? m_plan->intermediate_x : 0; }

void Scaler::get_contrib_tables(const ContributorList** Pcx, const ContributorList** Pcy) const {
  if (Pcx) *Pcx = contrib_x();
  if (Pcy) *Pcy = contrib_y();
}

int Scaler::rows_held() const {
  if (!m_slot_row_index) return 0;
  int held = 0;
  for (int k = 0; k < m_slots_touched; ++k) held += m_slot_row_index[k] != -1;
  return held;
}

}  // namespace linscale
