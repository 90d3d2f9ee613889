// Which targets the CPU detection finds, checked against what the caller
// says the CPU has: scripts/cross-test.sh names them for each emulated CPU
// in LINSCALE_EXPECT_TARGETS ("SVE2,SVE,NEON", best first). Elsewhere the
// test only prints them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "engine_switches.h"

namespace linscale {
namespace {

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

}  // namespace
}  // namespace linscale
