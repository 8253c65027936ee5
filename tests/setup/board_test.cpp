#include "app/mainscreen.h"
#include "app/textboard.h"
#include "common/textfile.h"
#include "setup/bankboard.h"
#include "setup/board.h"
#include "setup/settingsscreen.h"
#include "show/boardstate.h"
#include "tests/support/fakes.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

TEST(BoardLayout, FiveByFourOnFourteenThousandByNineThousandSixHundred)
{
    const BoardGeometry g = layoutBoardGeometry(14000, 9600, 5, 4);
    EXPECT_DOUBLE_EQ(g.tileWidth, 2000);
    EXPECT_DOUBLE_EQ(g.tileHeight, 1600);
    const double lefts[] = {1200, 3600, 6000, 8400, 10800};
    const double tops[] = {1000, 3000, 5000, 7000};
    for (int r = 0; r < 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            const int k = c + r * 5;
            EXPECT_DOUBLE_EQ(g.left(k), lefts[c - 1]) << "tile " << k;
            EXPECT_DOUBLE_EQ(g.top(k), tops[r]) << "tile " << k;
        }
    }
}

TEST(BoardLayout, TwentyByTwentyAtFullHdIsCentredWithEvenGaps)
{
    const double w = 1920 * 15, h = 1080 * 15;
    const BoardGeometry g = layoutBoardGeometry(w, h, 20, 20);
    EXPECT_DOUBLE_EQ(g.tileWidth, w / 22);
    EXPECT_DOUBLE_EQ(g.tileHeight, h / 22);
    // Gap between neighbours: a column's share of one tile width (row: of its height).
    EXPECT_NEAR(g.left(2) - g.left(1), g.tileWidth + g.tileWidth / 20, 1e-6);
    EXPECT_NEAR(g.top(21) - g.top(1), g.tileHeight + g.tileHeight / 20, 1e-6);
    // Centred: the margin right of the last column equals the one left of the first.
    EXPECT_NEAR(w - (g.left(20) + g.tileWidth), g.left(1), 1e-6);
    EXPECT_NEAR(h - (g.top(400) + g.tileHeight), g.top(1), 1e-6);
    EXPECT_DOUBLE_EQ(g.left(21), g.left(1));
}

TEST(TileFontSize, FirstSizeReachingSeventyNinePercentOfTheTile)
{
    // A fake face whose line is 20 twips per point.
    auto linear = [](int points) -> std::optional<double> { return 20.0 * points; };
    const struct {
        double tileHeight;
        std::optional<int> expected;
    } cases[] = {
        {10, 6},                  // tiny tiles: the first size already fits
        {1000, 40},               // 790 needed: 39 gives 780, 40 gives 800
        {1012.6582278481013, 40}, // 800 needed exactly: reached, not passed
        {1013, 41},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fitTileFontSize(linear, c.tileHeight), c.expected) << c.tileHeight;

    // A size the system refuses ends the search without a result.
    auto refusesAbove20 = [](int points) -> std::optional<double> {
        if (points > 20)
            return std::nullopt;
        return 20.0 * points;
    };
    EXPECT_EQ(fitTileFontSize(refusesAbove20, 1000), std::nullopt);
    EXPECT_EQ(fitTileFontSize(linear, 1e9, 100), std::nullopt);
}

namespace
{

class Board : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main.resize(1024, 768);
        main.show();
    }

    void set(const char *name, const QString &text)
    {
        settings.findChild<QLineEdit *>(QLatin1String(name))->setText(text);
    }
    void grid(int columns, int rows, int start, int end)
    {
        set("Text6", QString::number(columns));
        set("Text7", QString::number(rows));
        set("Text11", QString::number(start));
        set("Text13", QString::number(end));
    }
    // A bank of `rows` questions outside the install folder, opened as the host does.
    void openBank(const QString &name = QStringLiteral("常识竞赛.txt"), int rows = 30)
    {
        QString text;
        for (int i = 1; i <= rows; ++i)
            text += QStringLiteral("甲\t乙\t丙\t丁\t\tA\t第%1个问题？\r\n").arg(i);
        install.writeFile(QStringLiteral("incoming/") + name, encodeLegacyText(text));
        install.prompter.files.push_back(install.path(QStringLiteral("incoming/") + name));
        ASSERT_TRUE(board.openBank());
    }
    QStringList captions(int n)
    {
        QStringList out;
        for (int k = 1; k <= n; ++k)
            out.append(main.textTiles().at(k)->text());
        return out;
    }
    int visibleTiles()
    {
        int n = 0;
        for (int k = 0; k < ButtonArray::Size; ++k) {
            if (auto *t = main.textTiles().existing(k); t && !t->isHidden())
                ++n;
        }
        return n;
    }
    bool answeredLook(int k)
    {
        return main.textTiles().at(k)->picture() == settings.answeredPicture();
    }
    QStringList dataFiles() { return install.contest().dir().listFiles(QStringLiteral("data")); }

    TestInstall install;
    Contest &contest = install.contest();
    MainScreen &main = contest.mainScreen();
    SettingsScreen &settings = contest.settings();
    BankBoard &board = BankBoard::of(contest);
    TextBoard &textBoard = TextBoard::of(contest);
};

QStringList numbered(int from, int to)
{
    QStringList out;
    for (int k = from; k <= to; ++k)
        out.append(QString::number(k));
    return out;
}

QStringList crosses(int n)
{
    return QStringList(n, QStringLiteral("×"));
}

} // namespace

TEST_F(Board, BuildBoardChecksInOrderAndWritesNothingWhenOneFails)
{
    const struct {
        const char *what;
        int columns, rows, start, end;
        bool bankOpen;
        const char16_t *name;
        const char16_t *message;
    } cases[] = {
        {"range reversed", 5, 4, 9, 3, false, u"常识竞赛.txt", u"题目范围  出错！"},
        {"no bank opened", 5, 4, 1, 20, false, u"常识竞赛.txt",
         u"请先打开题库,或你选择的题库为“空”"},
        {"no valid record", 5, 4, 0, 20, true, u"常识竞赛.txt", u"请填写“题库有效记录”"},
        {"more than 400 tiles", 20, 21, 1, 20, true, u"常识竞赛.txt", u"最多只能有400个答题板"},
        {"name of four characters", 5, 4, 1, 20, true, u".txt", u"文件名不能少于4个字母"},
        {"name of four characters after trimming", 5, 4, 1, 20, true, u"  a.tx  ",
         u"文件名不能少于4个字母"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestInstall fresh;
        Contest &contest = fresh.contest();
        SettingsScreen &s = contest.settings();
        BankBoard &b = BankBoard::of(contest);
        TextBoard &tb = TextBoard::of(contest);
        if (c.bankOpen) {
            fresh.writeFile(QStringLiteral("incoming/b.txt"),
                            "a\tb\tc\td\t\tA\tq\r\nx\tb\tc\td\t\tA\tq2");
            fresh.prompter.files.push_back(fresh.path(QStringLiteral("incoming/b.txt")));
            ASSERT_TRUE(b.openBank());
        }
        auto set = [&s](const char *n, const QString &t) {
            s.findChild<QLineEdit *>(QLatin1String(n))->setText(t);
        };
        set("Text6", QString::number(c.columns));
        set("Text7", QString::number(c.rows));
        set("Text11", QString::number(c.start));
        set("Text13", QString::number(c.end));
        set("Text14", QString::fromUtf16(c.name));
        contest.mainScreen().showKindPicker();

        EXPECT_FALSE(tb.buildBoard());
        EXPECT_EQ(fresh.prompter.messages, QStringList{QString::fromUtf16(c.message)});
        EXPECT_TRUE(contest.dir().listFiles(QStringLiteral("data")).isEmpty());
        EXPECT_TRUE(contest.dir().listFiles(QStringLiteral("文字题")).isEmpty());
        EXPECT_FALSE(contest.mainScreen().textTiles().firstShowing());
        // The other views were hidden before the checks ran.
        EXPECT_FALSE(contest.mainScreen().kindPickerShowing());
    }
}

TEST_F(Board, BuildBoardImportsRecordsAndReportsTilesWithoutQuestions)
{
    openBank();
    grid(5, 4, 1, 15);
    install.prompter.messages.clear();
    install.wave.calls.clear();

    ASSERT_TRUE(textBoard.buildBoard());

    EXPECT_EQ(captions(20), numbered(1, 15) + crosses(5));
    EXPECT_EQ(visibleTiles(), 20);
    EXPECT_FALSE(answeredLook(16));
    EXPECT_EQ(install.prompter.messages,
              QStringList{
                  QStringLiteral("题目范围个数小于题板个数，另有 5个题板没有题目！并显示为“×”。")});
    EXPECT_EQ(install.readFile(QStringLiteral("文字题/常识竞赛.txt")),
              install.readFile(QStringLiteral("incoming/常识竞赛.txt")));
    EXPECT_EQ(main.bankMenuItem(0)->text(), QStringLiteral("常识竞赛.txt"));
    EXPECT_EQ(
        install.readFile(QStringLiteral("文字题/常识竞赛.txt.已答")),
        encodeLegacyText((numbered(1, 15) + crosses(5)).join(QLatin1Char('|')) + QLatin1Char('|')));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara  -  常识竞赛.txt"));
    EXPECT_EQ(install.wave.played(), QStringList{QStringLiteral("打开.wav")});
    // The nine saved settings and the fitted caption size.
    QStringList expected = {QStringLiteral("daozhi.txt"),  QStringLiteral("dao13.txt"),
                            QStringLiteral("check1.txt"),  QStringLiteral("check2.txt"),
                            QStringLiteral("chang.txt"),   QStringLiteral("kuan.txt"),
                            QStringLiteral("youxiao.txt"), QStringLiteral("zhong.txt"),
                            QStringLiteral("dao.txt"),     QStringLiteral("FontSize.txt")};
    QStringList got = dataFiles();
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(install.readFile(QStringLiteral("data/daozhi.txt")), "15");
    const int points = main.textTiles().at(1)->font().pointSize();
    EXPECT_GE(points, 6);
    EXPECT_EQ(install.readFile(QStringLiteral("data/FontSize.txt")), QByteArray::number(points));
}

TEST_F(Board, BuildBoardCancelledAtTheReplaceQuestionCopiesAndSavesNothing)
{
    openBank();
    install.writeFile(QStringLiteral("文字题/常识竞赛.txt"), "older bank");
    install.prompter.answers.push_back(false);
    EXPECT_FALSE(textBoard.buildBoard());
    EXPECT_EQ(install.prompter.questions,
              QStringList{QStringLiteral("“常识竞赛.txt”已经存在，是否替换这个题库？")});
    EXPECT_EQ(install.readFile(QStringLiteral("文字题/常识竞赛.txt")), "older bank");
    EXPECT_TRUE(dataFiles().isEmpty());
    EXPECT_FALSE(install.exists(QStringLiteral("文字题/常识竞赛.txt.已答")));

    // OK replaces it.
    install.prompter.answers.push_back(true);
    EXPECT_TRUE(textBoard.buildBoard());
    EXPECT_EQ(install.readFile(QStringLiteral("文字题/常识竞赛.txt")),
              install.readFile(QStringLiteral("incoming/常识竞赛.txt")));
}

TEST_F(Board, BoardSizesFromOneColumnToFourHundredTiles)
{
    openBank();
    grid(0, 4, 1, 20);
    ASSERT_TRUE(textBoard.buildBoard());
    EXPECT_EQ(settings.findChild<QLineEdit *>(QStringLiteral("Text6"))->text(),
              QStringLiteral("1"));
    EXPECT_EQ(visibleTiles(), 4);
    EXPECT_EQ(main.textTiles().at(1)->x(), main.textTiles().at(4)->x());
    EXPECT_LT(main.textTiles().at(1)->y(), main.textTiles().at(2)->y());

    grid(20, 20, 1, 400);
    ASSERT_TRUE(textBoard.buildBoard());
    EXPECT_EQ(visibleTiles(), 400);
    EXPECT_EQ(captions(400), numbered(1, 30) + numbered(31, 400));
}

TEST_F(Board, RebuildRestoresUsedTilesAndResetForgetsThem)
{
    openBank();
    grid(5, 1, 1, 20);
    install.writeFile(QStringLiteral("文字题/常识竞赛.txt.已答"),
                      encodeLegacyText(QStringLiteral("1|×|3|×|5|")));
    install.prompter.messages.clear();

    ASSERT_TRUE(textBoard.rebuildBoard());
    EXPECT_TRUE(install.prompter.messages.isEmpty());
    EXPECT_EQ(captions(5),
              (QStringList{QStringLiteral("1"), QStringLiteral("×"), QStringLiteral("3"),
                           QStringLiteral("×"), QStringLiteral("5")}));
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(answeredLook(k), k == 2 || k == 4) << "tile " << k;
    // The eight board settings, not the buzz-in switch.
    EXPECT_EQ(dataFiles().size(), 8);
    EXPECT_FALSE(install.exists(QStringLiteral("data/dao13.txt")));
    EXPECT_EQ(install.readFile(QStringLiteral("data/chang.txt")), "5");

    ASSERT_TRUE(textBoard.resetBoard());
    EXPECT_FALSE(install.exists(QStringLiteral("文字题/常识竞赛.txt.已答")));
    EXPECT_EQ(captions(5), numbered(1, 5));
    ASSERT_TRUE(textBoard.rebuildBoard());
    EXPECT_EQ(captions(5), numbered(1, 5));
    for (int k = 1; k <= 5; ++k)
        EXPECT_FALSE(answeredLook(k));
}

TEST_F(Board, MarkersShorterOrLongerThanTheBoard)
{
    openBank();
    grid(3, 1, 1, 20);
    const struct {
        const char16_t *marker;
        QStringList expected;
    } cases[] = {
        {u"×|", {QStringLiteral("×"), QStringLiteral("2"), QStringLiteral("3")}},
        // The last entry is lost without the final bar.
        {u"1|2|×", numbered(1, 3)},
        // Entries beyond the board are skipped.
        {u"1|2|×|×|×|×|", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("×")}},
    };
    for (const auto &c : cases) {
        install.writeFile(QStringLiteral("文字题/常识竞赛.txt.已答"),
                          encodeLegacyText(QString::fromUtf16(c.marker)));
        ASSERT_TRUE(textBoard.rebuildBoard());
        EXPECT_EQ(captions(3), c.expected) << QString::fromUtf16(c.marker).toStdString();
        EXPECT_EQ(visibleTiles(), 3);
    }
}

TEST_F(Board, RebuildAndResetChecksAndAReversedRange)
{
    grid(5, 4, 1, 20);
    EXPECT_FALSE(textBoard.rebuildBoard());
    EXPECT_FALSE(textBoard.resetBoard());
    EXPECT_EQ(install.prompter.messages,
              (QStringList{QStringLiteral("打开失败！选择的题库文件里没有题目！"),
                           QStringLiteral("请先打开题库,或你选择的题库为“空”")}));
    EXPECT_TRUE(dataFiles().isEmpty());

    openBank();
    install.prompter.messages.clear();
    grid(5, 4, 9, 3);
    ASSERT_TRUE(textBoard.rebuildBoard());
    EXPECT_EQ(captions(20), crosses(20));
    EXPECT_TRUE(install.prompter.messages.isEmpty());
}

TEST_F(Board, SaveBoardMarkerMirrorsTheTiles)
{
    openBank();
    grid(5, 4, 1, 20);
    ASSERT_TRUE(textBoard.buildBoard());
    contest.show().board().markUsed(3);
    textBoard.saveBoardMarker();
    QStringList entries = numbered(1, 20);
    entries[2] = QStringLiteral("×");
    EXPECT_EQ(decodeLegacyText(install.readFile(QStringLiteral("文字题/常识竞赛.txt.已答"))),
              entries.join(QLatin1Char('|')) + QLatin1Char('|'));
}

TEST_F(Board, ResizeMovesTilesAndKeepsCaptionsAndPictures)
{
    openBank();
    grid(5, 4, 1, 20);
    ASSERT_TRUE(textBoard.buildBoard());
    contest.show().board().markUsed(7);
    main.textTiles().at(7)->setPicture(settings.answeredPicture());
    const QRect before = main.textTiles().at(20)->geometry();

    main.resize(1600, 1000);
    QCoreApplication::processEvents();

    EXPECT_NE(main.textTiles().at(20)->geometry(), before);
    // Tiles take a seventh of the client width: five columns and two tiles' margin.
    EXPECT_NEAR(main.textTiles().at(1)->width(), main.scaleWidth() / 15.0 / 7, 1);
    EXPECT_EQ(main.textTiles().at(7)->text(), QStringLiteral("×"));
    EXPECT_TRUE(answeredLook(7));
    EXPECT_EQ(main.textTiles().at(8)->text(), QStringLiteral("8"));
}
