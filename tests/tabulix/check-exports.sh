#!/bin/sh
# libtabulix.so exports exactly the functions declared in tabulix.h, and the
# C test program, which calls every one of them, imports them all.
#   check-exports.sh LIBRARY HEADER [PROGRAM]
set -eu
lib=$1
header=$2
program=${3:-}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
grep -o 'TABULIX_CALL [A-Za-z_][A-Za-z0-9_]*(' "$header" | sed 's/TABULIX_CALL //; s/(//' | sort > "$tmp/header"
nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbVvRr]$/ {print $3}' | sort > "$tmp/lib"
if ! diff -u "$tmp/header" "$tmp/lib"; then
    echo "FAIL: $lib exports differ from $header (- header only, + library only)" >&2
    exit 1
fi
echo "$(wc -l < "$tmp/lib") exports, all declared in tabulix.h"
if [ -n "$program" ]; then
    nm -D --undefined-only "$program" | awk '{print $NF}' | sed 's/@.*//' | sort -u \
        | comm -12 - "$tmp/header" > "$tmp/imported"
    if ! diff -u "$tmp/header" "$tmp/imported"; then
        echo "FAIL: $program does not import every export of $header (- not imported)" >&2
        exit 1
    fi
    echo "$(wc -l < "$tmp/imported") of them imported by $(basename "$program")"
fi
