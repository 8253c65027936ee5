/* Peer-style writer through the C interface: the bank TSV (UTF-8, from the
   bench's make_big.py) written cell by cell with SetCellText, then saved.
   usage: tabulix_write bank.tsv OUT.xls */
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tabulix.h"

int main(int argc, char **argv) {
    FILE *f;
    long n;
    char *utf8, *gb, *in, *out, *line, *next;
    size_t il, ol;
    iconv_t cd;
    int32_t row = 0;
    if (argc < 3) return 2;
    f = fopen(argv[1], "rb");
    if (!f) return 1;
    fseek(f, 0, SEEK_END);
    n = ftell(f);
    fseek(f, 0, SEEK_SET);
    utf8 = malloc((size_t)n + 1);
    if (fread(utf8, 1, (size_t)n, f) != (size_t)n) return 1;
    fclose(f);
    /* The interface takes the legacy code page: convert the whole file once. */
    gb = malloc((size_t)n * 2 + 1);
    cd = iconv_open("GB18030", "UTF-8");
    in = utf8;
    out = gb;
    il = (size_t)n;
    ol = (size_t)n * 2;
    iconv(cd, &in, &il, &out, &ol);
    *out = 0;
    iconv_close(cd);
    free(utf8);

    CreateObject();
    SetSheetCaption(0, "\xCC\xE2\xBF\xE2"); /* 题库 */
    for (line = gb; *line; line = next, ++row) {
        char *end = strchr(line, '\n');
        char *cell = line;
        int32_t col = 0;
        if (end) *end = 0;
        next = end ? end + 1 : line + strlen(line);
        for (;;) {
            char *tab = strchr(cell, '\t');
            if (tab) *tab = 0;
            if (*cell) SetCellText(col, row, cell);
            if (!tab) break;
            cell = tab + 1;
            ++col;
        }
    }
    SaveToExcel(argv[2]);
    printf("rows=%d\n", row);
    return 0;
}
