#include "common/legacycodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <climits>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace
{

#ifdef Q_OS_WIN
// Windows' GB18030 code page; it takes no flags and no default character. GBK, 936, where
// the system lacks it (Wine 8 has no table for 54936).
UINT systemCodePage()
{
    static const UINT page = IsValidCodePage(54936) ? 54936 : 936;
    return page;
}

QByteArray systemEncode(QStringView text)
{
    if (text.isEmpty() || text.size() > INT_MAX / 4)
        return {};
    const auto *w = reinterpret_cast<const wchar_t *>(text.utf16());
    const int wn = int(text.size());
    const int n = WideCharToMultiByte(systemCodePage(), 0, w, wn, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    QByteArray out(n, Qt::Uninitialized);
    const int written =
        WideCharToMultiByte(systemCodePage(), 0, w, wn, out.data(), n, nullptr, nullptr);
    out.truncate(qMax(written, 0));
    return out;
}

QString systemDecode(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > INT_MAX)
        return {};
    const int bn = int(bytes.size());
    const int n = MultiByteToWideChar(systemCodePage(), 0, bytes.data(), bn, nullptr, 0);
    if (n <= 0)
        return {};
    QString out(n, Qt::Uninitialized);
    const int written = MultiByteToWideChar(systemCodePage(), 0, bytes.data(), bn,
                                            reinterpret_cast<wchar_t *>(out.data()), n);
    out.truncate(qMax(written, 0));
    return out;
}
#endif

} // namespace

QByteArray encodeGb18030(QStringView text)
{
    QStringEncoder encoder("GB18030");
#ifdef Q_OS_WIN
    if (!encoder.isValid())
        return systemEncode(text);
#endif
    return encoder.encode(text);
}

int gb18030SystemCodePage()
{
#ifdef Q_OS_WIN
    if (!QStringEncoder("GB18030").isValid())
        return int(systemCodePage());
#endif
    return 0;
}

QString decodeGb18030(QByteArrayView bytes)
{
    QStringDecoder decoder("GB18030");
#ifdef Q_OS_WIN
    if (!decoder.isValid())
        return systemDecode(bytes);
#endif
    return decoder.decode(bytes);
}
