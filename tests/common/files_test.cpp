/*
 * Tests the reading and writing of the program's text files and the lookup, listing and clean-up
 * of files in its folder. Each test that needs files builds them in its own QTemporaryDir with
 * touch, calls the functions or an InstallDir on that folder, and compares the result with what is
 * on disk. Many checks run over tables whose order or near misses matter, so a new row should keep
 * to the pattern of its neighbours.
 */
#include "common/installdir.h"
#include "common/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iterator>
#include <optional>

namespace
{

// Creates the parent folders first, because QFile::open makes a file but no folder. ASSERT_TRUE
// returns from this helper only; the calling test goes on after a failure here.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file reads as empty bytes, so this can't tell the two apart. The callers compare with
// content that isn't empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(LegacyText, DecodesEachEncodingItMeets)
{
    const QString zh = QStringLiteral("中国的首都是哪里\t北京");
    // Without the WriteBom flag these encoders put no byte order mark in front, which is why the
    // cases below add FF FE and FE FF by hand.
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
        // Short GBK texts that are also valid UTF-8, of letters below U+0800 (ɽˮ, һ, ʮ).
        {"GBK 山水", QByteArray("\xC9\xBD\xCB\xAE"), QStringLiteral("山水")},
        {"GBK 一", QByteArray("\xD2\xBB"), QStringLiteral("一")},
        {"GBK 十", QByteArray("\xCA\xAE"), QStringLiteral("十")},
        {"GBK 太原", QByteArray("\xCC\xAB\xD4\xAD"), QStringLiteral("太原")},
        {"GBK 太原 among ASCII", QByteArray("A: \xCC\xAB\xD4\xAD\r\n"),
         QStringLiteral("A: 太原\r\n")},
        {"UTF-8 one CJK character", QByteArray("\xE5\xB1\xB1"), QStringLiteral("山")},
        {"UTF-8 Latin-1 beside CJK", QByteArray("caf\xC3\xA9 \xE5\xB1\xB1"),
         QStringLiteral("café 山")},
        {"UTF-8 emoji", QByteArray("\xF0\x9F\x98\x80"), QStringLiteral("😀")},
        // Only letters below U+0800: not plainly UTF-8, so GB18030 (C3A9 is 茅).
        {"UTF-8 café alone", QByteArray("caf\xC3\xA9"), QStringLiteral("caf茅")},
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
    // Shows three things at once: no mark comes before the text, 你 is written as the two bytes C4
    // E3, and the CR LF stays as it was given.
    EXPECT_TRUE(bytes.startsWith("\xC4\xE3\r\n"));
    // Fails only if the writer added a line end of its own: the text ends in é, so the file must
    // not end in a newline.
    EXPECT_FALSE(bytes.endsWith("\n") && !text.endsWith(QLatin1Char('\n')));
    // A failed read becomes an empty string, which differs from the text, so the check fails
    // cleanly instead of reading an empty optional.
    EXPECT_EQ(readTextFile(path).value_or(QString()), text);
    EXPECT_FALSE(readTextFile(dir.filePath(QStringLiteral("missing.txt"))).has_value());
}

TEST(LegacyText, WriteFailsIntoMissingFolderAndLeavesNoTemporaryBehind)
{
    QTemporaryDir dir;
    // The writer doesn't create the folder nope; it reports the failure.
    EXPECT_FALSE(writeTextFile(dir.filePath(QStringLiteral("nope/x.txt")), QStringLiteral("1")));
    // Two writes to one name: the second must replace the file, and the last check of this test
    // finds "new" there.
    ASSERT_TRUE(writeTextFile(dir.filePath(QStringLiteral("x.txt")), QStringLiteral("old")));
    ASSERT_TRUE(writeTextFile(dir.filePath(QStringLiteral("x.txt")), QStringLiteral("new")));
    // A folder in the target's place: the temporary is written, the rename fails.
    QDir(dir.path()).mkdir(QStringLiteral("taken.txt"));
    EXPECT_FALSE(writeTextFile(dir.filePath(QStringLiteral("taken.txt")), QStringLiteral("1")));
    // Hidden files too: the temporaries start with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("x.txt")});
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("x.txt"))), QByteArray("new"));
}

TEST(LegacyText, SettingsFilesLargerThan64KiBReadAsNothing)
{
    QTemporaryDir dir;
    // The bound is inclusive. "7" and 65535 spaces make 65536 bytes, exactly 64 KiB, and are read
    // whole; one space more makes 65537 bytes and gives no value at all, not a shortened one.
    const struct {
        const char *what;
        QByteArray bytes;
        std::optional<QString> expected;
    } cases[] = {
        {"short value", "12", QStringLiteral("12")},
        {"exactly 64 KiB", QByteArray("7") + QByteArray(64 * 1024 - 1, ' '),
         QStringLiteral("7") + QString(64 * 1024 - 1, QLatin1Char(' '))},
        {"one byte more", QByteArray("7") + QByteArray(64 * 1024, ' '), std::nullopt},
        {"a megabyte", QByteArray(1 << 20, '5'), std::nullopt},
    };
    for (const auto &c : cases) {
        // Every round overwrites the same file, and the last one leaves the megabyte there for the
        // readTextFile check after the loop. A case added at the end would change the size
        // expected there.
        const QString path = dir.filePath(QStringLiteral("v.txt"));
        touch(path, c.bytes);
        // Compares optionals, so a refused file (nullopt) is told apart from one that reads as an
        // empty text.
        EXPECT_EQ(readSettingsFile(path), c.expected) << c.what;
    }
    EXPECT_FALSE(readSettingsFile(dir.filePath(QStringLiteral("missing.txt"))).has_value());
    // Other text files (banks, answers) have no such bound.
    EXPECT_EQ(readTextFile(dir.filePath(QStringLiteral("v.txt")))->size(), 1 << 20);
}

TEST(LegacyText, StaleTemporariesOfOurWritesGoAndNothingElse)
{
    QTemporaryDir tmp;
    // Made before any of the folders exist, so the clean-up has to look at the disk when it is
    // called.
    InstallDir dir(tmp.path());
    // What a kill between creating the temporary and renaming it leaves behind.
    const QString stale[] = {
        atomicWriteTemporaryName(QStringLiteral("chang.txt"), 0x2a),
        QStringLiteral("data/") + atomicWriteTemporaryName(QStringLiteral("chang.txt"), 0xdeadbeef),
        QStringLiteral("Image/") + atomicWriteTemporaryName(QStringLiteral("主背景图.jpg"), 7),
        QStringLiteral("文字题/.常识.txt.已答.quizmara-0123abcd.tmp"),
        QStringLiteral("图片题/") + atomicWriteTemporaryName(QStringLiteral("找不同.bmp.已答"), 1),
        QStringLiteral("音视频题/") + atomicWriteTemporaryName(QStringLiteral("歌.mp3.已答"), 2),
        QStringLiteral("自定义题/") + atomicWriteTemporaryName(QStringLiteral("题.doc.已答"), 3),
        QStringLiteral("sound/") + atomicWriteTemporaryName(QStringLiteral("打开.wav"), 4),
    };
    // A stale name needs all of these: a leading dot, a target name, ".quizmara-", exactly eight
    // lower-case hex digits, and ".tmp" at the very end. The near misses here each break part of
    // that, and the last two entries have a perfect name in a folder that isn't cleaned.
    const QString kept[] = {
        QStringLiteral("data/chang.txt"),
        QStringLiteral("data/chang.txt.quizmara-0000002a.tmp"),   // no leading dot
        QStringLiteral("data/.chang.txt.quizmara-000002a.tmp"),   // seven digits
        QStringLiteral("data/.chang.txt.quizmara-00000002a.tmp"), // nine digits
        QStringLiteral("data/.chang.txt.quizmara-0000002A.tmp"),  // upper-case hex
        QStringLiteral("data/.chang.txt.quizmara-0000002g.tmp"),  // not hex
        QStringLiteral("data/.chang.txt.QUIZMARA-0000002a.TMP"),
        QStringLiteral("data/.chang.txt.quizmara-0000002a.tmp.bak"),
        QStringLiteral("data/.quizmara-0000002a.tmp"), // no target name
        QStringLiteral("data/.chang.txt.AbCdEf"),
        QStringLiteral("文字题/.~lock.题目.xls#"),
        QStringLiteral("文字题/~$题目.xls"),
        // Below the folders we write into, or beside them: not ours to clean.
        QStringLiteral("文字题/旧/") + atomicWriteTemporaryName(QStringLiteral("a.txt"), 5),
        QStringLiteral("backup/") + atomicWriteTemporaryName(QStringLiteral("a.txt"), 6),
    };
    for (const QString &rel : stale)
        touch(tmp.filePath(rel));
    for (const QString &rel : kept)
        touch(tmp.filePath(rel));
    // The number is written as hex and padded to eight digits: 0x2a becomes 0000002a.
    EXPECT_EQ(stale[0], QStringLiteral(".chang.txt.quizmara-0000002a.tmp"));
    // A "%1" in the target's own name must come through untouched. Building the name with chained
    // QString::arg calls would put the hex number in its place.
    EXPECT_EQ(atomicWriteTemporaryName(QStringLiteral("50%1.txt"), 1),
              QStringLiteral(".50%1.txt.quizmara-00000001.tmp"));
    // A folder named like a temporary is not a file we left.
    const QString folder =
        QStringLiteral("data/") + atomicWriteTemporaryName(QStringLiteral("x"), 8);
    QDir().mkpath(tmp.filePath(folder));

    // The count covers removed files only: the eight stale ones, not the folder with a matching
    // name.
    EXPECT_EQ(dir.removeStaleWriteTemporaries(), int(std::size(stale)));
    for (const QString &rel : stale)
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(rel))) << rel.toStdString();
    for (const QString &rel : kept)
        EXPECT_TRUE(QFileInfo::exists(tmp.filePath(rel))) << rel.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.filePath(folder)).isDir());
    // A second run finds nothing to do, although the folder and the near misses are still there.
    EXPECT_EQ(dir.removeStaleWriteTemporaries(), 0);
}

TEST(InstallDirTest, ResolvesExistingNamesWhateverTheirCase)
{
    QTemporaryDir tmp;
    // Folder and extension are spelled differently here from the names asked for below, so on a
    // case-sensitive file system a plain path would miss the file.
    touch(tmp.filePath(QStringLiteral("image/主背景图.JPG")));
    touch(tmp.filePath(QStringLiteral("data/R1.txt")));
    InstallDir dir(tmp.path());
    // Each part of a path is matched by itself, and a backslash separates parts like a slash.
    // "IMAGE/新图.jpg" finds the folder image but no such file, so only the folder's spelling
    // changes; where nothing matches, the path comes back as asked.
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
        EXPECT_EQ(dir.path(c.asked), tmp.path() + QLatin1Char('/') + c.expected)
            << c.asked.toStdString();
    EXPECT_TRUE(dir.exists(QStringLiteral("DATA/r1.txt")));
    EXPECT_FALSE(dir.exists(QStringLiteral("data/r2.txt")));
}

TEST(InstallDirTest, ListsMatchingFilesSortedWithoutRegardToCase)
{
    QTemporaryDir tmp;
    const QString bank = QStringLiteral("文字题/");
    for (const char *name :
         {"b.TXT", "A.xls", "c.txt.已答", "a2.txt", "Z.XLS", "notes.doc", "noext"})
        touch(tmp.filePath(bank + QString::fromUtf8(name)));
    // A folder whose name fits the pattern must not be listed, neither by *.txt nor by the calls
    // that ask for everything.
    QDir().mkpath(tmp.filePath(bank + QStringLiteral("folder.txt")));
    InstallDir dir(tmp.path());
    // The pattern must fit the whole name, so c.txt.已答 stays out. Order ignores case: "A.xls"
    // comes before "a2.txt" because '.' sorts before '2', and "Z.XLS" comes last, where a
    // case-sensitive sort would put it ahead of both lower-case names.
    EXPECT_EQ(dir.listFiles(QStringLiteral("文字题"), QStringLiteral("*.xls;*.txt")),
              (QStringList{QStringLiteral("A.xls"), QStringLiteral("a2.txt"),
                           QStringLiteral("b.TXT"), QStringLiteral("Z.XLS")}));
    // An empty pattern means every file, and so does *.*, which takes in "noext" even though that
    // name has no dot. Seven is the number of files made above, without the folder.
    EXPECT_EQ(dir.listFiles(QStringLiteral("文字题"), QString()).size(), 7);
    EXPECT_EQ(dir.listFiles(QStringLiteral("文字题"), QStringLiteral("*.*")).size(), 7);
    // This folder was never made; listing it gives an empty list.
    EXPECT_TRUE(dir.listFiles(QStringLiteral("图片题"), QStringLiteral("*.bmp")).isEmpty());
}

TEST(InstallDirTest, ListingsLeaveOutHiddenAndLockFiles)
{
    QTemporaryDir tmp;
    const struct {
        const char *name;
        bool listed;
    } cases[] = {
        {"找不同.bmp", true},         // a picture question
        {"._找不同.bmp", false},      // macOS's companion of a copied file
        {".~lock.题目.docx#", false}, // LibreOffice's lock
        {"~$题目.docx", false},       // Office's lock
        {".hidden.bmp", false},       // hidden on Unix
        {".bmp", false},              // likewise
        {"~题目.docx", true},         // a tilde alone is a name like any other
        {"$题目.docx", true},         // so is a dollar
        {"题目~$.docx", true},        // "~$" only counts at the start
        {"a.~$b.bmp", true},          // likewise
    };
    // Counts the names expected in the listing, each true adding one: five of the ten.
    qsizetype listed = 0;
    for (const auto &c : cases) {
        touch(tmp.filePath(QStringLiteral("自定义题/") + QString::fromUtf8(c.name)));
        listed += c.listed;
    }
    const InstallDir dir(tmp.path());
    const QStringList got = dir.listFiles(QStringLiteral("自定义题"));
    for (const auto &c : cases)
        EXPECT_EQ(got.contains(QString::fromUtf8(c.name)), c.listed) << c.name;
    // The loop above looks only for known names; the size also catches an extra or repeated entry.
    EXPECT_EQ(got.size(), listed);
    // Patterns do not bring them back.
    EXPECT_EQ(dir.listFiles(QStringLiteral("自定义题"), QStringLiteral("*.bmp")),
              (QStringList{QStringLiteral("a.~$b.bmp"), QStringLiteral("找不同.bmp")}));
    // The trailing * lets the pattern fit ".~lock.题目.docx#" and "~$题目.docx" as well. Only the
    // three ordinary .docx names may come back.
    EXPECT_EQ(dir.listFiles(QStringLiteral("自定义题"), QStringLiteral("*.docx*")).size(), 3);
}
