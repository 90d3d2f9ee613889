// Scalar reference of the horizontal pass. Every product is rounded to float
// before it is added, and each output sample sums in list order from 0.
#include "passes/horizontal_pass.h"

namespace linscale {

void filter_row(float* Pdst, const float* Psrc, const ContributorList* contrib, int dst_len) {
  for (int d = 0; d < dst_len; ++d) {
    const Contributor* Pentry = contrib[d].entries;
    const int count = contrib[d].count;
    float sum = 0.0f;
    for (int e = 0; e < count; ++e) sum = Psrc[Pentry[e].src_index] * Pentry[e].weight + sum;
    Pdst[d] = sum;
  }
}

void filter_row_from_table(float* Pdst, const float* Psrc, const ContributorList* contrib,
                           int dst_len, const PackedContributors* /*Ppacked*/,
                           PeriodicScratch* /*Pscratch*/) {
  filter_row(Pdst, Psrc, contrib, dst_len);
}

}  // namespace linscale
