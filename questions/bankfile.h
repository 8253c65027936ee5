#pragma once

#include "questions/workbook.h"

#include <QString>

#include <functional>
#include <optional>

// The message every failed bank open ends with.
QString bankOpenErrorText();
// The message for a bank whose text is empty.
QString bankEmptyText();
// The message for a file the workbook library could not read at all.
QString workbookUnreadableText(const QString &fileName);
// The message for a workbook protected with a password to open it.
QString workbookEncryptedText(const QString &fileName);
// The message for a damaged workbook of which not one row could be read.
QString workbookDamagedText(const QString &fileName);
// The message for a bank holding more than a bank can (`row` from 1: the row where the
// limit was passed; 0 for a text file too large as a whole).
QString bankTooLargeText(const QString &fileName, int row);
// The message for a damaged workbook whose reading stopped in `row` (from 1).
QString workbookStoppedText(const QString &fileName, int row);

// What a bank file is read as, by its name: ".xls", ".xlsx" and ".xlsm" (any case) name
// workbooks, ".csv" comma-separated values; anything else is TAB-separated text.
enum class BankKind { Text, Csv, Workbook };
BankKind bankKindOf(const QString &path);
bool isWorkbookPath(const QString &path);
// The patterns of bank files in a folder listing and in the file dialog.
QString bankFilePatterns();
// A bank's name as a title: the file name without its extension.
QString bankTitle(const QString &fileName);

// The bank text of a text bank file, decoded from GB18030/GBK, UTF-8 or UTF-16 (a
// byte-order mark is dropped); nothing when the file cannot be read. Workbooks are read
// elsewhere.
std::optional<QString> readTextBank(const QString &path);

// Any bank file read as the program opens it, by its kind: a workbook through the
// workbook library (`afterRow` runs after each row), a CSV or text file decoded as text.
struct BankFileRead {
    BankKind kind = BankKind::Text;
    std::optional<QString> text;     // nothing: the file or the workbook library cannot be read
    QString encoding;                // the text's encoding (text and CSV banks)
    bool unreadableWorkbook = false; // the library read nothing: not a workbook, a password,
                                     // or damaged before the first row
    WorkbookNotes workbook;          // workbooks: how the reading went
    bool tooLarge = false;           // text and CSV banks: over kMaxBankBytes, not read
};
BankFileRead readBankFile(const QString &path, const std::function<void(int row)> &afterRow = {});
// What the host is told when the bank cannot be opened at all (empty when it can): the
// open error, or why the workbook library read nothing.
QString bankRefusalText(const QString &path, const BankFileRead &read);
// What the host is told before the board is built from a bank read only partway (empty
// when it was read whole).
QString bankNoticeText(const QString &path, const BankFileRead &read);

// A bank name the host typed must name a file in the bank folder and nothing else: no
// folder part, no drive, no "..". Empty names pass (they name nothing to escape with).
bool isPlainBankName(const QString &name);
// Shown when a bank name is refused for that reason.
QString bankNameRefusedText();
