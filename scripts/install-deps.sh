#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo use.
# Non-interactive and idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev lld
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libqt6svg6 qt6-image-formats-plugins libgl-dev
  libqscintilla2-qt6-dev
  libtinyxml-dev libjsoncpp-dev libxlsxwriter-dev libcurl4-openssl-dev
  libboost-regex-dev libexif-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tango-icon-theme
  xvfb xauth python3 xdotool imagemagick
  unzip poppler-utils openssl
  librsvg2-bin desktop-file-utils dpkg-dev file groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: installed ${missing[*]}"
