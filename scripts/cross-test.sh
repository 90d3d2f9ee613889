#!/usr/bin/env bash
# Builds linscale for 64-bit Arm and for s390x (big-endian) with Debian's
# cross compilers (Release, warnings as errors) and runs the tests under
# qemu-user, one CPU at a time:
#   aarch64 cortex-a72 (NEON alone) and s390x (no vector target: SCALAR):
#     the whole suite;
#   aarch64 a64fx (SVE, 512 bits), a64fx with 256-bit vectors (SVE_256),
#   max (SVE2, 512 bits), max with 128-bit vectors (SVE2_128) and max with
#   384-bit vectors (a lane count that is no power of two): the targets the
#     dispatcher finds, the golden hashes and the per-target bit-identity
#     tests, at their smaller sizes (emulated SVE is ~270x slower than native).
# Each architecture builds in build/cross-<arch>, GoogleTest first (from
# /usr/src/googletest, for the target). Benchmarks and fuzzers stay on x86.
#
#   scripts/cross-test.sh [aarch64|s390x ...]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static

root=$PWD
jobs=$(nproc)
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(aarch64 s390x)

build() {
  local arch=$1 dir=$root/build/cross-$1
  local toolchain=$root/cmake/toolchains/$arch-linux-gnu.cmake
  echo "== $arch: GoogleTest"
  cmake -S /usr/src/googletest -B "$dir/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DBUILD_GMOCK=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir/googletest-install" >/dev/null
  cmake --build "$dir/googletest" -j"$jobs" >/dev/null
  cmake --install "$dir/googletest" >/dev/null
  echo "== $arch: linscale"
  cmake -S . -B "$dir/linscale" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DLINSCALE_WERROR=ON -DGTest_DIR="$dir/googletest-install/lib/cmake/GTest" \
    -DLINSCALE_BUILD_PYTHON=OFF -DLINSCALE_CODECS=OFF >/dev/null  # python and the codec packages are this machine's only
  cmake --build "$dir/linscale" -j"$jobs"
}

# Emulated programs must take every library from the cross toolchain's
# sysroot (the emulator line in cmake/toolchains/linux-cross.cmake), never a
# multiarch one from /lib: that mix can hang in the C library's start-up.
# Fails at once, naming the stray library, instead of hanging every test.
check_libraries() {
  local arch=$1 loaded stray
  loaded=$(QEMU_SET_ENV=LD_DEBUG=libs timeout 120 "$root/build/cross-$arch/linscale/tests/linscale-emulated" \
    --version 2>&1 >/dev/null | grep -o 'calling init: [^ ]*' | cut -d' ' -f3) || {
    echo "== $arch: the emulated tool did not start"
    return 1
  }
  # The loader is named by its path inside the target; -L maps it.
  stray=$(grep -v -e "^/usr/$arch-linux-gnu/" -e '/ld-linux-aarch64\.so\.1$' -e '/ld64\.so\.1$' \
    <<<"$loaded" || true)
  if [ -n "$stray" ]; then
    echo "== $arch: libraries from outside /usr/$arch-linux-gnu: ${stray//$'\n'/ }"
    return 1
  fi
}

# A hung emulated test fails after this long, with its name.
test_timeout=900

# The golden hashes, where the tree has them, and every test that forces each
# vector target in turn against the scalar reference.
target_tests='Dispatch|PassSimd|EngineAcrossTargets|DecodeSourceRows|EncodePixelRows'
[ -d tests/golden ] && target_tests="^golden_hashes\$|$target_tests"

# run ARCH QEMU_CPU EXPECTED_TARGETS [ctest arguments...]
run() {
  local arch=$1 cpu=$2 expected=$3
  shift 3
  echo "== $arch ${cpu:-default CPU}: expecting $expected"
  local cpu_setting=(-u QEMU_CPU)  # qemu takes an empty QEMU_CPU for a CPU's name
  [ -z "$cpu" ] || cpu_setting=(QEMU_CPU="$cpu")
  env "${cpu_setting[@]}" LINSCALE_EXPECT_TARGETS="$expected" \
    ctest --test-dir "$root/build/cross-$arch/linscale" --output-on-failure -j"$jobs" \
    --timeout "$test_timeout" --no-tests=error "$@"
}

runs_aarch64() {
  run aarch64 cortex-a72 NEON
  export LINSCALE_QUICK_TARGET_TESTS=1
  run aarch64 a64fx SVE,NEON -R "$target_tests"
  run aarch64 a64fx,sve256=on SVE_256,SVE,NEON -R "$target_tests"
  run aarch64 max SVE2,SVE,NEON -R "$target_tests"
  run aarch64 max,sve-max-vq=1 SVE2_128,SVE2,SVE,NEON -R "$target_tests"
  # 384 bits: 12 lanes, which do not divide a packed group of 16 outputs.
  run aarch64 max,sve-max-vq=3 SVE2,SVE,NEON -R "$target_tests"
  unset LINSCALE_QUICK_TARGET_TESTS
}

runs_s390x() {
  run s390x "" SCALAR
}

for arch in "${arches[@]}"; do
  case $arch in
    aarch64 | s390x) build "$arch" && check_libraries "$arch" ;;
    *)
      echo "unknown architecture: $arch (aarch64 or s390x)" >&2
      exit 2
      ;;
  esac
done

# Emulated tests start one short process after another and leave cores idle,
# so the architectures run side by side; each one's output is shown whole.
logs=$root/build/cross-logs
mkdir -p "$logs"
pids=()
for arch in "${arches[@]}"; do
  "runs_$arch" >"$logs/$arch.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!arches[@]}"; do
  wait "${pids[$i]}" || { failed=1; echo "== ${arches[$i]}: FAILED"; }
  cat "$logs/${arches[$i]}.log"
done
exit $failed
