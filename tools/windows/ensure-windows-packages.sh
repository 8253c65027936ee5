#!/usr/bin/env bash
# What the Windows build needs beyond ./test's packages: the mingw cross compilers, NSIS,
# Wine (for tests/windows), the host tools the cross Qt build borrows, and deb-src lines so
# that the Windows dependencies come from Debian's own source packages. Sourced by
# ./package-windows only; the normal ./test never installs any of this.
QUIZMARA_WINDOWS_PACKAGES=(
  mingw-w64 mingw-w64-tools nsis wine64 wine xvfb xauth xdotool imagemagick
  tesseract-ocr tesseract-ocr-chi-sim fonts-noto-cjk sqlite3 zip unzip dpkg-dev
  cmake ninja-build ccache perl python3 tcl
  qt6-base-dev qt6-base-dev-tools qt6-shadertools-dev qt6-tools-dev-tools qt6-l10n-tools
  libz-mingw-w64-dev
)

# The source packages the cross build is made from (names as `apt-get source` knows them).
QUIZMARA_WINDOWS_SOURCES=(sqlite3 qt6-base qt6-shadertools qt6-multimedia qt6-httpserver libsdl2 qrencode)

_qw_sudo() { if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi; }

# Adds a deb-src entry beside every deb entry of the system's sources, once. Debian 12 keeps
# them in deb822 files (*.sources); older systems in one-line *.list files. Our copy lives in
# its own file so that the system's files are never edited.
ensure_deb_src() {
  local out=/etc/apt/sources.list.d/quizmara-deb-src
  local changed=0
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    local tmp
    tmp=$(mktemp)
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$out.sources" ] && continue
      # Keep every stanza whose Types include deb and has no deb-src yet; write it as deb-src.
      awk 'BEGIN{RS="";ORS="\n\n"}
           /(^|\n)Types:[^\n]*(^| )deb( |\n|$)/ && !/(^|\n)Types:[^\n]*deb-src/ {
             n=split($0,l,"\n"); s="";
             for(i=1;i<=n;i++){ if(l[i] ~ /^Types:/) l[i]="Types: deb-src"; s=s l[i] "\n" }
             printf "%s\n", s }' "$f" >>"$tmp"
    done
    if [ -s "$tmp" ] && ! cmp -s "$tmp" "$out.sources" 2>/dev/null; then
      _qw_sudo install -m 644 "$tmp" "$out.sources"; changed=1
    fi
    rm -f "$tmp"
  fi
  local lists
  lists=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | grep -E '^deb ' | grep -v quizmara || true)
  if [ -n "$lists" ]; then
    local want
    want=$(echo "$lists" | sed 's/^deb /deb-src /')
    if [ "$want" != "$(cat "$out.list" 2>/dev/null)" ]; then
      echo "$want" | _qw_sudo tee "$out.list" >/dev/null; changed=1
    fi
  fi
  if [ $changed = 1 ] || ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    _qw_sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  fi
}

ensure_windows_packages() {
  local missing=() p
  for p in "${QUIZMARA_WINDOWS_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    _qw_sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive _qw_sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
      --no-install-recommends "${missing[@]}"
  fi
  ensure_deb_src
}
