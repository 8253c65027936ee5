/*
 * Checks the question page's text, countdown, key-code and layout functions through tables of
 * inputs and expected results, with no window opened. Bank rows pass through buildQuestionTable
 * first, and the cells it returns go into questionPageText, so the text cases cover both steps
 * together. In the countdown cases remainingHundredths yields one integer, from which both the
 * caption and the end of the countdown are then worked out. The layout cases use integer
 * rectangles in twips, so their results depend on no screen.
 */
#include "page/pagetext.h"
#include "questions/questiontable.h"
#include "show/question.h"

#include <gtest/gtest.h>

// GoogleTest finds this overload through the namespace of QString, which is the global one, so it
// has to stay outside the anonymous namespace. It also needs external linkage:
// questionpage_test.cpp declares the same function and relies on this definition.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace
{

// Lets the expected texts be written with plain \n. Input that already holds CR LF would come out
// as CR CR LF, so such cases spell their breaks out instead.
QString crlf(const char *lines)
{
    return QString::fromUtf8(lines).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

} // namespace

// Rows as a bank file holds them (options A-E, answer, question), through the table the
// page is filled from. The last field of a row keeps the one filler space the table gives it.
TEST(QuestionPageText, RowsOfABankBecomeQuestionAndOptionLines)
{
    // Five characters repeated 60 times plus the question mark give 301 characters, and no break
    // may be inserted into them.
    const QString longQuestion = QStringLiteral("下列哪一项").repeated(60) + QStringLiteral("？");
    struct Case {
        const char *name;
        QString row;
        QString expected;
    } cases[] = {
        {"all five options", QStringLiteral("A.甲\tB.乙\tC.丙\tD.丁\tE.戊\tA\t第一题？"),
         crlf("第一题？ \nA.甲\nB.乙\nC.丙\nD.丁\nE.戊")},
        {"long question stays one line", QStringLiteral("A.是\tB.否\t\t\t\tA\t") + longQuestion,
         longQuestion + crlf(" \nA.是\nB.否\n")},
        {"only A and B: no blank lines after them", QStringLiteral("A.对\tB.错\t\t\t\tB\t判断题"),
         crlf("判断题 \nA.对\nB.错\n")},
        {"B empty, C filled: consecutive lines", QStringLiteral("A.一\t\tC.三\t\t\tC\t选择"),
         crlf("选择 \nA.一\nC.三\n")},
        {"fill-in with a blank and no options",
         QStringLiteral("\t\t\t\t\t北京\t中国的首都是（    ）。"),
         crlf("中国的首都是（    ）。 \n")},
        {"spaces around the whole text go", QStringLiteral("  A  \tB\tC\tD\tE\tA\t   问题"),
         crlf("问题 \n  A  \nB\nC\nD\nE")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QuestionTable table = buildQuestionTable(c.row);
        ASSERT_EQ(table.rowCount(), 1);
        QStringList options;
        // Columns 0 to 4 hold the options, 5 the answer and 6 the question. The question comes
        // last in the row, so its filler space ends up before the first break, where trimming the
        // ends of the whole text does not reach it.
        for (int col = 0; col < 5; ++col)
            options.append(table.cell(0, col));
        EXPECT_EQ(questionPageText(table.cell(0, 6), options), c.expected);
    }
}

TEST(QuestionPageText, LineBreaksInsideTheQuestionCollapseAndSpacesOnlyAreTrimmed)
{
    // Two options are passed, yet a break follows B: the absent ones count as empty cells, and the
    // breaks they leave collapse into one.
    EXPECT_EQ(questionPageText(crlf("上句\n\n\n下句"), {QStringLiteral("A"), QStringLiteral("B")}),
              crlf("上句\n下句\nA\nB\n"));
    // Trimming removes spaces and no other whitespace, so the outer tabs stay and shield the
    // spaces inside them.
    EXPECT_EQ(trimSpaces(QStringLiteral("\t x \t")), QStringLiteral("\t x \t"));
    EXPECT_EQ(trimSpaces(QStringLiteral("   ")), QString());
    EXPECT_EQ(answerLine(QStringLiteral("  B ")), crlf("\n正确答案：B"));
    EXPECT_EQ(answerLine(QStringLiteral("  ")), crlf("\n正确答案："));
}

// Only whole CR LF pairs count as line breaks: a run of them across cells becomes one,
// while a lone CR or LF at a cell's edge stays and makes no pair with its neighbour's.
TEST(QuestionPageText, RunsOfBreaksAcrossCellsAndLoneCrOrLf)
{
    // In the first case the lone CR, the joining CR LF and the lone LF stay as four characters, as
    // only the middle two form a pair. In the second, three pairs meet between 问 and A and shrink
    // to one.
    const struct {
        const char *name;
        QString question;
        QStringList options;
        QString expected;
    } cases[] = {
        {"lone CR and LF around a break", QStringLiteral("上\r"),
         {QStringLiteral("\n下"), QString(), QStringLiteral("B")},
         QStringLiteral("上\r\r\n\n下\r\nB\r\n")},
        {"breaks inside cells join the run",
         QStringLiteral("问\r\n"), {QStringLiteral("\r\nA\r\n\r\n"), QStringLiteral("\r\nB")},
         QStringLiteral("问\r\nA\r\nB\r\n")},
        {"spaces around the text go, inner ones stay", QStringLiteral("  问 "),
         {QStringLiteral(" A "), QString(), QString(), QString(), QStringLiteral("  ")},
         QStringLiteral("问 \r\n A \r\n")},
        {"nothing but breaks", QString(), {}, QStringLiteral("\r\n")},
        {"a space between breaks keeps both", QStringLiteral("问"),
         {QStringLiteral(" "), QStringLiteral("B")}, QStringLiteral("问\r\n \r\nB\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(questionPageText(c.question, c.options), c.expected);
    }
}

TEST(CountdownDisplay, RemainingTimeIsCutDownToHundredthsWithTwoDecimals)
{
    // The caption and the end come from the same integer. Being 0.004 s late must therefore give
    // another count than exactly 0, or "-0.00" and "0.00" could not differ. Time is up as soon as
    // less than one hundredth is left: 0.005 s counts as ended, 0.01 s does not.
    struct Case {
        double answerSeconds, start, now;
        const char *text;
        bool timeUp;
    } cases[] = {
        {15, 1000.0, 1000.0, "15.00", false},
        {15, 1000.0, 1000.004, "14.99", false}, // 14.996 never rounds up
        {15, 1000.0, 1000.01, "14.99", false},  // 15 - 0.01 is not 14.98
        {15, 1000.0, 1004.5, "10.50", false},
        {15, 1000.0, 1014.99, "0.01", false},
        {15, 1000.0, 1014.995, "0.00", true},
        {15, 1000.0, 1015.0, "0.00", true},
        {15, 1000.0, 1015.004, "-0.00", true}, // a late tick
        {15, 1000.0, 1015.05, "-0.04", true},
        {0, 1000.0, 1000.0, "0.00", true},
        {100, 0.0, 60.0, "40.00", false},
        {3600, 5.0, 5.5, "3599.50", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const int h = remainingHundredths(c.answerSeconds, c.now - c.start);
        EXPECT_EQ(countdownText(h), QString::fromLatin1(c.text));
        EXPECT_EQ(countdownTimeUp(h), c.timeUp);
    }
}

TEST(CountdownDisplay, WarningFromWarningSecondsPlusNineHundredths)
{
    // The limit is warningSeconds * 100 + 9, so 10 s gives 1009: 1010 is too early and 1009 is
    // due. A count below zero is still due, which leaves it to the caller to keep the warning
    // quiet after the end.
    struct Case {
        int hundredths, warningSeconds;
        bool due;
    } cases[] = {
        {1010, 10, false}, {1009, 10, true}, {1000, 10, true},
        {1500, 15, true},  {1500, 20, true}, // at or above the answer time: the first tick
        {10, 0, false},    {9, 0, true},     {-3, 0, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(countdownWarningDue(c.hundredths, c.warningSeconds), c.due)
            << c.hundredths << " / " << c.warningSeconds;
}

TEST(BuzzIn, StationTextsAndKeyCodes)
{
    EXPECT_EQ(buzzWinText(1), QStringLiteral("1号台抢答成功"));
    EXPECT_EQ(buzzFoulText(12), QStringLiteral("12号台抢答犯规"));
    EXPECT_EQ(virtualKeyCode(Qt::Key_F1), 112);
    EXPECT_EQ(virtualKeyCode(Qt::Key_F12), 123);
    EXPECT_EQ(virtualKeyCode(Qt::Key_K), 75);
    // F13 and Space both give 0, the result for a key that has no code here.
    EXPECT_EQ(virtualKeyCode(Qt::Key_F13), 0);
    EXPECT_EQ(virtualKeyCode(Qt::Key_Space), 0);
}

TEST(QuestionPageLayout, LabelButtonsAndPlayerInTwips)
{
    PageGeometryInput in;
    in.outerWidth = 28800;
    in.outerHeight = 16200;
    in.clientHeight = 15600;
    in.answerButton = in.countdownButton = in.closeButton = QSize(2000, 800);
    in.buzzButton = QSize(2400, 800);
    in.screen = QSize(28800, 16200);
    // Label1 leaves 5 % on each side: 1440 of 28800 and 810 of 16200. The close button stands at
    // 28800 - 300 - 2000 = 26500 and, from the client height, 15600 - 700 - 800 = 14100. Each
    // further button goes 100 twips to the left of the one before.
    const PageGeometry g = pageGeometry(in);
    EXPECT_EQ(g.label1, QRect(1440, 810, 25920, 14580));
    EXPECT_EQ(g.closeButton, QRect(26500, 14100, 2000, 800));
    EXPECT_EQ(g.answerButton, QRect(24400, 14100, 2000, 800));
    EXPECT_EQ(g.countdownButton, QRect(22300, 14100, 2000, 800));
    EXPECT_EQ(g.buzzButton, QRect(19800, 14100, 2400, 800));
    EXPECT_EQ(g.player, QRect(5760, 2740, 17280, 9720));
}

TEST(QuestionPageLayout, ButtonRowFitsInsideSmallAndLargeWindows)
{
    for (const QSize window : {QSize(15360, 11520), QSize(28800, 16200), QSize(12000, 9000)}) {
        PageGeometryInput in;
        in.outerWidth = window.width();
        in.outerHeight = in.clientHeight = window.height();
        in.answerButton = in.countdownButton = in.closeButton = in.buzzButton = QSize(2355, 855);
        in.screen = window;
        const PageGeometry g = pageGeometry(in);
        const QRect client(0, 0, window.width(), window.height());
        EXPECT_TRUE(client.contains(g.label1));
        const QRect row[] = {g.buzzButton, g.countdownButton, g.answerButton, g.closeButton};
        // QRect::right() is left + width - 1, hence the extra 1 in the gap sums. In the narrowest
        // window four buttons of 2355, three gaps of 100 and the 300 margin take 10020 of 12000.
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(client.contains(row[i])) << i;
            if (i > 0)
                EXPECT_EQ(row[i].left() - row[i - 1].right() - 1, 100);
        }
        EXPECT_EQ(client.right() + 1 - g.closeButton.right() - 1, 300);
        EXPECT_EQ(client.bottom() + 1 - g.closeButton.bottom() - 1, 700);
    }
    EXPECT_EQ(centredOn(QSize(1000, 600), QSize(200, 100)), QPoint(400, 250));
    // The left edge is kept, and height and gap both come off the top: 900 - 120 - 50 = 730.
    EXPECT_EQ(placedAbove(QRect(500, 900, 300, 80), 120, 50), QPoint(500, 730));
}
