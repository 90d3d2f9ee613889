#!/usr/bin/env bash
# Installs the Python package into a new virtual environment the way the
# README shows, with no network: a venv made by Debian's python3 with
# --system-site-packages (numpy comes from Debian), the CMake build
# configured with that venv's python and prefix, `cmake --install` of the
# python component, then an import from the venv that must find the venv's
# copy, resize with it, and a check that the system python does not see it.
#
#   bash scripts/check-python-venv.sh [build-dir]     (default build/python-venv)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/python-venv}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
venv=$tmp/venv
fail() { echo "check-python-venv: $*" >&2; exit 1; }

/usr/bin/python3 -m venv --system-site-packages --without-pip "$venv"
cmake -S . -B "$build" -DLINSCALE_WERROR=ON -DLINSCALE_BUILD_TESTS=OFF \
  -DLINSCALE_BUILD_EXAMPLES=OFF -DLINSCALE_BUILD_PYTHON=ON \
  -DPython3_EXECUTABLE="$venv/bin/python" -DCMAKE_INSTALL_PREFIX="$venv" >/dev/null
cmake --build "$build" -j"$(nproc)" --target _linscale >/dev/null
cmake --install "$build" --component python >/dev/null

site=$("$venv/bin/python" -c "import sysconfig; print(sysconfig.get_path('platlib'))")
[ -f "$site/linscale/__init__.py" ] && [ -f "$site/linscale/py.typed" ] \
  && [ -f "$site/linscale/__init__.pyi" ] || fail "package not installed in $site"

# From another folder, so the source tree's python/ cannot be what is imported.
cd "$tmp"
found=$("$venv/bin/python" -c "
import numpy as np, linscale
image = linscale.resize(np.full((30, 40, 3), 128, np.uint8), 20, 15)
assert image.shape == (15, 20, 3) and (image == 128).all(), image
print(linscale.__file__)")
[ "$found" = "$site/linscale/__init__.py" ] || fail "imported $found, not the venv's copy"
system=$(/usr/bin/python3 -c "
try:
    import linscale
    print(linscale.__file__)
except ImportError:
    print('none')")
case $system in "$venv"*) fail "the system python imports the venv's copy";; esac
echo "check-python-venv: linscale $("$venv/bin/python" -c 'import linscale; print(linscale.__version__)') installed and imported from $site"
