#include "periodic_layout.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace linscale {
namespace {

int gcd(int a, int b) {
  while (b != 0) {
    const int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Whether output r + q*m has the reference list `ref` (output r + q*mid)
// moved by p*(m - mid) source samples, with bit-identical weights.
bool same_shape(const ContributorList& list, const ContributorList& ref, int64_t shift) {
  if (list.count != ref.count) return false;
  for (int k = 0; k < ref.count; ++k) {
    if (list.entries[k].src_index != ref.entries[k].src_index + shift) return false;
    if (std::memcmp(&list.entries[k].weight, &ref.entries[k].weight, sizeof(float)) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

PeriodicLayout* build_periodic_layout(const ContributorList* table, int src_len, int dst_len) {
  if (!table || src_len < 1 || dst_len < 1) return nullptr;
  const int common = gcd(src_len, dst_len);
  const int p = src_len / common;
  const int q = dst_len / common;
  if (p > PERIODIC_MAX_IN_PERIOD || q > PERIODIC_MAX_OUT_PERIOD) return nullptr;
  const int per_phase = common;  // outputs per output phase

  // Each output phase's run grows from its middle output while the lists keep their shape.
  PeriodicRun runs[PERIODIC_MAX_OUT_PERIOD];
  int64_t entries = 0;
  int64_t uncovered = 0;
  for (int r = 0; r < q; ++r) {
    const int mid = per_phase / 2;
    const ContributorList& ref = table[r + q * mid];
    if (ref.count == 0) return nullptr;
    int lo = mid, hi = mid + 1;
    while (lo > 0 && same_shape(table[r + q * (lo - 1)], ref, int64_t{p} * (lo - 1 - mid))) --lo;
    while (hi < per_phase && same_shape(table[r + q * hi], ref, int64_t{p} * (hi - mid))) ++hi;
    runs[r] = {lo, hi - lo, ref.count, static_cast<int>(entries)};
    entries += ref.count;
    uncovered += per_phase - (hi - lo);
  }
  // The cut lists are summed one output at a time: worth it only when few.
  if (uncovered > 64 && uncovered * 8 > dst_len) return nullptr;

  constexpr size_t ALIGN = 64;
  // Each phase row holds per_phase samples; rounded so every row starts on a cache line.
  const int phase_len = p > 1 ? static_cast<int>(round_up(per_phase, ALIGN / sizeof(float))) : 0;
  const size_t runs_at = round_up(sizeof(PeriodicLayout), ALIGN);
  const size_t offset_at = round_up(runs_at + sizeof(PeriodicRun) * q, ALIGN);
  const size_t weight_at = round_up(offset_at + sizeof(int32_t) * entries, ALIGN);
  const size_t uncovered_at = round_up(weight_at + sizeof(float) * entries, ALIGN);
  const size_t rows_at = round_up(uncovered_at + sizeof(int32_t) * uncovered, ALIGN);
  const size_t phases_at = round_up(rows_at + sizeof(const float*) * entries, ALIGN);
  const size_t run_out_at = round_up(phases_at + sizeof(float) * p * phase_len, ALIGN);
  const size_t end = run_out_at + (q > 1 ? sizeof(float) * dst_len : 0);
  void* block = std::malloc(end + ALIGN);
  if (!block) return nullptr;
  char* Pat = static_cast<char*>(block);
  Pat += (ALIGN - reinterpret_cast<uintptr_t>(Pat) % ALIGN) % ALIGN;

  PeriodicLayout* Playout = new (Pat) PeriodicLayout;
  Playout->src_len = src_len;
  Playout->dst_len = dst_len;
  Playout->in_period = p;
  Playout->out_period = q;
  Playout->phase_len = phase_len;
  Playout->outputs_per_phase = per_phase;
  Playout->runs = reinterpret_cast<PeriodicRun*>(Pat + runs_at);
  Playout->row_offset = reinterpret_cast<int32_t*>(Pat + offset_at);
  Playout->weight = reinterpret_cast<float*>(Pat + weight_at);
  Playout->uncovered_count = static_cast<int>(uncovered);
  Playout->uncovered = reinterpret_cast<int32_t*>(Pat + uncovered_at);
  Playout->table = table;
  Playout->rows = reinterpret_cast<const float**>(Pat + rows_at);
  Playout->phases = reinterpret_cast<float*>(Pat + phases_at);
  Playout->run_out = reinterpret_cast<float*>(Pat + run_out_at);
  Playout->block = block;

  for (int r = 0; r < q; ++r) {
    const PeriodicRun& run = runs[r];
    Playout->runs[r] = run;
    const ContributorList& first = table[r + q * run.first_m];
    for (int k = 0; k < run.entries; ++k) {
      // Source index of entry k for the run's first output: row_k[i] is
      // source sample index + p*i, which phase row (index % p) holds at index / p.
      const int index = first.entries[k].src_index;
      Playout->row_offset[run.first_entry + k] = p > 1 ? index % p * phase_len + index / p : index;
      Playout->weight[run.first_entry + k] = first.entries[k].weight;
    }
  }
  int at = 0;
  for (int d = 0; d < dst_len; ++d) {
    const PeriodicRun& run = Playout->runs[d % q];
    const int m = d / q;
    if (m < run.first_m || m >= run.first_m + run.count) Playout->uncovered[at++] = d;
  }
  return Playout;
}

void free_periodic_layout(PeriodicLayout* Playout) {
  if (Playout) std::free(Playout->block);
}

}  // namespace linscale
