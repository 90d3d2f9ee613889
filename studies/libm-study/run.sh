#!/usr/bin/env bash
# Do our bytes depend on the C library? Evaluates the engine's sin/cos/exp/
# sqrt kernels at every argument our contributor tables pass them over a grid
# of sizes, and the pow-based colour tables, under
#   glibc             (x86-64, its FMA variants as this CPU selects them)
#   glibc-nofma       (the same with GLIBC_TUNABLES switching AVX2/FMA off)
#   musl              (static, musl-gcc)
#   glibc-aarch64, glibc-s390x   (static cross builds under qemu, when the
#                     cross compilers and qemu-user-static are installed)
# proves the harness computes exactly what the engine computes (glibc values
# against the engine's own kernels and tables, bit for bit), and prints how
# many doubles and how many kept floats differ from glibc's.
#
#   bash studies/libm-study/run.sh [full|small] [build-dir]
#
# full (default) covers lengths up to 4096 and takes a few minutes natively,
# longer with the emulated runs; small stops at 512. Needs gcc, musl-tools;
# optional gcc-aarch64-linux-gnu, gcc-s390x-linux-gnu, qemu-user-static.
# Exit status 0 when every kept float agrees and the harness matches the
# engine.
set -euo pipefail

grid=${1:-full}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${2:-$root/build/release}
here=$root/studies/libm-study
case $grid in full | small) ;; *)
  echo "usage: run.sh [full|small] [build-dir]" >&2
  exit 2
  ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Exactly the engine's floating-point rules: no contraction into FMA, and
# float arithmetic in float (GCC's strict C modes evaluate float in double
# on s390x, FLT_EVAL_METHOD 1, which would change the arguments).
cflags=(-std=c11 -O2 -ffp-contract=off -fexcess-precision=fast -fno-fast-math -Wall -Wextra -Werror)

echo "== building (grid: $grid)"
if [ ! -f "$build/CMakeCache.txt" ]; then cmake -S "$root" -B "$build" >/dev/null; fi
cmake --build "$build" -j2 --target linscale_engine >/dev/null
g++ -std=c++17 -O2 -ffp-contract=off -Wall -Wextra -Werror -I"$root/engine/include" \
  -I"$root/engine/src" -o "$work/engine_agrees" "$here/engine_agrees.cpp" \
  "$build/engine/liblinscale_engine.a" -lpthread
gcc "${cflags[@]}" -o "$work/compare_values" "$here/compare_values.c"
gcc "${cflags[@]}" -o "$work/values_glibc" "$here/libm_values.c" -lm
musl-gcc "${cflags[@]}" -static -o "$work/values_musl" "$here/libm_values.c" -lm

streams=()
run() {  # label command...
  local label=$1
  shift
  echo "== $label"
  local start=$SECONDS
  "$@" "$grid" >"$work/$label.bin"
  echo "   in $((SECONDS - start)) s"
  streams+=("$label=$work/$label.bin")
}

run glibc "$work/values_glibc"
echo "== the harness against the engine (both on this glibc)"
"$work/engine_agrees" "$grid" "$work/glibc.bin"

# glibc picks its sin/cos/exp/pow variant (FMA or not) once per process by
# CPU feature; the tunable hides the features. ld.so shows it took effect.
nofma=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4
ldso=/lib64/ld-linux-x86-64.so.2
if [ -x "$ldso" ]; then
  changed=$(diff <("$ldso" --list-diagnostics | grep 'cpu_features.*active') \
    <(GLIBC_TUNABLES=$nofma "$ldso" --list-diagnostics | grep 'cpu_features.*active') |
    grep -c '^>' || true)
  echo "== GLIBC_TUNABLES=$nofma changes $changed active CPU feature words"
fi
run glibc-nofma env GLIBC_TUNABLES=$nofma "$work/values_glibc"
run musl "$work/values_musl"

for arch in aarch64 s390x; do
  if command -v "$arch-linux-gnu-gcc" >/dev/null && command -v "qemu-$arch-static" >/dev/null; then
    "$arch-linux-gnu-gcc" "${cflags[@]}" -static -o "$work/values_$arch" "$here/libm_values.c" -lm
    run "glibc-$arch" "qemu-$arch-static" "$work/values_$arch"
  else
    echo "== glibc-$arch skipped: no $arch-linux-gnu-gcc or qemu-$arch-static"
  fi
done

echo "== differences from glibc (x86-64)"
"$work/compare_values" "${streams[@]}"
