#!/bin/bash
# tabulix reading a 65,535-row x 7-column Chinese question bank as .xlsx beside
# the peer .xlsx readers, in one run: one warm-up round, then N rounds
# (default 5) in which every reader runs once in turn, each process pinned to
# one core (BENCH_CORE, default the last; tests/bench/support/rounds.sh), so
# load changes on the shared machine hit every reader alike. Prints the median
# wall seconds and median peak RSS of each, the ratios peer / tabulix and
# against the zlib inflate floor (every part inflated into memory,
# floors/floor_inflate.c), and tabulix against the goals (>= 3x faster than
# the fastest peer, peak memory <= 3x the inflated XML of the file).
#   usage: tests/bench/tabulix-xlsx-peers.sh [RUNS]
# The tabulix row uses build/bin/tabulix_read (built with the project;
# TABULIX_BIN overrides the folder): every cell text of columns 0..6 of every
# row through the C interface, as the program's bank import does.
# The bank is written at run time into a temporary folder by
# tests/bench/peers/make_big_xlsx.py (XlsxWriter; PEERS_DIR overrides the folder).
# Missing Debian packages (python3-xlsxwriter python3-openpyxl xlsx2csv
# gnumeric liborcus-bin libreoffice-calc-nogui time) are installed with apt-get when run as
# root; npm packages xlsx and exceljs go to NPM_DIR (default
# /tmp/tabulix-xlsx-peers-npm), never into the repository. Peers that cannot
# be had are skipped. Not run by ./test.
set -eu
N=${1:-5}
REPO=$(cd "$(dirname "$0")/../.." && pwd)
HERE=${PEERS_DIR:-$REPO/tests/bench/peers}
BIN=${TABULIX_BIN:-$REPO/build/bin}
NPM_DIR=${NPM_DIR:-/tmp/tabulix-xlsx-peers-npm}
[ -x "$BIN/tabulix_read" ] || { echo "missing $BIN/tabulix_read: build the project first (cmake --build build --target tabulix_read)" >&2; exit 1; }
have() { command -v "$1" >/dev/null 2>&1; }

# ---- peers -----------------------------------------------------------------
pkgs=""
for p in python3-xlsxwriter python3-openpyxl xlsx2csv gnumeric liborcus-bin libreoffice-calc-nogui time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || pkgs="$pkgs $p"
done
if [ -n "$pkgs" ] && [ "$(id -u)" = 0 ]; then
  echo "installing$pkgs" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $pkgs >/dev/null 2>&1 ||
    { apt-get update >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $pkgs >/dev/null 2>&1; } ||
    echo "some of$pkgs could not be installed; their rows are skipped" >&2
fi
if have npm && { [ ! -d "$NPM_DIR/node_modules/xlsx" ] || [ ! -d "$NPM_DIR/node_modules/exceljs" ]; }; then
  mkdir -p "$NPM_DIR"
  npm install --no-audit --no-fund --prefix "$NPM_DIR" xlsx exceljs >/dev/null 2>&1 ||
    echo "npm install of xlsx and exceljs failed; their rows are skipped" >&2
fi

W=$(mktemp -d); trap 'rm -rf "$W"' EXIT
BENCH_OUT=$W/runs; mkdir -p "$BENCH_OUT"
# shellcheck source=support/rounds.sh
source "$REPO/tests/bench/support/rounds.sh"
cd "$W"
cc -O2 -o floor_inflate "$REPO/tests/bench/floors/floor_inflate.c" -lz
F=bank-65535.xlsx
/usr/bin/python3 "$HERE/make_big_xlsx.py" "$W/$F"
# Sum of the uncompressed sizes of the zip entries.
XML=$(/usr/bin/python3 -c 'import sys, zipfile; print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))' $F)
LOP="-env:UserInstallation=file://$W/lo-profile"
mkdir -p csv orcus
# exceljs reads the whole workbook (its usual readFile) and visits every cell.
cat > peer_exceljs.js <<'EOF'
const ExcelJS = require('exceljs');
(async () => {
  const wb = new ExcelJS.Workbook(); await wb.xlsx.readFile(process.argv[2]);
  let n = 0, c = 0;
  wb.worksheets[0].eachRow((row) => row.eachCell((cell) => { n++; c += String(cell.value).length; }));
  console.log(n, c);
})();
EOF

add() { local id=$1; shift; bench_add "$id" "$@"; }
add floor "floor: zlib inflate of every part" ./floor_inflate $F
add tabulix "tabulix (C interface)" "$BIN/tabulix_read" $F
# The load alone, without the text getters: where the reading time goes.
add tabulix_load "tabulix, the load alone" "$BIN/tabulix_read" --load-only $F
# orcus-xlsx exits with 1 after writing its CSV: the CSV tells that it read the bank.
have orcus-xlsx && add orcus "orcus-xlsx -> CSV" sh -c 'orcus-xlsx -f csv -o orcus "$1"; test -s orcus/题库.csv' orcus $F
if [ -d "$NPM_DIR/node_modules/xlsx" ] && have node; then
  add sheetjs "SheetJS (Node)" env NODE_PATH="$NPM_DIR/node_modules" node "$HERE/peer_sheetjs_xlsx.js" $F
fi
if [ -d "$NPM_DIR/node_modules/exceljs" ] && have node; then
  add exceljs "exceljs (Node)" env NODE_PATH="$NPM_DIR/node_modules" node peer_exceljs.js $F
fi
/usr/bin/python3 -c 'import openpyxl' 2>/dev/null && add openpyxl "openpyxl read-only (Python)" /usr/bin/python3 "$HERE/peer_openpyxl_xlsx.py" $F
have xlsx2csv && add xlsx2csv "xlsx2csv (Python) -> CSV" xlsx2csv $F csv/x2c.csv
have ssconvert && add gnumeric "gnumeric ssconvert -> CSV" ssconvert $F csv/ss.csv
have soffice && add lo "LibreOffice headless -> CSV" soffice "$LOP" --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir csv $F

bench_run "$N"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }

echo "== $F: $(stat -c %s $F) bytes, $XML bytes of XML inflated; median of $N interleaved rounds, each process pinned to core $BENCH_CORE"
printf '%-40s %9s %12s %9s %9s %11s\n' reader "wall s" "÷ tabulix" "÷ floor" "peak MiB" "÷ XML size"
T=$(bench_wall tabulix)
fastest=""; fastest_label=""
for k in "${BENCH_IDS[@]}"; do
  wk=$(bench_wall "$k")
  [ -n "$wk" ] || { printf '%-40s %9s\n' "${BENCH_LABEL[$k]}" failed; continue; }
  printf '%-40s %9.3f %12s %9s %9d %11s\n' "${BENCH_LABEL[$k]}" "$wk" "$(ratio "$wk" "$T")" \
    "$(ratio "$wk" "$(bench_wall floor)")" "$(bench_rss "$k")" "$(ratio "$(($(bench_rss "$k") * 1048576))" "$XML")"
  if [ "$k" != floor ] && [ "$k" != tabulix ] && [ "$k" != tabulix_load ] && { [ -z "$fastest" ] || awk -v a="$wk" -v b="$fastest" 'BEGIN{exit !(a < b)}'; }; then
    fastest=$wk; fastest_label=${BENCH_LABEL[$k]}
  fi
done
echo "   tabulix output: $(bench_output tabulix)"
[ -n "${BENCH_LABEL[sheetjs]:-}" ] && echo "   SheetJS output: $(bench_output sheetjs) (cells with a value, characters)"
echo "== tabulix against the goals"
echo "tabulix / zlib inflate floor:            $(ratio "$T" "$(bench_wall floor)")"
[ -n "$fastest" ] && echo "fastest peer ($fastest_label) / tabulix: $(ratio "$fastest" "$T")  (goal >= 3)"
echo "tabulix peak memory / inflated XML:      $(ratio "$(($(bench_rss tabulix) * 1048576))" "$XML")  (goal <= 3)"
