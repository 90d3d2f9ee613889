// Which targets the CPU detection finds, and which fast paths every compiled
// target takes.
#include "passes/dispatch.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "engine_switches.h"
#include "for_each_target.h"
#include "passes/horizontal_pass.h"
#include "passes/row_passes.h"
#include "passes/vertical_pass.h"

namespace linscale {
namespace {

// Checked against what the caller says the CPU has: scripts/cross-test.sh
// names them for each emulated CPU in LINSCALE_EXPECT_TARGETS ("SVE2,SVE,NEON",
// best first). Elsewhere the test only prints them.
TEST(Dispatch, FindsTheTargetsTheCpuHas) {
  std::string found;
  for (int64_t target : switches::supported_targets()) {
    found += (found.empty() ? "" : ",") + std::string(switches::target_name(target));
  }
  std::cout << "supported targets: " << found << "\n";
  const char* Pexpected = std::getenv("LINSCALE_EXPECT_TARGETS");
  if (!Pexpected || !*Pexpected) GTEST_SKIP() << "LINSCALE_EXPECT_TARGETS not set; found " << found;
  EXPECT_EQ(found, Pexpected);
}

// The x86 fast paths and the least target that must take each: every
// target at or above it (a lower bit), this CPU's or not, including targets
// newer than the ones the paths were written for.
struct FastPath {
  uint32_t path;
  int64_t least_target;
};
const FastPath X86_FAST_PATHS[] = {{FAST_PATH_CLAMP_MIN_MAX, HWY_SSSE3},
                                   {FAST_PATH_PHASE_TILES, HWY_AVX2},
                                   {FAST_PATH_PERMUTES, HWY_AVX3}};

uint32_t expected_fast_paths(int64_t target, uint32_t table_paths) {
  uint32_t want = 0;
  if (!HWY_ARCH_X86) return want;
  for (const FastPath& p : X86_FAST_PATHS) {
    if (target <= p.least_target) want |= p.path;
  }
  return want & table_paths;
}

// Every entry of a table the file was compiled for (not only those this
// CPU runs) carries the fast paths its target's capabilities give.
// Returns the targets seen.
template <class Ops>
int64_t expect_fast_paths(const DispatchTable<Ops>& table, uint32_t table_paths) {
  int64_t seen = 0;
  for_each_compiled_entry(table, [&](const Ops& ops) {
    seen |= ops.target;
    EXPECT_EQ(ops.fast_paths, expected_fast_paths(ops.target, table_paths))
        << hwy::TargetName(ops.target);
  });
  return seen;
}

TEST(Dispatch, EveryCompiledTargetTakesTheFastPathsItCan) {
  const int64_t horizontal =
      expect_fast_paths(horizontal_pass_table(), FAST_PATH_PHASE_TILES | FAST_PATH_PERMUTES);
  const int64_t vertical = expect_fast_paths(vertical_pass_table(), FAST_PATH_CLAMP_MIN_MAX);
  // Every vector target the binary is compiled for was checked.
  const int64_t vector_targets = HWY_TARGETS & ~(HWY_SCALAR | HWY_EMU128);
  EXPECT_EQ(horizontal & vector_targets, vector_targets);
  EXPECT_EQ(vertical & vector_targets, vector_targets);
}

}  // namespace
}  // namespace linscale
