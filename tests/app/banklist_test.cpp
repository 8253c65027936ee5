#include "app/banklist.h"
#include "app/listview.h"
#include "app/mainscreen.h"
#include "app/textboard.h"
#include "common/textfile.h"
#include "page/questionpage.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "tests/support/fakes.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

// ---- the column's measuring rules --------------------------------------------------

TEST(ListFont, WidestCaptionNeverNarrowerThan159)
{
    // Width: one unit per character; the search keeps a later caption of equal width.
    auto width = [](const QString &s) { return double(s.size()); };
    EXPECT_EQ(widestCaption({QStringLiteral("题")}, width), QStringLiteral("159"));
    EXPECT_EQ(widestCaption({}, width), QStringLiteral("159"));
    EXPECT_EQ(
        widestCaption({QStringLiteral("初赛题库"), QStringLiteral("决赛"), QStringLiteral("复赛")},
                      width),
        QStringLiteral("初赛题库"));
    EXPECT_EQ(widestCaption({QStringLiteral("abc"), QStringLiteral("xyz")}, width),
              QStringLiteral("xyz"));
}

TEST(ListFont, FitStopsAtTheFirstSizeThatFillsHeightOrWidth)
{
    // Text extent grows by 20 twips of height and 100 of width per point.
    auto size = [](int p) { return QSizeF(100.0 * p, 20.0 * p); };
    struct Case {
        double rowH;
        int btnW;
        int points;
    } cases[] = {
        {2000, 100000, 65},  // height limit: 20 p >= 1300
        {100000, 10000, 70}, // width limit: 100 p >= 7000
        {10, 10, 3},         // never below 3 points
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitListFontSize(size, c.rowH, c.btnW), c.points) << c.rowH << " " << c.btnW;
    EXPECT_EQ(fitListFontSize([](int) { return QSizeF(); }, 100, 100, 50), 50);
}

// ---- the bank list on the main screen ----------------------------------------------

namespace
{

const QString kRows =
    QStringLiteral("北京\t上海\t\t\t\tA\t首都是？\r\n\t\t\t\t\t长江\t最长的河是____。\r\n"
                   "对\t错\t\t\t\tA\t判断：水是液体。");

class BankListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main.resize(1200, 900);
        main.show();
        list.dissolvePauseMs = 0;
    }
    void addBank(const QString &name)
    {
        install.writeFile(QStringLiteral("文字题/") + name, encodeLegacyText(kRows));
    }
    QString field(const char *name)
    {
        return contest.settings().findChild<QLineEdit *>(QLatin1String(name))->text();
    }
    QStringList shownCaptions()
    {
        QStringList out;
        for (int k = 1; k < ButtonArray::Size; ++k) {
            TileButton *b = main.bankButtons().existing(k);
            if (!b || b->isHidden())
                break;
            out.append(b->text());
        }
        return out;
    }

    TestInstall install;
    Contest &contest = install.contest();
    MainScreen &main = contest.mainScreen();
    BankList &list = BankList::of(contest);
};

} // namespace

TEST_F(BankListTest, ThreeBanksMakeACentredColumnOfFifthHighButtons)
{
    addBank(QStringLiteral("决赛.txt"));
    addBank(QStringLiteral("初赛题库.xls"));
    addBank(QStringLiteral("复赛.TXT"));
    addBank(QStringLiteral("复赛.TXT.已答")); // a marker is never a bank
    main.findChild<QAction *>(QStringLiteral("shuzjku"))->trigger();

    // Listing order: sorted by name without regard to case.
    QStringList expected;
    for (const QString &f :
         contest.dir().listFiles(QStringLiteral("文字题"), QStringLiteral("*.xls;*.txt")))
        expected.append(f.left(f.size() - 4));
    ASSERT_EQ(expected.size(), 3);
    EXPECT_EQ(shownCaptions(), expected);
    EXPECT_FALSE(main.bankButtons().templateButton()->isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara  -  文字题库列表"));

    const double rowPx = main.scaleHeight() / 5.0 / 15.0;
    const int outer = main.frameGeometry().width();
    const int font = main.bankButtons().existing(1)->font().pointSize();
    EXPECT_GT(font, 3);
    for (int k = 1; k <= 3; ++k) {
        const QRect g = main.bankButtons().existing(k)->geometry();
        EXPECT_NEAR(g.height(), rowPx, 1.0) << k;
        EXPECT_NEAR(g.top(), k * rowPx, 1.0) << k;
        EXPECT_NEAR(g.width(), main.scaleWidth() / 2.5 / 15.0, 1.0) << k;
        EXPECT_NEAR(g.left() + g.width() / 2.0, outer / 2.0, 1.0) << k;
        EXPECT_EQ(main.bankButtons().existing(k)->font().pointSize(), font);
    }

    // A resize while the list shows lays it out for the new size.
    main.resize(800, 600);
    EXPECT_NEAR(main.bankButtons().existing(1)->height(), main.scaleHeight() / 5.0 / 15.0, 1.0);
    EXPECT_EQ(shownCaptions(), expected);
}

TEST_F(BankListTest, EmptyFolderShowsNoButtonsAndOversizedBoardRefuses)
{
    list.showBankList();
    EXPECT_TRUE(shownCaptions().isEmpty());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara  -  文字题库列表"));

    addBank(QStringLiteral("决赛题库.txt"));
    main.fillBankMenu();
    contest.settings()
        .findChild<QLineEdit *>(QStringLiteral("Text7"))
        ->setText(QStringLiteral("21"));
    contest.settings()
        .findChild<QLineEdit *>(QStringLiteral("Text6"))
        ->setText(QStringLiteral("20"));
    const QString oversized =
        QStringLiteral("参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。");
    list.showBankList();
    list.bankMenuItemChosen(0);
    EXPECT_EQ(install.prompter.messages, QStringList({oversized, oversized}));
    EXPECT_TRUE(shownCaptions().isEmpty());
    EXPECT_TRUE(field("Text14").isEmpty());
}

TEST_F(BankListTest, ChoosingFromButtonOrMenuLoadsTheBankAndShowsItsBoard)
{
    for (bool fromButton : {true, false}) {
        TestInstall fresh;
        fresh.writeFile(QStringLiteral("文字题/复赛.txt"), encodeLegacyText(kRows));
        fresh.writeFile(QStringLiteral("文字题/初赛.txt"), encodeLegacyText(kRows));
        Contest &c = fresh.contest();
        MainScreen &m = c.mainScreen();
        m.resize(1200, 900);
        m.show();
        BankList &l = BankList::of(c);
        l.dissolvePauseMs = 0;
        QuestionPage *open = new QuestionPage(c, &m);
        open->show();

        const QStringList files =
            c.dir().listFiles(QStringLiteral("文字题"), QStringLiteral("*.txt"));
        const QString chosen = files[1];
        if (fromButton) {
            m.findChild<QAction *>(QStringLiteral("shuzjku"))->trigger();
            m.bankButtons().existing(2)->click();
        } else {
            m.bankMenuItem(1)->trigger();
        }
        auto text = [&](const char *n) {
            return c.settings().findChild<QLineEdit *>(QLatin1String(n))->text();
        };
        EXPECT_EQ(m.windowTitle(), QStringLiteral("Quizmara  -  ") + chosen.left(chosen.size() - 4))
            << fromButton;
        EXPECT_EQ(text("Text14"), chosen);
        EXPECT_EQ(text("Text12"), c.dir().path(QStringLiteral("文字题/") + chosen));
        ASSERT_TRUE(m.textTiles().firstShowing()) << fromButton;
        EXPECT_EQ(m.textTiles().existing(1)->text(), QStringLiteral("1"));
        EXPECT_TRUE(m.textTiles().existing(20)->isVisible()); // the 5 x 4 board
        EXPECT_FALSE(m.bankButtons().firstShowing());
        // Only a button closes an open question page.
        EXPECT_EQ(open->isVisible(), !fromButton);
        // Three questions on a 5 x 4 board: the host hears once of the empty tiles.
        EXPECT_EQ(fresh.prompter.messages, QStringList{emptyTilesText(17)});
    }
}

TEST_F(BankListTest, PlaceholderDoesNothingAndShortNamesAreRefused)
{
    list.bankMenuItemChosen(0); // "无": the folder is empty
    EXPECT_TRUE(install.prompter.messages.isEmpty());
    main.bankMenuItem(0)->setText(QStringLiteral(" .txt "));
    list.bankMenuItemChosen(0);
    EXPECT_EQ(install.prompter.messages, QStringList{QStringLiteral("文件名不能少于4个字母")});
    EXPECT_TRUE(field("Text14").isEmpty());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara V3.3"));
}

TEST_F(BankListTest, AButtonSelectsTheBankItShowsWhateverChangedTheFolder)
{
    // The menu was filled at start-up with B and D; another program then adds A and C.
    addBank(QStringLiteral("B决赛.txt"));
    addBank(QStringLiteral("D复赛.txt"));
    main.fillBankMenu();
    addBank(QStringLiteral("A初赛.txt"));
    list.showBankList();
    ASSERT_EQ(shownCaptions(), QStringList({QStringLiteral("A初赛"), QStringLiteral("B决赛"),
                                            QStringLiteral("D复赛")}));
    // The list refreshed the menu: item k - 1 names the file of button k.
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(main.bankMenuItem(k - 1)->text().left(3), shownCaptions()[k - 1]);

    // Now the menu is refilled while the list stays as it was (a bank added by the
    // program after another program put C in): button 3 still means D.
    addBank(QStringLiteral("C半决赛.txt"));
    main.fillBankMenu();
    ASSERT_EQ(main.bankMenuItem(2)->text(), QStringLiteral("C半决赛.txt"));
    main.bankButtons().existing(3)->click();
    EXPECT_EQ(field("Text14"), QStringLiteral("D复赛.txt"));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara  -  D复赛"));

    // A bank removed behind the program's back: button 1 still names A, and A it loads.
    main.findChild<QAction *>(QStringLiteral("shuzjku"))->trigger();
    QFile::remove(install.path(QStringLiteral("文字题/B决赛.txt")));
    main.bankButtons().existing(1)->click();
    EXPECT_EQ(field("Text14"), QStringLiteral("A初赛.txt"));
    EXPECT_EQ(main.bankMenuItem(1)->text(), QStringLiteral("C半决赛.txt")); // menu caught up
    // Three questions on a 5 x 4 board: told once for each bank picked.
    EXPECT_EQ(install.prompter.messages, QStringList(2, emptyTilesText(17)));
}

TEST_F(BankListTest, ShowingTheListDissolvesTheBoardWithOneAndAHalfDrawsPerTile)
{
    addBank(QStringLiteral("初赛题库.txt"));
    main.fillBankMenu();
    struct Case {
        const char *columns, *rows;
        int draws;
    } cases[] = {{"5", "4", 30}, {"20", "15", 150}};
    for (const Case &c : cases) {
        contest.settings()
            .findChild<QLineEdit *>(QStringLiteral("Text6"))
            ->setText(QLatin1String(c.columns));
        contest.settings()
            .findChild<QLineEdit *>(QStringLiteral("Text7"))
            ->setText(QLatin1String(c.rows));
        list.bankMenuItemChosen(0);
        ASSERT_TRUE(main.textTiles().firstShowing());
        SeededRandom expected = install.random;
        list.showBankList();
        for (int i = 0; i < c.draws; ++i)
            expected.next();
        EXPECT_EQ(expected.next(), install.random.next()) << c.draws;
        EXPECT_FALSE(main.textTiles().firstShowing());
        EXPECT_EQ(shownCaptions(), QStringList{QStringLiteral("初赛题库")});
    }
}

TEST_F(BankListTest, ShortNamesGetTheFontOf159)
{
    // A one-character name would fit a larger font; the list never goes beyond "159".
    // A narrow window, so that the width limits the font.
    main.resize(600, 1000);
    auto fontFor = [&](const QString &file) {
        addBank(file);
        list.showBankList();
        const int points = main.bankButtons().existing(1)->font().pointSize();
        QFile::remove(install.path(QStringLiteral("文字题/") + file));
        return points;
    };
    const int oneChar = fontFor(QStringLiteral("题.txt"));
    EXPECT_EQ(oneChar, fontFor(QStringLiteral("159.txt")));
    EXPECT_GT(oneChar, fontFor(QStringLiteral("全国中学生知识竞赛决赛题库.txt")));
}

// One bank with a very long name: the others keep a readable caption, and the long one
// is cut short with "…" (its whole name in the tooltip) and still opens its own bank.
TEST_F(BankListTest, ALongNameIsElidedAndTheOthersStayReadable)
{
    const QString longName = QString(80, u'长') + QStringLiteral(".txt");
    addBank(QStringLiteral("决赛.txt"));
    addBank(longName);
    list.showBankList();
    const QStringList captions = shownCaptions();
    ASSERT_EQ(captions.size(), 2);
    for (int k = 1; k <= 2; ++k)
        EXPECT_GE(main.bankButtons().existing(k)->font().pointSize(), kReadableListPoints);
    const int longOne = captions[0] == QStringLiteral("决赛") ? 2 : 1;
    TileButton *b = main.bankButtons().existing(longOne);
    EXPECT_TRUE(b->text().contains(u'…')) << b->text().toStdString();
    EXPECT_EQ(b->toolTip(), QString(80, u'长'));
    EXPECT_EQ(main.bankButtons().existing(3 - longOne)->text(), QStringLiteral("决赛"));
}
