#!/bin/bash
# The peer table of ../shared/bench/PEERS.md with tabulix beside the peers in
# the same run: each command N times (default 5) after one warm-up, median
# wall seconds and median peak RSS from /usr/bin/time -v, then tabulix's
# ratios against the goals.
#   usage: tests/bench/tabulix-peers.sh [RUNS]
# tabulix rows use build/bin/tabulix_read and tabulix_write (built with the
# project; TABULIX_BIN overrides the folder). Peers that are not installed are
# skipped. Not run by ./test.
# Needs: python3-xlrd python3-xlwt libfreexl-dev libspreadsheet-parseexcel-perl
#   libspreadsheet-writeexcel-perl libreoffice-calc-nogui gnumeric nodejs time,
#   and NODE_PATH pointing at a node_modules with xlsx@0.18.5.
set -eu
N=${1:-5}
REPO=$(cd "$(dirname "$0")/../.." && pwd)
HERE=${PEERS_DIR:-$REPO/../shared/bench}
BIN=${TABULIX_BIN:-$REPO/build/bin}
for t in tabulix_read tabulix_write; do
  [ -x "$BIN/$t" ] || { echo "missing $BIN/$t: build the project first (cmake --build build --target $t)" >&2; exit 1; }
done
W=$(mktemp -d); trap 'rm -rf "$W"' EXIT
cd "$W"
/usr/bin/python3 "$HERE/make_big.py" "$W"
have_freexl=0
cc -O2 -o peer_freexl "$HERE/peer_freexl.c" -lfreexl 2>/dev/null && have_freexl=1
cc -O2 -o floor_read "$HERE/floor_read.c"
have() { command -v "$1" >/dev/null 2>&1; }
LOP="-env:UserInstallation=file://$W/lo-profile"

declare -A WALL RSS
measure() { # label cmd...
  local label=$1; shift
  "$@" >/dev/null 2>&1 || true                      # warm-up
  for i in $(seq "$N"); do
    /usr/bin/time -v "$@" >/dev/null 2>"$W/t.$i" || true
  done
  local wall rss
  wall=$(for i in $(seq "$N"); do awk -F': ' '/Elapsed \(wall clock\)/{n=split($2,a,":"); s=0; for(k=1;k<=n;k++) s=s*60+a[k]; print s}' "$W/t.$i"; done | sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
  rss=$(for i in $(seq "$N"); do awk -F': ' '/Maximum resident/{print $2}' "$W/t.$i"; done | sort -g | awk '{a[NR]=$1} END{print int(a[int((NR+1)/2)]/1024)}')
  printf '%-34s %8.3f s %7d MiB\n' "$label" "$wall" "$rss"
  WALL[$label]=$wall
  RSS[$label]=$rss
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }
for f in bank-65535.xls mixed-20000.xls; do
  echo "== $f ($(stat -c %s $f) bytes)"
  measure "$f floor: cat" cat $f
  measure "$f floor: read into memory (C)" ./floor_read $f
  measure "$f tabulix (C interface)" "$BIN/tabulix_read" $f
  [ $have_freexl = 1 ] && measure "$f FreeXL (C)" ./peer_freexl $f
  /usr/bin/python3 -c 'import xlrd' 2>/dev/null && measure "$f xlrd (Python)" /usr/bin/python3 "$HERE/peer_xlrd.py" $f
  have node && [ -n "${NODE_PATH:-}" ] && measure "$f SheetJS (Node)" node "$HERE/peer_sheetjs.js" $f
  perl -MSpreadsheet::ParseExcel -e1 2>/dev/null && measure "$f Spreadsheet::ParseExcel (Perl)" perl "$HERE/peer_parseexcel.pl" $f
  have soffice && measure "$f LibreOffice headless -> CSV" soffice "$LOP" --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir "$W/csv" $f
  have ssconvert && measure "$f gnumeric ssconvert -> CSV" ssconvert $f "$W/csv/ss.csv"
  echo "   tabulix output: $("$BIN/tabulix_read" $f)"
  /usr/bin/python3 -c 'import xlrd' 2>/dev/null && echo "   xlrd output:    $(/usr/bin/python3 "$HERE/peer_xlrd.py" $f)"
done
echo "== writing the 65,535 x 7 bank"
measure "write tabulix (C interface)" "$BIN/tabulix_write" bank-65535.tsv w0.xls
/usr/bin/python3 -c 'import xlwt' 2>/dev/null && measure "write xlwt (Python)" /usr/bin/python3 "$HERE/write_xlwt.py" bank-65535.tsv w1.xls
have node && [ -n "${NODE_PATH:-}" ] && measure "write SheetJS (Node)" node "$HERE/write_sheetjs.js" bank-65535.tsv w2.xls
perl -MSpreadsheet::WriteExcel -e1 2>/dev/null && measure "write Spreadsheet::WriteExcel (Perl)" perl "$HERE/write_writeexcel.pl" bank-65535.tsv w3.xls
ls -l w0.xls | awk '{print "   tabulix wrote " $5 " bytes"}'
/usr/bin/python3 -c 'import xlrd' 2>/dev/null && /usr/bin/python3 "$HERE/peer_xlrd.py" w0.xls | sed 's/^/   xlrd reads it: /'

bank_size=$(stat -c %s bank-65535.xls)
echo "== tabulix against the goals"
echo "reading the bank / floor read:        $(ratio "${WALL[bank-65535.xls tabulix (C interface)]}" "${WALL[bank-65535.xls floor: read into memory (C)]}")  (goal <= 1.5)"
if [ -n "${WALL[mixed-20000.xls xlrd (Python)]:-}" ]; then
  echo "xlrd / tabulix on the mixed workbook: $(ratio "${WALL[mixed-20000.xls xlrd (Python)]}" "${WALL[mixed-20000.xls tabulix (C interface)]}")  (goal >= 3)"
fi
if [ -n "${WALL[write xlwt (Python)]:-}" ]; then
  echo "xlwt / tabulix writing the bank:      $(ratio "${WALL[write xlwt (Python)]}" "${WALL[write tabulix (C interface)]}")  (goal >= 5)"
fi
echo "peak memory reading the bank / file:  $(ratio "$(( ${RSS[bank-65535.xls tabulix (C interface)]} * 1048576 ))" "$bank_size")  (goal <= 3)"
echo "peak memory writing the bank / file:  $(ratio "$(( ${RSS[write tabulix (C interface)]} * 1048576 ))" "$bank_size")"
