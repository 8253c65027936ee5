#!/usr/bin/env bash
# The phones' page in headless Chromium against the real program. Usage:
#   run.sh QUIZMARA WORK_DIR BIN_DIR
# Skipped (exit 77) with a line that says so when Chromium or Node.js is missing.
set -euo pipefail
quizmara=$1 work=$2 bin=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x /usr/bin/chromium ]; then
  echo "SKIPPED: phone browser test needs Chromium at /usr/bin/chromium (Debian package chromium)"
  exit 77
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "SKIPPED: phone browser test needs Node.js and npm (Debian packages nodejs, npm)"
  exit 77
fi
mkdir -p "$work"
# puppeteer-core as the lock file pins it, installed beside the test once.
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$bin/make-demo" "$home" >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
shots="$work/screens"
mkdir -p "$shots"
NODE_PATH="$work/node_modules" node "$here/browser_test.js" "$quizmara" "$home" "$port" "$shots"
