#!/usr/bin/env bash
# Builds linscale and resizes the bundled test chart with a few filters.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh man-db  # man-db: to read doc/linscale.1 with man -l

cmake -S . -B build/release -DLINSCALE_WERROR=ON >/dev/null
cmake --build build/release -j"$(nproc)" --target linscale
mkdir -p out
build/release/tool/linscale samples/chart.png out/chart-256x192.tga 256 192
build/release/tool/linscale samples/chart.png out/chart-1024x768-lanczos3.tga 1024 768 lanczos3
echo "Results are in out/. The manual: man -l doc/linscale.1"
