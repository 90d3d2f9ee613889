#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, then fuzzes each target in turn for a bounded
# time, starting from its seed corpus and regression cases.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
#
# New interesting inputs collect in build/fuzz/work/<target>; a crashing input
# is saved in build/fuzz/artifacts/<target>/ and fails the script. Keep it as
# fuzz/regressions/<target>/<name> once the fault is fixed. The fixed seed makes
# a run repeat itself, so CI does not turn red on one submission by chance.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/install-deps.sh clang libclang-rt-14-dev

# Float-to-int overflow stays reportable (not fatal) so the one library finding
# in fuzz/ubsan_stb.supp can be waived; it still halts everywhere else.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
flags+=" -fsanitize-recover=float-cast-overflow,shift-exponent -fno-omit-frame-pointer"
cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINSCALE_BUILD_TESTS=OFF -DLINSCALE_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
cmake --build build/fuzz -j2 --target fuzz_file_to_tga fuzz_engine_api fuzz_image_api fuzz_thumbnail

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/fuzz/ubsan_stb.supp"
for target in file_to_tga engine_api image_api thumbnail; do
  mkdir -p "build/fuzz/work/$target" "build/fuzz/artifacts/$target"
  dict=()
  [ "$target" = file_to_tga ] || [ "$target" = thumbnail ] && dict=(-dict=fuzz/image_headers.dict)
  inputs=("fuzz/corpus/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
  echo "== fuzzing $target for ${seconds}s"
  "build/fuzz/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -seed=1 \
    -artifact_prefix="build/fuzz/artifacts/$target/" \
    "build/fuzz/work/$target" "${inputs[@]}"
done
