/*
 * Checks that points in the eighth column of a question bank come through from file to table in
 * each of three formats. The same four rows are written as tab-separated, comma-separated and
 * workbook files, read back with readBankFile and buildQuestionTable, and the eighth cell of each
 * row goes to bankPoints. A second test writes seven columns and compares the whole bank text, so
 * that support for the extra column cannot alter such banks. The last test gives bankPoints single
 * cells. Entry r of kPoints is the expected result for row r of kWithPoints, so the two must
 * change together.
 */
#include "common/textfile.h"
#include "questions/bankfile.h"
#include "questions/csvbank.h"
#include "questions/questiontable.h"
#include "show/scores.h"
#include "tabulix/include/tabulix.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

// Rows as cells A to H; an empty H is no cell at all.
using Rows = std::vector<std::vector<QString>>;

const Rows kWithPoints = {
    {QStringLiteral("北京"),
     QStringLiteral("上海"),
     {},
     {},
     {},
     QStringLiteral("A"),
     QStringLiteral("首都是？"),
     QStringLiteral("20")},
    {QStringLiteral("对"),
     QStringLiteral("错"),
     {},
     {},
     {},
     QStringLiteral("A"),
     QStringLiteral("地球是圆的"),
     {}},
    {{},
     {},
     {},
     {},
     {},
     QStringLiteral("长江"),
     QStringLiteral("最长的河"),
     QStringLiteral("分值")},
    {{}, {}, {}, {}, {}, QStringLiteral("8"), QStringLiteral("二的三次方"), QStringLiteral("5")},
};
// A blank cell and the heading word 分值 both expect no value rather than 0.
const std::vector<std::optional<int>> kPoints = {20, std::nullopt, std::nullopt, 5};

// Nothing is quoted, so this holds only for cells without commas, quotes or line breaks. Every row
// needs at least the given number of columns, because the index is unchecked.
QString csvOf(const Rows &rows, int columns)
{
    QString csv;
    for (const auto &row : rows) {
        QStringList fields;
        for (int c = 0; c < columns; ++c)
            fields.append(row[size_t(c)]);
        csv += fields.join(u',') + QStringLiteral("\r\n");
    }
    return csv;
}

// A BIFF8 workbook with the cells, written by the workbook library beside the tests.
bool writeWorkbook(const QString &path, const Rows &rows, int columns)
{
    QLibrary lib(QCoreApplication::applicationDirPath() + QStringLiteral("/libtabulix.so"));
    if (!lib.load())
        return false;
    auto create = reinterpret_cast<int32_t(TABULIX_CALL *)()>(lib.resolve("CreateObject"));
    auto set = reinterpret_cast<void(TABULIX_CALL *)(int32_t, int32_t, const char *)>(
        lib.resolve("SetCellText"));
    auto save = reinterpret_cast<void(TABULIX_CALL *)(const char *)>(lib.resolve("SaveToExcel"));
    // create() comes last in the chain, so it runs only once all three functions are known to be
    // there; a zero result counts as failure.
    if (!create || !set || !save || !create())
        return false;
    // The library takes the column before the row, both counted from 0.
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < columns; ++c)
            if (!rows[size_t(r)][size_t(c)].isEmpty())
                set(c, r, encodeLegacyText(rows[size_t(r)][size_t(c)]).constData());
    // save returns nothing, so the file's existence is the only sign of success.
    save(encodeLegacyText(path).constData());
    return QFile::exists(path);
}

} // namespace

TEST(BankPoints, TheEighthColumnOfEveryKindOfBank)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("题库.csv"));
    const QString xls = dir.filePath(QStringLiteral("题库.xls"));
    const QString txt = dir.filePath(QStringLiteral("题库.txt"));
    {
        // The inner scope destroys f, which flushes and closes it before the file is read back.
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csvOf(kWithPoints, 8).toUtf8());
    }
    {
        QString text;
        for (const auto &row : kWithPoints) {
            QStringList fields(row.begin(), row.end());
            // Without this, a row with no points would end in a TAB and an empty eighth field
            // instead of stopping at seven.
            if (fields.last().isEmpty())
                fields.removeLast();
            text += fields.join(u'\t') + QStringLiteral("\r\n");
        }
        ASSERT_TRUE(writeTextFile(txt, text));
    }
    ASSERT_TRUE(writeWorkbook(xls, kWithPoints, 8));
    for (const QString &path : {txt, csv, xls}) {
        SCOPED_TRACE(path.toStdString());
        const BankFileRead read = readBankFile(path);
        ASSERT_TRUE(read.text);
        const QuestionTable table = buildQuestionTable(*read.text);
        // The last row ends with CR LF, which adds a blank row to the table, so the count is only
        // a lower bound.
        ASSERT_GE(table.rowCount(), int(kWithPoints.size()));
        for (int r = 0; r < int(kWithPoints.size()); ++r) {
            EXPECT_EQ(bankPoints(table.cell(r, 7)), kPoints[size_t(r)]) << "row " << r;
            // Trimmed because the last field of a row gains a filler blank: where H is missing, G
            // is that last field.
            EXPECT_EQ(table.cell(r, 6).trimmed(), kWithPoints[size_t(r)][6]) << "row " << r;
        }
    }
}

TEST(BankPoints, ABankOfSevenColumnsReadsAsItAlwaysHas)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("七列.csv"));
    const QString xls = dir.filePath(QStringLiteral("七列.xls"));
    const QString sevenCsv = csvOf(kWithPoints, 7);
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sevenCsv.toUtf8());
    }
    ASSERT_TRUE(writeWorkbook(xls, kWithPoints, 7));
    // Seven TAB-separated fields a row, nothing after them.
    QString expected;
    for (const auto &row : kWithPoints) {
        QStringList fields(row.begin(), row.begin() + 7);
        expected += fields.join(u'\t') + QStringLiteral("\r\n");
    }
    EXPECT_EQ(csvToBankText(sevenCsv, true), expected);
    for (const QString &path : {csv, xls}) {
        SCOPED_TRACE(path.toStdString());
        const BankFileRead read = readBankFile(path);
        ASSERT_TRUE(read.text);
        EXPECT_EQ(*read.text, expected);
        const QuestionTable table = buildQuestionTable(*read.text);
        // Seven fields still leave an eighth cell of filler blanks, which must not read as points.
        // The blank last row is covered too.
        for (int r = 0; r < table.rowCount(); ++r)
            EXPECT_EQ(bankPoints(table.cell(r, 7)), std::nullopt) << "row " << r;
    }
}

TEST(BankPoints, WhatCountsAsPoints)
{
    // The value decides, not the spelling: "20.0" and "1e2" give 20 and 100, while "2.5" is not
    // whole. 10000 is still accepted; 0 and 10001 are not.
    const struct {
        const char16_t *cell;
        std::optional<int> points;
    } cases[] = {
        {u"10", 10}, {u" 15  ", 15}, {u"20.0", 20}, {u"10000", 10000}, {u"", {}},
        {u"  ", {}}, {u"0", {}},     {u"-5", {}},   {u"2.5", {}},      {u"10001", {}},
        {u"十", {}}, {u"分值", {}},  {u"1e2", 100}, {u"abc", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bankPoints(QString::fromUtf16(c.cell)), c.points)
            << QString::fromUtf16(c.cell).toStdString();
}
