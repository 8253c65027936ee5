/* The header is valid C and every export links and answers from C. */
#include <stdio.h>
#include <string.h>

#include "tabulix.h"

static int failures = 0;

#define CHECK(cond)                                                  \
    do {                                                             \
        if (!(cond)) {                                               \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                              \
        }                                                            \
    } while (0)

int main(int argc, char **argv) {
    const char *out = argc > 1 ? argv[1] : "c_header_test.xls";
    const char *t;
    int32_t col = 2, row = 5;

    CHECK(GetSheetCount() == 0);
    CHECK(CreateObject() == 1);
    CHECK(GetSheetCount() == 1);
    CHECK(InsertSheet("C") == 1);
    CHECK(GetActiveSheetIndex() == 1);
    SetActiveSheetIndex(0);
    SetSheetCaption(0, "First");
    CHECK(strcmp(GetSheetCaption(0), "First") == 0);

    SetCellText(col, row, "hello");
    CHECK(strcmp(GetCellText(col, row), "hello") == 0);
    CHECK(strcmp(GetCellText(row, col), "") == 0); /* column first */
    CHECK(strcmp(GetCellDisplayText(col, row), "hello") == 0);
    CHECK(GetRowCount(0) == row + 1);
    CHECK(GetColCount(0) == col + 1);

    SetCharset(col, row, 134);       CHECK(GetCharset(col, row) == 134);
    SetFontColor(col, row, "10");    CHECK(GetFontColor(col, row) == 10);
    SetFontName(col, row, "Arial");  CHECK(strcmp(GetFontName(col, row), "Arial") == 0);
    SetFontSize(col, row, 14);       CHECK(GetFontSize(col, row) == 14);
    SetBold(col, row, 1);            CHECK(GetBold(col, row) == 1);
    SetItalic(col, row, 1);          CHECK(GetItalic(col, row) == 1);
    SetUnderline(col, row, 1);       CHECK(GetUnderline(col, row) == 1);
    SetStrikeOut(col, row, 1);       CHECK(GetStrikeOut(col, row) == 1);
    SetWordBreak(col, row, 1);       CHECK(GetWordBreak(col, row) == 1);
    SetHorzTextAlign(col, row, haCENTER);  CHECK(GetHorzTextAlign(col, row) == haCENTER);
    SetVertTextAlign(col, row, vaTOP);     CHECK(GetVertTextAlign(col, row) == vaTOP);
    SetLeftBorder(col, row, lsThin);       CHECK(GetLeftBorder(col, row) == lsThin);
    SetTopBorder(col, row, lsMedium);      CHECK(GetTopBorder(col, row) == lsMedium);
    SetRightBorder(col, row, lsDashed);    CHECK(GetRightBorder(col, row) == lsDashed);
    SetBottomBorder(col, row, lsDouble);   CHECK(GetBottomBorder(col, row) == lsDouble);
    SetLeftColor(col, row, "8");     CHECK(GetLeftColor(col, row) == 8);
    SetTopColor(col, row, "9");      CHECK(GetTopColor(col, row) == 9);
    SetRightColor(col, row, "10");   CHECK(GetRightColor(col, row) == 10);
    SetBottomColor(col, row, "11");  CHECK(GetBottomColor(col, row) == 11);
    SetFillStyle(col, row, fsGray25);      CHECK(GetFillStyle(col, row) == fsGray25);
    SetBackgroundColor(col, row, "12");    CHECK(GetBackgroundColor(col, row) == 12);
    SetForegroundColor(col, row, "13");    CHECK(GetForegroundColor(col, row) == 13);

    SetColWidth(0, 1, 3000);         CHECK(GetColWidth(1) == 3000);
    SetRowHeight(0, 1, 500);         CHECK(GetRowHeight(1) == 500);
    SetCellEndColRow(0, 0, 1, 1);
    CHECK(GetCellEndCol(0, 0) == 1);
    CHECK(GetCellEndRow(0, 0) == 1);

    SaveToExcel(out);
    DeleteAllSheet();
    CHECK(GetRowCount(0) == -1);
    CHECK(LoadFromExcel(out) == 1);
    CHECK(GetLoadResult() == 0);
    CHECK(strcmp(GetLoadDetail(), "") == 0);
    CHECK(GetSheetCount() == 2);
    SetActiveSheetIndex(0);
    CHECK(strcmp(GetCellText(col, row), "hello") == 0);
    CHECK(GetFillStyle(col, row) == fsGray25);
    DeleteSheet(1);
    CHECK(GetSheetCount() == 1);

    /* showObject and MyOpenDialog need a window system and someone to answer
       the dialog, so they run only when asked ("--ui" after the file name).
       The compiler cannot know the arguments and must keep both calls, so the
       program links every export even when they do not run. */
    if (argc > 2 && strcmp(argv[2], "--ui") == 0) {
        CHECK(showObject() == 1);
        t = MyOpenDialog("", "tabulix", "Excel (*.xls)|*.xls", "xls", 1);
        CHECK(t != 0);
    }

    CHECK(FreeObject() == 1);
    t = GetCellText(0, 0);
    CHECK(t != 0 && t[0] == 0);
    CHECK(FreeObject() == 0);

    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
