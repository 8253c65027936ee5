#!/usr/bin/env bash
# Cross-builds the Windows (x86_64, mingw-w64) libraries Quizmara links, from Debian's own
# source packages, into a cache folder:
#   ${QUIZMARA_WINDOWS_CACHE:-/var/cache/quizmara-windows}/<key>/prefix
# The key is made of the source packages' versions and this script's own hash (with the
# toolchain file's), so the folder is reused as long as neither changes and rebuilt when one
# does. Build trees are removed once a library is installed. Prints the prefix on stdout.
#   --print-key     prints the key and exits (nothing is built)
#   --print-prefix  prints the prefix if the cache is complete, exits 1 otherwise
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/ensure-windows-packages.sh"

CACHE=${QUIZMARA_WINDOWS_CACHE:-/var/cache/quizmara-windows}
JOBS=${QUIZMARA_WINDOWS_JOBS:-8}
HOST=x86_64-w64-mingw32
# Debian keeps the host Qt's CMake packages in the multiarch folder, not in lib/cmake.
HOST_QT_CMAKE=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/cmake

# Source versions as the archive offers them (apt-cache showsrc), without downloading.
source_versions() {
  local p
  for p in "${QUIZMARA_WINDOWS_SOURCES[@]}"; do
    printf '%s=%s\n' "$p" "$(apt-cache showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)"
  done
}

cache_key() {
  { source_versions; cat "$HERE/build-deps.sh" "$HERE/toolchain.cmake"; } | sha256sum | cut -c1-16
}

if [ "${1:-}" = --print-key ]; then cache_key; exit 0; fi
if [ "${1:-}" = --print-prefix ]; then
  # Without deb-src lines the versions are blank: another key, so no cache.
  KEY=$(cache_key)
  if [ -f "$CACHE/$KEY/complete" ]; then echo "$CACHE/$KEY/prefix"; exit 0; fi
  exit 1
fi

ensure_windows_packages >&2
KEY=$(cache_key)
DEST="$CACHE/$KEY"
if [ -f "$DEST/complete" ]; then
  echo "Windows dependencies: reusing $DEST" >&2
  echo "$DEST/prefix"
  exit 0
fi

echo "Windows dependencies: building into $DEST" >&2
mkdir -p "$DEST" "$CACHE/downloads"
PREFIX="$DEST/prefix"
WORK="$DEST/work"
mkdir -p "$PREFIX" "$WORK"
export QUIZMARA_WINDOWS_PREFIX="$PREFIX"
# The cached Qt's own toolchain file names this one: a copy in the cache outlives the tree.
TOOLCHAIN="$DEST/toolchain.cmake"
cp "$HERE/toolchain.cmake" "$TOOLCHAIN"
# ccache would keep gigabytes of objects that the cache folder already stands for.
export CCACHE_DISABLE=1

# Unpacks a source package into $WORK/<name> and prints that folder. The downloads are kept
# (they are what the key names); Debian's patches are applied when the package has them.
unpack() {
  local pkg=$1 dir="$WORK/$1"
  rm -rf "$dir" "$WORK/build-$1"
  (cd "$CACHE/downloads" && apt-get source --download-only "$pkg" >/dev/null 2>&1) || true
  local ver dsc orig
  ver=$(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -V | tail -1)
  dsc=$(ls "$CACHE/downloads/${pkg}_${ver#*:}.dsc" 2>/dev/null || true)
  if [ -n "$dsc" ] && dpkg-source --no-check -x "$dsc" "$dir" >/dev/null 2>&1; then
    :
  else
    # Some Debian parts of the archive are gone (404); the upstream tarball still builds.
    orig=$(ls "$CACHE/downloads/${pkg}_${ver%-*}".orig.tar.* 2>/dev/null | grep -v -e '-www' | head -1)
    [ -n "$orig" ] || { echo "no source for $pkg $ver" >&2; exit 1; }
    mkdir -p "$dir"
    tar -xf "$orig" -C "$dir" --strip-components=1
  fi
  echo "$dir"
}

stage() { [ -f "$DEST/stage-$1" ]; }
done_stage() { touch "$DEST/stage-$1"; rm -rf "$WORK/$1" "$WORK/build-$1"; }

# SQLite: the amalgamation is generated on the host from Debian's tree, then compiled once
# as sqlite3.dll, shared by Qt's driver and the show journal.
if ! stage sqlite3; then
  src=$(unpack sqlite3)
  mkdir -p "$WORK/build-sqlite3"
  (cd "$WORK/build-sqlite3" && "$src/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  mkdir -p "$PREFIX/bin" "$PREFIX/lib" "$PREFIX/include"
  $HOST-gcc-posix -O2 -shared -o "$PREFIX/bin/sqlite3.dll" "$WORK/build-sqlite3/sqlite3.c" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_UNLOCK_NOTIFY \
    -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1 -DSQLITE_SECURE_DELETE \
    -Wl,--out-implib,"$PREFIX/lib/libsqlite3.dll.a"
  cp "$WORK/build-sqlite3/sqlite3.h" "$WORK/build-sqlite3/sqlite3ext.h" "$PREFIX/include/" 2>/dev/null ||
    cp "$WORK/build-sqlite3/sqlite3.h" "$PREFIX/include/"
  done_stage sqlite3
fi

if ! stage qt6-base; then
  src=$(unpack qt6-base)
  mkdir -p "$WORK/build-qt6-base"
  # No ICU: the program converts GBK text through Windows itself. Debian took the bundled
  # SQLite and wintab out of the tree, hence the system SQLite and no tablet events.
  (cd "$WORK/build-qt6-base" && "$src/configure" -prefix "$PREFIX" -xplatform win32-g++ \
     -qt-host-path /usr -release -opensource -confirm-license -nomake examples -nomake tests \
     -no-icu -system-sqlite -no-feature-tabletevent -qt-zlib -qt-libpng -qt-libjpeg \
     -qt-freetype -qt-harfbuzz -qt-pcre -no-dbus -schannel -no-openssl \
     -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQT_HOST_PATH_CMAKE_DIR="$HOST_QT_CMAKE" \
     -DSQLite3_INCLUDE_DIR="$PREFIX/include" -DSQLite3_LIBRARY="$PREFIX/lib/libsqlite3.dll.a" \
     >"$DEST/qt6-base-configure.log" 2>&1) ||
    { tail -40 "$DEST/qt6-base-configure.log" >&2; exit 1; }
  cmake --build "$WORK/build-qt6-base" -j "$JOBS" >"$DEST/qt6-base-build.log" 2>&1 ||
    { grep -m5 -B2 -A10 'error' "$DEST/qt6-base-build.log" >&2; exit 1; }
  cmake --install "$WORK/build-qt6-base" >/dev/null
  done_stage qt6-base
fi

# The other Qt modules configure with the cross Qt's own qt-cmake, which chains the
# toolchain file and points the host tools at /usr.
qt_module() {
  local pkg=$1 src=$2; shift 2
  "$PREFIX/bin/qt-cmake" -S "$src" -B "$WORK/build-$pkg" -G Ninja -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="$HOST_QT_CMAKE" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF \
    -DQT_BUILD_TESTS=OFF "$@" >"$DEST/$pkg-configure.log" 2>&1 ||
    { tail -40 "$DEST/$pkg-configure.log" >&2; exit 1; }
  cmake --build "$WORK/build-$pkg" -j "$JOBS" >"$DEST/$pkg-build.log" 2>&1 ||
    { grep -m5 -B2 -A10 'error' "$DEST/$pkg-build.log" >&2; exit 1; }
  cmake --install "$WORK/build-$pkg" >/dev/null
  done_stage "$pkg"
}

# Shaders for the multimedia module are compiled by the host's qsb (qt6-shadertools-dev);
# the target's shadertools library is what the module's CMake looks for.
if ! stage qt6-shadertools; then qt_module qt6-shadertools "$(unpack qt6-shadertools)"; fi

if ! stage qt6-multimedia; then
  src=$(unpack qt6-multimedia)
  # mingw's Windows headers are all lower-case; the sources spell some as Windows does
  # (Mferror.h), and one Qt header as "QUrl.h", which only a case-blind file system finds.
  alias_dir="$PREFIX/include/quizmara-case-aliases"
  mkdir -p "$alias_dir"
  mingw_inc=/usr/share/mingw-w64/include
  grep -rhoE '#\s*include\s*[<"][A-Za-z0-9_]*[A-Z][A-Za-z0-9_]*\.h[>"]' "$src" |
    sed -E 's/.*[<"](.*)[>"]/\1/' | sort -u | while read -r h; do
      l=$(echo "$h" | tr 'A-Z' 'a-z')
      [ -e "$mingw_inc/$h" ] && continue
      [ -n "$(find "$src" -name "$h" -print -quit)" ] && continue
      for cand in "$mingw_inc/$l" "$PREFIX"/include/Qt*/"$l"; do
        if [ -e "$cand" ]; then ln -sf "$cand" "$alias_dir/$h"; break; fi
      done
    done
  # The Media Foundation libraries, named as mingw names them (lower-case files).
  wmf=()
  while read -r var name; do
    lib=/usr/$HOST/lib/lib$(echo "$name" | tr 'A-Z' 'a-z').a
    [ -e "$lib" ] && wmf+=("-D$var=$lib")
  done < <(sed -nE 's/^find_library\((WMF_[A-Z0-9_]+) ([A-Za-z0-9]+).*/\1 \2/p' "$src/cmake/FindWMF.cmake")
  qt_module qt6-multimedia "$src" -DCMAKE_CXX_FLAGS="-I$alias_dir" -DCMAKE_C_FLAGS="-I$alias_dir" \
    -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF "${wmf[@]}"
fi

# The phone server; WebSockets are not in the archive's sources, the module does without.
if ! stage qt6-httpserver; then qt_module qt6-httpserver "$(unpack qt6-httpserver)"; fi

# Plain CMake projects.
cmake_project() {
  local pkg=$1 src=$2; shift 2
  cmake -S "$src" -B "$WORK/build-$pkg" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release "$@" >"$DEST/$pkg-configure.log" 2>&1 ||
    { tail -40 "$DEST/$pkg-configure.log" >&2; exit 1; }
  cmake --build "$WORK/build-$pkg" -j "$JOBS" >"$DEST/$pkg-build.log" 2>&1 ||
    { grep -m5 -B2 -A10 'error' "$DEST/$pkg-build.log" >&2; exit 1; }
  cmake --install "$WORK/build-$pkg" >/dev/null
  done_stage "$pkg"
}

# Game pads. SDL2.dll ships beside the program.
if ! stage libsdl2; then
  cmake_project libsdl2 "$(unpack libsdl2)" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
fi

# The join window's QR code: a static library, no command-line tool.
if ! stage qrencode; then
  cmake_project qrencode "$(unpack qrencode)" -DWITH_TOOLS=OFF -DBUILD_SHARED_LIBS=OFF -DWITH_TESTS=OFF
fi

rm -rf "$WORK"
touch "$DEST/complete"
# Older keys are stale builds; keep the downloads.
for old in "$CACHE"/*/; do
  old=${old%/}
  [ "$old" = "$DEST" ] || [ "$old" = "$CACHE/downloads" ] || rm -rf "$old"
done
echo "Windows dependencies: done in $DEST" >&2
echo "$PREFIX"
