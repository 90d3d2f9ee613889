#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite,
# installs the build into a scratch prefix and builds the library example
# against it (CMake package and pkg-config), then builds and runs the suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/release -DLINSCALE_WERROR=ON
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"
bash scripts/check-install.sh build/release

cmake -S . -B build/sanitize -DLINSCALE_WERROR=ON -DLINSCALE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

# The same tests built for 64-bit Arm (NEON, SVE, SVE2) and big-endian s390x,
# run under qemu-user.
bash scripts/cross-test.sh

# Fuzz each target for about a minute with clang's libFuzzer (the regression
# corpora already ran above, under gcc and under the sanitizers).
bash scripts/fuzz.sh 60
