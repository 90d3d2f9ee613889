#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite,
# installs the build into a scratch prefix and builds the library example
# against it (CMake package and pkg-config), installs the Python package into
# a virtual environment, then builds and runs the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# The Python package is required here, so missing packages fail loudly, and
# built for Debian's python3 whatever comes first on PATH.
cmake -S . -B build/release -DLINSCALE_WERROR=ON -DLINSCALE_BUILD_PYTHON=ON \
  -DPython3_EXECUTABLE=/usr/bin/python3
cmake --build build/release -j"$jobs"
# Per-test time limits, so that a hung test fails in minutes, with its name.
ctest --test-dir build/release --output-on-failure -j"$jobs" --timeout 300
bash scripts/check-install.sh build/release
bash scripts/check-python-venv.sh

# No Python module here: an ASan-built module loads into python only with the
# sanitizer runtime preloaded, and the leak checker then reports python's own.
# zlib checks the PNG stream ends here and ISA-L in the release build, so both run.
cmake -S . -B build/sanitize -DLINSCALE_WERROR=ON -DLINSCALE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINSCALE_ISAL=OFF \
  -DLINSCALE_BUILD_PYTHON=OFF
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --timeout 600

# The same tests built for 64-bit Arm (NEON, SVE, SVE2) and big-endian s390x,
# run under qemu-user.
bash scripts/cross-test.sh

# Fuzz each target for about a minute with clang's libFuzzer (the regression
# corpora already ran above, under gcc and under the sanitizers).
bash scripts/fuzz.sh 60
