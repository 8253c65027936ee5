#!/bin/sh
# Runs a test program as an ordinary user (read-only folders mean nothing to root): as
# root, as the user quizmara-test, made if it is not there; skipped when that cannot be.
#   as-ordinary-user.sh PROGRAM [ARGS...]
set -e
user=quizmara-test
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
if ! id "$user" >/dev/null 2>&1; then
    if ! useradd --system --no-create-home --shell /usr/sbin/nologin "$user" 2>/dev/null; then
        echo "skipped: no ordinary user to run as (useradd failed)"
        exit 0
    fi
fi
if ! runuser -u "$user" -- test -x "$1"; then
    echo "skipped: $user cannot run $1 (its folders are not open to other users)"
    exit 0
fi
exec runuser -u "$user" -- env HOME=/tmp TMPDIR=/tmp "$@"
