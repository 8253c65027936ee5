#!/bin/bash
# The speed table of the program and its workbook library in one run: every row as a ratio
# against its floor and its peers, whole processes, ROUNDS interleaved rounds (default 7)
# after one warm-up round, every process pinned to one core (BENCH_CORE, default the last),
# medians. Not run by ./test.
#   usage: tests/bench/speed-table.sh [ROUNDS]
# Rows:
#   .xlsx read of a 65,535-row Chinese bank   tabulix_read against the zlib inflate floor
#                                             (floors/floor_inflate.c) and orcus-xlsx,
#                                             gnumeric's ssconvert, openpyxl
#   .xls read of the same bank                against the read floor (floors/floor_read.c),
#                                             FreeXL and xlrd
#   mixed-20000.xls (numbers, formulas)       against xlrd
#   a 1,048,576-row .xlsx bank to the board   bench_bank_to_board (seconds, MiB), and beside it
#                                             the import's per-row rule alone (bench_row_pass)
#   --check-bank on the 65,535-row bank       quizmara --check-bank (seconds, MiB)
#   start-up to the first screen              quizmara --exit-when-ready against bench_bare_window
# The banks are written into a temporary folder by the generators in the peers folder
# (PEERS_DIR, default tests/bench/peers); the peers' Debian packages
# come from tools/ensure-packages.sh (bench), installed when run as root. The program and
# benchmarks come from build/bin (QUIZMARA_BIN overrides). BIG_ROWS changes the size of the
# big bank (default 1048576).
set -eu
ROUNDS=${1:-7}
REPO=$(cd "$(dirname "$0")/../.." && pwd)
PEERS=${PEERS_DIR:-$REPO/tests/bench/peers}
BIN=${QUIZMARA_BIN:-$REPO/build/bin}
BIG_ROWS=${BIG_ROWS:-1048576}
for t in tabulix_read quizmara bench_bank_to_board bench_row_pass bench_bare_window; do
  [ -x "$BIN/$t" ] || { echo "missing $BIN/$t: build the project first" >&2; exit 1; }
done
[ -f "$PEERS/make_big.py" ] || { echo "no bench generators in $PEERS (set PEERS_DIR)" >&2; exit 1; }
if [ "$(id -u)" = 0 ]; then
  # shellcheck source=../../tools/ensure-packages.sh
  source "$REPO/tools/ensure-packages.sh"
  ensure_packages bench >&2 || echo "some peers could not be installed; their rows say n/a" >&2
fi
have() { command -v "$1" >/dev/null 2>&1; }
pyhas() { /usr/bin/python3 -c "import $1" 2>/dev/null; }

W=$(mktemp -d)
BENCH_OUT=$W/runs
mkdir -p "$BENCH_OUT" "$W/csv" "$W/orcus"
trap 'rm -rf "$W"' EXIT
# shellcheck source=support/rounds.sh
source "$REPO/tests/bench/support/rounds.sh"
export QT_QPA_PLATFORM=offscreen

echo "writing the banks..." >&2
cd "$W"
/usr/bin/python3 "$PEERS/make_big.py" "$W" >/dev/null
/usr/bin/python3 "$PEERS/make_big_xlsx.py" "$W/bank-65535.xlsx" >/dev/null
/usr/bin/python3 "$PEERS/make_big_xlsx.py" "$W/bank-big.xlsx" "$BIG_ROWS" >/dev/null
cc -O2 -o floor_inflate "$REPO/tests/bench/floors/floor_inflate.c" -lz
cc -O2 -o floor_read "$REPO/tests/bench/floors/floor_read.c"
have_freexl=0
cc -O2 -o peer_freexl "$PEERS/peer_freexl.c" -lfreexl 2>/dev/null && have_freexl=1
mkdir -p home
for sub in data image sound 文字题 图片题 音视频题 自定义题; do mkdir -p "home/$sub"; done
XML=$(/usr/bin/python3 -c 'import sys, zipfile; print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))' bank-65535.xlsx)

X=bank-65535.xlsx
bench_add x_floor "xlsx: zlib inflate floor" ./floor_inflate $X
bench_add x_tabulix "xlsx: tabulix" "$BIN/tabulix_read" $X
# orcus-xlsx exits with 1 after writing its CSV: the CSV is what tells it read the bank.
have orcus-xlsx && bench_add x_orcus "xlsx: orcus-xlsx -> CSV" \
  sh -c 'orcus-xlsx -f csv -o orcus "$1"; test -s orcus/题库.csv' orcus $X
have ssconvert && bench_add x_gnumeric "xlsx: gnumeric ssconvert -> CSV" ssconvert $X csv/x.csv
pyhas openpyxl && bench_add x_openpyxl "xlsx: openpyxl read-only" /usr/bin/python3 "$PEERS/peer_openpyxl_xlsx.py" $X
B=bank-65535.xls
bench_add b_floor "xls: read floor" ./floor_read $B
bench_add b_tabulix "xls: tabulix" "$BIN/tabulix_read" $B
[ $have_freexl = 1 ] && bench_add b_freexl "xls: FreeXL" ./peer_freexl $B
pyhas xlrd && bench_add b_xlrd "xls: xlrd" /usr/bin/python3 "$PEERS/peer_xlrd.py" $B
M=mixed-20000.xls
bench_add m_floor "mixed: read floor" ./floor_read $M
bench_add m_tabulix "mixed: tabulix" "$BIN/tabulix_read" $M
pyhas xlrd && bench_add m_xlrd "mixed: xlrd" /usr/bin/python3 "$PEERS/peer_xlrd.py" $M
bench_add g_floor "big xlsx: zlib inflate floor" ./floor_inflate bank-big.xlsx
bench_add g_tabulix "big xlsx: tabulix" "$BIN/tabulix_read" bank-big.xlsx
bench_add g_board "big xlsx: bank to the board" "$BIN/bench_bank_to_board" "$W/bank-big.xlsx"
bench_add g_rule "big xlsx: the per-row rule alone" "$BIN/bench_row_pass" "$BIG_ROWS" 1 rule
bench_add c_board "check: bank to the board" "$BIN/bench_bank_to_board" "$W/$B"
bench_add c_check "check: quizmara --check-bank" "$BIN/quizmara" --home "$W/home" --check-bank "$W/$B"
bench_add s_bare "start-up: bare Qt window" "$BIN/bench_bare_window"
bench_add s_program "start-up: quizmara to the first screen" \
  "$BIN/quizmara" --home "$W/home" --startup-delay 0 --exit-when-ready

echo "measuring: $ROUNDS rounds on core $BENCH_CORE..." >&2
bench_run "$ROUNDS"

w() { bench_wall "$1"; }
r() { bench_ratio "$@"; }
slower() { # peer id: how many times slower than tabulix id, or n/a
  r "$(w "$1")" "$(w "$2")"
}
echo "== speed table: medians of $ROUNDS interleaved rounds, each process pinned to core $BENCH_CORE ($(date -u +%F))"
echo
echo "| work | project | peers | goal |"
echo "|---|---|---|---|"
echo "| .xlsx read, 65,535-row Chinese bank ($(stat -c %s $X) B zip, $XML B XML) |" \
  "tabulix $(r "$(w x_tabulix)" "$(w x_floor)")× the zlib inflate floor; peak memory $(r "$(($(bench_rss x_tabulix) * 1048576))" "$XML")× the XML |" \
  "orcus-xlsx $(slower x_orcus x_tabulix)× slower than tabulix; gnumeric $(slower x_gnumeric x_tabulix)×; openpyxl $(slower x_openpyxl x_tabulix)× |" \
  "≤ 2.0× the floor; ≥ 8× faster than orcus; memory ≤ 1.5× the XML |"
echo "| .xls read, 65,535-row bank ($(stat -c %s $B) B) |" \
  "tabulix $(r "$(w b_tabulix)" "$(w b_floor)")× the read floor; peak memory $(r "$(($(bench_rss b_tabulix) * 1048576))" "$(stat -c %s $B)")× the file |" \
  "FreeXL $(slower b_freexl b_tabulix)× slower than tabulix; xlrd $(slower b_xlrd b_tabulix)× |" \
  "≤ 1.5× the floor; ≥ 2× faster than FreeXL; memory ≤ 2.5× the file |"
echo "| mixed-20000.xls (numbers, formulas) |" \
  "tabulix $(w m_tabulix) s, $(r "$(w m_tabulix)" "$(w m_floor)")× the read floor |" \
  "xlrd $(slower m_xlrd m_tabulix)× slower than tabulix |" \
  "≥ 10× faster than xlrd |"
echo "| $BIG_ROWS-row .xlsx bank to the board |" \
  "$(w g_board) s, $(bench_rss g_board) MiB; $(r "$(w g_board)" "$(w g_tabulix)")× tabulix reading it alone ($(w g_tabulix) s, $(bench_rss g_tabulix) MiB), $(r "$(w g_board)" "$(w g_floor)")× its zlib floor; without the per-row status update and event pass ($(w g_rule) s alone, same start-up) $(echo "$(w g_board) $(w g_rule)" | awk '{printf "%.4f", $1 - $2}') s |" \
  "– |" "≤ 3 s, ≤ 600 MB |"
echo "| --check-bank, 65,535-row .xls bank |" \
  "$(w c_check) s, $(bench_rss c_check) MiB; $(r "$(w c_check)" "$(w c_board)")× the same bank to the board |" \
  "– |" "≤ 0.4 s |"
echo "| start-up to the first screen |" \
  "$(r "$(w s_program)" "$(w s_bare)")× a bare Qt window ($(w s_program) s against $(w s_bare) s) |" \
  "– |" "≤ 2× |"
echo
echo "== every command"
bench_details
echo
echo "== what each read (last round)"
for id in x_tabulix b_tabulix m_tabulix g_tabulix g_board g_rule c_board; do
  printf '%-46s %s\n' "${BENCH_LABEL[$id]}" "$(bench_output $id)"
done
pyhas openpyxl && printf '%-46s %s\n' "${BENCH_LABEL[x_openpyxl]}" "$(bench_output x_openpyxl) (cells with a value, characters)"
pyhas xlrd && printf '%-46s %s\n' "${BENCH_LABEL[b_xlrd]}" "$(bench_output b_xlrd)"
