/* Peer-style reader through the C interface: reads every cell text of the
   first sheet and prints "cells=N chars=M" like the peers of the bench.
   usage: tabulix_read [--load-only] FILE.xls
   --load-only stops after loading and prints the sheet's size, so the load can
   be timed apart from the text getters. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tabulix.h"

/* Characters of a GB18030 text: 1, 2 or 4 bytes each. Eight bytes from the
   start of a character that are all ASCII are eight characters, and eight
   that all have the high bit set are four two-byte ones (a four-byte
   sequence has a digit second, and no other byte can end such a run): a
   bank's Chinese text is counted a word at a time rather than branching on
   every character, which cost about as much as fetching the texts. */
static long gbChars(const unsigned char *s) {
    size_t len = strlen((const char *)s), i = 0;
    long n = 0;
    while (i < len) {
        if (i + 8 <= len) {
            uint64_t w;
            memcpy(&w, s + i, 8);
            w &= 0x8080808080808080ull;
            if (w == 0) {
                i += 8;
                n += 8;
                continue;
            }
            if (w == 0x8080808080808080ull) {
                i += 8;
                n += 4;
                continue;
            }
        }
        if (s[i] < 0x80) i += 1;
        else if (s[i + 1] >= 0x30 && s[i + 1] <= 0x39) i += 4;
        else i += 2;
        ++n;
    }
    return n;
}

int main(int argc, char **argv) {
    long cells = 0, chars = 0;
    int32_t r, c, rows, cols;
    int loadOnly = argc > 1 && strcmp(argv[1], "--load-only") == 0;
    const char *path;
    if (argc < 2 + loadOnly) return 2;
    path = argv[1 + loadOnly];
    CreateObject();
    DeleteAllSheet();
    LoadFromExcel(path);
    SetActiveSheetIndex(0);
    rows = GetRowCount(0);
    cols = GetColCount(0);
    if (loadOnly) {
        printf("rows=%d cols=%d\n", (int)rows, (int)cols);
        return 0;
    }
    for (r = 0; r < rows; ++r)
        for (c = 0; c < cols; ++c) {
            chars += gbChars((const unsigned char *)GetCellText(c, r));
            ++cells;
        }
    printf("cells=%ld chars=%ld\n", cells, chars);
    return 0;
}
