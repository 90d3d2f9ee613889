#!/usr/bin/env bash
# Regenerates the pictures in doc/ from the current code:
#   doc/gallery-reduce.png   the bundled chart reduced to 1/4 with six filters
#   doc/gallery-enlarge.png  a detail of the chart enlarged 6x with six filters
#   doc/gallery-thumbnail.png  a phone photo (orientation 6, Adobe RGB) by
#                            linscale-thumb and by linscale, beside Pillow's view
#   doc/kernels.png          every filter kernel, sampled from the engine's table
# Builds linscale, linscale-thumb and the kernel dump helper, runs them, and composes and plots
# the results with Python (Pillow, matplotlib), which it installs from Debian.
#
#   bash scripts/make-docs.sh
#
# It configures its own build directory, build/pictures (LINSCALE_DOCS_BUILD
# names another), without tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh python3 python3-pil python3-matplotlib

build=${LINSCALE_DOCS_BUILD:-build/pictures}
cmake -S . -B "$build" -DLINSCALE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target linscale linscale-thumb dump_kernels >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/doc/tools/dump_kernels" > "$work/kernels.txt"
# Debian's interpreter, which the packages above belong to (not whatever python3 is first on PATH).
/usr/bin/python3 doc/tools/make_pictures.py "$build/tool/linscale" "$build/tool/linscale-thumb" \
  samples/chart.png "$work" doc
ls -l doc/*.png
