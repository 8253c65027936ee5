#include "common/installdir.h"
#include "common/legacycodec.h"
#include "common/textfile.h"
#include "questions/bankfile.h"
#include "questions/csvbank.h"
#include "questions/gb18030rows.h"
#include "questions/markers.h"
#include "questions/questionlistmodel.h"
#include "questions/questiontable.h"
#include "tests/support/fakes.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Row and column count from 0. The text is compared untrimmed, so the filler blanks in it are part
// of the expectation.
struct Cell {
    int row, column;
    const char16_t *text;
};

// rows is the exact count, blank rows included. cells lists selected spots only; a cell that is
// not listed goes unchecked, apart from column 8, which the loop tests in every row.
struct BankCase {
    const char *name;
    QByteArray bytes;
    int rows;
    std::vector<Cell> cells;
};

QByteArray utf16(const QString &s, QStringEncoder::Encoding e, const char *bom)
{
    // QStringEncoder writes no byte-order mark unless asked to, so the caller passes the mark and
    // it is put in front by hand.
    QStringEncoder enc(e);
    return QByteArray(bom) + QByteArray(enc.encode(s));
}

// How many cells of the table built from a bank text are not what the bank format says:
// the row with the filler " \t  \t" and seven times " \t" appended, split at TAB, and
// column 8 never written. The first few are reported.
int cellsNotAsTheFormatSays(const QString &text)
{
    static const QString filler = QStringLiteral(" \t  \t") + QStringLiteral(" \t").repeated(7);
    const QuestionTable table = buildQuestionTable(text);
    const std::vector<QStringView> rows = splitBankRows(text);
    if (table.rowCount() != int(rows.size())) {
        ADD_FAILURE() << table.rowCount() << " rows, not " << rows.size();
        return 1;
    }
    int wrong = 0;
    for (int r = 0; r < table.rowCount(); ++r) {
        const QStringList fields = (rows[size_t(r)].toString() + filler).split(QLatin1Char('\t'));
        for (int c = 0; c < QuestionTable::ColumnCount; ++c) {
            const QString expected = c < 8 ? fields.value(c) : QString();
            if (table.cell(r, c) != expected && wrong++ < 3)
                ADD_FAILURE() << "row " << r << " column " << c << ": "
                              << qPrintable(table.cell(r, c)) << " != " << qPrintable(expected);
        }
    }
    return wrong;
}

} // namespace

// The filler rule and the row splitting, over the text forms banks are really saved in.
TEST(QuestionTable, SplitsRowsAndFillsAsTheBankFormatSays)
{
    // There is no line end after the second record, so this gives exactly two rows. The five TABs
    // that open the second record leave its options empty and put 长江 in column 5.
    const QString chinese =
        QStringLiteral("北京\t上海\t广州\t南京\t\tA\t首都是？\r\n\t\t\t\t\t长江\t最长的河？");
    // The filler adds one blank to the last field of a row, puts two in the next cell and one in
    // the later cells checked here: "a", "b", "c" become "a", "b", "c ", "  ", " ". With eight
    // fields the last becomes "8 "; with nine, "8" is no longer the last field and stays as it is.
    const std::vector<BankCase> cases = {
        {"three fields",
         "a\tb\tc",
         1,
         {{0, 0, u"a"}, {0, 1, u"b"}, {0, 2, u"c "}, {0, 3, u"  "}, {0, 4, u" "}, {0, 7, u" "}}},
        {"empty row between rows",
         "x\r\n\r\ny",
         3,
         {{1, 0, u" "}, {1, 1, u"  "}, {1, 2, u" "}, {1, 6, u" "}, {1, 7, u" "}, {2, 0, u"y "}}},
        {"complete row",
         "A\tB\tC\tD\tE\tF\tQ",
         1,
         {{0, 4, u"E"}, {0, 5, u"F"}, {0, 6, u"Q "}, {0, 7, u"  "}}},
        {"eighth field takes the filler",
         "1\t2\t3\t4\t5\t6\t7\t8",
         1,
         {{0, 6, u"7"}, {0, 7, u"8 "}}},
        {"ninth field is dropped", "1\t2\t3\t4\t5\t6\t7\t8\t9", 1, {{0, 7, u"8"}, {0, 8, u""}}},
        {"trailing CR LF gives a blank last row",
         "a\tb\r\n",
         2,
         {{0, 1, u"b "}, {1, 0, u" "}, {1, 6, u" "}}},
        {"only CR LF ends a row when there is one",
         "a\nb\r\nc\rd",
         2,
         {{0, 0, u"a\nb "}, {1, 0, u"c\rd "}}},
        {"LF ends rows when there is no CR LF",
         "a\tb\nc\n",
         3,
         {{0, 1, u"b "}, {1, 0, u"c "}, {2, 0, u" "}}},
        {"lone CR stays in its field", "a\rb\nc", 2, {{0, 0, u"a\rb "}, {1, 0, u"c "}}},
        {"GB18030",
         encodeLegacyText(chinese),
         2,
         {{0, 0, u"北京"},
          {0, 5, u"A"},
          {0, 6, u"首都是？ "},
          {1, 5, u"长江"},
          {1, 6, u"最长的河？ "}}},
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBF" + chinese.toUtf8(),
         2,
         {{0, 0, u"北京"}, {1, 6, u"最长的河？ "}}},
        {"UTF-8 without byte-order mark",
         chinese.toUtf8(),
         2,
         {{0, 0, u"北京"}, {1, 6, u"最长的河？ "}}},
        {"UTF-16 LE with byte-order mark",
         utf16(chinese, QStringEncoder::Utf16LE, "\xFF\xFE"),
         2,
         {{0, 0, u"北京"}, {1, 6, u"最长的河？ "}}},
        {"UTF-16 BE with byte-order mark",
         utf16(chinese, QStringEncoder::Utf16BE, "\xFE\xFF"),
         2,
         {{0, 0, u"北京"}, {1, 6, u"最长的河？ "}}},
    };
    for (const BankCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QuestionTable t = buildQuestionTable(decodeLegacyText(c.bytes));
        ASSERT_EQ(t.rowCount(), c.rows);
        for (const Cell &cell : c.cells)
            EXPECT_EQ(t.cell(cell.row, cell.column), QString::fromUtf16(cell.text))
                << "row " << cell.row << " column " << cell.column;
        // Column 8 lies past the eight that a row keeps, so it must be empty, without even a
        // filler blank.
        for (int r = 0; r < t.rowCount(); ++r)
            EXPECT_TRUE(t.cell(r, 8).isEmpty());
    }
}

// Texts long enough to be scanned many characters at a time, of random TABs, line ends
// and letters: every cell is the row cut as the bank format says, with the filler
// appended, split at TAB. With and without a CR LF in the text, line ends in runs, and a
// TAB, LF or CR at every place of a block of the scan.
TEST(QuestionTable, LongTextsSplitAsTheirRowsWithTheFiller)
{
    const char16_t alphabet[] = u"a中 \t\t\r\n\n";
    quint32 seed = 31;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::vector<QString> texts;
    for (int k = 0; k < 400; ++k) {
        QString t;
        for (int i = int(next() % 300); i > 0; --i)
            t.append(QChar(alphabet[next() % (std::size(alphabet) - 1)]));
        // Half of them without any CR LF, so that LF ends their rows.
        if (k % 2)
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\r \n"));
        texts.push_back(t);
    }
    for (int at = 0; at < 24; ++at)
        for (const QChar mark : {QChar(u'\t'), QChar(u'\n'), QChar(u'\r')}) {
            QString t = QStringLiteral("中").repeated(24);
            t[at] = mark;
            texts.push_back(t);
            texts.push_back(t + QStringLiteral("\r\n") + t);
        }
    texts.push_back(QStringLiteral("\t").repeated(40) + QStringLiteral("\r\n").repeated(20));
    for (const QString &text : texts) {
        SCOPED_TRACE(qPrintable(QString(text).replace(u'\t', u'|')));
        ASSERT_EQ(cellsNotAsTheFormatSays(text), 0);
    }
}

TEST(QuestionTable, ListEntriesAndCellsOutsideTheTable)
{
    // The template's title row is an ordinary first record.
    const QuestionTable t = buildQuestionTable(
        QStringLiteral("选项A\t选项B\t选项C\t选项D\t选项E\t正确答案\t题目内容\r\n"));
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(questionListEntries(t),
              (QStringList{QStringLiteral("第1题：题目内容 "), QStringLiteral("第2题： ")}));
    EXPECT_TRUE(t.cell(-1, 0).isEmpty());
    EXPECT_TRUE(t.cell(2, 0).isEmpty());
    EXPECT_TRUE(t.cell(0, 9).isEmpty());
    // A field is the cell without the filler's spaces after it.
    EXPECT_EQ(t.field(0, 6), u"题目内容");
    EXPECT_EQ(t.field(0, 0), u"选项A");
    EXPECT_TRUE(t.field(1, 6).isEmpty() && t.field(0, 7).isEmpty() && t.field(2, 0).isEmpty());
}

// The list's lines, made as the list asks for them, are the entries; the model shows the
// table it was given even after the show's own copy is gone, until it is cleared.
TEST(QuestionTable, TheQuestionListShowsTheEntriesOfTheTableItWasGiven)
{
    QuestionListModel model;
    EXPECT_EQ(model.rowCount(), 0);
    QStringList entries;
    {
        const QuestionTable t = buildQuestionTable(
            QStringLiteral("北京\t上海\t\t\t\tA\t首都是？\r\n\t\t\t\t\t长江\t换行\n之后\r\n"));
        entries = questionListEntries(t);
        ASSERT_EQ(entries.size(), 3);
        model.setTable(t);
    }
    QStringList shown;
    for (int r = 0; r < model.rowCount(); ++r)
        shown << model.index(r, 0).data().toString();
    EXPECT_EQ(shown, entries);
    EXPECT_EQ(shown.value(1), QStringLiteral("第2题：换行\n之后 "));
    EXPECT_FALSE(model.index(3, 0).data().isValid());
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(BankFile, KindByNameAndUnreadableFiles)
{
    // The ending is matched in either case, and only the last one counts: "题库.xlsx.txt" is a text
    // bank titled "题库.xlsx". The title loses that ending but keeps any folder in front of it.
    const struct {
        const char16_t *name;
        BankKind kind;
        const char16_t *title;
    } cases[] = {
        {u"/a/题库.XLS", BankKind::Workbook, u"/a/题库"},
        {u"题库.xls", BankKind::Workbook, u"题库"},
        {u"题库.xlsx", BankKind::Workbook, u"题库"},
        {u"决赛.XLSM", BankKind::Workbook, u"决赛"},
        {u"题库.csv", BankKind::Csv, u"题库"},
        {u"题库.CSV", BankKind::Csv, u"题库"},
        {u"题库.txt", BankKind::Text, u"题库"},
        {u"题库.xlsx.txt", BankKind::Text, u"题库.xlsx"},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(bankKindOf(name), c.kind) << name.toStdString();
        EXPECT_EQ(isWorkbookPath(name), c.kind == BankKind::Workbook) << name.toStdString();
        EXPECT_EQ(bankTitle(name), QString::fromUtf16(c.title));
    }
    EXPECT_FALSE(readTextBank(QStringLiteral("/nonexistent/题库.txt")).has_value());
    EXPECT_FALSE(readTextBank(QString()).has_value());
}

TEST(BankFile, OnlyPlainFileNamesPass)
{
    // Leading dots and blanks inside or after a name are allowed; being dots does not make them a
    // folder part.
    for (const char16_t *ok : {u"题库.txt", u"..题库.txt", u"a b.xls", u"常识竞赛.txt "})
        EXPECT_TRUE(isPlainBankName(QString::fromUtf16(ok)))
            << QString::fromUtf16(ok).toStdString();
    // Backslashes and drive colons are refused on every platform, even where the file system would
    // take them as ordinary characters. Blanks around ".." do not get it through.
    for (const char16_t *bad : {u"../题库.txt", u"..\\题库.txt", u"sub/题库.txt", u"C:题库.txt",
                                u"c:\\x.txt", u"/etc/passwd", u"..", u" .. ", u"."})
        EXPECT_FALSE(isPlainBankName(QString::fromUtf16(bad)))
            << QString::fromUtf16(bad).toStdString();
}

TEST(Markers, BoardMarkerTextRoundTrip)
{
    const QStringList captions = {QStringLiteral("1"), QStringLiteral("×"), QStringLiteral("3"),
                                  QStringLiteral("4"), QStringLiteral("5")};
    const QString text = boardMarkerText(captions);
    EXPECT_EQ(text, QStringLiteral("1|×|3|4|5|"));
    // Tiles are numbered from 1, so a × in the second of five entries gives 2, not 1.
    EXPECT_EQ(usedTilesInMarker(text), std::vector<int>{2});

    EXPECT_EQ(usedTilesInMarker(QStringLiteral("1|×|3|×|5|")), (std::vector<int>{2, 4}));
    // Without the final bar the last entry is not an entry.
    EXPECT_EQ(usedTilesInMarker(QStringLiteral("×|2|×")), std::vector<int>{1});
    // Only an exact "×" counts.
    EXPECT_TRUE(usedTilesInMarker(QStringLiteral(" ×|x|X|")).empty());
    EXPECT_TRUE(usedTilesInMarker(QString()).empty());
}

TEST(Markers, PerQuestionMarkersAreNamedByKindAndCaption)
{
    TestInstall install;
    InstallDir dir(install.root());
    // A picture's caption has no file ending, so ".bmp" goes in before ".已答". The media and custom
    // captions already carry theirs and get the marker ending alone.
    const struct {
        MarkerKind kind;
        const char16_t *caption;
        const char16_t *file;
    } cases[] = {
        {MarkerKind::Picture, u"长城", u"图片题/长城.bmp.已答"},
        {MarkerKind::Media, u"国歌.mp3", u"音视频题/国歌.mp3.已答"},
        {MarkerKind::Custom, u"演讲.doc", u"自定义题/演讲.doc.已答"},
    };
    for (const auto &c : cases) {
        const QString caption = QString::fromUtf16(c.caption);
        const QString file = QString::fromUtf16(c.file);
        // Checked before writing as well, so that the later success can only come from the marker
        // just written.
        EXPECT_FALSE(questionMarkerExists(dir, c.kind, caption));
        ASSERT_TRUE(writeQuestionMarker(dir, c.kind, caption));
        EXPECT_TRUE(questionMarkerExists(dir, c.kind, caption));
        // The marker's content is in the legacy encoding, not UTF-8, and is compared byte for
        // byte.
        EXPECT_EQ(install.readFile(file), encodeLegacyText(QStringLiteral("已答")));
    }
    // Banks that differ only in their extension keep separate board markers.
    EXPECT_NE(boardMarkerPath(dir, QStringLiteral("题库.xls")),
              boardMarkerPath(dir, QStringLiteral("题库.txt")));
    EXPECT_TRUE(boardMarkerPath(dir, QStringLiteral("题库.txt"))
                    .endsWith(QStringLiteral("/文字题/题库.txt.已答")));
}

TEST(CsvBank, RecordsBecomeRowsOfSevenTabSeparatedFields)
{
    // Each record comes out with exactly six TABs. A line break inside quotes turns into a bare
    // LF, since a CR LF there would end the row when the table is built. The separator is settled
    // at the start: a sep= line names it and is dropped, otherwise semicolons apply only if the
    // first line has no comma, so "a;b,c" splits into "a;b" and "c".
    const struct {
        const char *name;
        const char16_t *csv;
        const char16_t *bank;
    } cases[] = {
        {"plain rows, missing fields empty", u"北京,上海,,,,A,首都是？\r\n对,错\r\n",
         u"北京\t上海\t\t\t\tA\t首都是？\r\n对\t错\t\t\t\t\t\r\n"},
        {"LF rows, no final line end", u"a,b,c,d,e,A,问\nx,,,,,长江,河",
         u"a\tb\tc\td\te\tA\t问\r\nx\t\t\t\t\t长江\t河\r\n"},
        {"quotes hold commas, doubled quotes and line breaks",
         u"\"1,000\",\"他说\"\"好\"\"\",,,,A,\"第一行\r\n第二行\nend\"\r\n",
         u"1,000\t他说\"好\"\t\t\t\tA\t第一行\n第二行\nend\r\n"},
        {"a TAB inside a field becomes a space", u"a\tb,,,,,B,q\r\n", u"a b\t\t\t\t\tB\tq\r\n"},
        {"fields past the seventh are dropped", u"1,2,3,4,5,A,q,8,9\r\n",
         u"1\t2\t3\t4\t5\tA\tq\r\n"},
        {"a blank line is an empty row", u"a,,,,,A,q\r\n\r\nb,,,,,A,r\r\n",
         u"a\t\t\t\t\tA\tq\r\n\t\t\t\t\t\t\r\nb\t\t\t\t\tA\tr\r\n"},
        {"Excel's sep= line", u"sep=;\r\n1,5;2;;;;A;q\r\n", u"1,5\t2\t\t\t\tA\tq\r\n"},
        {"European Excel: semicolons and no comma", u"甲;乙;;;;A;问\r\n丙;丁;;;;B;题\r\n",
         u"甲\t乙\t\t\t\tA\t问\r\n丙\t丁\t\t\t\tB\t题\r\n"},
        {"a comma on the first line keeps the comma", u"a;b,c,,,,A,q\r\n",
         u"a;b\tc\t\t\t\tA\tq\r\n"},
        {"empty file", u"", u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csvToBankText(QString::fromUtf16(c.csv)), QString::fromUtf16(c.bank));
    }
}

TEST(CsvBank, ReadLikeATextBankWithItsEncoding)
{
    QTemporaryDir dir;
    const QString rows = QStringLiteral("北京,上海,,,,A,首都是？\r\n");
    // encoding is the name that readBankFile reports: GBK bytes come back as GB18030, and a
    // byte-order mark shows in the name.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *encoding;
    } cases[] = {
        {"GBK", encodeLegacyText(rows), "GB18030"},
        {"UTF-8", rows.toUtf8(), "UTF-8"},
        {"UTF-8 with BOM", QByteArray("\xEF\xBB\xBF") + rows.toUtf8(), "UTF-8 (BOM)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("题库.csv"));
        QFile f(path);
        // The cases share one path, so Truncate clears the bytes of the case before.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        // Closed by hand because f is still in scope when the file is read; unflushed bytes would
        // be missed.
        f.close();
        const BankFileRead read = readBankFile(path);
        EXPECT_EQ(read.kind, BankKind::Csv);
        EXPECT_EQ(read.encoding, QLatin1String(c.encoding));
        ASSERT_TRUE(read.text.has_value());
        const QuestionTable table = buildQuestionTable(*read.text);
        // Trimmed, so these checks cover the columns and the decoding and leave the filler blanks
        // to the table tests.
        EXPECT_EQ(table.cell(0, 0).trimmed(), QStringLiteral("北京"));
        EXPECT_EQ(table.cell(0, 5).trimmed(), QStringLiteral("A"));
        EXPECT_EQ(table.cell(0, 6).trimmed(), QStringLiteral("首都是？"));
    }
}

// Tab-separated exports of LibreOffice and Python quote the fields that hold a line break
// or a quote; the bank shows the field, not its quoting, and a line break inside stays
// inside its question.
TEST(TextBank, QuotedFieldsOfSpreadsheetExportsReadAsTheirText)
{
    QString source = qEnvironmentVariable("QUIZMARA_SOURCE_DIR");
    if (source.isEmpty())
        source = QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
    for (const char *file : {"quoted-python.txt", "quoted-libreoffice.txt"}) {
        SCOPED_TRACE(file);
        const QString path = source + QStringLiteral("/tests/fixtures/text/") + QLatin1String(file);
        ASSERT_TRUE(QFile::exists(path)) << qPrintable(path);
        const BankFileRead read = readBankFile(path);
        ASSERT_TRUE(read.text);
        const QuestionTable table = buildQuestionTable(*read.text);
        // Five rows and the blank one after the last line end: no row was split.
        EXPECT_EQ(table.rowCount(), 6);
        EXPECT_EQ(table.cell(1, 6),
                  QStringLiteral("阅读下面的诗句：\n床前明月光，疑是地上霜。\n作者是谁？ "));
        EXPECT_EQ(table.cell(2, 6), QStringLiteral("他说\"安全\",好 "));
        EXPECT_EQ(table.cell(3, 0), QStringLiteral("北京"));
        EXPECT_EQ(table.cell(3, 6), QStringLiteral("中国的首都是哪座城市？ "));
        EXPECT_EQ(table.cell(4, 0), QStringLiteral("\"引号\"开头"));
        EXPECT_EQ(table.cell(4, 5), QStringLiteral("B"));
    }
}

TEST(TextBank, OnlyAQuoteAtTheStartOfAFieldQuotes)
{
    const struct {
        const char *name;
        const char16_t *text;
        const char16_t *bank;
    } cases[] = {
        {"no quotes: as it is", u"a\tb\r\nc\nd", u"a\tb\r\nc\nd"},
        {"a quote inside a field stays", u"他说\"好\"\tA\r\n", u"他说\"好\"\tA\r\n"},
        {"quoted field with a line break", u"x\t\"1\r\n2\"\tQ\r\ny", u"x\t1\n2\tQ\r\ny"},
        {"LF rows, LF inside quotes", u"\"a\nb\"\tc\nd\te\n", u"a\nb\tc\r\nd\te\r\n"},
        {"doubled quotes and a TAB inside", u"\"他说\"\"安全\"\"\t好\"\tA", u"他说\"安全\" 好\tA"},
        {"text after the closing quote", u"\"安全\"第一\tA", u"安全第一\tA"},
        {"a quote that never closes is kept", u"\"没有结束\tA\r\nB", u"\"没有结束\tA\r\nB"},
        {"empty quoted field", u"\"\"\tA", u"\tA"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tabTextToBankText(QString::fromUtf16(c.text)), QString::fromUtf16(c.bank))
            << c.name;
}

// The bank's cells decoded one by one onto one text give what decoding their rows whole
// gives, once TABs in cells are spaces and CR LFs line feeds: every two-byte pair,
// four-byte characters, line ends, and bytes that are no character, in cells of random
// mixes. Each cell also tells whether it holds anything but spaces, TABs and line ends.
TEST(BankText, CellsDecodeAsTheirRowsDo)
{
    const QList<QByteArray> special = {
        "a", "\t", " ", "1912", "\r\n", "\r", "\n", "\x7F", "\x01", "\x80", "\xFF", "\x81\x7F",
        "\x81", encodeGb18030(u"¥"), encodeGb18030(QString::fromUcs4(U"\U00020000")),
        encodeGb18030(u"€"), encodeGb18030(u"\uE5E5"), "\x84\x31\xA5\x30"};
    QList<QByteArray> pieces = special;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            pieces.append(QByteArray{char(lead), char(trail)});
    // Each piece a cell of its own, then rows of random cells.
    QList<QList<QByteArray>> rows;
    for (const QByteArray &p : pieces)
        rows.append({p});
    quint32 seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int r = 0; r < 3000; ++r) {
        QList<QByteArray> row;
        for (int c = int(next() % 8); c >= 0; --c) {
            QByteArray cell;
            // As many of the few special pieces as of all the pairs: line ends after
            // four-byte characters and bytes that are no character.
            for (int k = int(next() % 6); k > 0; --k) {
                const QList<QByteArray> &from = next() % 2 ? special : pieces;
                cell += from[qsizetype(next() % quint32(from.size()))];
            }
            row.append(cell);
        }
        rows.append(row);
    }
    // A cell's bytes as the bank keeps them, before decoding.
    auto kept = [](QByteArray cell) {
        return cell.replace("\r\n", "\n").replace('\t', ' ');
    };
    Gb18030Rows decoder;
    GrowingText byCells;
    QByteArray whole;
    int wrongText = 0;
    for (const QList<QByteArray> &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0) {
                byCells.append(u"\t");
                whole += '\t';
            }
            const bool text = decoder.appendCell(byCells, row[c]);
            const bool expected = row[c].toStdString().find_first_not_of(" \t\r\n") != std::string::npos;
            if (text != expected && wrongText++ < 3)
                ADD_FAILURE() << "cell " << row[c].toHex().constData() << ": text " << text;
            whole += kept(row[c]);
        }
        byCells.append(u"\r\n");
        whole += "\r\n";
    }
    const QString expected = decodeGb18030(whole);
    const QString decoded = byCells.take();
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
    // A few that must come out as characters, not replacements.
    EXPECT_TRUE(expected.contains(QString::fromUcs4(U"\U00020000")));
    EXPECT_TRUE(expected.contains(u"¥") && expected.contains(u"€"));
    EXPECT_EQ(byCells.size(), 0) << "taken";
}

// Every cell of every bank among the fixtures is what the bank format says: the row with
// the filler " \t  \t" and seven times " \t" appended, split at TAB; column 8 is never
// written. The table keeps spans of the text, so this is the check on all of them.
TEST(QuestionTable, EveryFixtureBankReadsAsItsRowsSplitWithTheFiller)
{
    QString source = qEnvironmentVariable("QUIZMARA_SOURCE_DIR");
    if (source.isEmpty())
        source = QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
    int banks = 0;
    QDirIterator it(source + QStringLiteral("/tests/fixtures"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QRegularExpression(QStringLiteral("\\.(xls|xlsx|xlsm|csv|txt)$"),
                                              QRegularExpression::CaseInsensitiveOption)))
            continue;
        const BankFileRead read = readBankFile(path);
        if (!read.text || read.text->isEmpty() || read.unreadableWorkbook)
            continue;
        SCOPED_TRACE(qPrintable(path));
        ++banks;
        EXPECT_EQ(cellsNotAsTheFormatSays(*read.text), 0);
    }
    // The workbooks of every writer, text and CSV banks.
    EXPECT_GT(banks, 30);
}
