#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Text files of the program (settings, markers, banks, answer files) are kept in the
// legacy Chinese code page. GB18030 is written: byte-identical to GBK for every GBK
// character and able to carry any other character, so nothing typed is lost.
QByteArray encodeLegacyText(const QString &text);

// Reads GB18030/GBK; UTF-8 when the bytes start with its byte-order mark, or when they
// are valid UTF-8 holding at least one character at U+0800 or above (where all CJK
// lies); UTF-16 when a byte-order mark says so. The mark itself is not part of the
// text. Validity alone is not enough: short GBK texts such as "山水" are also valid
// UTF-8, of Latin and IPA letters below U+0800.
QString decodeLegacyText(const QByteArray &bytes);
// The encoding decodeLegacyText reads the bytes in: "UTF-8 (BOM)", "UTF-16LE (BOM)",
// "UTF-16BE (BOM)", "UTF-8" or "GB18030".
QString legacyTextEncodingName(const QByteArray &bytes);

// A regular file (or a link to one): opening anything else, a FIFO above all, may wait
// forever for a writer, so banks, answer files and markers are read only from these.
bool isRegularFile(const QString &path);

// The whole file decoded, or nothing when it cannot be read or is no regular file.
std::optional<QString> readTextFile(const QString &path);

// A settings file holds one short value. One larger than this is not a value (a damaged
// or mistaken file) and is not read at all, so a huge file cannot stall the start.
constexpr qint64 kMaxSettingsFileBytes = 64 * 1024;

// As readTextFile, but nothing when the file is larger than kMaxSettingsFileBytes: the
// caller keeps its default, as for a missing file.
std::optional<QString> readSettingsFile(const QString &path);

// Replaces the whole file by the text (no byte-order mark, no line end added).
// Atomic: a temporary file in the same folder is renamed over the target, so a crash
// leaves the old content or the new one. False when the folder is missing or the
// write fails.
bool writeTextFile(const QString &path, const QString &text);
bool writeFileAtomic(const QString &path, const QByteArray &bytes);

// The name of the temporary file a write of `targetName` goes through: the target's
// name behind a dot, then ".quizmara-", eight lowercase hex digits of `id` and ".tmp"
// (".chang.txt.quizmara-0000002a.tmp").
QString atomicWriteTemporaryName(const QString &targetName, quint32 id);
// Is this exactly the name of such a temporary?
bool isAtomicWriteTemporaryName(const QString &fileName);

// Deletes the temporaries that writes interrupted by a kill or a power cut left directly
// in the folder (not below it); nothing else. Returns how many were deleted.
int removeStaleWriteTemporaries(const QString &absoluteFolder);
