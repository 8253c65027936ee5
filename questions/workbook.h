#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

// Workbook banks are read through the spreadsheet library tabulix, bound by name at the
// first workbook import and kept for the rest of the run. It is looked for beside the
// program first (libtabulix.so, tabulix.dll on Windows), then by the system's normal
// library search. The environment variable QUIZMARA_TABULIX, when set, names the library
// file to use instead (tests point it at a build's library or at a missing file).

// What a bank can hold: a cell as much as a spreadsheet cell (32,767 UTF-16 characters).
// A text or CSV bank file holds at most 64 MiB; it is read whole before it is decoded.
// A workbook bank may be a whole sheet of 1,048,576 rows of questions, and its text is
// held for the rest of the show as UTF-16, 2 bytes a character, beside the table's 64
// bytes a row: at most 150 million characters, 300 MB of text, lets a full sheet through
// at 143 characters a row (an ordinary question with its options takes about 80) and
// bounds what a file of shared strings repeated in every cell can cost. A bank past any
// of these is no bank and is refused before it costs more.
constexpr int kMaxBankCellChars = 32767;
constexpr qint64 kMaxBankBytes = qint64(64) << 20;
constexpr qint64 kMaxWorkbookBankChars = 150'000'000;

// What the library said about the reading of a workbook bank, beyond its text.
struct WorkbookNotes {
    enum class Outcome {
        Whole,       // read to its end
        NotWorkbook, // no file, or not a workbook the library can read: no sheet at all
        Encrypted,   // protected with a password to open it
        Damaged,     // reading failed before any row of the first sheet
        Stopped,     // reading failed partway through the first sheet
        TooLarge,    // a cell or the whole bank holds more text than a bank can
    };
    Outcome outcome = Outcome::Whole;
    int stoppedAtRow = 0; // Stopped: the last sheet row (from 1) read, perhaps not whole;
                          // TooLarge: the row where the limit was passed
    QString detail;       // the library's own account of the failure (English)
    struct Cell {
        int row;    // from 1
        int column; // from 0 (A)
    };
    // Formula cells saved without their result (some writers never compute them): the
    // sheet shows nothing there until it is calculated, and neither does the bank.
    std::vector<Cell> formulasWithoutResult;

    bool unreadable() const
    {
        return outcome == Outcome::NotWorkbook || outcome == Outcome::Encrypted ||
               outcome == Outcome::Damaged || outcome == Outcome::TooLarge;
    }
};

// The bank text of the first sheet of the workbook at `path`: per sheet row the texts of
// columns A to G, and H (the points) when it is not empty, joined with TAB, each row
// ending with CR LF. A cell's text is what the sheet shows, as the host sees it in Excel:
// a formula's saved result, numbers, dates and percents in the cell's number format
// (GetCellDisplayText), not the stored content. `afterRow(r)` runs after
// row r (from 0) has been read; the caller shows progress and lets the window repaint.
// A TAB inside a cell arrives as a space and a CR LF as a line feed, so that every cell
// stays in its column.
// Nothing when the library or one of its functions cannot be bound. A file the library
// cannot read gives the library's own message and an empty text; `notes` (when given)
// tell that and a reading that stopped partway from a workbook read whole.
// `maxChars` bounds the bank's text (tests lower it to see both sides of the bound).
std::optional<QString> readWorkbookBank(const QString &path,
                                        const std::function<void(int row)> &afterRow,
                                        WorkbookNotes *notes = nullptr,
                                        qint64 maxChars = kMaxWorkbookBankChars);
