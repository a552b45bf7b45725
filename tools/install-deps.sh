#!/usr/bin/env bash
# Installs every Debian package the engine, its tests and its benchmarks need.
# Does nothing when all of them are already present, so repeat runs are fast.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang-format git lld
  liblua5.1-0-dev libtolua++5.1-dev
  libcurl4-openssl-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev
  libsdl2-dev libgl-dev libgl1-mesa-dri libegl-mesa0
  libfreetype-dev libfontconfig-dev fonts-wqy-microhei fonts-dejavu-core
  # the browser pop-up and the X11 input tests
  libx11-dev libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth xdotool xclip
  # a window manager and another window for the X11 tests of what it does
  openbox wmctrl x11-utils
  libgtest-dev libgmock-dev libbenchmark-dev python3
  # test and benchmark references
  lame twolame mpg123 libmpg123-dev imagemagick libpugixml-dev rapidjson-dev
  libsdl2-mixer-dev libsdl2-ttf-dev love libirrlicht-dev time
  # fuzzing
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
