#!/usr/bin/env bash
# The join window's QR code, read back by a real reader (zbarimg), names the program's
# address with the port and the join code. Usage: qr_scan.sh QUIZMARA MAKE_DEMO_DIR
set -u
quizmara=$1
bindir=$2
command -v zbarimg >/dev/null || { echo "skipped: zbarimg is not installed (Debian package zbar-tools)"; exit 77; }
work=$(mktemp -d /tmp/quizmara-qr.XXXXXX)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$bindir/make-demo" "$work/demo" >/dev/null 2>&1 || { echo "make-demo failed"; exit 1; }
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
QT_QPA_PLATFORM=offscreen LANGUAGE=zh_CN timeout 60 "$quizmara" --home "$work/demo" --size 1280x800 \
  --view phones --phone-buzzers --phone-port "$port" --phone-code 4821 \
  --screenshot "$work/join.png" >"$work/run.log" 2>&1 || { cat "$work/run.log"; echo "the program failed"; exit 1; }
read=$(zbarimg -q --raw "$work/join.png" 2>/dev/null)
echo "QR code reads: $read"
pattern="^http://[^/]+:${port}/[?]code=4821\$"
if [[ ! "$read" =~ $pattern ]]; then
  echo "FAIL: expected http://ADDRESS:$port/?code=4821"
  exit 1
fi
echo "ok"
