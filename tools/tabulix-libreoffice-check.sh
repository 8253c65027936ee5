#!/bin/bash
# Opens workbooks written by tabulix in LibreOffice (headless) and converts
# their first sheet to CSV, then compares the CSV with what xlrd reads from the
# same file: every text cell must come out the same, numbers as numbers.
# Not part of ./test (LibreOffice is large and slow to start).
#   tools/tabulix-libreoffice-check.sh [BUILD_DIR]
# Needs: libreoffice-calc-nogui (apt-get install -y libreoffice-calc-nogui),
# python3-xlrd, and a build with test_tabulix_xlrd_writer.
set -euo pipefail
REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$REPO/build}
WRITER=$BUILD/bin/test_tabulix_xlrd_writer
command -v soffice >/dev/null || { echo "soffice missing: apt-get install -y libreoffice-calc-nogui" >&2; exit 2; }
[ -x "$WRITER" ] || { echo "build test_tabulix_xlrd_writer first" >&2; exit 2; }
export TABULIX_FIXTURES=${TABULIX_FIXTURES:-$REPO/tests/fixtures}

W=$(mktemp -d); trap 'rm -rf "$W"' EXIT
"$WRITER" "$W/xls" >/dev/null
mkdir -p "$W/csv"
status=0
for f in "$W"/xls/*.xls; do
    name=$(basename "$f" .xls)
    # UTF-8 CSV of the first sheet: separator 44 (,), quote 34 ("), charset 76 (UTF-8).
    if ! soffice "-env:UserInstallation=file://$W/profile" --headless \
            --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir "$W/csv" "$f" >"$W/lo.log" 2>&1 \
       || [ ! -f "$W/csv/$name.csv" ]; then
        echo "FAIL $name: LibreOffice did not convert it"; sed 's/^/    /' "$W/lo.log"; status=1; continue
    fi
    /usr/bin/python3 - "$f" "$W/csv/$name.csv" <<'PY' || status=1
import csv, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
with open(sys.argv[2], encoding="utf-8", newline="") as fh:
    rows = list(csv.reader(fh))
name = sys.argv[1].rsplit("/", 1)[-1]
bad = []
texts = numbers = 0
for r in range(sh.nrows):
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        got = rows[r][c] if r < len(rows) and c < len(rows[r]) else ""
        if cell.ctype == xlrd.XL_CELL_TEXT:
            texts += 1
            if got != cell.value:
                bad.append("R%dC%d text %r != %r" % (r, c, got[:40], cell.value[:40]))
        elif cell.ctype == xlrd.XL_CELL_NUMBER:
            # Only numbers under General show as their value; others go
            # through their format ("0.00", "0.00E+00" ...).
            fmt = book.format_map.get(book.xf_list[cell.xf_index].format_key)
            if fmt is None or fmt.format_str != "General":
                continue
            numbers += 1
            try:
                ok = abs(float(got.replace(",", "")) - cell.value) <= 1e-9 * max(1.0, abs(cell.value))
            except ValueError:
                ok = False
            if not ok:
                bad.append("R%dC%d number %r != %r" % (r, c, got, cell.value))
print("%s %s: %d rows, %d texts and %d General numbers compared%s" % (
    "FAIL" if bad else "ok  ", name, sh.nrows, texts, numbers, "" if not bad else "; " + "; ".join(bad[:5])))
sys.exit(1 if bad else 0)
PY
done
exit $status
