// The Scaler: row bookkeeping, the scan buffer and the two passes.
#include "linscale/scaler.h"

#include <cstdlib>
#include <cstring>

#include "engine_hooks.h"
#include "heap_block.h"
#include "linscale/assert.h"
#include "row_ops_simd.h"

namespace linscale {
namespace {

// A row of n samples on a cache-line boundary, so whole-vector loads at
// multiples of 16 samples never straddle two lines; freed with std::free.
SampleValue* alloc_row(int64_t n) {
  const size_t bytes = round_up(sizeof(SampleValue) * static_cast<size_t>(n), CACHE_LINE);
  return static_cast<SampleValue*>(std::aligned_alloc(CACHE_LINE, bytes));
}

inline int check_index(int v, int h) {
  LINSCALE_ASSERT((v >= 0) && (v < h));
  return v;
}

// 64-bit: a 16384-sample axis with a wide filter passes 2^31 entries times rows.
int64_t sum_counts(const ContributorList* table, int n) {
  int64_t total = 0;
  for (int i = 0; i < n; ++i) total += table[i].count;
  return total;
}

int status_for(BuildFailure why) {
  switch (why) {
    case BUILD_LIST_TOO_LONG:
      return STATUS_LIST_TOO_LONG;
    case BUILD_INVALID_ARGUMENT:
      return STATUS_INVALID_ARGUMENT;
    case BUILD_NO_WEIGHTS:
      return STATUS_NO_WEIGHTS;
    default:
      return STATUS_NO_MEMORY;
  }
}

bool length_valid(int length, int max_length) { return length >= 1 && length <= max_length; }

// The builder checks these too; checking them first gives a violation the same
// status whatever else would fail. False for NaN.
bool table_args_valid(float kernel_scale, float src_offset) {
  return kernel_scale >= MIN_KERNEL_SCALE && kernel_scale <= MAX_KERNEL_SCALE &&
         src_offset >= -MAX_SOURCE_OFFSET && src_offset <= MAX_SOURCE_OFFSET;
}

}  // namespace

Scaler::Scaler(int src_x, int src_y, int dst_x, int dst_y, int edge_mode, float sample_lo,
               float sample_hi, const char* filter_name, const ContributorList* shared_contrib_x,
               const ContributorList* shared_contrib_y, float kernel_x_scale, float kernel_y_scale,
               float src_x_offset, float src_y_offset)
    : m_intermediate_x(0),
      m_resample_src_x(src_x),
      m_resample_src_y(src_y),
      m_resample_dst_x(dst_x),
      m_resample_dst_y(dst_y),
      m_edge_mode(edge_mode),
      m_dst_row(nullptr),
      m_work_row(nullptr),
      m_contrib_x(nullptr),
      m_contrib_y(nullptr),
      m_contrib_x_borrowed(false),
      m_contrib_y_borrowed(false),
      m_vertical_first(false),
      m_src_row_uses(nullptr),
      m_src_row_held(nullptr),
      m_scan_buf(nullptr),
      m_slot_row_index(nullptr),
      m_slot_row(nullptr),
      m_slots_touched(0),
      m_src_row_slot(nullptr),
      m_cur_src_row(0),
      m_cur_dst_row(0),
      m_status(STATUS_OK),
      m_clamp_lo(sample_lo),
      m_clamp_hi(sample_hi),
      m_packed_x(nullptr),
      m_vertical_rows(nullptr),
      m_vertical_weights(nullptr) {
  // Sizes come from callers (ultimately from files): refused, not asserted;
  // so are scales and offsets for a table this engine is to build.
  if (!length_valid(src_x, MAX_SOURCE_LENGTH) || !length_valid(src_y, MAX_SOURCE_LENGTH) ||
      !length_valid(dst_x, MAX_DESTINATION_LENGTH) ||
      !length_valid(dst_y, MAX_DESTINATION_LENGTH) ||
      (!shared_contrib_x && !table_args_valid(kernel_x_scale, src_x_offset)) ||
      (!shared_contrib_y && !table_args_valid(kernel_y_scale, src_y_offset))) {
    m_status = STATUS_INVALID_ARGUMENT;
    return;
  }

  m_dst_row = alloc_row(m_resample_dst_x);
  if (!m_dst_row) {
    m_status = STATUS_NO_MEMORY;
    return;
  }

  // Looked up even when both tables are borrowed, so a bad name never goes unnoticed.
  const FilterEntry* filter = find_filter(filter_name);
  if (!filter) {
    m_status = STATUS_UNKNOWN_FILTER;
    return;
  }

  if (!build_table(m_contrib_x, m_contrib_x_borrowed, shared_contrib_x, m_resample_src_x,
                   m_resample_dst_x, filter->kernel, filter->support, kernel_x_scale,
                   src_x_offset) ||
      !build_table(m_contrib_y, m_contrib_y_borrowed, shared_contrib_y, m_resample_src_y,
                   m_resample_dst_y, filter->kernel, filter->support, kernel_y_scale,
                   src_y_offset)) {
    return;
  }

  m_src_row_uses = static_cast<int*>(std::calloc(m_resample_src_y, sizeof(int)));
  if (!m_src_row_uses) {
    m_status = STATUS_NO_MEMORY;
    return;
  }
  m_src_row_held = static_cast<unsigned char*>(std::calloc(m_resample_src_y, 1));
  m_src_row_slot = static_cast<int*>(std::malloc(sizeof(int) * m_resample_src_y));
  if (!m_src_row_held || !m_src_row_slot) {
    m_status = STATUS_NO_MEMORY;
    return;
  }
  count_row_uses();

  m_scan_buf = std::malloc(MAX_SCAN_BUF_SIZE * (sizeof(int) + sizeof(SampleValue*)));
  if (!m_scan_buf) {
    m_status = STATUS_NO_MEMORY;
    return;
  }
  m_slot_row_index = static_cast<int*>(m_scan_buf);
  m_slot_row = reinterpret_cast<SampleValue**>(m_slot_row_index + MAX_SCAN_BUF_SIZE);
  std::memset(m_slot_row_index, 0xFF, sizeof(int) * MAX_SCAN_BUF_SIZE);  // every index -1
  std::memset(m_slot_row, 0, sizeof(SampleValue*) * MAX_SCAN_BUF_SIZE);
  m_slots_touched = 0;

  m_cur_dst_row = 0;
  m_cur_src_row = 0;
  decide_pass_order();

  if (m_vertical_first) {
    m_work_row = alloc_row(m_intermediate_x);
    if (!m_work_row) {
      m_status = STATUS_NO_MEMORY;
      return;
    }
  }

  // Everything the vectorised passes need is allocated here, none of it per row.
  int longest_y = 0;
  for (int d = 0; d < m_resample_dst_y; ++d) {
    if (m_contrib_y[d].count > longest_y) longest_y = m_contrib_y[d].count;
  }
  m_vertical_rows = static_cast<const SampleValue**>(std::malloc(sizeof(SampleValue*) * longest_y));
  m_vertical_weights = static_cast<float*>(std::malloc(sizeof(float) * longest_y));
  if (!m_vertical_rows || !m_vertical_weights) {
    m_status = STATUS_NO_MEMORY;
    return;
  }
  // Narrower destinations keep the plain table: padding a whole group for a
  // few long lists would cost more memory than it saves time.
  if (m_resample_dst_x >= PACK_LANES) {
    m_packed_x = build_packed_contributors(m_contrib_x, m_resample_src_x, m_resample_dst_x);
    if (!m_packed_x) m_status = STATUS_NO_MEMORY;
  }
}

bool Scaler::build_table(const ContributorList*& Ptable, bool& borrowed,
                         const ContributorList* shared, int src_len, int dst_len,
                         FilterKernel kernel, float support, float scale, float offset) {
  if (shared) {
    Ptable = shared;
    borrowed = true;
    return true;
  }
  BuildFailure why = BUILD_OK;
  Ptable =
      build_contributor_table(src_len, dst_len, m_edge_mode, kernel, support, scale, offset, &why);
  if (!Ptable) m_status = status_for(why);
  return Ptable != nullptr;
}

void Scaler::count_row_uses() {
  for (int d = 0; d < m_resample_dst_y; ++d) {
    const ContributorList& list = m_contrib_y[d];
    for (int e = 0; e < list.count; ++e) {
      m_src_row_uses[check_index(list.entries[e].src_index, m_resample_src_y)]++;
    }
  }
}

// Vertical multiply-adds are weighted 4/3 against horizontal ones.
void Scaler::decide_pass_order() {
  const int64_t X = sum_counts(m_contrib_x, m_resample_dst_x);
  const int64_t Y = sum_counts(m_contrib_y, m_resample_dst_y);
  const int64_t H = X * m_resample_src_y + (4 * Y * m_resample_dst_x) / 3;
  const int64_t V = (4 * Y * m_resample_src_x) / 3 + X * m_resample_dst_y;
  m_vertical_first = (H > V) || (H == V && m_resample_src_x < m_resample_dst_x);
  if (hooks::forced_pass_order() != hooks::PASS_ORDER_AUTO) {
    m_vertical_first = hooks::forced_pass_order() == hooks::PASS_ORDER_VERTICAL_FIRST;
  }
  m_intermediate_x = m_vertical_first ? m_resample_src_x : m_resample_dst_x;
}

Scaler::~Scaler() {
  std::free(m_dst_row);
  std::free(m_work_row);
  if (m_contrib_x && !m_contrib_x_borrowed) free_contributor_table(m_contrib_x);
  if (m_contrib_y && !m_contrib_y_borrowed) free_contributor_table(m_contrib_y);
  std::free(m_src_row_uses);
  std::free(m_src_row_held);
  std::free(m_src_row_slot);
  free_packed_contributors(m_packed_x);
  std::free(m_vertical_rows);
  std::free(m_vertical_weights);
  if (m_scan_buf) {
    for (int k = 0; k < m_slots_touched; ++k) std::free(m_slot_row[k]);
    std::free(m_scan_buf);
  }
}

bool Scaler::push_src_row(const SampleValue* Psrc) {
  // A caller's slip, not an engine failure: refused before the row is counted,
  // so the same row can still come and nothing sticky is left behind.
  if (!Psrc) return false;
  if (!usable() || m_cur_src_row >= m_resample_src_y) return false;

  if (m_src_row_uses[check_index(m_cur_src_row, m_resample_src_y)] == 0) {
    ++m_cur_src_row;  // no destination row needs it
    return true;
  }

  int slot = 0;
  while (slot < m_slots_touched && m_slot_row_index[slot] != -1) ++slot;
  if (slot == MAX_SCAN_BUF_SIZE) {
    m_status = STATUS_SCAN_BUF_FULL;
    return false;
  }
  if (slot == m_slots_touched) ++m_slots_touched;

  m_src_row_held[check_index(m_cur_src_row, m_resample_src_y)] = 1;
  m_src_row_slot[m_cur_src_row] = slot;
  m_slot_row_index[slot] = m_cur_src_row;

  if (!m_slot_row[slot]) {
    m_slot_row[slot] = alloc_row(m_intermediate_x);
    if (!m_slot_row[slot]) {
      m_status = STATUS_NO_MEMORY;
      return false;
    }
  }

  if (m_vertical_first) {
    LINSCALE_ASSERT(m_intermediate_x == m_resample_src_x);
    std::memcpy(m_slot_row[slot], Psrc, sizeof(SampleValue) * m_intermediate_x);
  } else {
    LINSCALE_ASSERT(m_intermediate_x == m_resample_dst_x);
    horizontal_pass(m_slot_row[slot], Psrc);
  }

  ++m_cur_src_row;
  return true;
}

const SampleValue* Scaler::pull_dst_row() {
  if (!usable() || m_cur_dst_row == m_resample_dst_y) return nullptr;

  const ContributorList& list = m_contrib_y[m_cur_dst_row];
  for (int e = 0; e < list.count; ++e) {
    if (!m_src_row_held[check_index(list.entries[e].src_index, m_resample_src_y)]) return nullptr;
  }

  vertical_pass(m_dst_row);
  ++m_cur_dst_row;
  return m_dst_row;
}

void Scaler::vertical_pass(SampleValue* Pdst) {
  const ContributorList& list = m_contrib_y[m_cur_dst_row];
  SampleValue* Ptmp = m_vertical_first ? m_work_row : Pdst;
  LINSCALE_ASSERT(Ptmp);

  // Find every entry's row first and combine them in one sweep afterwards; a
  // spent row's slot is freed at once, but its buffer stays intact until the
  // next push, so the gathered pointers remain valid.
  for (int i = 0; i < list.count; ++i) {
    const Contributor& e = list.entries[i];
    const int j = m_src_row_slot[check_index(e.src_index, m_resample_src_y)];
    LINSCALE_ASSERT(j >= 0 && j < m_slots_touched && m_slot_row_index[j] == e.src_index);
    m_vertical_rows[i] = m_slot_row[j];
    m_vertical_weights[i] = e.weight;

    // The row's last use frees its slot; the slot keeps its buffer for the next row.
    if (--m_src_row_uses[check_index(e.src_index, m_resample_src_y)] == 0) {
      m_src_row_held[check_index(e.src_index, m_resample_src_y)] = 0;
      m_slot_row_index[j] = -1;
    }
  }
  combine_rows_fast(Ptmp, m_vertical_rows, m_vertical_weights, list.count, m_intermediate_x);

  if (m_vertical_first) {
    LINSCALE_ASSERT(Pdst != Ptmp);
    horizontal_pass(Pdst, Ptmp);
  } else {
    LINSCALE_ASSERT(Pdst == Ptmp);
  }

  if (m_clamp_hi > m_clamp_lo) clamp_row_fast(Pdst, m_resample_dst_x, m_clamp_lo, m_clamp_hi);
}

void Scaler::horizontal_pass(SampleValue* Pdst, const SampleValue* Psrc) const {
  LINSCALE_ASSERT(Pdst);
  LINSCALE_ASSERT(Psrc);
  filter_row_fast(Pdst, Psrc, m_contrib_x, m_resample_dst_x, m_packed_x);
}

void Scaler::reset() {
  if (m_status != STATUS_OK) return;
  m_cur_dst_row = 0;
  m_cur_src_row = 0;
  std::memset(m_src_row_uses, 0, sizeof(int) * m_resample_src_y);
  std::memset(m_src_row_held, 0, m_resample_src_y);
  count_row_uses();
  for (int k = 0; k < m_slots_touched; ++k) {
    m_slot_row_index[k] = -1;
    std::free(m_slot_row[k]);
    m_slot_row[k] = nullptr;
  }
  m_slots_touched = 0;
}

void Scaler::get_contrib_tables(const ContributorList** Pcx, const ContributorList** Pcy) const {
  if (Pcx) *Pcx = m_contrib_x;
  if (Pcy) *Pcy = m_contrib_y;
}

int Scaler::rows_held() const {
  if (!m_slot_row_index) return 0;
  int held = 0;
  for (int k = 0; k < m_slots_touched; ++k) held += m_slot_row_index[k] != -1;
  return held;
}

}  // namespace linscale
