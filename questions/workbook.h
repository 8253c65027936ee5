#pragma once

#include <QString>

#include <functional>
#include <optional>

// Workbook banks are read through the spreadsheet library tabulix, bound by name at the
// first workbook import and kept for the rest of the run. It is looked for beside the
// program first (libtabulix.so, tabulix.dll on Windows), then by the system's normal
// library search. The environment variable QUIZMARA_TABULIX, when set, names the library
// file to use instead (tests point it at a build's library or at a missing file).

// The bank text of the first sheet of the workbook at `path`: per sheet row the texts of
// columns A to G, and H (the points) when it is not empty, joined with TAB, each row
// ending with CR LF. `afterRow(r)` runs after
// row r (from 0) has been read; the caller shows progress and lets the window repaint.
// A TAB inside a cell arrives as a space and a CR LF as a line feed, so that every cell
// stays in its column.
// Nothing when the library or one of its functions cannot be bound. A file the library
// cannot read gives the library's own message and an empty text, and sets `*unreadable`
// (when given) so the caller can tell it from a workbook whose first sheet is empty.
std::optional<QString> readWorkbookBank(const QString &path,
                                        const std::function<void(int row)> &afterRow,
                                        bool *unreadable = nullptr);
