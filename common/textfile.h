#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Text files of the program (settings, markers, banks, answer files) are kept in the
// legacy Chinese code page. GB18030 is written: byte-identical to GBK for every GBK
// character and able to carry any other character, so nothing typed is lost.
QByteArray encodeLegacyText(const QString &text);

// Reads GB18030/GBK; UTF-8 when the bytes start with its byte-order mark or are valid
// UTF-8 containing non-ASCII bytes; UTF-16 when a byte-order mark says so. The mark
// itself is not part of the text.
QString decodeLegacyText(const QByteArray &bytes);

// The whole file decoded, or nothing when it cannot be read.
std::optional<QString> readTextFile(const QString &path);

// Replaces the whole file by the text (no byte-order mark, no line end added).
// Atomic: a temporary file in the same folder is renamed over the target, so a crash
// leaves the old content or the new one. False when the folder is missing or the
// write fails.
bool writeTextFile(const QString &path, const QString &text);
bool writeFileAtomic(const QString &path, const QByteArray &bytes);
