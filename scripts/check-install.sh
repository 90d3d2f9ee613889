#!/usr/bin/env bash
# Installs a finished build into a scratch prefix and uses it the way a
# newcomer would: runs the installed command, checks the man page is there,
# then builds the installed library example twice against the installed
# engine, once with find_package(linscale CONFIG) and once with pkg-config,
# and runs both builds.
#
#   bash scripts/check-install.sh [build-dir]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "check-install: $*" >&2; exit 1; }

# The command: without arguments it prints its usage line and exits with 1.
set +e
usage=$("$prefix/bin/linscale")
status=$?
set -e
[ "$status" -eq 1 ] || fail "bin/linscale without arguments exited with $status, want 1"
[ "$usage" = "Usage: input_image output_image.tga width height" ] || fail "unexpected usage line: $usage"

[ -f "$prefix/share/man/man1/linscale.1" ] || fail "man page not installed"
examples=$prefix/share/doc/linscale/examples
[ -f "$examples/resize_in_memory.cpp" ] || fail "example not installed"

# CMake package. The example's CMakeLists is the one a user would copy.
cmake -S "$examples" -B "$tmp/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
grep -q "^linscale_DIR:PATH=$prefix/" "$tmp/with-cmake/CMakeCache.txt" \
  || fail "find_package found a linscale other than the one just installed"
cmake --build "$tmp/with-cmake" >/dev/null
"$tmp/with-cmake/resize_in_memory"

# pkg-config, with nothing but the flags it hands out.
pcdir=$(dirname "$(find "$prefix" -name linscale.pc -print -quit)")
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs linscale)
case "$flags" in *"$prefix"*) ;; *) fail "pkg-config flags do not point into the install: $flags" ;; esac
# shellcheck disable=SC2086  # the flags are separate words
c++ -std=c++17 -o "$tmp/with-pkg-config" "$examples/resize_in_memory.cpp" $flags
"$tmp/with-pkg-config" catmullrom

echo "check-install: installed command, man page, CMake package and pkg-config file all work"
