#include "common/textfile.h"

#include "common/legacycodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstdio>
#include <filesystem>

QByteArray encodeLegacyText(const QString &text)
{
    return encodeGb18030(text);
}

// Valid UTF-8 with at least one character at U+0800 or above. Two-byte sequences alone
// do not count: every pair of GBK bytes C2..DF + 80..BF is valid UTF-8 for a letter
// below U+0800, so short GBK texts (山水, 一, 太原) would otherwise read as Latin or IPA.
static bool isPlainlyUtf8(const QByteArray &bytes)
{
    bool wide = false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x800)
            wide = true;
        i += len;
    }
    return wide;
}

QString decodeLegacyText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        return dec.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    if (isPlainlyUtf8(bytes))
        return QString::fromUtf8(bytes);
    return decodeGb18030(bytes);
}

QString legacyTextEncodingName(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8 (BOM)");
    if (bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("UTF-16LE (BOM)");
    if (bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16BE (BOM)");
    return isPlainlyUtf8(bytes) ? QStringLiteral("UTF-8") : QStringLiteral("GB18030");
}

bool isRegularFile(const QString &path)
{
    // QFileInfo says "file" only for regular files; FIFOs, sockets and devices are not.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

std::optional<QString> readTextFile(const QString &path)
{
    QFile f(path);
    if (!isRegularFile(path) || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeLegacyText(f.readAll());
}

std::optional<QString> readSettingsFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSettingsFileBytes)
        return std::nullopt;
    // Read one byte past the bound, in case the file grew or reports no size.
    const QByteArray bytes = f.read(kMaxSettingsFileBytes + 1);
    if (bytes.size() > kMaxSettingsFileBytes)
        return std::nullopt;
    return decodeLegacyText(bytes);
}

// Renames `from` over `to`, replacing it in one step.
static bool replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdWString()),
                            std::filesystem::path(to.toStdWString()), ec);
    return !ec;
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

QString atomicWriteTemporaryName(const QString &targetName, quint32 id)
{
    // Joined rather than arg()-formatted: a file name may itself hold "%1".
    return QLatin1Char('.') + targetName + QStringLiteral(".quizmara-") +
           QString::number(id, 16).rightJustified(8, QLatin1Char('0')) + QStringLiteral(".tmp");
}

bool isAtomicWriteTemporaryName(const QString &fileName)
{
    static const QRegularExpression re(QStringLiteral("^\\..+\\.quizmara-[0-9a-f]{8}\\.tmp$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re.match(fileName).hasMatch();
}

int removeStaleWriteTemporaries(const QString &absoluteFolder)
{
    const QDir dir(absoluteFolder);
    int removed = 0;
    for (const QString &name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (isAtomicWriteTemporaryName(name) && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

bool writeFileAtomic(const QString &path, const QByteArray &bytes)
{
    // A temporary file beside the target, renamed over it: readers and a crash see the
    // old content or the new one, never a half file. No forced disk sync: the board
    // writes several small files per click, and a sync each costs a frame or more; the
    // rename-over-existing pattern is kept safe across power loss by the file systems
    // we run on. The temporary's name is our own, so that the start-up can recognise
    // one a kill left behind and delete it without touching anything else.
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        return false;
    QFile tmp;
    for (int attempt = 0;; ++attempt) {
        tmp.setFileName(folder.filePath(
            atomicWriteTemporaryName(target.fileName(), QRandomGenerator::global()->generate())));
        if (tmp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // Only a name already taken is worth another try.
        if (attempt == 8 || !tmp.exists())
            return false;
    }
    const bool written = tmp.write(bytes) == bytes.size() && tmp.flush();
    tmp.close();
    if (!written || !replaceFile(tmp.fileName(), target.absoluteFilePath())) {
        tmp.remove();
        return false;
    }
    return true;
}

bool writeTextFile(const QString &path, const QString &text)
{
    return writeFileAtomic(path, encodeLegacyText(text));
}
