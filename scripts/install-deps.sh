#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Does nothing when they are all present, so it is cheap to run again.
set -euo pipefail

packages=(cmake make g++ pkg-config libstb-dev libspng-dev libisal-dev libgtest-dev libhwy-dev groff-base zlib1g-dev valgrind
  # The codecs of linscale-thumb and the thumbnail library, and what their
  # tests compare against (Pillow, ICC profiles, a CMYK profile).
  libjpeg62-turbo-dev libwebp-dev liblcms2-dev libexif-dev libheif-dev
  python3-pil icc-profiles-free colord-data libgs-common
  # The Python package, its tests and the cluster example.
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-venv
  python3-distributed python3-tqdm
  "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
