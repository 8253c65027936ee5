#pragma once

#include <QString>

#include <optional>

// The message every failed bank open ends with.
QString bankOpenErrorText();
// The message for a bank whose text is empty.
QString bankEmptyText();
// The message for a file the workbook library could not read at all.
QString workbookUnreadableText(const QString &fileName);

// A path whose last three characters are "xls" (any case) names a workbook; anything
// else is read as TAB-separated text.
bool isWorkbookPath(const QString &path);

// The bank text of a text bank file, decoded from GB18030/GBK, UTF-8 or UTF-16 (a
// byte-order mark is dropped); nothing when the file cannot be read. Workbooks are read
// elsewhere.
std::optional<QString> readTextBank(const QString &path);

// A bank name the host typed must name a file in the bank folder and nothing else: no
// folder part, no drive, no "..". Empty names pass (they name nothing to escape with).
bool isPlainBankName(const QString &name);
// Shown when a bank name is refused for that reason.
QString bankNameRefusedText();
