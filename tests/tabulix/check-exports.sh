#!/bin/sh
# libtabulix.so exports exactly the functions declared in tabulix.h.
#   check-exports.sh LIBRARY HEADER
set -eu
lib=$1
header=$2
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
grep -o 'TABULIX_CALL [A-Za-z_][A-Za-z0-9_]*(' "$header" | sed 's/TABULIX_CALL //; s/(//' | sort > "$tmp/header"
nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbVvRr]$/ {print $3}' | sort > "$tmp/lib"
if ! diff -u "$tmp/header" "$tmp/lib"; then
    echo "FAIL: $lib exports differ from $header (- header only, + library only)" >&2
    exit 1
fi
echo "$(wc -l < "$tmp/lib") exports, all declared in tabulix.h"
