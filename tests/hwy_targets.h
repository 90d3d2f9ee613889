// Runs a test body once per vector target this binary carries and this CPU
// supports, with dispatch forced to that target, so every path is compared
// with the scalar reference.
#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <vector>

// chosen_target_name reports the target the code under test dispatched to,
// which proves the forcing took hold.
template <class Body>
void for_each_target(const char* (*chosen_target_name)(), Body body) {
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    ASSERT_STREQ(chosen_target_name(), hwy::TargetName(target));
    SCOPED_TRACE(hwy::TargetName(target));
    body();
  }
  hwy::SetSupportedTargetsForTest(0);
}
