/*
 * Checks how a question page drives its audio or video, first against a recorder and then against
 * Qt Multimedia. MediaPageTest installs a recording player that logs commands such as "play" and
 * "pause" and keeps a state, so a test can compare the exact order of commands. RealPlayerTest
 * removes that factory again and plays real files offscreen. Media are opened by clicking a tile
 * of the board, and the buzz-in count is run by moving the fake clock and calling buzzTick() by
 * hand.
 */
#include "app/fileboards.h"
#include "app/mainscreen.h"
#include "page/mediaplayer.h"
#include "page/questionpage.h"
#include "setup/settingsscreen.h"
#include "sound/cueplayer.h"
#include "sound/demoinstall.h"
#include "sound/synth.h"
#include "tests/support/fakes.h"
#include "tests/support/mediafake.h"
#include "tests/support/wait.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMediaPlayer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVideoWidget>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

// Declared and not defined here: the body has to come from another source file linked into the
// same test program.
void PrintTo(const QString &s, std::ostream *os);

namespace
{

using State = MediaPlayer::State;

// Keeps install, contest, main screen and log together for one test. Tests call takeCalls() before
// the action they care about, so that the comparison holds just the commands of that action.
class MediaPageTest : public ::testing::Test
{
protected:
    // The fixed size gives the tiles and labels known room, and a dissolve pause of zero means
    // that clicking a tile does not have to wait for the page.
    void SetUp() override
    {
        main.resize(1200, 900);
        main.show();
        FileBoards::of(contest).dissolvePauseMs = 0;
    }
    // Pages are children of the main screen and would otherwise live until install is destroyed.
    // Members go in reverse order, so log would be gone by then while a page's player could still
    // report to it. Deleting the pages first avoids that.
    ~MediaPageTest() override
    {
        for (QuestionPage *p : main.findChildren<QuestionPage *>())
            delete p;
    }
    void setKeyboardBuzzIn(bool on)
    {
        contest.settings().findChild<QCheckBox *>(QStringLiteral("Check3"))->setChecked(on);
    }
    // The default content is no real medium. That is enough for the recording player, which notes
    // the path; the real player needs proper bytes.
    void put(const QString &rel, const QByteArray &bytes = "medium")
    {
        install.writeFile(rel, bytes);
    }
    // Lists the audio-video board and clicks the tile of `name`, as the host does.
    QuestionPage *clickMedium(const QString &name)
    {
        main.findChild<QAction *>(QStringLiteral("SAMK"))->trigger();
        ButtonArray &tiles = main.mediaTiles();
        // Tiles count from 1, and the first missing or hidden one ends the list. A name that is
        // not on the board therefore gives a null page, which the callers assert on.
        for (int k = 1; tiles.existing(k) && !tiles.existing(k)->isHidden(); ++k) {
            if (tiles.existing(k)->text() == name) {
                install.clock.t += 1; // the host's hand moving to the next tile
                tiles.existing(k)->click();
                return FileBoards::of(contest).lastPage();
            }
        }
        return nullptr;
    }
    // Runs the ③②① count to "抢答中...".
    void openBuzzIn(QuestionPage &page)
    {
        page.armBuzzIn();
        // Three seconds are past the whole count, but a tick advances it by one step at most. It
        // takes four ticks to go through ③, ② and ① to the opening.
        install.clock.t += 3;
        for (int i = 0; i < 4; ++i)
            page.buzzTick();
        ASSERT_EQ(page.statusLabel()->text(), QStringLiteral("抢答中..."));
    }
    // As the window system delivers a click: to the widget under the mouse.
    static void click(QuestionPage &page, Qt::MouseButton button, QPoint at)
    {
        // childAt() gives null on bare background, where the page itself is the target. Otherwise
        // the position has to be translated into the child's own coordinates.
        QWidget *under = page.childAt(at);
        QTest::mouseClick(under ? under : &page, button, {},
                          under ? under->mapFrom(&page, at) : at);
    }
    void key(QuestionPage &page, Qt::Key k) { QTest::keyClick(page.player(), k); }
    // Returns the commands logged so far and empties the log, so two calls in a row never report
    // the same command twice.
    QStringList takeCalls()
    {
        QStringList c = log.calls;
        log.calls.clear();
        return c;
    }

    TestInstall install;
    Contest &contest = install.contest();
    MainScreen &main = contest.mainScreen();
    MediaLog log;
    // The flag exists for its initialiser: the comma expression installs the recorder while the
    // fixture is being constructed, before SetUp() or a test can open a page. It must stay below
    // contest and log, which it uses.
    bool recording = (recordMediaInto(contest, log), true);
};

TEST_F(MediaPageTest, TileClickLoadsStoppedAtVolume95AndBuzzInStartsAndPausesIt)
{
    setKeyboardBuzzIn(true);
    put(QStringLiteral("音视频题/猜歌名.mp3"));
    // A QPointer becomes null when the page is deleted, which the last lines of this test rely on.
    QPointer<QuestionPage> page = clickMedium(QStringLiteral("猜歌名.mp3"));
    ASSERT_TRUE(page);
    // The trailing "stop" matters: the medium is loaded but waits for the buzz-in or the mouse,
    // and the volume is set before the source.
    EXPECT_EQ(takeCalls(), (QStringList{QStringLiteral("volume 95"),
                                        QStringLiteral("source ") +
                                            install.path(QStringLiteral("音视频题/猜歌名.mp3")),
                                        QStringLiteral("stop")}));
    EXPECT_EQ(page->media()->volume(), 95);
    EXPECT_EQ(log.state, State::Stopped);

    // Buzz-in opening starts the medium; the winning key pauses it.
    openBuzzIn(*page);
    EXPECT_EQ(takeCalls(), QStringList{QStringLiteral("play")});
    EXPECT_EQ(log.state, State::Playing);
    key(*page, Qt::Key_F4);
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("4号台抢答成功"));
    EXPECT_EQ(takeCalls(), QStringList{QStringLiteral("pause")});

    // A left click after the win resumes the medium.
    page->mediaMouseUp(Qt::LeftButton);
    EXPECT_EQ(log.state, State::Playing);

    // A foul pauses it while cues sound, and leaves it alone while they are muted.
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "cues on");
        if (muted)
            contest.cues().toggleMute();
        // The left click starts the medium again in both rounds, so that the foul has something to
        // pause. takeCalls() then drops that "play" from the comparison.
        page->mediaMouseUp(Qt::LeftButton);
        page->armBuzzIn();
        takeCalls();
        // The key comes straight after arming, before any tick has opened the buzz-in, and so
        // counts as a foul.
        key(*page, Qt::Key_F2);
        EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("2号台抢答犯规"));
        EXPECT_EQ(takeCalls(), muted ? QStringList() : QStringList{QStringLiteral("pause")});
    }

    // Closing the page ends playback and lets the player go.
    page->mediaMouseUp(Qt::LeftButton);
    takeCalls();
    page->closeButton()->click();
    EXPECT_EQ(takeCalls(), QStringList{QStringLiteral("stop")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
    EXPECT_EQ(log.alive, 0);
}

TEST_F(MediaPageTest, MouseDrivesThePlayerOnlyOnAudioVideoPages)
{
    put(QStringLiteral("音视频题/a.wav"));
    QuestionPage *page = clickMedium(QStringLiteral("a.wav"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->questionLabel()->isVisible());
    const QPoint onLabel1 = page->questionLabel()->geometry().center();
    // With 90 % covered in the middle, the label begins 5 % in from the edge, which leaves the
    // corner pixel at (2, 2) on the bare page.
    const QPoint onBackground(2, 2); // outside Label1, which covers 90 %
    ASSERT_EQ(page->childAt(onBackground), nullptr);
    const QPoint onStatus = page->statusLabel()->geometry().center(); // the playback hint
    ASSERT_TRUE(page->statusLabel()->isVisible());

    struct Case {
        const char *name;
        Qt::MouseButton button;
        QPoint at;
        QStringList calls;
    } cases[] = {
        {"left on Label1", Qt::LeftButton, onLabel1, {QStringLiteral("play")}},
        {"right on the background", Qt::RightButton, onBackground, {QStringLiteral("pause")}},
        {"middle restarts",
         Qt::MiddleButton,
         onLabel1,
         {QStringLiteral("stop"), QStringLiteral("play")}},
        {"on the status label", Qt::LeftButton, onStatus, {}},
    };
    // The last case expects no command at all: a click on the status label does not get through to
    // the player, unlike one on Label1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        takeCalls();
        click(*page, c.button, c.at);
        EXPECT_EQ(takeCalls(), c.calls);
    }
    // Once the answer shows, Label1 shrinks to the line above the player: a click on the
    // player still reaches the page.
    page->revealAnswer();
    const QPoint onPlayer = page->player()->geometry().center();
    ASSERT_FALSE(page->questionLabel()->geometry().contains(onPlayer));
    takeCalls();
    click(*page, Qt::LeftButton, onPlayer);
    EXPECT_EQ(takeCalls(), QStringList{QStringLiteral("play")});

    // A text or picture page has no medium: clicks and buzz-in leave the player alone.
    page->close();
    setKeyboardBuzzIn(true);
    auto *text = new QuestionPage(contest, &main);
    text->show();
    auto *picture = new QuestionPage(contest, &main);
    picture->questionPicture()->show();
    picture->show();
    // Both pages are asked for the same silence although their buzz-in runs through to a winner,
    // which shows that the missing medium decides and not the state of the count.
    for (QuestionPage *p : {text, picture}) {
        takeCalls();
        QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(2, 2));
        openBuzzIn(*p);
        key(*p, Qt::Key_F1);
        EXPECT_TRUE(takeCalls().isEmpty());
        EXPECT_EQ(p->media(), nullptr);
    }
}

TEST_F(MediaPageTest, WithoutKeyboardBuzzInTheMediumNeverStartsByItself)
{
    setKeyboardBuzzIn(false);
    put(QStringLiteral("音视频题/a.avi"));
    QuestionPage *page = clickMedium(QStringLiteral("a.avi"));
    ASSERT_TRUE(page);
    takeCalls();
    // The count still runs when a handler arms it; keys and the opening stay silent.
    page->armBuzzIn();
    // The handler is called directly because the count itself does not depend on the setting; what
    // must be missing is the "play" at the opening and the "pause" at the key.
    install.clock.t += 3;
    for (int i = 0; i < 4; ++i)
        page->buzzTick();
    key(*page, Qt::Key_F1);
    EXPECT_TRUE(takeCalls().isEmpty());
    EXPECT_EQ(log.state, State::Stopped);
}

TEST_F(MediaPageTest, OpeningTheNextQuestionEndsThePlayback)
{
    put(QStringLiteral("音视频题/a.mp3"));
    put(QStringLiteral("音视频题/b.mp3"));
    QPointer<QuestionPage> first = clickMedium(QStringLiteral("a.mp3"));
    ASSERT_TRUE(first);
    first->mediaMouseUp(Qt::LeftButton);
    takeCalls();
    QuestionPage *second = clickMedium(QStringLiteral("b.mp3"));
    ASSERT_TRUE(second && second != first);
    const QStringList calls = takeCalls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first(), QStringLiteral("stop")); // the first medium, before the new one
    // Index 0 is the stop of the first medium and index 1 the volume of the new player, so its
    // source comes third.
    EXPECT_EQ(calls.at(2),
              QStringLiteral("source ") + install.path(QStringLiteral("音视频题/b.mp3")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Two players were made and one is left, so the replaced page released its own.
    EXPECT_EQ(log.alive, 1);
}

// The Qt Multimedia player itself: real files, played offscreen (no sound card needed).
class RealPlayerTest : public MediaPageTest
{
protected:
    // The base class has already installed the recorder in its constructor. Clearing the factory
    // makes the pages opened from here on use their own QMediaPlayer, which backend() then finds
    // among the page's children.
    void SetUp() override
    {
        MediaPageTest::SetUp();
        contest.makeMediaPlayer = nullptr;
    }
    QMediaPlayer *backend(QuestionPage &page) { return page.findChild<QMediaPlayer *>(); }
};

std::vector<float> tone(double seconds)
{
    // 440 Hz at amplitude 0.3, well inside the range of -1 to 1. The number of samples is the
    // length in seconds times the synthesiser's rate.
    std::vector<float> s(size_t(seconds * kSynthRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / kSynthRate));
    return s;
}

TEST_F(RealPlayerTest, WaveAndVideoPlayToTheirEnd)
{
    setKeyboardBuzzIn(true);
    put(QStringLiteral("音视频题/tone.wav"), encodeWave(tone(0.6)));
    put(QStringLiteral("音视频题/ball.avi"), bouncingBallAvi(1));
    for (const char *name : {"tone.wav", "ball.avi"}) {
        SCOPED_TRACE(name);
        const bool video = QByteArray(name).endsWith(".avi");
        QuestionPage *page = clickMedium(QString::fromLatin1(name));
        ASSERT_TRUE(page);
        QMediaPlayer *player = backend(*page);
        ASSERT_NE(player, nullptr);
        // QMediaPlayer loads in the background, so its state can be checked only after LoadedMedia
        // has been reported.
        ASSERT_SOON(player->mediaStatus() == QMediaPlayer::LoadedMedia, 10000);
        EXPECT_EQ(page->media()->state(), State::Stopped);
        EXPECT_EQ(player->hasVideo(), video);

        // The player keeps the focus with the video inside it; its keys still buzz.
        QApplication::setActiveWindow(page);
        // Qt gives the focus to a widget only inside the active window, and offscreen no window
        // system activates one, hence the call before this.
        page->player()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), page->player());
        openBuzzIn(*page);
        EXPECT_EQ(page->media()->state(), State::Playing);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("6号台抢答成功"));
        EXPECT_EQ(page->media()->state(), State::Paused);
        // The key has paused the medium; the middle button starts it from the beginning, so that
        // it can run to EndOfMedia below.
        page->mediaMouseUp(Qt::MiddleButton);
        EXPECT_EQ(page->media()->state(), State::Playing);
        ASSERT_SOON(player->mediaStatus() == QMediaPlayer::EndOfMedia, 20000);
        EXPECT_EQ(player->error(), QMediaPlayer::NoError) << player->errorString().toStdString();
        EXPECT_GT(player->duration(), 0);
        page->closeButton()->click();
    }
}

TEST_F(RealPlayerTest, AMediumThatCannotPlayStaysSilentAndThePageWorksOn)
{
    setKeyboardBuzzIn(true);
    put(QStringLiteral("音视频题/broken.mp3"), QByteArray(4096, 'x'));
    // The answer of a medium lies beside it under the full file name plus ".txt", and the reveal
    // below shows the 42.
    put(QStringLiteral("音视频题/broken.mp3.txt"), "42");
    QuestionPage *page = clickMedium(QStringLiteral("broken.mp3"));
    ASSERT_TRUE(page);
    QMediaPlayer *player = backend(*page);
    ASSERT_NE(player, nullptr);
    page->mediaMouseUp(Qt::LeftButton);
    // Either signal is accepted, because a backend may report bad data as an error or as an
    // invalid medium.
    ASSERT_SOON(player->error() != QMediaPlayer::NoError ||
                    player->mediaStatus() == QMediaPlayer::InvalidMedia,
                10000);
    openBuzzIn(*page);
    QTest::keyClick(page->player(), Qt::Key_F9);
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("9号台抢答成功"));
    page->revealAnswer();
    EXPECT_EQ(page->questionText(), QStringLiteral("正确答案：42"));
    // The host gets no message box: a medium that cannot play must not interrupt the show, and
    // buzzing and revealing work as before.
    EXPECT_TRUE(install.prompter.messages.isEmpty());
    page->closeButton()->click();
    EXPECT_FALSE(page->isVisible());
}

} // namespace
