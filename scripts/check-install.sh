#!/usr/bin/env bash
# Installs a finished build into a scratch prefix and uses it the way a
# newcomer would: runs the installed command, checks the man page is there,
# then builds the installed library examples twice, once with
# find_package(linscale CONFIG) and once with pkg-config, and runs them: the
# C++ one on the static engine, the C one on the shared library, which must be
# the installed liblinscale.so under its soname, exporting only the public API.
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
# linscale-thumb, where the build made it: installed, its manual beside linscale's.
if [ -x "$build/tool/linscale-thumb" ]; then
  [ -f "$prefix/share/man/man1/linscale-thumb.1" ] || fail "linscale-thumb man page not installed"
  thumb_version=$("$prefix/bin/linscale-thumb" --version) || fail "bin/linscale-thumb --version failed"
  [ "${thumb_version%% *}" = linscale-thumb ] || fail "unexpected linscale-thumb version line: $thumb_version"
fi
examples=$prefix/share/doc/linscale/examples
[ -f "$examples/resize_in_memory.cpp" ] || fail "example not installed"
[ -f "$examples/resize_c.c" ] || fail "C example not installed"
[ -f "$prefix/include/linscale/linscale.h" ] || fail "C header not installed"

# The shared library: real file, soname link and development link.
so=$(find "$prefix" -name liblinscale.so.0.3.0 -print -quit)
[ -n "$so" ] || fail "liblinscale.so.0.3.0 not installed"
libdir=$(dirname "$so")
[ "$(readlink "$libdir/liblinscale.so.0.3")" = liblinscale.so.0.3.0 ] || fail "no soname link"
[ "$(readlink "$libdir/liblinscale.so")" = liblinscale.so.0.3 ] || fail "no development link"
# (Outputs are read whole before grep -q, which would otherwise end the pipe early.)
grep -q 'SONAME.*\[liblinscale\.so\.0\.3\]' <<<"$(readelf -d "$so")" || fail "soname is not liblinscale.so.0.3"
# Only linscale_* (C) and linscale::* (C++, _ZN[K]8linscale) symbols are exported.
exported=$(nm -D --defined-only "$so" | awk '$2 != "A" { print $3 }' | sed 's/@.*//')
stray=$(grep -Ev '^(linscale_|_ZN8linscale|_ZNK8linscale)' <<<"$exported" || true)
[ -z "$stray" ] || fail "liblinscale.so exports more than the API: $(head -3 <<<"$stray" | tr '\n' ' ')"
grep -q '^linscale_resize_image$' <<<"$exported" || fail "liblinscale.so lacks linscale_resize_image"
if grep -q build_image_plan <<<"$exported"; then fail "liblinscale.so exports internals"; fi

# A program linked with the shared library must load the installed one.
uses_installed_so() {
  grep -q 'NEEDED.*\[liblinscale\.so\.0\.3\]' <<<"$(readelf -d "$1")" \
    || fail "$1 does not need liblinscale.so.0.3"
  local loaded
  loaded=$(ldd "$1" | awk '$1 == "liblinscale.so.0.3" { print $3 }')
  [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$so")" ] \
    || fail "$1 loads '$loaded', not the installed $so"
}

# CMake package. The example's CMakeLists is the one a user would copy.
cmake -S "$examples" -B "$tmp/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
grep -q "^linscale_DIR:PATH=$prefix/" "$tmp/with-cmake/CMakeCache.txt" \
  || fail "find_package found a linscale other than the one just installed"
cmake --build "$tmp/with-cmake" >/dev/null
"$tmp/with-cmake/resize_in_memory"
uses_installed_so "$tmp/with-cmake/resize_c"
"$tmp/with-cmake/resize_c" >/dev/null

# pkg-config, with nothing but the flags it hands out.
pcdir=$(dirname "$(find "$prefix" -name linscale.pc -print -quit)")
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs linscale)
case "$flags" in *"$prefix"*) ;; *) fail "pkg-config flags do not point into the install: $flags" ;; esac
# shellcheck disable=SC2086  # the flags are separate words
c++ -std=c++17 -o "$tmp/with-pkg-config" "$examples/resize_in_memory.cpp" $flags
"$tmp/with-pkg-config" catmullrom

# The C example, strict C99, on the shared library; a prefix outside the
# loader's path needs the rpath, as it would for any user.
cflags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs linscale-shared)
case "$cflags" in *-llinscale\ *|*-llinscale) ;; *) fail "linscale-shared does not link -llinscale: $cflags" ;; esac
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$tmp/c-with-pkg-config" "$examples/resize_c.c" \
  $cflags -lm -Wl,-rpath,"$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir linscale-shared)"
uses_installed_so "$tmp/c-with-pkg-config"
"$tmp/c-with-pkg-config" box >/dev/null

# The thumbnail library, where the build has the codecs: its own shared
# library exporting only its API, found by the CMake package and by
# pkg-config, and the C example making a thumbnail with it.
thumbnail_line=""
if [ -x "$build/tool/linscale-thumb" ]; then
  thumb_so=$libdir/liblinscale_thumbnail.so.0.3.0
  [ -f "$thumb_so" ] || fail "liblinscale_thumbnail.so.0.3.0 not installed"
  [ -f "$prefix/include/linscale/thumbnail.h" ] && [ -f "$prefix/include/linscale/linscale_thumbnail.h" ] \
    || fail "thumbnail headers not installed"
  grep -q 'SONAME.*\[liblinscale_thumbnail\.so\.0\.3\]' <<<"$(readelf -d "$thumb_so")" \
    || fail "soname is not liblinscale_thumbnail.so.0.3"
  thumb_exported=$(nm -D --defined-only "$thumb_so" | awk '$2 != "A" { print $3 }' | sed 's/@.*//')
  stray=$(grep -Ev '^(linscale_|_ZN8linscale|_ZNK8linscale)' <<<"$thumb_exported" || true)
  [ -z "$stray" ] || fail "liblinscale_thumbnail.so exports more than its API: $(head -3 <<<"$stray" | tr '\n' ' ')"
  if grep -q '^linscale_resize_image$' <<<"$thumb_exported"; then
    fail "liblinscale_thumbnail.so exports the engine's API"
  fi
  [ -x "$tmp/with-cmake/thumbnail_c" ] || fail "the CMake package has no linscale::thumbnail"
  "$tmp/with-cmake/thumbnail_c" samples/chart.png "$tmp/chart_thumb.webp" 64 >/dev/null
  tflags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs linscale-thumbnail)
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$tmp/thumbnail-with-pkg-config" \
    "$examples/thumbnail_c.c" $tflags \
    -Wl,-rpath,"$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir linscale-thumbnail)"
  "$tmp/thumbnail-with-pkg-config" samples/chart.png "$tmp/chart_thumb.png" 64 >/dev/null
  [ -s "$tmp/chart_thumb.png" ] || fail "thumbnail_c wrote no thumbnail"
  thumbnail_line=", thumbnail library"
fi

echo "check-install: installed command, man page, shared library$thumbnail_line, CMake package and pkg-config files all work"
