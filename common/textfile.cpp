#include "common/textfile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>
#include <filesystem>

QByteArray encodeLegacyText(const QString &text)
{
    QStringEncoder enc("GB18030");
    return enc.encode(text);
}

static bool isValidUtf8WithNonAscii(const QByteArray &bytes)
{
    bool nonAscii = false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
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
        i += len;
    }
    return nonAscii;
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
    if (isValidUtf8WithNonAscii(bytes))
        return QString::fromUtf8(bytes);
    QStringDecoder dec("GB18030");
    return dec.decode(bytes);
}

std::optional<QString> readTextFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeLegacyText(f.readAll());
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

bool writeFileAtomic(const QString &path, const QByteArray &bytes)
{
    // A temporary file beside the target, renamed over it: readers and a crash see the
    // old content or the new one, never a half file. No forced disk sync: the board
    // writes several small files per click, and a sync each costs a frame or more; the
    // rename-over-existing pattern is kept safe across power loss by the file systems
    // we run on.
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        return false;
    QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    tmp.setAutoRemove(true);
    if (!tmp.open())
        return false;
    if (tmp.write(bytes) != bytes.size() || !tmp.flush())
        return false;
    tmp.close();
    if (!replaceFile(tmp.fileName(), target.absoluteFilePath()))
        return false;
    tmp.setAutoRemove(false); // it is the target now
    // QTemporaryFile creates files readable by the owner only; give the target the
    // permissions a plainly created file would have.
    QFile::setPermissions(target.absoluteFilePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                              QFileDevice::ReadOther);
    return true;
}

bool writeTextFile(const QString &path, const QString &text)
{
    return writeFileAtomic(path, encodeLegacyText(text));
}
