// Finds whether a ratio has a short period and lays the interior of its x
// table out as row sums over phase rows (see periodic_layout.h). Plain code:
// one layout serves every target.
#include "layout/periodic_layout.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/heap_block.h"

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

// Whether `list` has the length of `first` and its source indices moved by `shift`.
bool same_indices(const ContributorList& list, const ContributorList& first, int64_t shift) {
  if (list.count != first.count) return false;
  for (int k = 0; k < first.count; ++k) {
    if (list.entries[k].src_index != first.entries[k].src_index + shift) return false;
  }
  return true;
}

bool same_weights(const ContributorList& list, const ContributorList& first) {
  for (int k = 0; k < first.count; ++k) {
    if (std::memcmp(&list.entries[k].weight, &first.entries[k].weight, sizeof(float)) != 0) {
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

  // Each output phase splits into runs of lists whose indices step by p; the
  // edges give runs of one. Runs shorter than a vector are left to `uncovered`.
  int64_t run_count = 0, entries = 0, weights = 0, uncovered = 0;
  auto for_each_run = [&](auto&& take, auto&& skip) {
    for (int r = 0; r < q; ++r) {
      for (int m0 = 0; m0 < per_phase;) {
        const ContributorList& first = table[r + q * m0];
        int m1 = m0 + 1;
        bool uniform = true;
        while (m1 < per_phase && same_indices(table[r + q * m1], first, int64_t{p} * (m1 - m0))) {
          uniform = uniform && same_weights(table[r + q * m1], first);
          ++m1;
        }
        const int count = m1 - m0;
        if (count >= PERIODIC_MIN_RUN && first.count > 0) {
          take(PeriodicRun{r, m0, count, first.count, static_cast<int>(entries), uniform ? 0 : 1,
                           weights});
          entries += first.count;
          weights += uniform ? first.count : int64_t{first.count} * count;
          ++run_count;
        } else {
          for (int m = m0; m < m1; ++m) skip(r + q * m);
          uncovered += count;
        }
        m0 = m1;
      }
    }
  };
  for_each_run([](const PeriodicRun&) {}, [](int) {});
  // The cut lists are summed one output at a time: worth it only when few.
  if (run_count == 0 || (uncovered > 64 && uncovered * 8 > dst_len)) return nullptr;

  // Each phase row holds per_phase samples; rounded so every row starts on a cache line.
  const int phase_len =
      p > 1 ? static_cast<int>(round_up(per_phase, CACHE_LINE / sizeof(float))) : 0;
  const size_t runs_at = round_up(sizeof(PeriodicLayout), CACHE_LINE);
  const size_t offset_at = round_up(runs_at + sizeof(PeriodicRun) * run_count, CACHE_LINE);
  const size_t weight_at = round_up(offset_at + sizeof(int32_t) * entries, CACHE_LINE);
  const size_t uncovered_at = round_up(weight_at + sizeof(float) * weights, CACHE_LINE);
  const size_t end = uncovered_at + sizeof(int32_t) * uncovered;
  void* block = std::malloc(end + CACHE_LINE);
  if (!block) return nullptr;
  char* Pat = cache_line_start(block);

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
  Playout->entry_count = static_cast<int>(entries);
  Playout->block = block;

  Playout->run_count = static_cast<int>(run_count);
  int next_run = 0, next_uncovered = 0;
  run_count = entries = weights = uncovered = 0;
  for_each_run(
      [&](const PeriodicRun& run) {
        Playout->runs[next_run++] = run;
        const ContributorList& first = table[run.phase + q * run.first_m];
        for (int k = 0; k < run.entries; ++k) {
          // Source index of entry k for the run's first output: row_k[i] is
          // source sample index + p*i, which phase row (index % p) holds at index / p.
          const int index = first.entries[k].src_index;
          Playout->row_offset[run.first_entry + k] =
              p > 1 ? index % p * phase_len + index / p : index;
          float* Pweight = Playout->weight + run.first_weight;
          if (!run.per_output) {
            Pweight[k] = first.entries[k].weight;
            continue;
          }
          for (int i = 0; i < run.count; ++i) {
            Pweight[int64_t{k} * run.count + i] =
                table[run.phase + q * (run.first_m + i)].entries[k].weight;
          }
        }
      },
      [&](int out) { Playout->uncovered[next_uncovered++] = out; });
  return Playout;
}

void free_periodic_layout(PeriodicLayout* Playout) {
  if (Playout) std::free(Playout->block);
}

PeriodicScratch* build_periodic_scratch(const PeriodicLayout* Playout) {
  const size_t rows_at = round_up(sizeof(PeriodicScratch), CACHE_LINE);
  const size_t phases_at =
      round_up(rows_at + sizeof(const float*) * Playout->entry_count, CACHE_LINE);
  const size_t phase_floats =
      static_cast<size_t>(Playout->in_period > 1 ? Playout->in_period : 0) * Playout->phase_len;
  const size_t run_out_at = round_up(phases_at + sizeof(float) * phase_floats, CACHE_LINE);
  const size_t run_out_floats = Playout->out_period > 1 ? Playout->dst_len : 0;
  const size_t end = run_out_at + sizeof(float) * run_out_floats;
  void* block = std::malloc(end + CACHE_LINE);
  if (!block) return nullptr;
  char* Pat = cache_line_start(block);
  PeriodicScratch* Pscratch = new (Pat) PeriodicScratch;
  Pscratch->rows = reinterpret_cast<const float**>(Pat + rows_at);
  Pscratch->phases = reinterpret_cast<float*>(Pat + phases_at);
  Pscratch->run_out = reinterpret_cast<float*>(Pat + run_out_at);
  // Positions outside the runs are copied out (then overwritten) but never summed.
  std::memset(Pscratch->run_out, 0, sizeof(float) * run_out_floats);
  Pscratch->block = block;
  return Pscratch;
}

void free_periodic_scratch(PeriodicScratch* Pscratch) {
  if (Pscratch) std::free(Pscratch->block);
}

}  // namespace linscale
