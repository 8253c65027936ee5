#include "common/legacycodec.h"
#include "questions/bankfile.h"
#include "questions/questiontable.h"
#include "questions/workbook.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "tests/support/fakes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// The workbook fixtures of the project.
QString fixture(const QString &rel)
{
    QString source = qEnvironmentVariable("QUIZMARA_SOURCE_DIR");
    if (source.isEmpty())
        source = QCoreApplication::applicationDirPath() + QStringLiteral("/../.."); // build/bin
    return source + QStringLiteral("/tests/fixtures/") + rel;
}

// The bank text the fixture's description says the import must give: per sheet row the
// texts of columns A to G joined with TAB, each row ending with CR LF.
QString expectedBankText(const QString &jsonPath)
{
    QFile f(jsonPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject sheet =
        QJsonDocument::fromJson(f.readAll()).object()[QStringLiteral("sheets")][0].toObject();
    std::map<std::pair<int, int>, QString> cells;
    for (const QJsonValue v : sheet[QStringLiteral("cells")].toArray()) {
        const QJsonObject c = v.toObject();
        cells[{c[QStringLiteral("r")].toInt(), c[QStringLiteral("c")].toInt()}] =
            c[QStringLiteral("text")].toString();
    }
    QString text;
    for (int r = 0; r < sheet[QStringLiteral("row_count")].toInt(); ++r) {
        QStringList row;
        for (int c = 0; c < 7; ++c)
            row << cells[{r, c}];
        text += row.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    return text;
}

// Points the import at a library file for the life of one test.
class LibraryOverride
{
public:
    explicit LibraryOverride(const QString &file)
    {
        qputenv("QUIZMARA_TABULIX", file.toLocal8Bit());
    }
    ~LibraryOverride() { qunsetenv("QUIZMARA_TABULIX"); }
};

// Records the status label's text each time it is painted.
class PaintedTexts : public QObject
{
public:
    explicit PaintedTexts(QLabel *label) : m_label(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && (texts.isEmpty() || texts.last() != m_label->text()))
            texts << m_label->text();
        return false;
    }

private:
    QLabel *m_label;
};

// Records the status label's text at every event pass, and moves the clock on by `step`
// seconds after each: an event that posts itself again is delivered once a pass.
class PassTexts : public QObject
{
public:
    PassTexts(QLabel *label, ManualClock &clock, double step)
        : m_label(label), m_clock(clock), m_step(step)
    {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    QStringList texts;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        texts << m_label->text();
        m_clock.t += m_step;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

private:
    QLabel *m_label;
    ManualClock &m_clock;
    double m_step;
};

// A workbook package of stored (uncompressed) parts, as small as the library reads: the
// first sheet is `sheet`, the shared strings `strings`.
QByteArray storedWorkbook(const QByteArray &sheet, const QByteArray &strings)
{
    auto crc32 = [](const QByteArray &d) {
        static const std::vector<quint32> table = [] {
            std::vector<quint32> t(256);
            for (quint32 i = 0; i < 256; ++i) {
                quint32 c = i;
                for (int k = 0; k < 8; ++k)
                    c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[i] = c;
            }
            return t;
        }();
        quint32 c = 0xFFFFFFFFu;
        for (const char b : d)
            c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
        return c ^ 0xFFFFFFFFu;
    };
    auto le = [](QByteArray &o, quint64 v, int n) {
        for (int i = 0; i < n; ++i)
            o.append(char((v >> (8 * i)) & 0xFF));
    };
    const std::pair<QByteArray, QByteArray> parts[] = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" "
                        "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook><sheets><sheet name=\"s\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sst.xml\"/></Relationships>"},
        {"xl/sheet1.xml", sheet},
        {"xl/sst.xml", strings},
    };
    QByteArray file, central;
    for (const auto &[name, data] : parts) {
        const quint32 offset = quint32(file.size());
        const quint32 crc = crc32(data);
        for (QByteArray *o : {&file, &central}) {
            const bool c = o == &central;
            le(*o, c ? 0x02014b50 : 0x04034b50, 4);
            if (c)
                le(*o, 20, 2);
            le(*o, 20, 2); // version needed
            le(*o, 0, 2);  // flags
            le(*o, 0, 2);  // stored
            le(*o, 0, 4);  // time and date
            le(*o, crc, 4);
            le(*o, quint64(data.size()), 4);
            le(*o, quint64(data.size()), 4);
            le(*o, quint64(name.size()), 2);
            le(*o, 0, 2);
            if (c) {
                le(*o, 0, 6); // comment length, disk, internal attributes
                le(*o, 0, 4); // external attributes
                le(*o, offset, 4);
            }
            o->append(name);
        }
        file.append(data);
    }
    const quint32 centralAt = quint32(file.size());
    file.append(central);
    le(file, 0x06054b50, 4);
    le(file, 0, 4);
    le(file, std::size(parts), 2);
    le(file, std::size(parts), 2);
    le(file, quint64(central.size()), 4);
    le(file, centralAt, 4);
    le(file, 0, 2);
    return file;
}

} // namespace

TEST(WorkbookImport, TheFixtureBankGivesItsTableWithAStatusPerRow)
{
    const QString xls = fixture(QStringLiteral("xls/bank-zh.xls"));
    ASSERT_TRUE(QFile::exists(xls)) << qPrintable(xls);
    const QString expected = expectedBankText(fixture(QStringLiteral("xls/bank-zh.json")));
    ASSERT_EQ(expected.count(QStringLiteral("\r\n")), 31);
    ASSERT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/libtabulix.so"))
        << "the library is found beside the program";

    // The reader alone: the text, and one call per row in order.
    QList<int> rows;
    const std::optional<QString> text = readWorkbookBank(xls, [&](int r) { rows << r; });
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, expected);
    ASSERT_EQ(rows.size(), 31);
    EXPECT_EQ(rows.front(), 0);
    EXPECT_EQ(rows.back(), 30);

    // Through the settings screen: the status label is set for every row and the events
    // run once a row, but it is repainted at most once a frame. Here each pass takes 5 ms,
    // so a frame (1/60 s) has passed every fourth row.
    TestInstall install;
    Contest &contest = install.contest();
    SettingsScreen &s = contest.settings();
    BankBoard &board = BankBoard::of(contest);
    auto *status = s.findChild<QLabel *>(QStringLiteral("Label15"));
    s.show();
    QCoreApplication::processEvents();
    PaintedTexts painted(status);
    PassTexts passes(status, install.clock, 0.005);
    install.prompter.files.push_back(xls);
    ASSERT_TRUE(board.openBank());
    EXPECT_TRUE(install.prompter.messages.isEmpty());
    QStringList perRow, everyFourth;
    for (int r = 0; r < 31; ++r) {
        perRow << QStringLiteral("状态：正在合并第：") + QString::number(r) + QStringLiteral("行");
        if (r % 4 == 0)
            everyFourth << perRow.last();
    }
    EXPECT_EQ(passes.texts, perRow);
    EXPECT_EQ(status->text(), QStringLiteral("状态：题库打开"));
    QCoreApplication::processEvents();
    EXPECT_EQ(painted.texts, everyFourth + QStringList{QStringLiteral("状态：题库打开")});
    EXPECT_TRUE(status->updatesEnabled());

    const QuestionTable &table = board.questionTable();
    EXPECT_EQ(table.rowCount(), 32); // a blank row after the last sheet row
    EXPECT_EQ(table.cell(0, 6), QStringLiteral("题目 "));
    EXPECT_EQ(table.cell(3, 0), QStringLiteral("1912")); // a number arrives as its text
    EXPECT_EQ(table.cell(7, 5), QStringLiteral("3"));
    EXPECT_EQ(table.cell(1, 4), QString()); // an option left empty
    EXPECT_EQ(table.cell(2, 6), QStringLiteral("我国最长的河流是哪一条？ "));
    EXPECT_TRUE(table.cell(26, 6).contains(QLatin1Char('\n'))); // a line break in a cell
    EXPECT_EQ(table.cell(31, 0), QStringLiteral(" "));
}

TEST(WorkbookImport, EveryCellStaysInItsColumnWhateverItHolds)
{
    // Latin-1 letters, a line feed, a TAB and quotes inside cells; numbers and booleans.
    const QString xls = fixture(QStringLiteral("xls/labels-sheetjs.xls"));
    ASSERT_TRUE(QFile::exists(xls)) << qPrintable(xls);
    QString expected = expectedBankText(fixture(QStringLiteral("xls/labels-sheetjs.json")));
    ASSERT_TRUE(expected.contains(QStringLiteral("制表符\t之后")));
    expected.replace(QStringLiteral("制表符\t之后"), QStringLiteral("制表符 之后"));
    // The bank shows what the sheet shows: General writes a large number with its sign.
    ASSERT_TRUE(expected.contains(QStringLiteral("\t1E20\t")));
    expected.replace(QStringLiteral("\t1E20\t"), QStringLiteral("\t1E+20\t"));
    EXPECT_EQ(readWorkbookBank(xls, {}), expected);

    const QuestionTable table = buildQuestionTable(expected);
    EXPECT_EQ(table.rowCount(), 5);
    EXPECT_EQ(table.cell(0, 1), QStringLiteral("café au lait"));
    EXPECT_EQ(table.cell(1, 0), QStringLiteral("换行\n第二行"));
    EXPECT_EQ(table.cell(1, 1), QStringLiteral("制表符 之后"));
    EXPECT_EQ(table.cell(1, 2), QStringLiteral("引号\"和'"));
    EXPECT_EQ(table.cell(2, 3), QStringLiteral("1E+20"));
}

TEST(WorkbookImport, FailuresEndAsTheBankOperationsSay)
{
    TestInstall install;
    Contest &contest = install.contest();
    SettingsScreen &s = contest.settings();
    BankBoard &board = BankBoard::of(contest);
    const QString bank = fixture(QStringLiteral("xls/bank-zh.xls"));
    const QString notAWorkbook = fixture(QStringLiteral("bad/text-renamed.xls"));
    ASSERT_TRUE(QFile::exists(notAWorkbook));
    const QString vanished = install.path(QStringLiteral("incoming/gone.xls"));

    const struct {
        const char *name;
        QString library; // empty: the one beside the program
        QString file;
        QString message;
    } cases[] = {
        {"library missing", install.path(QStringLiteral("nowhere/libtabulix.so")), bank,
         bankOpenErrorText()},
        // A library without the workbook functions.
        {"functions missing", QCoreApplication::applicationDirPath() + "/libtabulix_qtui.so", bank,
         bankOpenErrorText()},
        {"not a workbook",
         {},
         notAWorkbook,
         workbookUnreadableText(QStringLiteral("text-renamed.xls"))},
        {"file vanished", {}, vanished, bankOpenErrorText()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LibraryOverride> library;
        if (!c.library.isEmpty()) {
            if (c.library.endsWith(QLatin1String("qtui.so")))
                ASSERT_TRUE(QFile::exists(c.library));
            library.emplace(c.library);
        }
        install.prompter.messages.clear();
        install.prompter.files.push_back(c.file);
        const QString loaded = s.bankSourcePath();
        EXPECT_FALSE(board.openBank());
        EXPECT_EQ(install.prompter.messages, QStringList{c.message});
        // The path fields keep what they held: the file that failed is not taken as the bank.
        EXPECT_EQ(s.bankSourcePath(), loaded);
        EXPECT_TRUE(board.questionTable().isEmpty());

        // Reloading a bank whose path names the file says the same.
        install.prompter.messages.clear();
        s.findChild<QLineEdit *>(QStringLiteral("Text12"))->setText(c.file);
        EXPECT_FALSE(board.reopenBank());
        EXPECT_EQ(install.prompter.messages, QStringList{c.message});
    }

    // Once the library is back, the same screen imports.
    install.prompter.messages.clear();
    install.prompter.files.push_back(bank);
    EXPECT_TRUE(board.openBank());
    EXPECT_EQ(board.questionTable().rowCount(), 32);
}

// A bank shows what the sheet shows: the saved result of a formula, dates, percents and
// numbers in their number formats (the built-in ones of a Chinese Excel, and the
// writers' own codes), as a host sees them in Excel. The same cases from four writers.
TEST(WorkbookImport, CellsReadAsTheSheetShowsThemWhateverTheWriter)
{
    const struct {
        const char16_t *name; // column G of the case's row
        const char16_t *shown;
        bool formula; // no result saved by openpyxl: shown empty there
    } cases[] = {
        {u"公式文本", u"下列哪个城市是中国的首都？（公式）", true},
        {u"公式大写", u"B", true},
        {u"公式数值", u"10", true},
        {u"日期14", u"1949/10/1", false},
        {u"日期时间22", u"2008/8/8 20:08", false},
        {u"中文日期31", u"2008年8月8日", false},
        {u"中文年月57", u"2008年8月", false},
        {u"中文月日58", u"8月8日", false},
        {u"时间20", u"12:00", false},
        {u"百分比9", u"25%", false},
        {u"百分比10", u"12.50%", false},
        {u"千分位3", u"1,234,567", false},
        {u"两位小数2", u"3.14", false},
        {u"自定义日期", u"2008-08-08", false},
        {u"自定义中文日期", u"1949年10月1日", false},
        {u"自定义百分比", u"25%", false},
        {u"自定义千分位", u"1,234,567", false},
        {u"自定义两位小数", u"3.14", false},
        {u"常规数字", u"3", false},
    };
    const struct {
        const char *file;
        bool resultsSaved;
    } writers[] = {
        {"display/display-xlsxwriter.xlsx", true},
        {"display/display-openpyxl.xlsx", false},
        {"display/display-libreoffice.xlsx", true},
        {"display/display-libreoffice.xls", true},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.file);
        const QString path = fixture(QString::fromLatin1(w.file));
        ASSERT_TRUE(QFile::exists(path)) << qPrintable(path);
        WorkbookNotes notes;
        const std::optional<QString> text = readWorkbookBank(path, {}, &notes);
        ASSERT_TRUE(text);
        EXPECT_EQ(notes.outcome, WorkbookNotes::Outcome::Whole);
        const QuestionTable table = buildQuestionTable(*text);
        std::map<QString, QString> shown; // case -> column A
        for (int r = 0; r < table.rowCount(); ++r)
            shown[table.cell(r, 6).trimmed()] = table.cell(r, 0).trimmed();
        for (const auto &c : cases) {
            const QString name = QString::fromUtf16(c.name);
            ASSERT_TRUE(shown.count(name)) << qPrintable(name);
            const QString expected =
                c.formula && !w.resultsSaved ? QString() : QString::fromUtf16(c.shown);
            EXPECT_EQ(shown[name], expected) << qPrintable(name);
        }
        // The points of row 1 are a formula too (=2*5).
        EXPECT_EQ(table.cell(0, 7).trimmed(), w.resultsSaved ? QStringLiteral("10") : QString());
        // Formulas without a saved result are named, so the check can warn of them.
        std::vector<std::pair<int, int>> unsaved;
        for (const WorkbookNotes::Cell &c : notes.formulasWithoutResult)
            unsaved.push_back({c.row, c.column});
        const std::vector<std::pair<int, int>> expected =
            w.resultsSaved ? std::vector<std::pair<int, int>>{}
                           : std::vector<std::pair<int, int>>{{1, 0}, {1, 7}, {2, 0}, {3, 0}};
        EXPECT_EQ(unsaved, expected);
    }
}

// Files the library cannot read whole: the host is told what is wrong and, for a file
// read partway, the board is still built from what was read.
TEST(WorkbookImport, DamagedAndProtectedWorkbooksSayWhatIsWrong)
{
    TestInstall install;
    BankBoard &board = BankBoard::of(install.contest());
    using Outcome = WorkbookNotes::Outcome;
    const struct {
        const char *file;
        Outcome outcome;
        int stoppedAtRow;
        QString message; // empty: none
        int tableRows;   // after the open: 0 when it was refused
    } cases[] = {
        {"xls/bank-zh.xls", Outcome::Whole, 0, {}, 32},
        {"bad/sst-index-row21.xls", Outcome::Stopped, 21,
         workbookStoppedText(QStringLiteral("sst-index-row21.xls"), 21), 22},
        {"bad/password.xls", Outcome::Encrypted, 0,
         workbookEncryptedText(QStringLiteral("password.xls")), 0},
        {"bad-xlsx/password-agile.xlsx", Outcome::Encrypted, 0,
         workbookEncryptedText(QStringLiteral("password-agile.xlsx")), 0},
        {"bad-xlsx/bad-cell-ref.xlsx", Outcome::Damaged, 0,
         workbookDamagedText(QStringLiteral("bad-cell-ref.xlsx")), 0},
        {"bad-xlsx/external-entity.xlsx", Outcome::Damaged, 0,
         workbookDamagedText(QStringLiteral("external-entity.xlsx")), 0},
        {"bad-xlsx/broken-relationship.xlsx", Outcome::Damaged, 0,
         workbookDamagedText(QStringLiteral("broken-relationship.xlsx")), 0},
        {"bad-xlsx/gbk-in-utf8-part.xlsx", Outcome::Damaged, 0,
         workbookDamagedText(QStringLiteral("gbk-in-utf8-part.xlsx")), 0},
        // Only the second sheet is missing: the bank (the first sheet) is whole.
        {"bad-xlsx/missing-sheet-part.xlsx", Outcome::Whole, 0, {}, 32},
        {"bad/text-renamed.xls", Outcome::NotWorkbook, 0,
         workbookUnreadableText(QStringLiteral("text-renamed.xls")), 0},
        // More text in one cell than a spreadsheet cell holds: no bank.
        {"xlsx-extra/cell-over-32767.xlsx", Outcome::TooLarge, 2,
         bankTooLargeText(QStringLiteral("cell-over-32767.xlsx"), 2), 0},
        // A space in H1048576: the empty rows before it make no questions.
        {"xlsx-extra/space-in-h1048576.xlsx", Outcome::Whole, 0, {}, 49},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = fixture(QString::fromLatin1(c.file));
        ASSERT_TRUE(QFile::exists(path));
        WorkbookNotes notes;
        ASSERT_TRUE(readWorkbookBank(path, {}, &notes));
        EXPECT_EQ(notes.outcome, c.outcome);
        EXPECT_EQ(notes.stoppedAtRow, c.stoppedAtRow);
        // The library's own account comes with every failure (and with the sheet that
        // failed after the first one).
        if (c.outcome != Outcome::Whole && c.outcome != Outcome::TooLarge)
            EXPECT_FALSE(notes.detail.isEmpty());

        board.clearQuestionList();
        install.contest().show().setBankTable({});
        install.prompter.messages.clear();
        install.prompter.files.push_back(path);
        EXPECT_EQ(board.openBank(), c.tableRows > 0) << qPrintable(install.prompter.messages.join("|"));
        // A bank read partway is then checked like any other: its errors may follow.
        EXPECT_EQ(install.prompter.messages.value(0), c.message);
        EXPECT_EQ(board.questionTable().rowCount(), c.tableRows);
    }
}

// A bank's text is bounded, and a workbook past the bound is refused naming the row
// where it passed it; right at the bound it reads whole. Blank rows held back until a
// question follows count toward the bound too.
TEST(WorkbookImport, TheBankBoundIsPassedAtTheRowItNames)
{
    const QString xls = fixture(QStringLiteral("xls/bank-zh.xls"));
    const QString spaceFarDown = fixture(QStringLiteral("xlsx-extra/space-in-h1048576.xlsx"));
    ASSERT_TRUE(QFile::exists(xls) && QFile::exists(spaceFarDown));
    const QString bank = expectedBankText(fixture(QStringLiteral("xls/bank-zh.json")));
    ASSERT_EQ(bank.count(QStringLiteral("\r\n")), 31);
    // The characters of the bank's first `rows` rows.
    auto through = [&bank](int rows) {
        qsizetype at = 0;
        for (int r = 0; r < rows; ++r)
            at = bank.indexOf(QStringLiteral("\r\n"), at) + 2;
        return qint64(at);
    };
    const std::optional<QString> far = readWorkbookBank(spaceFarDown, {});
    ASSERT_TRUE(far && !far->isEmpty());
    const int farRows = int(far->count(QStringLiteral("\r\n")));
    // Each empty row below the questions is seven empty fields: six TABs and CR LF; the
    // last, the space in H, two more. All are held until the sheet ends.
    const qint64 blankRow = 8;
    const qint64 heldToTheEnd = (1048576 - farRows - 1) * blankRow + 10;
    const struct {
        const char *name;
        QString file;
        qint64 bound;
        int refusedAt; // 0: read whole
    } cases[] = {
        {"right at the bound", xls, bank.size(), 0},
        {"one character past it, in the last row", xls, bank.size() - 1, 31},
        {"passed in row 11", xls, through(10), 11},
        {"passed in row 11 by its last character", xls, through(11) - 1, 11},
        {"the first row", xls, 0, 1},
        {"held blank rows fit", spaceFarDown, far->size() + heldToTheEnd, 0},
        {"held blank rows pass it in the last row", spaceFarDown, far->size() + heldToTheEnd - 1,
         1048576},
        {"held blank rows pass it partway", spaceFarDown, far->size() + 100 * blankRow - 1,
         farRows + 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WorkbookNotes notes;
        const std::optional<QString> text = readWorkbookBank(c.file, {}, &notes, c.bound);
        ASSERT_TRUE(text);
        if (c.refusedAt == 0) {
            EXPECT_EQ(notes.outcome, WorkbookNotes::Outcome::Whole);
            EXPECT_EQ(*text, c.file == xls ? bank : *far);
        } else {
            EXPECT_EQ(notes.outcome, WorkbookNotes::Outcome::TooLarge);
            EXPECT_EQ(notes.stoppedAtRow, c.refusedAt);
            EXPECT_TRUE(text->isEmpty());
        }
    }
}

// A host's whole sheet of ordinary questions, 1,048,576 rows, reaches the table under the
// bound in force (its text is past 64 MiB in the legacy code page); the same sheet with
// the bound one character lower is refused naming its last row.
TEST(WorkbookImport, AWholeSheetOfQuestionsIsABank)
{
    constexpr int kRows = 1048576;
    const QString questions[] = {
        QStringLiteral("下列哪一项是中国古代四大发明之一，并且最早出现在哪个朝代？请选择正确答案"),
        QStringLiteral("长江是中国第一长河，它发源于青藏高原，最后流入哪一个海呢？请选择正确答案"),
    };
    ASSERT_EQ(questions[0].size(), 36);
    ASSERT_EQ(questions[1].size(), 36);
    QByteArray strings = "<sst>";
    for (const QString &q : questions)
        strings += "<si><t>" + q.toUtf8() + "</t></si>";
    strings += "</sst>";
    QByteArray sheet = "<worksheet><sheetData>";
    sheet.reserve(qsizetype(kRows) * 48);
    for (int r = 1; r <= kRows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"G" + n + "\" t=\"s\"><v>" +
                 QByteArray::number(r % 2) + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("whole-sheet.xlsx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray file = storedWorkbook(sheet, strings);
        ASSERT_EQ(f.write(file), file.size());
    }
    sheet.clear();

    const qint64 rowChars = 6 + 36 + 2; // six empty fields, the question, CR LF
    WorkbookNotes notes;
    std::optional<QString> text = readWorkbookBank(path, {}, &notes);
    ASSERT_TRUE(text);
    ASSERT_EQ(notes.outcome, WorkbookNotes::Outcome::Whole);
    ASSERT_EQ(text->size(), rowChars * kRows);
    // Past the old bound of 64 MiB of legacy text: 80 bytes for the question alone.
    EXPECT_GT(qint64(encodeGb18030(questions[1]).size() + 8) * kRows, qint64(64) << 20);
    {
        const QuestionTable table = buildQuestionTable(*text);
        ASSERT_EQ(table.rowCount(), kRows + 1); // and the empty row after the last line end
        for (const int r : {0, 1, 500000, kRows - 1}) {
            SCOPED_TRACE(r);
            EXPECT_EQ(table.cell(r, 6), questions[(r + 1) % 2] + QLatin1Char(' '));
            EXPECT_EQ(table.cell(r, 0), QString());
        }
    }
    const qint64 whole = text->size();
    text.reset();

    text = readWorkbookBank(path, {}, &notes, whole - 1);
    ASSERT_TRUE(text);
    EXPECT_EQ(notes.outcome, WorkbookNotes::Outcome::TooLarge);
    EXPECT_EQ(notes.stoppedAtRow, kRows);
    EXPECT_TRUE(text->isEmpty());
}
