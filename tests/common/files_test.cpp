#include "common/installdir.h"
#include "common/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(LegacyText, DecodesEachEncodingItMeets)
{
    const QString zh = QStringLiteral("中国的首都是哪里\t北京");
    QStringEncoder utf16le(QStringEncoder::Utf16LE);
    QStringEncoder utf16be(QStringEncoder::Utf16BE);
    struct Case {
        const char *what;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"GB18030", encodeLegacyText(zh), zh},
        {"UTF-8 without mark", zh.toUtf8(), zh},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + zh.toUtf8(), zh},
        {"UTF-16LE with mark", QByteArray("\xFF\xFE") + QByteArray(utf16le.encode(zh)), zh},
        {"UTF-16BE with mark", QByteArray("\xFE\xFF") + QByteArray(utf16be.encode(zh)), zh},
        {"ASCII", QByteArray("abc 123"), QStringLiteral("abc 123")},
        {"empty", QByteArray(), QString()},
        // GBK bytes that happen to look like the start of a UTF-8 sequence but are not.
        {"GBK 你好", QByteArray("\xC4\xE3\xBA\xC3"), QStringLiteral("你好")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeLegacyText(c.bytes), c.expected) << c.what;
}

TEST(LegacyText, WritesGb18030WithoutMarkAndRoundTripsAnyCharacter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    // 你 is C4E3 in GBK; the emoji is outside GBK and must survive too.
    const QString text = QStringLiteral("你\r\n😀é");
    ASSERT_TRUE(writeTextFile(path, text));
    const QByteArray bytes = readAll(path);
    EXPECT_TRUE(bytes.startsWith("\xC4\xE3\r\n"));
    EXPECT_FALSE(bytes.endsWith("\n") && !text.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(readTextFile(path).value_or(QString()), text);
    EXPECT_FALSE(readTextFile(dir.filePath(QStringLiteral("missing.txt"))).has_value());
}

TEST(LegacyText, WriteFailsIntoMissingFolderAndLeavesNoTemporaryBehind)
{
    QTemporaryDir dir;
    EXPECT_FALSE(writeTextFile(dir.filePath(QStringLiteral("nope/x.txt")), QStringLiteral("1")));
    ASSERT_TRUE(writeTextFile(dir.filePath(QStringLiteral("x.txt")), QStringLiteral("old")));
    ASSERT_TRUE(writeTextFile(dir.filePath(QStringLiteral("x.txt")), QStringLiteral("new")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.txt")});
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("x.txt"))), QByteArray("new"));
}

TEST(InstallDirTest, ResolvesExistingNamesWhateverTheirCase)
{
    QTemporaryDir tmp;
    touch(tmp.filePath(QStringLiteral("image/主背景图.JPG")));
    touch(tmp.filePath(QStringLiteral("data/R1.txt")));
    InstallDir dir(tmp.path());
    struct Case {
        QString asked, expected;
    } cases[] = {
        {QStringLiteral("Image/主背景图.jpg"), QStringLiteral("image/主背景图.JPG")},
        {QStringLiteral("DATA\\r1.TXT"), QStringLiteral("data/R1.txt")},
        // A new file keeps its spelling but lands in the existing folder.
        {QStringLiteral("IMAGE/新图.jpg"), QStringLiteral("image/新图.jpg")},
        {QStringLiteral("missing/Any.txt"), QStringLiteral("missing/Any.txt")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dir.path(c.asked), tmp.path() + QLatin1Char('/') + c.expected) << c.asked.toStdString();
    EXPECT_TRUE(dir.exists(QStringLiteral("DATA/r1.txt")));
    EXPECT_FALSE(dir.exists(QStringLiteral("data/r2.txt")));
}

TEST(InstallDirTest, ListsMatchingFilesSortedWithoutRegardToCase)
{
    QTemporaryDir tmp;
    const QString bank = QStringLiteral("文字题/");
    for (const char *name : {"b.TXT", "A.xls", "c.txt.已答", "a2.txt", "Z.XLS", "notes.doc", "noext"})
        touch(tmp.filePath(bank + QString::fromUtf8(name)));
    QDir().mkpath(tmp.filePath(bank + QStringLiteral("folder.txt")));
    InstallDir dir(tmp.path());
    EXPECT_EQ(dir.listFiles(QStringLiteral("文字题"), QStringLiteral("*.xls;*.txt")),
              (QStringList{QStringLiteral("A.xls"), QStringLiteral("a2.txt"), QStringLiteral("b.TXT"),
                           QStringLiteral("Z.XLS")}));
    EXPECT_EQ(dir.listFiles(QStringLiteral("文字题"), QString()).size(), 7);
    EXPECT_EQ(dir.listFiles(QStringLiteral("文字题"), QStringLiteral("*.*")).size(), 7);
    EXPECT_TRUE(dir.listFiles(QStringLiteral("图片题"), QStringLiteral("*.bmp")).isEmpty());
}
