#!/usr/bin/env bash
# package_test.sh SOURCE_DIR DEB_BUILD_DIR
# Builds the package with ./package and checks it: its files and where they go, its
# dependencies, lintian; installs it into a throwaway root (as root with dpkg --root, else
# unpacked), starts it from there as an ordinary user under Xvfb into a fresh home, and
# removes it again. The host's own installation is never touched.
set -uo pipefail
SRC=$1
BUILD=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The compile flags of the test build, so that ccache reuses its objects (unless
# QUIZMARA_PACKAGE_FLAGS says otherwise). QUIZMARA_PACKAGE_DEB checks a .deb built before.
mkdir -p "$BUILD"
if [ -n "${QUIZMARA_PACKAGE_DEB:-}" ]; then
  DEB=$QUIZMARA_PACKAGE_DEB
else
  DEB=$(QUIZMARA_PACKAGE_FLAGS=${QUIZMARA_PACKAGE_FLAGS:-plain} QUIZMARA_PACKAGE_BUILD_DIR="$BUILD" \
    "$SRC/package" 2>"$BUILD/package.log" | tail -1)
fi
if [ ! -f "$DEB" ]; then
  tail -30 "$BUILD/package.log"
  echo "FAIL: ./package made no .deb"
  exit 1
fi
echo "package: $DEB"

# --- Files and their places -------------------------------------------------------------
listing=$(dpkg-deb -c "$DEB")
paths=$(awk '{ p = $6; sub(/^\.\//, "/", p); print p }' <<<"$listing")
ID=example.quizmara.Quizmara
LIB=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/quizmara
expected=(
  "$LIB/quizmara" "$LIB/libtabulix.so" "$LIB/libtabulix_qtui.so"
  /usr/bin/quizmara
  /usr/share/applications/$ID.desktop /usr/share/metainfo/$ID.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/$ID.svg
  /usr/share/man/man1/quizmara.1.gz
  /usr/share/doc/quizmara/copyright /usr/share/doc/quizmara/changelog.gz
  /usr/share/doc/quizmara/formats.md.gz /usr/share/doc/quizmara/keys.md.gz
  /usr/share/doc/quizmara/phones.md.gz /usr/share/doc/quizmara/command-line.md.gz
  /usr/share/quizmara/image/未答题图.jpg /usr/share/quizmara/image/已答题图.jpg
  /usr/share/quizmara/image/主背景图.jpg
  /usr/share/quizmara/sound/打开.wav /usr/share/quizmara/sound/抢答成功.wav
  /usr/share/quizmara/sound/自定义1.wav
  /usr/share/quizmara/demo/文字题/常识竞赛.txt "/usr/share/quizmara/demo/文字题/常识竞赛（工作簿）.xls"
  /usr/share/quizmara/demo/图片题/数一数.bmp /usr/share/quizmara/demo/音视频题/猜歌名.wav
  /usr/share/quizmara/demo/自定义题/比赛规则.txt
)
for size in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$ID.png")
done
for p in "${expected[@]}"; do
  grep -qxF "$p" <<<"$paths" || fail "the package lacks $p"
done
grep -qF " ./usr/bin/quizmara -> ..${LIB#/usr}/quizmara" <<<"$listing" ||
  fail "/usr/bin/quizmara is not a link to ..${LIB#/usr}/quizmara"
# Everything under /usr; the host's folders (settings, banks) are never shipped outside demo/.
bad=$(grep -v -e '^/usr/$' -e '^/usr/' -e '^/$' <<<"$paths")
[ -z "$bad" ] || fail "files outside /usr: $bad"
bad=$(grep -E '^/usr/share/quizmara/(data|文字题|图片题|音视频题|自定义题)/' <<<"$paths")
[ -z "$bad" ] || fail "sample questions or settings outside demo/: $bad"
bad=$(grep -E '^/usr/lib/' <<<"$paths" | grep -v -e '^/usr/lib/$' -e "^${LIB%quizmara}\$" -e "^$LIB/")
[ -z "$bad" ] || fail "files in /usr/lib outside its quizmara folder: $bad"
bad=$(awk '$2 != "root/root"' <<<"$listing")
[ -z "$bad" ] || fail "files not owned by root: $bad"
bad=$(awk '$1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x"' <<<"$listing")
[ -z "$bad" ] || fail "files with unusual modes: $bad"
[ "$(awk -v p=".$LIB/quizmara" '$6 == p { print $1 }' <<<"$listing")" = "-rwxr-xr-x" ] ||
  fail "the program is not executable"
# The sound folder holds every cue the demo folder gets.
cues=$(grep -c '^/usr/share/quizmara/sound/.*\.wav$' <<<"$paths")
[ "$cues" -ge 30 ] || fail "only $cues cues in /usr/share/quizmara/sound"

# --- The files themselves ----------------------------------------------------------------
tree=$(mktemp -d)
dpkg-deb -x "$DEB" "$tree"
desktop-file-validate "$tree/usr/share/applications/$ID.desktop" || fail "the desktop entry is not valid"
for key in "Name=Quizmara" "Name\[zh_CN\]=" "GenericName=" "GenericName\[zh_CN\]=" "Comment=" \
  "Comment\[zh_CN\]=" "Exec=quizmara" "Icon=$ID"; do
  grep -q "^$key" "$tree/usr/share/applications/$ID.desktop" || fail "the desktop entry lacks $key"
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$tree/usr/share/metainfo/$ID.metainfo.xml" >/dev/null ||
    fail "the metainfo does not validate"
fi
for size in 16 48 256; do
  file "$tree/usr/share/icons/hicolor/${size}x${size}/apps/$ID.png" |
    grep -q "PNG image data, $size x $size" || fail "the ${size}px icon is not a ${size}x${size} PNG"
done
manual=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$tree/usr/share/man/man1/quizmara.1.gz" 2>"$tree/man.err")
grep -q "QUIZMARA_HOME" <<<"$manual" || fail "the manual page does not read"
# Its options are the program's own list, not the template's placeholder.
for option in --version --presenter --phone-buzzers --view; do
  grep -qE -- "^ *(-[a-z], )?$option( |$)" <<<"$manual" || fail "the manual page does not list $option"
done
grep -q "@QUIZMARA" <<<"$manual" && fail "the manual page has an unfilled @QUIZMARA…@"
[ ! -s "$tree/man.err" ] || fail "the manual page has groff warnings: $(cat "$tree/man.err")"
gzip -l "$tree/usr/share/man/man1/quizmara.1.gz" >/dev/null || fail "the manual page is not gzip"
rm -rf "$tree"

# --- Control data ----------------------------------------------------------------------
depends=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $depends"
[ -n "$depends" ] || fail "no Depends"
for d in libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 libsqlite3-0 libc6 libsdl2-2.0-0 \
  fonts-noto-cjk gstreamer1.0-plugins-good; do
  grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d"
done
info=$(dpkg-deb -I "$DEB")
for field in "Package: quizmara" "Architecture: $(dpkg --print-architecture)" "Section: " \
  "Maintainer: " "Homepage: " "Recommends: " "Installed-Size: "; do
  grep -qF " $field" <<<"$info" || fail "control lacks \"$field\""
done

# Both interfaces are named: the description once said the interface was Chinese only.
description=$(dpkg-deb -f "$DEB" Description)
grep -q "Chinese and in English" <<<"$description" ||
  fail "the description does not name both interface languages: $description"

if command -v lintian >/dev/null; then
  if ! lintian --fail-on error "$DEB"; then fail "lintian reports errors"; fi
else
  echo "SKIPPED: lintian is not installed"
fi

# --- Install into a throwaway root, start as an ordinary user, remove ------------------------
# The package goes into a root folder of its own, with a dpkg database of its own (as root,
# dpkg --root), or is unpacked there (dpkg-deb -x); the program runs from there on the host's
# libraries. The host's own dpkg database and /usr are never touched: a copy of quizmara the
# user installed stays as it is.
host_state() {
  dpkg-query -W -f='${Status} ${Version}\n' quizmara 2>/dev/null
  ls -la --time-style=full-iso "$LIB" /usr/share/quizmara 2>/dev/null
}
host_before=$(host_state)

# The dependencies can be installed from the archive and are installed here, where the
# program is about to run on them.
if command -v apt-get >/dev/null; then
  sim=$(apt-get -s -o Debug::NoLocking=1 --no-install-recommends install "$DEB" 2>&1) ||
    fail "its dependencies cannot be installed: $(tail -5 <<<"$sim")"
  missing=$(grep '^Inst ' <<<"$sim" | grep -v '^Inst quizmara ' | awk '{ print $2 }' | tr '\n' ' ')
  [ -z "$missing" ] || fail "dependencies not installed here, so the program cannot run: $missing"
fi

# The tree below the root, with sizes, times and modes, to see that running writes nothing.
tree_state() { find "$1/usr" -printf '%P %s %T@ %m\n' | sort; }

run_program() { # run_program ROOT USER
  local root=$1 user=$2 home
  home=$(mktemp -d /tmp/quizmara-home.XXXXXX)
  [ "$user" = "$(id -un)" ] || chown "$user:" "$home"
  local before
  before=$(tree_state "$root")
  # A clean environment: the user's own HOME and nothing of the caller's XDG folders; the
  # runtime folder inside that home (without one, the sound server's folder is left in /tmp).
  local -a as_user=()
  [ "$user" = "$(id -un)" ] || as_user=(runuser -u "$user" --)
  "${as_user[@]}" mkdir -m 700 "$home/runtime"
  "${as_user[@]}" env -i HOME="$home" XDG_RUNTIME_DIR="$home/runtime" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 \
    timeout 180 xvfb-run -a -s "-screen 0 1280x800x24" \
    "$root/usr/bin/quizmara" --size 1024x768 --screenshot "$home/shot.png" \
    >"$BUILD/installed-run.log" 2>&1 ||
    { cat "$BUILD/installed-run.log"; fail "the installed program did not run"; }
  if [ -s "$home/shot.png" ] && file "$home/shot.png" | grep -q "PNG image"; then
    cp "$home/shot.png" "$BUILD/installed-screenshot.png"
    echo "screenshot: $BUILD/installed-screenshot.png"
  else
    fail "no screenshot"
  fi
  local user_folder="$home/.local/share/Quizmara"
  for f in data image/主背景图.jpg sound/打开.wav sound/dong.wav 文字题 图片题 音视频题 自定义题; do
    [ -e "$user_folder/$f" ] || fail "the user folder lacks $f"
  done
  [ -z "$(ls -A "$user_folder/文字题" 2>/dev/null)" ] || fail "sample banks were laid out unasked"
  [ "$(stat -c %U "$user_folder/sound/打开.wav" 2>/dev/null)" = "$user" ] ||
    fail "the user folder does not belong to the user"
  local written
  written=$(diff <(echo "$before") <(tree_state "$root") | grep '^>')
  [ -z "$written" ] || fail "written under /usr: $written"
  rm -rf "$home"
}

throwaway=$(mktemp -d /tmp/quizmara-root.XXXXXX)
cleanup() { chmod -R u+w "$throwaway" 2>/dev/null; rm -rf "$throwaway"; }
trap cleanup EXIT
chmod 755 "$throwaway"
if ! command -v xvfb-run >/dev/null; then
  echo "SKIPPED: install, start and removal (no xvfb-run)"
elif [ "$(id -u)" -eq 0 ]; then
  # As root: installed by dpkg into the throwaway root, run as an ordinary user, removed.
  user=quizmara-test
  id "$user" >/dev/null 2>&1 || useradd -m "$user" || fail "cannot create user $user"
  mkdir -p "$throwaway/var/lib/dpkg/info" "$throwaway/var/lib/dpkg/updates"
  : >"$throwaway/var/lib/dpkg/status"
  # Its dependencies are the host's (checked above), not this root's.
  if dpkg --root="$throwaway" --force-depends -i "$DEB" >"$BUILD/dpkg.log" 2>&1 &&
    dpkg-query --admindir="$throwaway/var/lib/dpkg" -W -f='${Status}' quizmara |
    grep -q "install ok installed"; then
    list=$(dpkg-query --admindir="$throwaway/var/lib/dpkg" -L quizmara)
    run_program "$throwaway" "$user"
    dpkg --root="$throwaway" --verify quizmara || fail "dpkg --verify reports changed files"
    dpkg --root="$throwaway" -r quizmara >>"$BUILD/dpkg.log" 2>&1 || fail "dpkg -r failed"
    while IFS= read -r f; do
      [ -f "$throwaway$f" ] || [ -L "$throwaway$f" ] || continue
      fail "left after removal: $f"
    done <<<"$list"
    for d in "$LIB" /usr/share/quizmara /usr/share/doc/quizmara; do
      [ ! -e "$throwaway$d" ] || fail "left after removal: $d"
    done
  else
    cat "$BUILD/dpkg.log"
    fail "dpkg did not install quizmara into $throwaway"
  fi
else
  # As an ordinary user: unpacked, made read-only as an installed copy is, and run.
  dpkg-deb -x "$DEB" "$throwaway"
  chmod -R a-w "$throwaway/usr"
  run_program "$throwaway" "$(id -un)"
  echo "SKIPPED: dpkg --verify and removal (needs root)"
fi

[ "$host_before" = "$(host_state)" ] ||
  fail "the host's quizmara changed: before: $host_before; after: $(host_state)"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "package: all checks passed"
