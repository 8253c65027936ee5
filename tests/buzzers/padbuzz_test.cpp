#include "app/padbuzzers.h"
#include "buzzers/gamepads.h"
#include "setup/rollcallscreen.h"
#include "show/buzzers.h"
#include "show/question.h"
#include "tests/app/tile_fixture.h"
#include "tests/buzzers/virtualpad.h"
#include "tests/support/wait.h"

#include <QAction>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <thread>

namespace
{
constexpr int kWaitMs = 10000; // a wait, not a limit on how fast things must be
}

TEST(PadBuzzers, ATaughtButtonWinsLikeAKey)
{
    tiles::BoardInstall board;
    Contest &contest = board.install.contest();
    BuzzerSetup &buzzers = contest.show().buzzers();
    // No pad button taught: the program's start leaves SDL alone.
    PadBuzzers::startIfTaught(contest);
    EXPECT_FALSE(PadBuzzers::of(contest).pads().running());

    // The buzzer check listens to the pads, and teaches station 4 button X.
    board.main().findChild<QAction *>(QStringLiteral("qiangdaqijiance"))->trigger();
    RollCallScreen *check = board.main().rollCallScreen();
    ASSERT_NE(check, nullptr);
    Gamepads &pads = PadBuzzers::of(contest).pads();
    ASSERT_TRUE(pads.running());
    VirtualPad pad;
    ASSERT_EQ(pad.plug(), QString());
    ASSERT_SOON(pads.pads().size() == 1, kWaitMs);
    const QString id = pads.pads().first().id;
    check->learn(4);
    ASSERT_TRUE(pad.set(2, true));
    ASSERT_SOON(buzzers.stationForPad(id, 2) == 4, kWaitMs);
    ASSERT_TRUE(pad.set(2, false));
    ASSERT_SOON(!check->check().station(4).down, kWaitMs);
    check->close();

    board.click(1);
    ASSERT_EQ(board.pages().size(), 1);
    QuestionPage &page = *board.pages().first();
    page.armBuzzIn();
    // A press during the count is a foul, from a pad as from a key.
    board.install.clock.t += 0.5;
    page.buzzTick();
    ASSERT_TRUE(pad.set(2, true));
    ASSERT_SOON(page.statusLabel()->text() == QStringLiteral("4号台抢答犯规"), kWaitMs)
        << page.statusLabel()->text().toStdString();
    ASSERT_TRUE(pad.set(2, false));
    // SDL takes the release in before the next press, or the two merge into one held button.
    ASSERT_SOON(!pad.seenDown(2), kWaitMs);

    page.armBuzzIn();
    for (int i = 0; i < 4; ++i) {
        board.install.clock.t += 1;
        page.buzzTick();
    }
    ASSERT_EQ(page.statusLabel()->text(), QStringLiteral("抢答中..."));
    board.install.clock.t += 1;
    ASSERT_TRUE(pad.set(2, true));
    // The window is busy for 300 ms before it gets to the press: the press still counts
    // from when the pad layer saw it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_SOON(page.statusLabel()->text() == QStringLiteral("4号台抢答成功"), kWaitMs)
        << page.statusLabel()->text().toStdString();
    const OpenQuestion::Press press = page.question().presses().back();
    EXPECT_EQ(press.station, 4);
    EXPECT_EQ(press.outcome, OpenQuestion::Outcome::Won);
    // 1 s after the opening on the show's clock, less the wait (the pad layer had 200 ms
    // of it to see the press).
    EXPECT_LE(press.msFromOpen, 900);
    EXPECT_GT(press.msFromOpen, 0);
}
