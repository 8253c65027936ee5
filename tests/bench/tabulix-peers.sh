#!/bin/bash
# The peer table of tests/bench/peers/PEERS.md with tabulix beside the peers in
# the same run: one warm-up round, then N rounds (default 5) in which every
# command runs once in turn, each process pinned to one core (BENCH_CORE,
# default the last; tests/bench/support/rounds.sh); median wall seconds and
# median peak RSS, then tabulix's ratios against the goals.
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
HERE=${PEERS_DIR:-$REPO/tests/bench/peers}
BIN=${TABULIX_BIN:-$REPO/build/bin}
for t in tabulix_read tabulix_write; do
  [ -x "$BIN/$t" ] || { echo "missing $BIN/$t: build the project first (cmake --build build --target $t)" >&2; exit 1; }
done
W=$(mktemp -d); trap 'rm -rf "$W"' EXIT
BENCH_OUT=$W/runs; mkdir -p "$BENCH_OUT"
# shellcheck source=support/rounds.sh
source "$REPO/tests/bench/support/rounds.sh"
cd "$W"
/usr/bin/python3 "$HERE/make_big.py" "$W"
have_freexl=0
cc -O2 -o peer_freexl "$HERE/peer_freexl.c" -lfreexl 2>/dev/null && have_freexl=1
cc -O2 -o floor_read "$REPO/tests/bench/floors/floor_read.c"
have() { command -v "$1" >/dev/null 2>&1; }
LOP="-env:UserInstallation=file://$W/lo-profile"

n=0
for f in bank-65535.xls mixed-20000.xls; do
  n=$((n + 1))
  bench_add "f${n}_cat" "$f floor: cat" cat $f
  bench_add "f${n}_floor" "$f floor: read into memory (C)" ./floor_read $f
  bench_add "f${n}_tabulix" "$f tabulix (C interface)" "$BIN/tabulix_read" $f
  [ $have_freexl = 1 ] && bench_add "f${n}_freexl" "$f FreeXL (C)" ./peer_freexl $f
  /usr/bin/python3 -c 'import xlrd' 2>/dev/null && bench_add "f${n}_xlrd" "$f xlrd (Python)" /usr/bin/python3 "$HERE/peer_xlrd.py" $f
  have node && [ -n "${NODE_PATH:-}" ] && bench_add "f${n}_sheetjs" "$f SheetJS (Node)" node "$HERE/peer_sheetjs.js" $f
  perl -MSpreadsheet::ParseExcel -e1 2>/dev/null && bench_add "f${n}_parseexcel" "$f Spreadsheet::ParseExcel (Perl)" perl "$HERE/peer_parseexcel.pl" $f
  have soffice && bench_add "f${n}_lo" "$f LibreOffice headless -> CSV" soffice "$LOP" --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir "$W/csv" $f
  have ssconvert && bench_add "f${n}_gnumeric" "$f gnumeric ssconvert -> CSV" ssconvert $f "$W/csv/ss.csv"
done
bench_add w_tabulix "write tabulix (C interface)" "$BIN/tabulix_write" bank-65535.tsv w0.xls
/usr/bin/python3 -c 'import xlwt' 2>/dev/null && bench_add w_xlwt "write xlwt (Python)" /usr/bin/python3 "$HERE/write_xlwt.py" bank-65535.tsv w1.xls
have node && [ -n "${NODE_PATH:-}" ] && bench_add w_sheetjs "write SheetJS (Node)" node "$HERE/write_sheetjs.js" bank-65535.tsv w2.xls
perl -MSpreadsheet::WriteExcel -e1 2>/dev/null && bench_add w_writeexcel "write Spreadsheet::WriteExcel (Perl)" perl "$HERE/write_writeexcel.pl" bank-65535.tsv w3.xls

bench_run "$N"
echo "== medians of $N interleaved rounds, each process pinned to core $BENCH_CORE"
bench_details
echo "   tabulix output on the bank:  $(bench_output f1_tabulix)"
echo "   tabulix output on the mixed: $(bench_output f2_tabulix)"
[ -n "${BENCH_LABEL[f1_xlrd]:-}" ] && echo "   xlrd output on the bank:     $(bench_output f1_xlrd)"
ls -l w0.xls | awk '{print "   tabulix wrote " $5 " bytes"}'
/usr/bin/python3 -c 'import xlrd' 2>/dev/null && /usr/bin/python3 "$HERE/peer_xlrd.py" w0.xls | sed 's/^/   xlrd reads it: /'

bank_size=$(stat -c %s bank-65535.xls)
w() { bench_wall "$1"; }
echo "== tabulix against the goals"
echo "reading the bank / floor read:        $(bench_ratio "$(w f1_tabulix)" "$(w f1_floor)")  (goal <= 1.5)"
[ -n "${BENCH_LABEL[f2_xlrd]:-}" ] &&
  echo "xlrd / tabulix on the mixed workbook: $(bench_ratio "$(w f2_xlrd)" "$(w f2_tabulix)")  (goal >= 3)"
[ -n "${BENCH_LABEL[w_xlwt]:-}" ] &&
  echo "xlwt / tabulix writing the bank:      $(bench_ratio "$(w w_xlwt)" "$(w w_tabulix)")  (goal >= 5)"
echo "peak memory reading the bank / file:  $(bench_ratio "$(($(bench_rss f1_tabulix) * 1048576))" "$bank_size")  (goal <= 3)"
echo "peak memory writing the bank / file:  $(bench_ratio "$(($(bench_rss w_tabulix) * 1048576))" "$bank_size")"
