// Run under Wine by tests/windows: the GB18030 conversion of a Windows build, whose Qt has
// no codec of its own, through the system's converter. Prints one line per failing case
// and exits 1 when any failed.
#include "common/legacycodec.h"
#include "common/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    struct Case {
        const char16_t *text;
        const char *bytes;
        bool beyondGbk;
    };
    // GB18030, not the older GBK (code page 936): the euro sign has its own two bytes
    // rather than 0x80, and characters past GBK take four bytes instead of a "?". Those
    // are checked only where the system has GB18030 (Windows; Wine 8 has GBK only).
    const Case cases[] = {
        {u"山水", "\xC9\xBD\xCB\xAE", false},
        {u"第1题：谁？", "\xB5\xDA" "1" "\xCC\xE2\xA3\xBA\xCB\xAD\xA3\xBF", false},
        {u"Ab 12", "Ab 12", false},
        {u"\u20AC", "\xA2\xE3", true},
        {u"\u0080", "\x81\x30\x81\x30", true},
        {u"\U00020000", "\x95\x32\x82\x36", true},
        {u"", "", false},
    };
    const int page = gb18030SystemCodePage();
    const bool gbkOnly = page == 936;
    int failures = 0, unchecked = 0;
    for (const Case &c : cases) {
        if (c.beyondGbk && gbkOnly) {
            ++unchecked;
            continue;
        }
        const QString text = QString::fromUtf16(c.text);
        const QByteArray bytes(c.bytes);
        const QByteArray encoded = encodeGb18030(text);
        if (encoded != bytes) {
            std::printf("FAIL encode %s: %s, want %s\n", text.toUtf8().constData(),
                        encoded.toHex(' ').constData(), bytes.toHex(' ').constData());
            ++failures;
        }
        const QString decoded = decodeGb18030(bytes);
        if (decoded != text) {
            std::printf("FAIL decode %s: %s\n", bytes.toHex(' ').constData(),
                        decoded.toUtf8().constData());
            ++failures;
        }
    }
    // Through the text-file layer: a file written and read back, and GBK bytes read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chang.txt"));
    const QString sample =
        gbkOnly ? QStringLiteral("抢答 第1题") : QStringLiteral("抢答 \U00020000 €");
    if (!writeTextFile(path, sample) || readTextFile(path).value_or(QString()) != sample) {
        std::printf("FAIL text file round trip\n");
        ++failures;
    }
    if (decodeLegacyText(QByteArray("\xC9\xBD\xCB\xAE")) != QStringLiteral("山水")) {
        std::printf("FAIL GBK text read\n");
        ++failures;
    }
    std::printf("Qt's own GB18030 codec: %s; the system's code page: %d; %d cases beyond GBK "
                "not checked; %d failures\n",
                QStringEncoder("GB18030").isValid() ? "yes" : "no", page, unchecked, failures);
    return failures ? 1 : 0;
}
