#include "app/showjournal.h"
#include "app/tileclick.h"
#include "page/questionpage.h"
#include "show/journal.h"
#include "tests/app/tile_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace tiles;

namespace
{

// What the host did on tile 3's page before the program was killed.
struct PageScript {
    const char *what;
    std::function<void(QuestionPage &, ManualClock &)> act;
    // What the page shows once put back.
    QString status; // Label2 when shown, "" when hidden
    bool revealed;
    QString countdown;
};

void buzz(QuestionPage &p, ManualClock &clock, int station)
{
    p.armBuzzIn();
    if (station > 0) {
        clock.t += 3;
        for (int i = 0; i < 4; ++i)
            p.buzzTick();
    }
    p.keyDown(111 + qAbs(station));
}

// A show with tile 3's page open, gone without its clean end (as in a crash); then the
// program starts again (`restart`) with its main screen up.
void breakOffAtTile3(BoardInstall &b, bool restart = true)
{
    {
        ShowJournal journal(b.install.contest());
        journal.start();
        b.pick();
        b.click(3);
    }
    if (!restart)
        return;
    b.install.restartContest();
    b.start();
}

} // namespace

TEST(Resume, ABrokenOffShowComesBackWithItsPageAsTheAudienceSawIt)
{
    const PageScript scripts[] = {
        {"only opened", [](QuestionPage &, ManualClock &) {}, QString(), false,
         QStringLiteral("开始计时")},
        {"answer shown", [](QuestionPage &p, ManualClock &) { p.revealAnswer(); }, QString(), true,
         QStringLiteral("开始计时")},
        {"won, then answer shown",
         [](QuestionPage &p, ManualClock &c) {
             buzz(p, c, 5);
             p.revealAnswer();
         },
         QStringLiteral("5号台抢答成功"), true, QStringLiteral("开始计时")},
        {"fouled", [](QuestionPage &p, ManualClock &c) { buzz(p, c, -9); },
         QStringLiteral("9号台抢答犯规"), false, QStringLiteral("开始计时")},
        {"time up",
         [](QuestionPage &p, ManualClock &c) {
             p.countdownClick();
             c.t += 16;
             p.countdownTick();
         },
         QString(), false, QStringLiteral("时间到！")},
        {"countdown frozen by the reveal at the value shown",
         [](QuestionPage &p, ManualClock &c) {
             p.countdownClick();
             c.t += 4.2;
             p.countdownTick();
             c.t += 0.3;
             p.revealAnswer();
         },
         QString(), true, QStringLiteral("10.80")},
        {"countdown running at the break",
         [](QuestionPage &p, ManualClock &c) {
             p.countdownClick();
             c.t += 4.2;
             p.countdownTick();
             c.t += 0.3;
             p.armBuzzIn(); // the last event: the countdown had run 4.5 s
         },
         QString(), false, QStringLiteral("10.50")},
    };
    for (const PageScript &s : scripts) {
        SCOPED_TRACE(s.what);
        BoardInstall b;
        {
            ShowJournal journal(b.install.contest());
            journal.start();
            b.pick();
            b.click(3);
            QuestionPage *page = TileClick::of(b.install.contest()).openPage();
            ASSERT_NE(page, nullptr);
            s.act(*page, b.install.clock);
            // Gone without its clean end, as in a crash.
        }
        b.install.restartContest();
        b.start();
        ShowJournal journal(b.install.contest());
        journal.start();
        ASSERT_TRUE(journal.offerResume(true));
        QuestionPage *page = TileClick::of(b.install.contest()).openPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->windowTitle(), QStringLiteral("第3答题："));
        EXPECT_EQ(b.captions()[2], QStringLiteral("×"));
        EXPECT_EQ(page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString(),
                  s.status);
        EXPECT_EQ(page->questionLabel()->text().contains(QStringLiteral("正确答案：")), s.revealed);
        EXPECT_EQ(page->countdownButton()->text(), s.countdown);
    }
}

TEST(Resume, TheHostCanDeclineAndACleanEndAsksNothing)
{
    BoardInstall b;
    breakOffAtTile3(b);
    {
        ShowJournal journal(b.install.contest());
        journal.start();
        // Cancel, then OK to the question that says what goes.
        b.install.prompter.answers = {false, true};
        EXPECT_FALSE(journal.offerResume(false));
        ASSERT_EQ(b.install.prompter.questions.size(), 2);
        EXPECT_TRUE(b.install.prompter.questions[0].startsWith(
            QStringLiteral("上次比赛没有正常结束，是否恢复到中断时的状态？")));
        // Enter on the first question resumes; the second one names what is thrown away.
        EXPECT_EQ(b.install.prompter.okDefaults, QList<qsizetype>{0});
        EXPECT_TRUE(b.install.prompter.questions[1].contains(QStringLiteral("常识竞赛.txt")));
        EXPECT_TRUE(b.install.prompter.questions[1].contains(QStringLiteral("第3题")));
        EXPECT_EQ(TileClick::of(b.install.contest()).openPage(), nullptr);
        journal.end();
    }
    b.install.restartContest();
    b.start();
    ShowJournal journal(b.install.contest());
    journal.start();
    EXPECT_FALSE(journal.offerResume(false));
    EXPECT_EQ(b.install.prompter.questions.size(), 2);
}

TEST(Resume, CancellingTheSecondQuestionStillPutsTheShowBack)
{
    BoardInstall b;
    breakOffAtTile3(b);
    ShowJournal journal(b.install.contest());
    journal.start();
    b.install.prompter.answers = {false, false};
    EXPECT_TRUE(journal.offerResume(false));
    ASSERT_NE(TileClick::of(b.install.contest()).openPage(), nullptr);
    EXPECT_EQ(TileClick::of(b.install.contest()).openPage()->windowTitle(),
              QStringLiteral("第3答题："));
}

// Starts that break off before the host has decided (at the question, or while the show
// is being put back) leave the broken show on offer, however many there are; only a
// show put back to the end takes its place, and only the host's decline ends the offer.
TEST(Resume, ABrokenShowStaysOfferedThroughFurtherBreaksUntilTheHostDecides)
{
    enum class Start {
        KilledAtTheQuestion,
        StoppedCleanlyAtTheQuestion, // a logout while the question was up
        KilledWhilePuttingBack,
        Resumed,
        Declined
    };
    const struct {
        const char *what;
        std::vector<Start> starts;
        // The show offered after them (0: none), and whether tile 3's page comes back.
        qint64 offered;
    } cases[] = {
        {"one break at the question", {Start::KilledAtTheQuestion}, 1},
        {"three breaks at the question",
         {Start::KilledAtTheQuestion, Start::KilledAtTheQuestion, Start::KilledAtTheQuestion},
         1},
        {"a break while putting back", {Start::KilledWhilePuttingBack}, 1},
        {"stopped cleanly at the question, twice",
         {Start::StoppedCleanlyAtTheQuestion, Start::KilledAtTheQuestion,
          Start::StoppedCleanlyAtTheQuestion},
         1},
        {"mixed breaks",
         {Start::KilledWhilePuttingBack, Start::KilledAtTheQuestion, Start::KilledWhilePuttingBack},
         1},
        {"put back, then broken again", {Start::Resumed}, 2},
        {"put back, broken, then breaks",
         {Start::KilledAtTheQuestion, Start::Resumed, Start::KilledWhilePuttingBack},
         3},
        {"declined", {Start::KilledAtTheQuestion, Start::Declined}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BoardInstall b;
        breakOffAtTile3(b, false);
        for (const Start start : c.starts) {
            b.install.restartContest();
            b.start();
            ShowJournal journal(b.install.contest());
            journal.start();
            const std::optional<qint64> broken = journal.brokenShow();
            ASSERT_TRUE(broken);
            switch (start) {
            case Start::KilledAtTheQuestion:
                break;
            case Start::StoppedCleanlyAtTheQuestion:
                journal.end();
                break;
            case Start::KilledWhilePuttingBack:
                // What a kill in the middle of the resume leaves: its start and the bank.
                journal.journal()->append(QStringLiteral("resume_started"),
                                          {{QStringLiteral("from_show"), *broken}});
                b.pick();
                break;
            case Start::Resumed:
                ASSERT_TRUE(journal.offerResume(true));
                break;
            case Start::Declined:
                b.install.prompter.answers = {false, true};
                ASSERT_FALSE(journal.offerResume(false));
                break;
            }
        }
        b.install.restartContest();
        b.start();
        ShowJournal journal(b.install.contest());
        journal.start();
        EXPECT_EQ(journal.brokenShow().value_or(0), c.offered);
        EXPECT_EQ(journal.offerResume(true), c.offered != 0);
        QuestionPage *page = TileClick::of(b.install.contest()).openPage();
        if (c.offered) {
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->windowTitle(), QStringLiteral("第3答题："));
        } else {
            EXPECT_EQ(page, nullptr);
        }
    }
}

// The host clicks tiles while a resumed start puts the page back (the turn-over lets
// events in): no click gets through until the page is back, and nothing crashes.
TEST(Resume, TileClicksWhileThePageIsPutBackAreIgnored)
{
    BoardInstall b;
    breakOffAtTile3(b);
    ShowJournal journal(b.install.contest());
    journal.start();
    int clicks = 0;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        const ButtonArray &tiles = b.main().textTiles();
        for (const int k : {5, 3}) {
            if (TileButton *t = tiles.existing(k); t && t->isVisible()) {
                t->click();
                ++clicks;
            }
        }
    });
    clicker.start(0);
    ASSERT_TRUE(journal.offerResume(true));
    clicker.stop();
    EXPECT_GT(clicks, 0); // the clicks did come in during the turn-over
    ASSERT_EQ(b.pages().size(), 1);
    EXPECT_EQ(b.pages()[0]->windowTitle(), QStringLiteral("第3答题："));
    EXPECT_EQ(b.captions()[4], QStringLiteral("5"));
    EXPECT_EQ(b.state().tileClickBusy, TileClickBusy::Free);
    // Once it is back, the host's clicks count again.
    b.click(5);
    ASSERT_EQ(b.pages().size(), 1);
    EXPECT_EQ(b.pages()[0]->windowTitle(), QStringLiteral("第5答题："));
}

TEST(Resume, ADamagedJournalIsKeptAsideAndTheHostToldOnceAfterStartUp)
{
    TestInstall install;
    install.writeFile(QStringLiteral("data/show.sqlite"), "not a database at all");
    ShowJournal journal(install.contest());
    journal.start();
    // Told once the main window is up, not in the middle of start-up.
    EXPECT_TRUE(install.prompter.messages.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(install.prompter.messages.size(), 1);
    EXPECT_TRUE(install.prompter.messages[0].contains(QStringLiteral("不是数据库文件")));
    const QStringList kept = QDir(install.path(QStringLiteral("data")))
                                 .entryList({QStringLiteral("show-损坏-*.sqlite")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(install.readFile(QStringLiteral("data/") + kept[0]), "not a database at all");
    ASSERT_NE(journal.journal(), nullptr);
    EXPECT_TRUE(journal.journal()->isOn()); // a fresh journal records this show
}

// A full disk in the middle of the show: the host hears once that the journal stopped and
// once that it caught up, and the show goes on in between.
TEST(ShowJournalMessages, TheHostIsToldOnceWhenTheJournalStopsAndOnceWhenItCatchesUp)
{
    BoardInstall b;
    ShowJournal journal(b.install.contest());
    journal.start();
    ASSERT_NE(journal.journal(), nullptr);
    journal.journal()->setRetryInterval(50);
    b.pick();
    ASSERT_TRUE(journal.journal()->flush());
    QCoreApplication::processEvents();
    b.install.prompter.messages.clear();

    const QString wal = b.install.path(QStringLiteral("data/show.sqlite-wal"));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = rlim_t(QFileInfo(wal).size());
    setrlimit(RLIMIT_FSIZE, &limit);
    for (const int k : {3, 5, 7})
        b.click(k); // the show goes on: pages open, tiles marked
    journal.journal()->flush();
    QCoreApplication::processEvents();
    const QStringList whileFull = b.install.prompter.messages;
    limit.rlim_cur = unlimited;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);

    ASSERT_EQ(whileFull.size(), 1);
    EXPECT_TRUE(whileFull[0].contains(QStringLiteral("写入失败"))) << whileFull[0].toStdString();
    EXPECT_EQ(b.pages().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.install.prompter.messages.size() == 2; }, 10000));
    EXPECT_TRUE(b.install.prompter.messages[1].contains(QStringLiteral("已恢复写入")));
    int opened = 0;
    for (const auto &e :
         Journal::readEvents(journalFile(b.install.root()), journal.journal()->showId()))
        opened += e.kind == QLatin1String("tile_opened");
    EXPECT_EQ(opened, 3);
}
