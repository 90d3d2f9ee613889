// Runs a test body once per vector target this binary carries and this CPU
// supports, with every vector routine forced to that target, so each path is
// compared with the scalar reference.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine_switches.h"
#include "passes/dispatch.h"

// Calls body(ops) for every entry a dispatch table was compiled with, whether
// or not this CPU runs its target, and returns the number of entries.
template <class Ops, class Body>
int for_each_compiled_entry(const linscale::DispatchTable<Ops>& table, Body body) {
  int entries = 0;
  for (int slot = 0; slot < linscale::DISPATCH_SLOTS; ++slot) {
    if (!((table.compiled_slots >> slot) & 1)) continue;
    body(*table.ops[slot]);
    ++entries;
  }
  return entries;
}

// chosen_target_name reports the target the code under test dispatched to,
// which proves the forcing took hold. The CPU's best target is restored
// afterwards, also when an assertion ends the loop early.
template <class Body>
void for_each_target(const char* (*chosen_target_name)(), Body body) {
  struct Restore {
    ~Restore() { linscale::switches::force_target(0); }
  } restore;
  const std::vector<int64_t> targets = linscale::switches::supported_targets();
  ASSERT_FALSE(targets.empty());
  for (int64_t target : targets) {
    linscale::switches::force_target(target);
    const char* name = linscale::switches::target_name(target);
    ASSERT_STREQ(chosen_target_name(), name);
    SCOPED_TRACE(name);
    body();
  }
}
