#include "common/textfile.h"
#include "questions/bankcheck.h"
#include "questions/workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

namespace
{

QString projectFixture(const QString &rel)
{
    QString source = qEnvironmentVariable("QUIZMARA_SOURCE_DIR");
    if (source.isEmpty())
        source = QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
    return source + QStringLiteral("/tests/fixtures/") + rel;
}

// One expected problem. Rows count from 1, as in the messages, whereas QuestionTable::cell counts
// from 0; error is false for a warning.
struct Found {
    int row;
    bool error;
    const char16_t *says; // a part of the message
};

// Replaces whatever the file held. The bytes are flushed when f is destroyed on return, so a
// caller can check the file straight away. A failed ASSERT_TRUE leaves only this helper; the
// calling test runs on.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(BankCheck, ProblemsOfQuestionsAsATable)
{
    const struct {
        const char *name;
        const char16_t *bank;
        std::vector<Found> found;
    } cases[] = {
        {"a sound bank",
         u"北京\t上海\t\t\t\tA\t首都是？\r\n\t\t\t\t\t长江\t最长的河是____"
         u"。\r\n甲\t乙\t丙\t\t\tAC\t哪些对？\r\n",
         {}},
        {"no question text",
         u"甲\t乙\t\t\t\tA\t问一\r\n甲\t乙\t\t\t\tB\t  \r\n",
         {{2, true, u"没有题目"}}},
        {"no answer", u"甲\t乙\t\t\t\t\t问一\r\n", {{1, true, u"没有正确答案"}}},
        {"an answer naming an empty option",
         u"甲\t乙\t\t\t\tD\t问一\r\n",
         {{1, true, u"D不是这道题的选项"}}},
        {"a letter past E", u"甲\t乙\t丙\t丁\t戊\tF\t问一\r\n", {{1, true, u"F不是"}}},
        {"lower case and separators name options", u"甲\t乙\t丙\t\t\ta、c\t问一\r\n", {}},
        {"letters without options", u"\t\t\t\t\tA\t问一\r\n", {{1, false, u"没有选项"}}},
        {"a written answer", u"\t\t\t\t\t3\t一加二？\r\n\t\t\t\t\tDNA\t遗传物质的缩写？\r\n", {}},
        {"five letters name options, six are a word",
         u"甲\t乙\t丙\t\t\ta,b,c,d,e\t问一\r\n\t\t\t\t\tABCDEA\t问二\r\n"
         u"\t\t\t\t\tabcdef\t问三\r\n",
         {{1, true, u"中的DE不是"}}},
        {"the same question twice",
         u"甲\t\t\t\t\tA\t问一\r\n乙\t\t\t\t\tA\t问一\r\n",
         {{2, false, u"第1行"}}},
        {"a question three times, once with spaces around it: each names the first row",
         u"甲\t\t\t\t\tA\t问一\r\n乙\t\t\t\t\tA\t问二\r\n丙\t\t\t\t\tA\t 问一 \r\n"
         u"丁\t\t\t\t\tA\t问一\r\n",
         {{3, false, u"第1行"}, {4, false, u"第1行"}}},
        {"a blank row between questions",
         u"甲\t\t\t\t\tA\t问一\r\n\t\t\t\t\t\t\r\n乙\t\t\t\t\tA\t问二\r\n\r\n\r\n",
         {{2, false, u"空行"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BankProblem> got =
            checkQuestionTable(buildQuestionTable(QString::fromUtf16(c.bank)));
        ASSERT_EQ(got.size(), c.found.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].row, c.found[i].row);
            EXPECT_EQ(got[i].error, c.found[i].error);
            EXPECT_TRUE(got[i].message.contains(QString::fromUtf16(c.found[i].says)))
                << got[i].message.toStdString();
        }
    }
}

// Repeats over a bank of some hundred rows, against the plain rule (each repeat names the
// first row of its text): blank rows, questions with spaces around them and the rows
// after the last question among them.
TEST(BankCheck, RepeatsAcrossALongBankNameTheirFirstRow)
{
    QString bank;
    std::vector<std::pair<int, int>> expected; // (row, first row of its text)
    QHash<QString, int> firstOf;
    const int rows = 600;
    for (int row = 1; row <= rows; ++row) {
        if (row % 97 == 0) {
            bank += QStringLiteral("\t\t\t\t\t\t\r\n"); // a blank row
            continue;
        }
        const QString q = QStringLiteral("问%1").arg((row * 37) % 211);
        bank += QStringLiteral("甲\t\t\t\t\tA\t") + (row % 5 ? q : u' ' + q + u' ') +
                QStringLiteral("\r\n");
        if (const auto it = firstOf.constFind(q); it != firstOf.constEnd())
            expected.push_back({row, *it});
        else
            firstOf.insert(q, row);
    }
    bank += QStringLiteral("\r\n\r\n");
    std::vector<std::pair<int, int>> got;
    for (const BankProblem &p : checkQuestionTable(buildQuestionTable(bank))) {
        if (p.message.contains(QStringLiteral("空行")))
            continue;
        const int at = p.message.indexOf(QStringLiteral("第"));
        ASSERT_GE(at, 0) << p.message.toStdString();
        got.push_back({p.row, p.message.mid(at + 1).section(QStringLiteral("行"), 0, 0).toInt()});
    }
    EXPECT_GT(expected.size(), 300u);
    EXPECT_EQ(got, expected);
}

// Fields are compared as the host reads them, white space around them left out: a
// question with any character of Unicode's white space around it repeats the same
// question without it, and one with any other character around it does not. Every
// UTF-16 unit but the TAB and the line ends (which cut fields and rows), before and
// after the question; and an answer with it around still names option A.
TEST(BankCheck, WhiteSpaceAroundAFieldIsAnyUnicodeSpaceAndNothingElse)
{
    QString bank = QStringLiteral("甲\t\t\t\t\tA\t题\r\n");
    std::vector<char16_t> units;
    for (char32_t u = 1; u <= 0xFFFF; ++u)
        if (u != u'\t' && u != u'\n' && u != u'\r' && !QChar::isSurrogate(u))
            units.push_back(char16_t(u));
    for (const char16_t u : units) {
        const QChar c(u);
        bank += QStringLiteral("甲\t\t\t\t\t") + c + u'A' + c + u'\t' + c + QStringLiteral("题") + c +
                QStringLiteral("\r\n");
    }
    int wrong = 0;
    size_t repeats = 0, spaces = 0;
    std::vector<bool> repeated(units.size() + 2, false), answerWrong(units.size() + 2, false);
    for (const BankProblem &p : checkQuestionTable(buildQuestionTable(bank))) {
        if (p.row < 2 || p.row > int(units.size()) + 1)
            continue;
        if (p.message.contains(QStringLiteral("重复")))
            repeated[size_t(p.row)] = true;
        else
            answerWrong[size_t(p.row)] = true;
    }
    for (size_t i = 0; i < units.size(); ++i) {
        const bool space = QChar(units[i]).isSpace();
        spaces += space;
        repeats += repeated[i + 2];
        if (repeated[i + 2] != space && wrong++ < 3)
            ADD_FAILURE() << "U+" << std::hex << unsigned(units[i]) << (space ? " is" : " is not")
                          << " white space";
        // The answer reads as the letter A (an option that exists) exactly when it trims to it.
        if (space && answerWrong[i + 2] && wrong++ < 3)
            ADD_FAILURE() << "answer around U+" << std::hex << unsigned(units[i]);
    }
    EXPECT_GT(spaces, 20u) << "the spaces of Unicode, not only ASCII's";
    EXPECT_EQ(repeats, spaces);
}

TEST(BankCheck, AQuestionTooLongForThePageIsAWarning)
{
    const QuestionTable table = buildQuestionTable(
        QStringLiteral("甲\t乙\t\t\t\tA\t短\r\n甲\t乙\t\t\t\tA\t很长很长的题目\r\n"));
    QStringList asked;
    // The callback answers whether a question fits the page. Here fewer than 3 characters fit: 短
    // has 1 and passes, 很长很长的题目 has 7 and gives the warning for row 2. It gets all five options,
    // empty ones included, and cells may carry filler spaces, hence the trimming.
    const auto got = checkQuestionTable(
        table, [&](const QString &q, const QStringList &options, const QString &answer) {
            asked << q.trimmed();
            EXPECT_EQ(options.size(), 5);
            EXPECT_EQ(answer.trimmed(), QStringLiteral("A"));
            return q.trimmed().size() < 3;
        });
    EXPECT_EQ(asked, (QStringList{QStringLiteral("短"), QStringLiteral("很长很长的题目")}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].row, 2);
    EXPECT_FALSE(got[0].error);
}

TEST(BankCheck, FilesThatAreNoBankAndFolders)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("照片.txt"));
    // The .txt ending does not make this a bank; the content has to read as text.
    write(picture, QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000"));
    BankCheck c = checkBankFile(picture);
    EXPECT_FALSE(c.readable);
    ASSERT_EQ(c.problems.size(), 1u);
    EXPECT_TRUE(c.problems[0].message.contains(QStringLiteral("不是题库")));

    // An empty file is readable but has an error, unlike the missing file below, which is not
    // readable at all.
    const QString empty = dir.filePath(QStringLiteral("空.txt"));
    write(empty, QByteArray());
    c = checkBankFile(empty);
    EXPECT_TRUE(c.readable);
    EXPECT_EQ(c.errorCount(), 1);

    EXPECT_FALSE(checkBankFile(dir.filePath(QStringLiteral("没有.csv"))).readable);

    // A UTF-16 bank holds NUL bytes and is still text.
    const QString utf16 = dir.filePath(QStringLiteral("u16.txt"));
    // The mark FF FE announces little-endian, which matches the in-memory units copied below on a
    // little-endian machine. The length is given explicitly, two bytes per unit, because the zero
    // bytes in tabs and letters would end a C string early.
    QByteArray bytes("\xFF\xFE");
    const QString text = QStringLiteral("甲\t\t\t\t\tA\t问\r\n");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    write(utf16, bytes);
    c = checkBankFile(utf16);
    EXPECT_TRUE(c.readable);
    EXPECT_EQ(c.encoding, QStringLiteral("UTF-16LE (BOM)"));
    EXPECT_EQ(c.questions, 1);

    // A folder of picture and audio-video questions: each needs its answer file.
    const QString folder = dir.filePath(QStringLiteral("图片题"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the first and third names are questions, so the capitals in .MP3 do not matter. The
    // answer file is the full name plus .txt: 找不同.bmp has one, 猜歌名.MP3 does not, and the other
    // files are passed over without a problem.
    for (const char *name :
         {"找不同.bmp", "找不同.bmp.txt", "猜歌名.MP3", "说明.doc", ".~lock.x#", "旧.bmp.已答"})
        write(folder + QLatin1Char('/') + QString::fromUtf8(name), "x");
    c = checkBankFile(folder);
    EXPECT_EQ(c.kind, QStringLiteral("folder"));
    EXPECT_EQ(c.questions, 2);
    ASSERT_EQ(c.problems.size(), 1u);
    EXPECT_TRUE(c.problems[0].error);
    EXPECT_TRUE(c.problems[0].message.contains(QStringLiteral("猜歌名.MP3.txt")));
}

TEST(BankCheck, JsonGivesTheTableAsTheBoardUsesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("题库.csv"));
    // The answer E names the empty fifth option, which yields the single error expected in row 1
    // further down.
    write(path, encodeLegacyText(QStringLiteral("北京,上海,,,,E,首都是？\r\n")));
    const BankCheck c = checkBankFile(path);
    const QJsonObject o = QJsonDocument::fromJson(bankCheckJson(c)).object();
    EXPECT_EQ(o.value(QStringLiteral("file")).toString(), path);
    EXPECT_EQ(o.value(QStringLiteral("kind")).toString(), QStringLiteral("csv"));
    EXPECT_EQ(o.value(QStringLiteral("encoding")).toString(), QStringLiteral("GB18030"));
    EXPECT_EQ(o.value(QStringLiteral("questions")).toInt(), 1);
    const QJsonArray table = o.value(QStringLiteral("table")).toArray();
    // The row and the empty one after the final line end, nine columns each, filler kept.
    ASSERT_EQ(table.size(), c.table.rowCount());
    ASSERT_EQ(table.size(), 2);
    for (int r = 0; r < table.size(); ++r) {
        ASSERT_EQ(table[r].toArray().size(), 9);
        for (int col = 0; col < 9; ++col)
            EXPECT_EQ(table[r].toArray()[col].toString(), c.table.cell(r, col));
    }
    // The trailing space is not in the file; it is filler added to the cell, and the JSON must
    // pass it on unchanged.
    EXPECT_EQ(table[0].toArray()[6].toString(), QStringLiteral("首都是？ "));
    const QJsonArray problems = o.value(QStringLiteral("problems")).toArray();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].toObject().value(QStringLiteral("severity")).toString(),
              QStringLiteral("error"));
    EXPECT_EQ(problems[0].toObject().value(QStringLiteral("row")).toInt(), 1);

    const QString report = bankCheckReport(c);
    EXPECT_TRUE(report.contains(QStringLiteral("【错误】第1行："))) << report.toStdString();
}

TEST(BankCheck, AnXlsxBankReadsAsItsXlsTwin)
{
    // The two files were saved by one program from one source.
    const BankCheck xlsx = checkBankFile(projectFixture(QStringLiteral("xlsx/bank-zh.xlsx")));
    const BankCheck xls = checkBankFile(projectFixture(QStringLiteral("xls/bank-zh.xls")));
    ASSERT_TRUE(xlsx.readable);
    EXPECT_EQ(xlsx.kind, QStringLiteral("workbook"));
    EXPECT_EQ(xlsx.questions, 31); // the header row counts: it is question 1
    ASSERT_EQ(xlsx.table.rowCount(), xls.table.rowCount());
    for (int r = 0; r < xls.table.rowCount(); ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(xlsx.table.cell(r, c), xls.table.cell(r, c)) << r << "," << c;
}

// What the check says of workbooks the library cannot read whole, and of formulas saved
// without their result.
TEST(BankCheck, WorkbooksReadPartwayOrNotAtAll)
{
    const struct {
        const char *file;
        bool readable;
        Found first; // the first problem reported
    } cases[] = {
        {"bad/sst-index-row21.xls", true, {21, true, u"工作簿已损坏：读到这一行时出错"}},
        {"bad/password.xls", false, {0, true, u"设置了打开密码"}},
        {"bad-xlsx/password-agile.xlsx", false, {0, true, u"设置了打开密码"}},
        {"bad-xlsx/bad-cell-ref.xlsx", false, {0, true, u"工作簿已损坏，读不出任何题目"}},
        {"bad-xlsx/external-entity.xlsx", false, {0, true, u"工作簿已损坏，读不出任何题目"}},
        {"bad-xlsx/broken-relationship.xlsx", false, {0, true, u"工作簿已损坏，读不出任何题目"}},
        {"bad-xlsx/gbk-in-utf8-part.xlsx", false, {0, true, u"工作簿已损坏，读不出任何题目"}},
        {"bad/text-renamed.xls", false, {0, true, u"不是可读取的Excel工作簿"}},
        {"display/display-openpyxl.xlsx", true, {1, false, u"A列是公式，但文件里没有它的计算结果"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const BankCheck check = checkBankFile(projectFixture(QString::fromLatin1(c.file)));
        EXPECT_EQ(check.readable, c.readable);
        ASSERT_FALSE(check.problems.empty());
        EXPECT_EQ(check.problems[0].row, c.first.row);
        EXPECT_EQ(check.problems[0].error, c.first.error);
        EXPECT_TRUE(check.problems[0].message.contains(QString::fromUtf16(c.first.says)))
            << qPrintable(check.problems[0].message);
    }
    // A bank read partway keeps the questions before the damage.
    const BankCheck partly = checkBankFile(projectFixture(QStringLiteral("bad/sst-index-row21.xls")));
    EXPECT_EQ(partly.questions, 20);
    EXPECT_TRUE(bankCheckJson(partly).contains("\"detail\":\"Workbook stream"));
}

// A FIFO named like a bank or an answer file is no file to read: opening it would wait
// for a writer forever. Each read runs aside; if it has not returned after a generous
// wait, the FIFO is opened for writing to set it free and the case fails.
TEST(BankCheck, FifosAreRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    auto unblocked = [](const QString &fifo, const std::function<void()> &read) {
        auto done = std::async(std::launch::async, read);
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return true;
        // Each open of the FIFO waits for a writer of its own.
        while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        return false;
    };
    for (const char *name : {"题库.csv", "题库.txt", "题库.xlsx", "题库.xls", "猜歌名.mp3.txt"}) {
        SCOPED_TRACE(name);
        const QString fifo = dir.filePath(QString::fromUtf8(name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        EXPECT_FALSE(isRegularFile(fifo));
        BankCheck check;
        EXPECT_TRUE(unblocked(fifo, [&] { check = checkBankFile(fifo); }));
        EXPECT_FALSE(check.readable);
        BankFileRead read;
        EXPECT_TRUE(unblocked(fifo, [&] { read = readBankFile(fifo); }));
        EXPECT_TRUE(!read.text || read.unreadableWorkbook);
        std::optional<QString> text = QStringLiteral("not read");
        EXPECT_TRUE(unblocked(fifo, [&] { text = readTextFile(fifo); }));
        EXPECT_FALSE(text);
    }
}

// A text or CSV file larger than a bank can be is refused after reading one byte past the
// bound, whatever it holds (here a sparse file of 65 MiB that costs no disk).
TEST(BankCheck, TextBanksPastTheBankLimitAreRefused)
{
    QTemporaryDir dir;
    for (const char *name : {"大.txt", "大.csv"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("甲\t乙\t\t\t\tA\t问\r\n");
        ASSERT_TRUE(f.resize(kMaxBankBytes + 1));
        f.close();
        const BankFileRead read = readBankFile(path);
        EXPECT_TRUE(read.tooLarge);
        EXPECT_FALSE(read.text);
        EXPECT_EQ(bankRefusalText(path, read), bankTooLargeText(QString::fromUtf8(name), 0));
        const BankCheck check = checkBankFile(path);
        EXPECT_FALSE(check.readable);
        ASSERT_EQ(check.problems.size(), 1u);
        EXPECT_TRUE(check.problems[0].message.contains(QStringLiteral("文件太大")));
        // One byte less is a bank.
        ASSERT_TRUE(QFile::resize(path, kMaxBankBytes));
        EXPECT_TRUE(readBankFile(path).text);
    }
}
