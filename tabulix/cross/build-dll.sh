#!/bin/sh
# Cross-builds tabulix.dll for 32-bit Windows with mingw-w64 and checks that it
# exports every function of tabulix.h under its plain name.
#   build-dll.sh OUTDIR
# Exit 0 when built and checked; 77 (skip) when mingw-w64 is not installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=${1:-$PWD/tabulix-win32}
cxx=i686-w64-mingw32-g++
objdump=i686-w64-mingw32-objdump
if ! command -v "$cxx" >/dev/null 2>&1 || ! command -v "$objdump" >/dev/null 2>&1; then
    echo "SKIP: mingw-w64 (i686-w64-mingw32-g++) is not installed; apt-get install mingw-w64" >&2
    exit 77
fi
launcher=
if command -v ccache >/dev/null 2>&1; then launcher=ccache; fi
mkdir -p "$out/obj"

# The engine and the exports; the Qt window code is replaced by the Win32 one.
sources=$(cd "$root" && ls src/io/*.cpp src/cfb/*.cpp src/biff/*.cpp src/model/*.cpp src/xlsx/*.cpp src/capi/*.cpp 2>/dev/null \
          | grep -v 'src/capi/ui_loader.cpp')
objs=
for s in $sources cross/ui_win32.cpp; do
    o="$out/obj/$(echo "$s" | tr '/' '_').o"
    $launcher $cxx -std=c++20 -O2 -DTABULIX_BUILDING -DUNICODE -D_UNICODE -I"$root/src" -I"$root/include" \
        -c "$root/$s" -o "$o"
    objs="$objs $o"
done
# The .def file gives the undecorated names; --kill-at drops the @N of stdcall.
$cxx -shared -o "$out/tabulix.dll" $objs "$root/tabulix.def" -Wl,--kill-at -Wl,--enable-stdcall-fixup \
    -static-libgcc -static-libstdc++ -Wl,-Bstatic -lz -lwinpthread -Wl,-Bdynamic -lcomdlg32 -luser32 -lgdi32

# Every export of the header, nothing decorated.
grep -o 'TABULIX_CALL [A-Za-z_][A-Za-z0-9_]*(' "$root/include/tabulix.h" | sed 's/TABULIX_CALL //; s/(//' \
    | sort > "$out/header-names.txt"
$objdump -p "$out/tabulix.dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /\[ *[0-9]+\]/ {print $NF} t && /^$/ {t=0}' \
    | sort > "$out/dll-names.txt"
if ! diff -u "$out/header-names.txt" "$out/dll-names.txt"; then
    echo "FAIL: the DLL's export table differs from tabulix.h" >&2
    exit 1
fi
if grep -q '@' "$out/dll-names.txt"; then
    echo "FAIL: decorated export names" >&2
    exit 1
fi

# An import library for C hosts that link rather than bind by name: the
# decorated stdcall names (CreateObject@0) import the plain DLL names.
i686-w64-mingw32-nm "$out/obj/src_capi_exports.cpp.o" \
    | awk '$2 == "T" && $3 ~ /@[0-9]+$/ {sub(/^_/, "", $3); print "    " $3}' > "$out/decorated.txt"
{ echo "LIBRARY tabulix.dll"; echo "EXPORTS"; cat "$out/decorated.txt"; } > "$out/tabulix-decorated.def"
i686-w64-mingw32-dlltool -d "$out/tabulix-decorated.def" -l "$out/libtabulix.dll.a" -D tabulix.dll -k
# The C program that calls every export, built for Windows against it: the
# header's calling convention and the DLL's names must agree.
i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -pedantic -Werror -I"$root/include" \
    "$root/../tests/tabulix/c_header_test.c" "$out/libtabulix.dll.a" -o "$out/c_header_test.exe"
# It calls every export, so it must import each of them, and nothing else.
$objdump -p "$out/c_header_test.exe" | awk '/DLL Name: tabulix.dll/ {t=1; next} t && (/DLL Name/ || NF == 0) {t=0} t && $2 ~ /^[0-9]+$/ {print $3}' \
    | sort > "$out/c-test-imports.txt"
if ! diff -u "$out/header-names.txt" "$out/c-test-imports.txt"; then
    echo "FAIL: the Windows C test does not import exactly the functions of tabulix.h (- not imported, + not declared)" >&2
    exit 1
fi
echo "tabulix.dll exports all $(wc -l < "$out/header-names.txt") functions of tabulix.h, undecorated;" \
     "a C program links against it by its stdcall declarations and imports all $(wc -l < "$out/c-test-imports.txt")"
