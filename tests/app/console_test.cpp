#include "app/presenterconsole.h"
#include "stage/screens.h"
#include "tests/support/mediafake.h"
#include "tests/support/wait.h"
#include "tile_fixture.h"

#include "app/scoreboard.h"
#include "setup/rollcallscreen.h"

#include "show/cueplayer.h"
#include "show/question.h"
#include "show/scores.h"
#include "show/settings.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace
{

using tiles::BoardInstall;

// The console must be switched on before it is asked for, because of() gives null for a contest
// whose console is off. The pointer is fetched once here, so a test that turns the console off
// asks of() again instead of reading this field.
struct ConsoleInstall : BoardInstall {
    ConsoleInstall()
    {
        PresenterConsole::setOn(contest(), true);
        console = PresenterConsole::of(contest());
    }
    Contest &contest() { return install.contest(); }
    // Takes the last entry of the base's page list and gives null when that list is empty. Tests
    // use the null to see that a page has closed, and must check for it before going through the
    // pointer.
    QuestionPage *page()
    {
        const QList<QuestionPage *> shown = pages();
        return shown.isEmpty() ? nullptr : shown.last();
    }
    // With no page open this gives an empty text, so a search for the answer in it fails quietly
    // instead of going through a null page.
    QString audienceText() { return page() ? page()->questionLabel()->text() : QString(); }
    void key(QWidget *w, Qt::Key k) { QTest::keyClick(w, k); }
    // Runs the buzz-in's count to its opening on the page.
    void runToOpening()
    {
        // Needs an open page with the buzz-in armed, as page() is used unchecked. The clock moves
        // before each tick, four seconds in all for a count that starts at ③.
        for (int i = 0; i < 4; ++i) {
            install.clock.t += 1;
            page()->buzzTick();
        }
    }
    PresenterConsole *console = nullptr;
};

} // namespace

TEST(PresenterConsole, WhatEachWindowShowsInEachStateOfThePage)
{
    ConsoleInstall c;
    ASSERT_NE(c.console, nullptr);
    EXPECT_EQ(c.console->questionText(), QStringLiteral("（没有打开的题目）"));
    EXPECT_TRUE(c.console->nextText().startsWith(QStringLiteral("下一题（第1题）：")));
    EXPECT_TRUE(c.console->nextText().contains(QStringLiteral("第1个问题？")));

    c.console->openTile(2);
    ASSERT_NE(c.page(), nullptr);
    EXPECT_EQ(c.console->tileCaption(2), tiles::kUsed);
    EXPECT_EQ(c.console->tileCaption(3), QStringLiteral("3"));
    // Tile 4 has no question: the next one is tile 3.
    EXPECT_TRUE(c.console->nextText().startsWith(QStringLiteral("下一题（第3题）：")));

    const QString answer = QStringLiteral("答2");
    // The rows are one continuous story: an act starts from whatever the row before it left
    // behind, so rows cannot be reordered or run alone. The buzz text is compared as a prefix, the
    // countdown in full.
    struct State {
        const char *name;
        std::function<void()> act;
        bool answerOnPage;
        QString buzz;      // what the console's buzz-in line starts with
        QString countdown; // the console's countdown
    } states[] = {
        {"just opened", [] {}, false, QString(), QStringLiteral("开始计时")},
        {"counting", [&] { c.console->armBuzzIn(); }, false, QStringLiteral("③"),
         QStringLiteral("开始计时")},
        {"won",
         [&] {
             // Table 3 presses as soon as the buzz-in opens and table 7 follows 0.014 s later on
             // the fake clock, which is where the expected lead of 14 milliseconds comes from.
             c.runToOpening();
             c.page()->buzzerKey(Qt::Key_F3);
             c.install.clock.t += 0.014;
             c.page()->buzzerKey(Qt::Key_F7);
         },
         false, QStringLiteral("3号台抢答成功\nF3 抢答成功，领先 F7 14 毫秒\n按键顺序：3号台"),
         QStringLiteral("开始计时")},
        {"countdown running",
         [&] {
             // One second after the click the console must read 14.00, so the count is expected to
             // start from 15 seconds.
             c.console->countdownClick();
             c.install.clock.t += 1;
             c.page()->countdownTick();
         },
         false, QStringLiteral("3号台抢答成功"), QStringLiteral("14.00")},
        {"answer shown", [&] { c.console->reveal(); }, true, QStringLiteral("3号台抢答成功"),
         QStringLiteral("14.00")},
    };
    for (const State &s : states) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_TRUE(c.console->questionText().contains(QStringLiteral("第2个问题？")));
        EXPECT_TRUE(c.console->answerText().startsWith(QStringLiteral("正确答案：") + answer))
            << c.console->answerText().toStdString();
        // Comparing with the flag tests both directions: the presenter sees the answer in every
        // state, while the "already seen" ending and the answer on the audience's page must appear
        // together, and not before the reveal.
        EXPECT_EQ(c.console->answerText().endsWith(QStringLiteral("（观众已看到）")),
                  s.answerOnPage);
        EXPECT_EQ(c.audienceText().contains(answer), s.answerOnPage);
        EXPECT_TRUE(c.console->buzzText().startsWith(s.buzz))
            << c.console->buzzText().toStdString();
        EXPECT_EQ(c.console->countdownText(), s.countdown);
        // The console's labels show what it says.
        EXPECT_EQ(c.console->findChild<QLabel *>(QStringLiteral("consoleAnswer"))->text(),
                  c.console->answerText());
    }
    c.console->closePage();
    EXPECT_EQ(c.page(), nullptr);
    EXPECT_EQ(c.console->questionText(), QStringLiteral("（没有打开的题目）"));
    EXPECT_EQ(c.console->answerText(), QString());
}

TEST(PresenterConsole, BlackoutAndHoldFromEitherWindow)
{
    ConsoleInstall c;
    Stage &stage = c.contest().stage();
    auto covered = [&](QWidget *w) {
        CurtainCover *cover = stage.coverOf(w);
        return cover && cover->isVisible() && cover->geometry() == w->rect();
    };
    EXPECT_FALSE(covered(&c.main()));
    c.key(c.console, Qt::Key_B);
    EXPECT_TRUE(covered(&c.main()));
    EXPECT_EQ(c.contest().show().curtain(), Curtain::Black);
    EXPECT_EQ(c.main().grab().toImage().pixelColor(10, 10), QColor(Qt::black));
    c.key(c.console, Qt::Key_B);
    EXPECT_FALSE(covered(&c.main()));

    // On a question page, B and H work as on the console.
    c.console->openTile(1);
    ASSERT_NE(c.page(), nullptr);
    c.key(c.page()->answerButton(), Qt::Key_H);
    EXPECT_EQ(c.contest().show().curtain(), Curtain::Hold);
    EXPECT_TRUE(covered(c.page()));
    EXPECT_EQ(stage.coverOf(c.page())->title(), QStringLiteral("常识竞赛"));
    c.key(c.page(), Qt::Key_B);
    EXPECT_EQ(c.contest().show().curtain(), Curtain::Black);
    c.key(c.page(), Qt::Key_B);
    EXPECT_EQ(c.contest().show().curtain(), Curtain::Open);
    EXPECT_FALSE(covered(c.page()));
    EXPECT_FALSE(c.page()->answerRevealed());

    // The main screen's own shortcuts.
    c.console->closePage();
    c.main().activateWindow();
    auto shortcutOnMain = [&](Qt::Key k) -> QAction * {
        for (QAction *a : c.main().actions())
            if (a->shortcut() == QKeySequence(k))
                return a;
        return nullptr;
    };
    QAction *hold = shortcutOnMain(Qt::Key_H);
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(shortcutOnMain(Qt::Key_B), nullptr);
    hold->trigger();
    EXPECT_EQ(c.contest().show().curtain(), Curtain::Hold);
    hold->trigger();
    EXPECT_EQ(c.contest().show().curtain(), Curtain::Open);

    // Turned off, the console takes its keys with it: B on a page is nothing again.
    PresenterConsole::setOn(c.contest(), false);
    EXPECT_EQ(PresenterConsole::of(c.contest()), nullptr);
    EXPECT_EQ(shortcutOnMain(Qt::Key_H), nullptr);
    EXPECT_EQ(shortcutOnMain(Qt::Key_B), nullptr);
    c.install.clock.t += 1; // not the second half of a double click on "关闭"
    c.click(2);
    ASSERT_NE(c.page(), nullptr);
    QSignalSpy asked(&c.contest().show(), &Show::curtainChanged);
    c.key(c.page(), Qt::Key_B);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_FALSE(covered(c.page()));
}

// Whatever opens or comes up inside an audience window while the curtain is down stays
// under it, and the console says what the audience really sees.
TEST(PresenterConsole, TheCurtainCoversWhatOpensLaterAndTheConsoleSaysWhatIsSeen)
{
    ConsoleInstall c;
    Stage &stage = c.contest().stage();
    auto center = [](QWidget *w) { return w->rect().center(); };
    EXPECT_EQ(c.console->onAirText(), QStringLiteral("观众看到：题板"));
    c.key(c.console, Qt::Key_B);
    EXPECT_EQ(c.console->onAirText(), QStringLiteral("观众看到：黑屏"));
    c.console->openTile(1);
    QuestionPage *page = c.page();
    ASSERT_NE(page, nullptr);
    // The page opened after the curtain went down: black all over, the question unseen.
    EXPECT_EQ(page->childAt(center(page)), stage.coverOf(page));
    const QImage shot = page->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.rect().center()), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::black));
    // The page raises its own labels as the buzz-in runs: they stay under the cover.
    c.key(c.console, Qt::Key_Q);
    c.runToOpening();
    c.key(c.console, Qt::Key_F2);
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("2号台抢答成功"));
    EXPECT_EQ(page->childAt(page->statusLabel()->geometry().center()), stage.coverOf(page));
    EXPECT_EQ(c.console->onAirText(), QStringLiteral("观众看到：黑屏"));
    c.console->refreshPreview();
    QImage preview = c.console->previewImage();
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.pixelColor(preview.rect().center()), QColor(Qt::black));

    // Lifted: the page, as it is, in the preview too.
    c.key(c.console, Qt::Key_B);
    EXPECT_EQ(c.console->onAirText(), QStringLiteral("观众看到：题目页"));
    EXPECT_NE(page->childAt(center(page)), stage.coverOf(page));
    c.console->refreshPreview();
    preview = c.console->previewImage();
    EXPECT_NE(preview.pixelColor(preview.width() / 4, preview.height() / 4), QColor(Qt::black));
    EXPECT_EQ(c.console->findChild<QLabel *>(QStringLiteral("consoleCurtain"))->text(),
              QStringLiteral("观众看到：题目页"));
    // The console keeps the picture fresh by itself.
    EXPECT_TRUE(c.console->previewTimer()->isActive());
    EXPECT_LE(c.console->previewTimer()->interval(), 500);

    // Off and on again, the curtain still covers the windows that are there.
    PresenterConsole::setOn(c.contest(), false);
    PresenterConsole::setOn(c.contest(), true);
    c.console = PresenterConsole::of(c.contest());
    c.key(c.console, Qt::Key_H);
    EXPECT_EQ(page->childAt(center(page)), stage.coverOf(page));
    EXPECT_EQ(c.main().childAt(center(&c.main())), stage.coverOf(&c.main()));
    EXPECT_EQ(c.console->onAirText(), QStringLiteral("观众看到：定格"));
}

TEST(PresenterConsole, DialogsOpenOverTheConsoleWhileItIsOn)
{
    ConsoleInstall c;
    Prompter &prompter = c.contest().prompter();
    // The caller names the main screen as parent both times. Only the switch decides whether the
    // dialog is put over the console instead.
    prompter.message(&c.main(), QStringLiteral("一"));
    EXPECT_EQ(c.install.prompter.parents.last(), c.console);
    PresenterConsole::setOn(c.contest(), false);
    prompter.message(&c.main(), QStringLiteral("二"));
    EXPECT_EQ(c.install.prompter.parents.last(), &c.main());
    // The switch is kept for the next start.
    EXPECT_FALSE(PresenterConsole::savedOn(c.contest()));
    PresenterConsole::setOn(c.contest(), true);
    EXPECT_TRUE(PresenterConsole::savedOn(c.contest()));
}

TEST(PresenterConsole, KeysRunTheShow)
{
    ConsoleInstall c;
    QWidget *w = c.console;
    // The typed number goes 1, 12, 1, 13. Two more backspaces empty it, then 5 and Return open
    // tile 5 and clear what was typed.
    c.key(w, Qt::Key_1);
    c.key(w, Qt::Key_2);
    c.key(w, Qt::Key_Backspace);
    c.key(w, Qt::Key_3);
    EXPECT_EQ(c.console->typedTile(), QStringLiteral("13"));
    c.key(w, Qt::Key_Backspace);
    c.key(w, Qt::Key_Backspace);
    c.key(w, Qt::Key_5);
    c.key(w, Qt::Key_Return);
    ASSERT_NE(c.page(), nullptr);
    EXPECT_EQ(c.page()->question().tileNumber(), 5);
    EXPECT_EQ(c.console->typedTile(), QString());

    c.key(w, Qt::Key_Q);
    EXPECT_EQ(c.page()->statusLabel()->text(), QStringLiteral("③"));
    c.runToOpening();
    c.key(w, Qt::Key_F6); // a buzzer typing into the console's window
    EXPECT_EQ(c.page()->statusLabel()->text(), QStringLiteral("6号台抢答成功"));
    c.key(w, Qt::Key_T);
    EXPECT_TRUE(c.page()->countdownTimer()->isActive());
    c.key(w, Qt::Key_A);
    EXPECT_TRUE(c.page()->answerRevealed());
    QSignalSpy muted(&c.contest().cues(), &CuePlayer::muteCaptionChanged);
    c.key(w, Qt::Key_M);
    EXPECT_EQ(muted.count(), 1);
    c.key(w, Qt::Key_C);
    EXPECT_EQ(c.page(), nullptr);
}

TEST(PresenterConsole, ShowsTheScoresWhileTheyAreOn)
{
    ConsoleInstall c;
    Scores &scores = c.contest().show().scores();
    // The text stays empty until a setup with enabled set is in use.
    EXPECT_EQ(c.console->scoresText(), QString());
    ScoreSetup setup;
    setup.enabled = true;
    scores.use(setup);
    // Table 3 is given its points first, yet table 7 must be listed first with 20 against 10: the
    // order is by points, not by time or table number.
    ASSERT_TRUE(scores.adjust(3, 10));
    ASSERT_TRUE(scores.adjust(7, 20));
    const QString text = c.console->scoresText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("比分：\n7号台  20分\n3号台  10分\n")))
        << text.toStdString();
    EXPECT_EQ(c.console->findChild<QLabel *>(QStringLiteral("consoleScores"))->text(), text);
}

// A tile the board cannot open is the host's slip: the console says why, the hall hears
// nothing, and no page opens.
TEST(PresenterConsole, ATypedTileThatCannotOpenIsExplainedOnTheConsoleAlone)
{
    ConsoleInstall c;
    c.console->openTile(2);
    ASSERT_NE(c.page(), nullptr);
    c.console->closePage();
    c.install.clock.t += 1;
    auto type = [&](const QString &digits) {
        for (QChar d : digits)
            c.key(c.console, Qt::Key(Qt::Key_0 + d.digitValue()));
        c.key(c.console, Qt::Key_Return);
    };
    struct Case {
        const char *what;
        std::function<void()> before;
        QString typed, note;
    } cases[] = {
        {"used", [] {}, QStringLiteral("2"), QStringLiteral("第2题已经用过")},
        {"no question behind it", [] {}, QStringLiteral("4"), QStringLiteral("第4题没有题目")},
        {"not on the board", [] {}, QStringLiteral("25"), QStringLiteral("第25题不在题板上")},
        {"the board not showing", [&] { c.main().showKindPicker(); }, QStringLiteral("1"),
         QStringLiteral("题板没有显示，不能打开第1题")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        k.before();
        c.install.wave.calls.clear();
        type(k.typed);
        EXPECT_EQ(c.console->tileNote(), k.note);
        EXPECT_EQ(c.console->findChild<QLabel *>(QStringLiteral("consoleTileNote"))->text(),
                  k.note);
        EXPECT_TRUE(c.install.wave.calls.empty())
            << c.install.wave.calls.front().file.toStdString();
        EXPECT_EQ(c.page(), nullptr);
    }
    // Tile 4 is not marked used for having been tried.
    EXPECT_EQ(c.console->tileCaption(4), QStringLiteral("4"));
    // A tile that opens clears the note.
    ASSERT_TRUE(TextBoard::of(c.contest()).pickBank(tiles::kBank));
    type(QStringLiteral("3"));
    ASSERT_NE(c.page(), nullptr);
    EXPECT_EQ(c.console->tileNote(), QString());
}

// The jobs of a show the host did on the projector's menus before: points, banks, the
// scoreboard, from the console.
TEST(PresenterConsole, ScoresBanksAndTheScoreboardFromTheConsole)
{
    ConsoleInstall c;
    c.install.writeFile(QStringLiteral("文字题/决赛.txt"),
                        encodeLegacyText(QStringLiteral("甲\t乙\t\t\t\tA\t决赛第一题？\r\n")));
    c.contest().show().bankAdded();
    EXPECT_EQ(c.console->bankNames(), (QStringList{QStringLiteral("决赛.txt"), tiles::kBank}));
    Scores &scores = c.contest().show().scores();
    ScoreSetup setup;
    setup.enabled = true;
    setup.defaultPoints = 10;
    setup.wrong = WrongAnswerRule::Same;
    scores.use(setup);
    EXPECT_TRUE(c.console->findChild<QPushButton *>(QStringLiteral("consoleAward"))->isVisible());

    c.console->openTile(1);
    ASSERT_NE(c.page(), nullptr);
    c.key(c.console, Qt::Key_Q);
    c.runToOpening();
    c.key(c.console, Qt::Key_F5);
    QTest::keyClick(c.console, Qt::Key_Plus);
    EXPECT_EQ(scores.total(5), 10);
    // Ctrl+Z takes it back, and is not the menu's stop of the sound here.
    c.install.wave.calls.clear();
    QTest::keyClick(c.console, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(scores.total(5), 0);
    EXPECT_TRUE(c.install.wave.calls.empty());
    c.console->findChild<QPushButton *>(QStringLiteral("consoleDeduct"))->click();
    EXPECT_EQ(scores.total(5), -10);
    c.console->findChild<QPushButton *>(QStringLiteral("consoleUndo"))->click();
    EXPECT_EQ(scores.total(5), 0);
    c.console->closePage();

    // The scoreboard on and off again.
    c.console->toggleScoreboard();
    auto *board = c.main().findChild<Scoreboard *>();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(c.console->onAirText(), QStringLiteral("观众看到：比分"));
    c.console->toggleScoreboard();
    EXPECT_FALSE(board->isVisible());

    // Another bank from the console's list: its board shows to the room.
    c.console->chooseBank(QStringLiteral("决赛.txt"));
    EXPECT_EQ(c.contest().show().settings().currentBankName(), QStringLiteral("决赛.txt"));
    EXPECT_TRUE(c.main().textTiles().firstShowing());
    EXPECT_TRUE(c.console->nextText().contains(QStringLiteral("决赛第一题？")));
}

// The console follows the board of any kind, and a picture or audio-video question with
// its file, its picture and its answer (not the number of the text tile opened before).
TEST(PresenterConsole, PictureAndMediaBoardsAndTheirQuestions)
{
    MediaLog media; // outlives the page, whose player writes to it as it goes
    ConsoleInstall c;
    recordMediaInto(c.contest(), media);
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(QColor(200, 40, 40));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    red.save(&png, "PNG");
    c.install.writeFile(QStringLiteral("图片题/长城.bmp"), png.data());
    c.install.writeFile(QStringLiteral("图片题/长城.bmp.txt"),
                        encodeLegacyText(QStringLiteral("八达岭")));
    c.install.writeFile(QStringLiteral("音视频题/猜歌名.mp3"), "x");
    c.install.writeFile(QStringLiteral("音视频题/猜歌名.mp3.txt"),
                        encodeLegacyText(QStringLiteral("茉莉花")));
    c.console->openTile(3);
    c.console->closePage();
    c.install.clock.t += 1;
    EXPECT_EQ(c.console->fileBoardText(), QString());

    c.console->findChild<QToolButton *>(QStringLiteral("consolePictures"))->click();
    c.console->refreshPreview();
    EXPECT_EQ(c.console->fileBoardText(), QStringLiteral("看图答题\n长城"));
    EXPECT_FALSE(c.console->findChild<QLabel *>(QStringLiteral("consoleTile1"))->isVisible());
    c.main().pictureTiles().existing(1)->click();
    ASSERT_NE(c.page(), nullptr);
    EXPECT_EQ(c.console->questionText(), QStringLiteral("第1题（图片）：\n长城"));
    EXPECT_TRUE(c.console->answerText().startsWith(QStringLiteral("正确答案：八达岭")));
    const QImage picture = c.console->questionPicture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(picture.rect().center()), QColor(200, 40, 40));
    EXPECT_EQ(c.console->fileBoardText(), QStringLiteral("看图答题\n长城（已用）"));
    c.console->closePage();
    c.install.clock.t += 1;

    c.console->findChild<QToolButton *>(QStringLiteral("consoleMedia"))->click();
    c.main().mediaTiles().existing(1)->click();
    ASSERT_NE(c.page(), nullptr);
    EXPECT_EQ(c.console->questionText(), QStringLiteral("第1题（音视频）：\n猜歌名.mp3"));
    EXPECT_TRUE(c.console->answerText().startsWith(QStringLiteral("正确答案：茉莉花")));
    EXPECT_TRUE(c.console->questionPicture().isNull());
}

// With scores on, a station the host named is announced by its name on the page and on
// the console; unnamed stations keep their numbers.
TEST(PresenterConsole, NamedStationsAreAnnouncedByName)
{
    ConsoleInstall c;
    ScoreSetup setup;
    setup.enabled = true;
    setup.names[2] = QStringLiteral("红队");
    c.contest().show().scores().use(setup);
    struct Case {
        Qt::Key key;
        QString page, order;
    } cases[] = {{Qt::Key_F3, QStringLiteral("红队抢答成功"), QStringLiteral("按键顺序：红队")},
                 {Qt::Key_F5, QStringLiteral("5号台抢答成功"), QStringLiteral("按键顺序：5号台")}};
    int tile = 1;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.page.toStdString());
        c.console->openTile(tile++);
        ASSERT_NE(c.page(), nullptr);
        c.key(c.console, Qt::Key_Q);
        c.runToOpening();
        c.key(c.console, k.key);
        EXPECT_EQ(c.page()->statusLabel()->text(), k.page);
        EXPECT_TRUE(c.console->buzzText().startsWith(k.page));
        EXPECT_TRUE(c.console->buzzText().contains(k.order)) << c.console->buzzText().toStdString();
        c.console->closePage();
        c.install.clock.t += 1;
    }
    // Scores off: numbers again, whatever the names.
    setup.enabled = false;
    c.contest().show().scores().use(setup);
    c.console->openTile(3);
    c.key(c.console, Qt::Key_Q);
    c.runToOpening();
    c.key(c.console, Qt::Key_F3);
    EXPECT_EQ(c.page()->statusLabel()->text(), QStringLiteral("3号台抢答成功"));
}

// Run by the test "app_two_screens", on an offscreen desktop of two screens: a laptop
// (1280x800, the primary screen) and a projector (1920x1080) to its right.
struct TwoScreens : ConsoleInstall {
    static QScreen *named(const char *name)
    {
        for (QScreen *s : QGuiApplication::screens())
            if (s->name() == QLatin1String(name))
                return s;
        return nullptr;
    }
    QScreen *laptop = named("Laptop");
    QScreen *projector = named("Projector");
};

#define SKIP_UNLESS_TWO_SCREENS()                                                                  \
    if (QGuiApplication::screens().size() < 2)                                                     \
    GTEST_SKIP() << "one screen: the two-screen run covers this"

TEST(PresenterConsoleTwoScreens, TheAnswerNeverGoesToTheProjector)
{
    SKIP_UNLESS_TWO_SCREENS();
    TwoScreens c;
    ASSERT_TRUE(c.projector && c.laptop);
    ASSERT_EQ(QGuiApplication::primaryScreen(), c.laptop);
    // The program started on the laptop; the console turned on sends the board to the
    // projector and keeps itself (with the answer) on the laptop.
    EXPECT_TRUE(c.main().isFullScreen());
    EXPECT_EQ(c.main().screen(), c.projector);
    EXPECT_EQ(c.main().geometry(), c.projector->geometry());
    EXPECT_EQ(c.console->screen(), c.laptop);
    EXPECT_TRUE(c.laptop->geometry().contains(c.console->frameGeometry()));
    EXPECT_EQ(c.contest().stage().audienceScreen().name, QStringLiteral("Projector"));

    // Each screen says what it is for a moment, and the console asks to confirm.
    const QList<QWidget *> signs = c.contest().stage().announcements();
    ASSERT_EQ(signs.size(), 2);
    for (QWidget *sign : signs) {
        const QString text = static_cast<QLabel *>(sign)->text();
        const bool audience = sign->objectName() == QLatin1String("stageAudienceSign");
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(
            text.startsWith(audience ? QStringLiteral("观众屏幕") : QStringLiteral("主持人屏幕")));
        EXPECT_TRUE(text.contains(audience ? QStringLiteral("Projector  1920×1080")
                                           : QStringLiteral("Laptop  1280×800")));
        EXPECT_EQ(sign->screen(), audience ? c.projector : c.laptop);
    }
    EXPECT_TRUE(c.console->rolesQuestionShown());
    ASSERT_SOON(c.contest().stage().announcements().isEmpty(), 6000);

    // The page opens on the projector, frameless full screen, and the keyboard stays with
    // the console: C typed where the focus is closes the page.
    c.console->openTile(2);
    QuestionPage *page = c.page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->screen(), c.projector);
    EXPECT_TRUE(page->isFullScreen());
    EXPECT_TRUE(page->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(c.main().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(c.main().menuWidget()->isVisible());
    EXPECT_NE(c.console->findChild<QMenuBar *>(QStringLiteral("consoleMenus")), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), c.console);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->window(), c.console);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q);
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("③"));
    c.runToOpening();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("4号台抢答成功"));

    // Dialogs and host windows open on the laptop.
    c.contest().prompter().message(page, QStringLiteral("提示"));
    EXPECT_EQ(c.install.prompter.parents.last(), c.console);
    c.main().findChild<QAction *>(QStringLiteral("qiangdaqijiance"))->trigger();
    ASSERT_NE(c.main().rollCallScreen(), nullptr);
    EXPECT_EQ(c.main().rollCallScreen()->parentWidget(), c.console);
    EXPECT_EQ(c.main().rollCallScreen()->screen(), c.laptop);
    c.main().rollCallScreen()->close();
    c.main().findChild<QAction *>(QStringLiteral("scdtb"))->trigger();
    EXPECT_EQ(c.contest().settings().screen(), c.laptop);
    EXPECT_TRUE(c.laptop->geometry().contains(c.contest().settings().geometry().center()));
    c.contest().settings().hide();

    // The lot drawing is for the room: on the projector, over the page.
    c.console->activateWindow();
    c.key(c.console, Qt::Key_K);
    QWidget *lots = c.main().findChild<QWidget *>(QStringLiteral("Form5"));
    ASSERT_NE(lots, nullptr);
    EXPECT_EQ(lots->screen(), c.projector);
    EXPECT_TRUE(lots->isFullScreen());
    EXPECT_EQ(c.console->onAirText(), QStringLiteral("观众看到：抽签"));
    lots->close();
    EXPECT_EQ(QApplication::activeWindow(), c.console);

    // The host picks the other screen as the audience's: every audience window goes, the
    // open page too, and the choice is kept.
    c.console->chooseAudienceScreen(int(QGuiApplication::screens().indexOf(c.laptop)));
    EXPECT_EQ(c.main().screen(), c.laptop);
    EXPECT_EQ(page->screen(), c.laptop);
    EXPECT_EQ(page->geometry(), c.laptop->geometry());
    EXPECT_EQ(c.console->screen(), c.projector);
    EXPECT_EQ(c.install.readFile(QStringLiteral("data/audiencescreen.txt")), QByteArray("Laptop"));
    c.console->closePage();

    PresenterConsole::setOn(c.contest(), false);
    EXPECT_FALSE(c.main().isFullScreen());
    EXPECT_FALSE(c.main().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(c.main().menuWidget()->isVisible());
}

TEST(StageRoles, TheAudienceScreenIsNeverTheHostsByAccident)
{
    auto screen = [](const char *name, int w, int h, bool primary, bool mouse) {
        return ScreenFacts{QLatin1String(name), QRect(0, 0, w, h), QRect(0, 0, w, h), primary,
                           mouse};
    };
    const ScreenFacts laptop = screen("Laptop", 1280, 800, true, false);
    const ScreenFacts laptopMouse = screen("Laptop", 1280, 800, true, true);
    const ScreenFacts projector = screen("Projector", 1920, 1080, false, false);
    const ScreenFacts projectorMouse = screen("Projector", 1920, 1080, false, true);
    const ScreenFacts monitor = screen("Monitor", 1024, 768, false, false);
    const ScreenFacts big = screen("Big", 3840, 2160, true, false);
    struct Case {
        const char *what;
        std::vector<ScreenFacts> screens;
        QString chosen;
        QString audience, host; // empty: none
    } cases[] = {
        {"one screen", {laptop}, QString(), QString(), QStringLiteral("Laptop")},
        {"laptop and projector",
         {laptop, projector},
         QString(),
         QStringLiteral("Projector"),
         QStringLiteral("Laptop")},
        {"the projector listed first",
         {projector, laptop},
         QString(),
         QStringLiteral("Projector"),
         QStringLiteral("Laptop")},
        {"the primary screen is the largest",
         {big, monitor},
         QString(),
         QStringLiteral("Monitor"),
         QStringLiteral("Big")},
        {"the mouse on the projector, a third screen free",
         {laptop, projectorMouse, monitor},
         QString(),
         QStringLiteral("Monitor"),
         QStringLiteral("Laptop")},
        {"the mouse on the only other screen",
         {laptop, projectorMouse},
         QString(),
         QStringLiteral("Projector"),
         QStringLiteral("Laptop")},
        {"the largest of two others",
         {laptopMouse, monitor, projector},
         QString(),
         QStringLiteral("Projector"),
         QStringLiteral("Laptop")},
        {"the host's choice, by name",
         {laptop, projector},
         QStringLiteral("Laptop"),
         QStringLiteral("Laptop"),
         QStringLiteral("Projector")},
        {"a choice no longer there",
         {laptop, monitor},
         QStringLiteral("Projector"),
         QStringLiteral("Monitor"),
         QStringLiteral("Laptop")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const int a = pickAudienceScreen(k.screens, k.chosen);
        const int h = pickHostScreen(k.screens, a);
        EXPECT_EQ(a < 0 ? QString() : k.screens[size_t(a)].name, k.audience);
        EXPECT_EQ(h < 0 ? QString() : k.screens[size_t(h)].name, k.host);
        EXPECT_NE(a, h);
    }
}

// The projector's cable comes out mid-question and goes back in (screens given to the
// stage, so that this runs on any desktop).
TEST(StageRoles, ALostAudienceScreenHoldsTheAudienceWindowsAndTheShowGoesOn)
{
    std::vector<ScreenFacts> now; // outlives the windows, which ask for it as they go
    ConsoleInstall c;
    Stage &stage = c.contest().stage();
    const ScreenFacts laptop{QStringLiteral("Laptop"), QRect(0, 0, 1280, 800),
                             QRect(0, 0, 1280, 770), true, false};
    const ScreenFacts projector{QStringLiteral("Projector"), QRect(1280, 0, 1920, 1080),
                                QRect(1280, 0, 1920, 1080), false, false};
    now = {laptop, projector};
    stage.screens = [&] { return now; };
    stage.screensChanged();
    ASSERT_TRUE(stage.split());
    EXPECT_EQ(c.main().geometry(), projector.geometry);

    c.console->openTile(3);
    QuestionPage *page = c.page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->geometry(), projector.geometry);
    c.console->countdownClick();
    c.install.clock.t += 2;
    page->countdownTick();
    const QString countdown = c.console->countdownText();
    EXPECT_EQ(countdown, QStringLiteral("13.00"));
    EXPECT_FALSE(c.console->bannerShown());

    now = {laptop};
    stage.screensChanged();
    EXPECT_TRUE(stage.audienceLost());
    // Nothing of the audience's comes over the console; the question is still open.
    EXPECT_FALSE(c.main().isVisible());
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(c.console->isVisible());
    EXPECT_TRUE(c.console->bannerShown());
    EXPECT_EQ(c.console->findChild<QLabel *>(QStringLiteral("consoleBanner"))->text(),
              QStringLiteral("观众屏幕已断开"));
    EXPECT_EQ(c.console->onAirText(), QStringLiteral("观众看到：已断开"));
    ASSERT_EQ(c.contest().show().openQuestion(), &page->question());
    EXPECT_TRUE(page->countdownTimer()->isActive());
    c.install.clock.t += 1;
    page->countdownTick();
    EXPECT_EQ(c.console->countdownText(), QStringLiteral("12.00"));
    // The lots asked for meanwhile wait with the others.
    c.key(c.console, Qt::Key_K);
    QWidget *lots = c.main().findChild<QWidget *>(QStringLiteral("Form5"));
    ASSERT_NE(lots, nullptr);
    EXPECT_FALSE(lots->isVisible());

    now = {laptop, projector};
    stage.screensChanged();
    EXPECT_FALSE(stage.audienceLost());
    EXPECT_FALSE(c.console->bannerShown());
    for (QWidget *w : {static_cast<QWidget *>(&c.main()), static_cast<QWidget *>(page), lots}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->geometry(), projector.geometry);
    }
    EXPECT_EQ(page->questionLabel()->text().contains(QStringLiteral("第3个问题？")), true);
    EXPECT_EQ(c.console->onAirText(), QStringLiteral("观众看到：抽签"));
}

TEST(PresenterConsole, TheCloseQuestionEndsTheProgramWithTheConsoleOn)
{
    ConsoleInstall c;
    c.install.prompter.answers.push_back(true);
    bool stuck = false;
    QTimer::singleShot(0, &c.main(), [&] { c.main().requestClose(); });
    // Should the program keep running, this ends the loop instead, and the test fails.
    QTimer::singleShot(5000, &c.main(), [&] {
        stuck = true;
        QCoreApplication::exit(3);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(stuck);
    // The console stays on for the next start.
    EXPECT_TRUE(PresenterConsole::savedOn(c.contest()));
    EXPECT_EQ(c.install.prompter.questions.size(), 1);
}
