#!/usr/bin/env bash
# Regenerates the pictures in docs/ from the current code:
#   docs/gallery-reduce.png   the bundled chart reduced to 1/4 with six filters
#   docs/gallery-enlarge.png  a detail of the chart enlarged 6x with six filters
#   docs/kernels.png          the sixteen filter kernels, sampled from the engine
# Builds linscale and the kernel dump helper, runs them, and composes and plots
# the results with Python (Pillow, matplotlib), which it installs from Debian.
#
#   bash scripts/make-docs.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh python3 python3-pil python3-matplotlib

build=build/docs
cmake -S . -B "$build" -DLINSCALE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target linscale dump_kernels >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/docs/tools/dump_kernels" > "$work/kernels.txt"
# Debian's interpreter, which the packages above belong to (not whatever python3 is first on PATH).
/usr/bin/python3 docs/tools/make_pictures.py "$build/tool/linscale" samples/chart.png "$work" docs
ls -l docs/*.png
