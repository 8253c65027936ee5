/* Peer-style reader through the C interface: reads every cell text of the
   first sheet and prints "cells=N chars=M" like the peers of the bench.
   usage: tabulix_read [--load-only] FILE.xls
   --load-only stops after loading and prints the sheet's size, so the load can
   be timed apart from the text getters. */
#include <stdio.h>
#include <string.h>

#include "tabulix.h"

/* Characters of a GB18030 text: 1, 2 or 4 bytes each. */
static long gbChars(const unsigned char *s) {
    long n = 0;
    while (*s) {
        if (*s < 0x80) s += 1;
        else if (s[1] >= 0x30 && s[1] <= 0x39) s += 4;
        else s += 2;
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
