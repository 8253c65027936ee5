#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the tests and the demo need and
# the machine lacks. Sourced by ./run and ./test.
QUIZMARA_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl1-mesa-dev qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  fonts-noto-cjk fonts-arphic-ukai
  xvfb xauth openbox xdotool x11-utils imagemagick tesseract-ocr tesseract-ocr-chi-sim poppler-utils
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  python3 python3-xlrd
  mingw-w64 clang libclang-rt-14-dev
  zlib1g-dev libz-mingw-w64-dev libdeflate-dev
  libsqlite3-dev sqlite3
  libsdl2-dev
  # qt6-websockets-dev only because Debian's Qt HTTP Server CMake package asks for it;
  # the program's phone transport uses none of it.
  qt6-httpserver-dev qt6-websockets-dev libqrencode-dev chromium zbar-tools
  dpkg-dev lintian file appstream librsvg2-bin desktop-file-utils
  qt6-l10n-tools
)

# The peers the speed benchmark (tests/bench/speed-table.sh) measures against; not needed
# by the build or the tests.
QUIZMARA_BENCH_PACKAGES=(
  time util-linux zlib1g-dev liborcus-bin gnumeric libfreexl-dev
  python3-openpyxl python3-xlsxwriter python3-xlrd python3-xlwt
)

ensure_packages() {
  local missing=()
  local p
  local wanted=("${QUIZMARA_PACKAGES[@]}")
  [ "${1:-}" = bench ] && wanted=("${QUIZMARA_BENCH_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
