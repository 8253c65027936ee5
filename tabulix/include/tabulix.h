/*
 * tabulix: open, inspect, change and save Excel 97-2003 (BIFF8) workbooks
 * through a flat C interface.
 *
 * Conventions shared by every function:
 * - The library holds one workbook object, made by CreateObject. Before
 *   CreateObject and after FreeObject every function except MyOpenDialog
 *   fails and returns the failure value named in its comment.
 * - Cell, column and row functions address the active sheet. A cell is given
 *   column first, then row, both counted from 0 (column 0 is A).
 * - Texts in both directions are NUL-terminated strings in the legacy code
 *   page (the system ANSI code page on Windows, GB18030 elsewhere). A returned
 *   text is owned by the library and stays valid until the next call that
 *   returns text; copy it at once and never free it. A returned text is never
 *   NULL.
 * - Booleans are 32-bit values of which only the low byte counts (non-zero
 *   is true); enumeration arguments likewise use the low byte only.
 * - No failure crosses the interface: each function catches everything and
 *   returns its failure value; functions returning nothing then change nothing
 *   further.
 * - All calls belong to one thread; the library does no locking.
 *
 * Load messages: LoadFromExcel reports a missing file ("Invalid file %s name")
 * and a file that is not a workbook ("Invalid stream format") in a message box.
 * Set the environment variable TABULIX_MESSAGES=stderr to have them written to
 * standard error instead; that is also done when no display is available
 * (no DISPLAY/WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen/minimal).
 * TABULIX_MESSAGES=box forces the message box.
 */
#ifndef TABULIX_H
#define TABULIX_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(TABULIX_BUILDING)
#    define TABULIX_API __declspec(dllexport)
#  else
#    define TABULIX_API __declspec(dllimport)
#  endif
#else
#  if defined(TABULIX_BUILDING)
#    define TABULIX_API __attribute__((visibility("default")))
#  else
#    define TABULIX_API
#  endif
#endif

#if defined(_WIN32) && !defined(_WIN64)
#  define TABULIX_CALL __stdcall
#else
#  define TABULIX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Horizontal alignment (TcxHorzTextAlign). */
typedef int32_t TcxHorzTextAlign;
enum {
    haGENERAL = 0,
    haLEFT = 1,
    haCENTER = 2,
    haRIGHT = 3,
    haFILL = 4,
    haJUSTIFY = 5
};

/* Vertical alignment (TcxVertTextAlign). */
typedef int32_t TcxVertTextAlign;
enum {
    vaTOP = 0,
    vaCENTER = 1,
    vaBOTTOM = 2,
    vaJUSTIFY = 3
};

/* Border line style (TcxSSEdgeLineStyle). */
typedef int32_t TcxSSEdgeLineStyle;
enum {
    lsDefault = 0,
    lsThin = 1,
    lsMedium = 2,
    lsDashed = 3,
    lsDotted = 4,
    lsThick = 5,
    lsDouble = 6,
    lsHair = 7,
    lsMediumDashed = 8,
    lsDashDot = 9,
    lsMediumDashDot = 10,
    lsDashDotDot = 11,
    lsMediumDashDotDot = 12,
    lsSlantedDashDot = 13,
    lsNone = 14
};

/* Fill pattern (TcxSSFillStyle). */
typedef int32_t TcxSSFillStyle;
enum {
    fsSolid = 0,
    fsGray75 = 1,
    fsGray50 = 2,
    fsGray25 = 3,
    fsGray12 = 4,
    fsGray6 = 5,
    fsHorzStrip = 6,
    fsVertStrip = 7,
    fsRevDiagonalStrip = 8,
    fsDiagonalStrip = 9,
    fsDiagCrossHatch = 10,
    fsThickCrossHatch = 11,
    fsThinHorzStrip = 12,
    fsThinVertStrip = 13,
    fsThinRevDiagonalStrip = 14,
    fsThinDiagonalStrip = 15,
    fsThinDiagCrossHatch = 16,
    fsThinThickCrossHatch = 17
};

/* ---- Object, load and save ---------------------------------------------- */

/* Makes a fresh workbook object (one empty sheet) the current one; an earlier
 * object is dropped. Returns 1; 0 on failure. */
TABULIX_API int32_t TABULIX_CALL CreateObject(void);

/* Shows the current workbook's active sheet in a modeless window.
 * Returns 1; 0 on failure (no object, or no display to show it on). */
TABULIX_API int32_t TABULIX_CALL showObject(void);

/* Destroys the current workbook object and its window. Returns 1; 0 on
 * failure (no object). */
TABULIX_API int32_t TABULIX_CALL FreeObject(void);

/* Loads the workbook at path, replacing the workbook's sheets: an Excel
 * 97-2003 (BIFF8) file, or an Office Open XML package (.xlsx, .xlsm),
 * recognised by its content whatever its name. A missing file ("Invalid file
 * %s name") or a file that is not a workbook ("Invalid stream format") is
 * reported as a message, keeps the previous sheets and still returns true;
 * so is a workbook protected with a password to open it ("The workbook is
 * protected with a password": an encrypted .xlsx package, or an .xls with a
 * FILEPASS record), which cannot be read without the password.
 * Returns false only when reading fails midway (the sheets read so far stay)
 * or on failure (no object). A package whose part is malformed, names a
 * string, style or cell that does not exist, uses a compression other than
 * deflate (stored and deflated entries of zip64 packages are read too),
 * inflates past 100 times the file's size (at least 32 MiB, at most 256 MiB), or
 * holds text that is not well-formed UTF-8 (text in another encoding is never
 * guessed at) fails midway. Cells of an .xlsx sheet may lie anywhere up to XFD1048576, and the
 * cell getters answer there; setters stay within BIFF8's IV65536. */
TABULIX_API int32_t TABULIX_CALL LoadFromExcel(const char *path);

/* How the last LoadFromExcel of the current object went: 0 read whole (also
 * before any load), 1 no file at the path, 2 not a workbook, 3 reading failed
 * midway (the sheets read so far stay: the last of them was being read when
 * it failed), 4 protected with a password. -1 on failure (no object). */
TABULIX_API int32_t TABULIX_CALL GetLoadResult(void);

/* Where and what failed in the last LoadFromExcel, in English, for a person
 * to read (part or stream, offset, what was expected). Library-owned text;
 * empty when it read whole, and on failure. */
TABULIX_API const char *TABULIX_CALL GetLoadDetail(void);

/* Writes the workbook to path as an Excel 97-2003 (BIFF8) file. Reports
 * nothing; on failure nothing is written, which is also the case when a sheet
 * read from .xlsx has a cell or merged block past IV65536. Formulas read from
 * .xlsx are compiled to BIFF8 tokens: references on this or another sheet,
 * constants, operators, parentheses and the built-in functions of BIFF8. A
 * formula beyond that (defined names, functions newer than BIFF8, unions,
 * array constants, references past IV65536) is written as its cached value
 * instead, and reads back as that value. */
TABULIX_API void TABULIX_CALL SaveToExcel(const char *path);

/* ---- Sheets ------------------------------------------------------------- */

/* Number of sheets; 0 on failure. */
TABULIX_API int32_t TABULIX_CALL GetSheetCount(void);

/* Index of the active sheet (from 0); -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetActiveSheetIndex(void);

/* Makes sheet index active; an index outside 0..count-1 changes nothing. */
TABULIX_API void TABULIX_CALL SetActiveSheetIndex(int32_t index);

/* Name of sheet index (library-owned text); empty text on failure. */
TABULIX_API const char *TABULIX_CALL GetSheetCaption(int32_t index);

/* Renames sheet index; a bad index changes nothing. */
TABULIX_API void TABULIX_CALL SetSheetCaption(int32_t index, const char *name);

/* Removes sheet index; a bad index changes nothing. */
TABULIX_API void TABULIX_CALL DeleteSheet(int32_t index);

/* Removes every sheet and all workbook-wide data; the active index becomes 0
 * and the workbook has no sheet until one is loaded or inserted. */
TABULIX_API void TABULIX_CALL DeleteAllSheet(void);

/* Appends a sheet named name and makes it active. Returns true when added;
 * false on failure. */
TABULIX_API int32_t TABULIX_CALL InsertSheet(const char *name);

/* ---- Size of the active sheet ------------------------------------------- */

/* One more than the last column holding a stored cell (0 for no cells);
 * the argument is ignored. -1 on failure (no object, no sheet). */
TABULIX_API int32_t TABULIX_CALL GetColCount(int32_t ignored);

/* One more than the last row holding a stored cell (0 for no cells);
 * the argument is ignored. -1 on failure (no object, no sheet). */
TABULIX_API int32_t TABULIX_CALL GetRowCount(int32_t ignored);

/* Width of column col in 1/256 of a character, 0..65535; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetColWidth(int32_t col);

/* Height of row row in twips, 0..65535; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetRowHeight(int32_t row);

/* Sets the width (1/256 character) of columns first..last; nothing when
 * last < first; stops at the first column that fails. */
TABULIX_API void TABULIX_CALL SetColWidth(int32_t first, int32_t last, int32_t width);

/* Sets the height (twips) of rows first..last; nothing when last < first;
 * stops at the first row that fails. */
TABULIX_API void TABULIX_CALL SetRowHeight(int32_t first, int32_t last, int32_t height);

/* ---- Merged blocks ------------------------------------------------------ */

/* Merges the block from (col1, row1) to (col2, row2) into one cell. */
TABULIX_API void TABULIX_CALL SetCellEndColRow(int32_t col1, int32_t row1, int32_t col2,
                                              int32_t row2);

/* Last column of the merged block whose top-left cell is (col, row); col for
 * any other cell. Like the cell getters it answers anywhere up to XFD1048576:
 * blocks read from .xlsx may lie past IV65536. -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetCellEndCol(int32_t col, int32_t row);

/* Last row of the merged block whose top-left cell is (col, row); row for
 * any other cell; anywhere up to XFD1048576, as GetCellEndCol. -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetCellEndRow(int32_t col, int32_t row);

/* ---- File dialog -------------------------------------------------------- */

/* Shows a file-open dialog (open true) or a file-save dialog asking before
 * overwriting (open false) with the initial folder, title, Windows-style
 * filter ("Text files|*.txt;*.xls|All|*.*") and default extension. Returns
 * the chosen full path (library-owned text), or the empty text when
 * cancelled or on failure (no display). Works without a workbook object. */
TABULIX_API const char *TABULIX_CALL MyOpenDialog(const char *folder, const char *title,
                                                  const char *filter, const char *ext,
                                                  int32_t open);

/* ---- Cell content ------------------------------------------------------- */

/* The stored content of the cell as text (dates as "yyyy/M/d H:mm:ss",
 * formulas as "=...", percent formats as "25%", numbers in shortest form).
 * Library-owned text; empty text for an empty cell and on failure. */
TABULIX_API const char *TABULIX_CALL GetCellText(int32_t col, int32_t row);

/* The cell as the sheet shows it: formula result, number format applied.
 * Library-owned text; empty text for an empty cell and on failure. */
TABULIX_API const char *TABULIX_CALL GetCellDisplayText(int32_t col, int32_t row);

/* Stores text as if typed into the cell: numbers, currency amounts, dates
 * and times become numbers (with a fitting format when the cell has none),
 * anything else is text. Changes nothing on failure. */
TABULIX_API void TABULIX_CALL SetCellText(int32_t col, int32_t row, const char *text);

/* ---- Font of the cell --------------------------------------------------- */

/* Character set of the cell font, 0..255; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetCharset(int32_t col, int32_t row);
/* Sets the character set of the cell font (low byte of value). */
TABULIX_API void TABULIX_CALL SetCharset(int32_t col, int32_t row, int32_t value);

/* Palette index of the font colour, 0..65535; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetFontColor(int32_t col, int32_t row);
/* Sets the font colour from a decimal palette index ("10"); other text
 * changes nothing. */
TABULIX_API void TABULIX_CALL SetFontColor(int32_t col, int32_t row, const char *color);

/* Face name of the cell font (library-owned text); empty text on failure. */
TABULIX_API const char *TABULIX_CALL GetFontName(int32_t col, int32_t row);
/* Sets the face name of the cell font. */
TABULIX_API void TABULIX_CALL SetFontName(int32_t col, int32_t row, const char *name);

/* Size of the cell font in whole points; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetFontSize(int32_t col, int32_t row);
/* Sets the size of the cell font in points (1..409). */
TABULIX_API void TABULIX_CALL SetFontSize(int32_t col, int32_t row, int32_t size);

/* Bold flag (style bit 0) as 1 or 0; 0 on failure. */
TABULIX_API int32_t TABULIX_CALL GetBold(int32_t col, int32_t row);
/* Sets or clears bold; the other style flags stay. */
TABULIX_API void TABULIX_CALL SetBold(int32_t col, int32_t row, int32_t on);

/* Italic flag (style bit 1) as 1 or 0; 0 on failure. */
TABULIX_API int32_t TABULIX_CALL GetItalic(int32_t col, int32_t row);
/* Sets or clears italic; the other style flags stay. */
TABULIX_API void TABULIX_CALL SetItalic(int32_t col, int32_t row, int32_t on);

/* Underline flag (style bit 2) as 1 or 0; 0 on failure. */
TABULIX_API int32_t TABULIX_CALL GetUnderline(int32_t col, int32_t row);
/* Sets or clears underline; the other style flags stay. */
TABULIX_API void TABULIX_CALL SetUnderline(int32_t col, int32_t row, int32_t on);

/* Strike-out flag (style bit 3) as 1 or 0; 0 on failure. */
TABULIX_API int32_t TABULIX_CALL GetStrikeOut(int32_t col, int32_t row);
/* Sets or clears strike-out; the other style flags stay. */
TABULIX_API void TABULIX_CALL SetStrikeOut(int32_t col, int32_t row, int32_t on);

/* ---- Alignment ---------------------------------------------------------- */

/* Whether text wraps inside the cell, 1 or 0; 0 on failure. */
TABULIX_API int32_t TABULIX_CALL GetWordBreak(int32_t col, int32_t row);
/* Sets or clears wrapping. */
TABULIX_API void TABULIX_CALL SetWordBreak(int32_t col, int32_t row, int32_t on);

/* Horizontal alignment (TcxHorzTextAlign), 0..255; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetHorzTextAlign(int32_t col, int32_t row);
/* Sets the horizontal alignment (low byte; values past haJUSTIFY are ignored). */
TABULIX_API void TABULIX_CALL SetHorzTextAlign(int32_t col, int32_t row, TcxHorzTextAlign value);

/* Vertical alignment (TcxVertTextAlign), 0..255; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetVertTextAlign(int32_t col, int32_t row);
/* Sets the vertical alignment (low byte; values past vaJUSTIFY are ignored). */
TABULIX_API void TABULIX_CALL SetVertTextAlign(int32_t col, int32_t row, TcxVertTextAlign value);

/* ---- Borders: line style (TcxSSEdgeLineStyle) and colour ---------------- */

/* Line style of the left border, 0..255; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetLeftBorder(int32_t col, int32_t row);
/* Sets the left border's line style (low byte; lsNone removes the line). */
TABULIX_API void TABULIX_CALL SetLeftBorder(int32_t col, int32_t row, TcxSSEdgeLineStyle style);
/* Line style of the top border, 0..255; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetTopBorder(int32_t col, int32_t row);
/* Sets the top border's line style (low byte). */
TABULIX_API void TABULIX_CALL SetTopBorder(int32_t col, int32_t row, TcxSSEdgeLineStyle style);
/* Line style of the right border, 0..255; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetRightBorder(int32_t col, int32_t row);
/* Sets the right border's line style (low byte). */
TABULIX_API void TABULIX_CALL SetRightBorder(int32_t col, int32_t row, TcxSSEdgeLineStyle style);
/* Line style of the bottom border, 0..255; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetBottomBorder(int32_t col, int32_t row);
/* Sets the bottom border's line style (low byte). */
TABULIX_API void TABULIX_CALL SetBottomBorder(int32_t col, int32_t row, TcxSSEdgeLineStyle style);

/* Palette index of the left border colour, 0..65535; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetLeftColor(int32_t col, int32_t row);
/* Sets the left border colour from decimal text; other text changes nothing. */
TABULIX_API void TABULIX_CALL SetLeftColor(int32_t col, int32_t row, const char *color);
/* Palette index of the top border colour, 0..65535; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetTopColor(int32_t col, int32_t row);
/* Sets the top border colour from decimal text; other text changes nothing. */
TABULIX_API void TABULIX_CALL SetTopColor(int32_t col, int32_t row, const char *color);
/* Palette index of the right border colour, 0..65535; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetRightColor(int32_t col, int32_t row);
/* Sets the right border colour from decimal text; other text changes nothing. */
TABULIX_API void TABULIX_CALL SetRightColor(int32_t col, int32_t row, const char *color);
/* Palette index of the bottom border colour, 0..65535; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetBottomColor(int32_t col, int32_t row);
/* Sets the bottom border colour from decimal text; other text changes nothing. */
TABULIX_API void TABULIX_CALL SetBottomColor(int32_t col, int32_t row, const char *color);

/* ---- Fill --------------------------------------------------------------- */

/* Fill pattern (TcxSSFillStyle), 0..255; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetFillStyle(int32_t col, int32_t row);
/* Sets the fill pattern (low byte; values past fsThinThickCrossHatch are ignored). */
TABULIX_API void TABULIX_CALL SetFillStyle(int32_t col, int32_t row, TcxSSFillStyle style);

/* Palette index of the fill's background colour, 0..65535; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetBackgroundColor(int32_t col, int32_t row);
/* Sets the fill's background colour from decimal text. */
TABULIX_API void TABULIX_CALL SetBackgroundColor(int32_t col, int32_t row, const char *color);

/* Palette index of the fill's pattern (foreground) colour, 0..65535; -1 on failure. */
TABULIX_API int32_t TABULIX_CALL GetForegroundColor(int32_t col, int32_t row);
/* Sets the fill's pattern (foreground) colour from decimal text. */
TABULIX_API void TABULIX_CALL SetForegroundColor(int32_t col, int32_t row, const char *color);

#ifdef __cplusplus
}
#endif

#endif /* TABULIX_H */
