/*
 * Runs the presenter's console next to the audience's window and checks that both follow the same
 * contest. The tests act on the console by call or key press, or on the main screen's own actions,
 * then read the outcome from the question page, the curtain, the scores or the fake prompter. Time
 * is the fake clock: a test moves it forward and then calls the page's tick by hand, in that
 * order, so no real seconds pass. Turning the console off is checked too, since its keys,
 * shortcuts and dialog parenting must go with it. The last test needs two named screens and skips
 * itself on a single one.
 */
#include "app/presenterconsole.h"
#include "tile_fixture.h"

#include "setup/rollcallscreen.h"

#include "show/cueplayer.h"
#include "show/question.h"
#include "show/scores.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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
    AudienceCurtain &curtain = c.console->audienceCurtain();
    EXPECT_FALSE(curtain.isVisible());
    c.key(c.console, Qt::Key_B);
    EXPECT_TRUE(curtain.isVisible());
    EXPECT_EQ(curtain.curtain(), Curtain::Black);
    // The curtain has to cover the whole screen that the main window is on, not just the window's
    // own area.
    EXPECT_EQ(curtain.geometry(), c.main().screen()->geometry());
    EXPECT_EQ(curtain.grab().toImage().pixelColor(10, 10), QColor(Qt::black));
    c.key(c.console, Qt::Key_B);
    EXPECT_FALSE(curtain.isVisible());

    // On a question page, B and H work as on the console.
    c.console->openTile(1);
    ASSERT_NE(c.page(), nullptr);
    // The key goes to a button inside the page, so this also covers a key arriving while a child
    // has the focus. The button must not act on it, which the check on answerRevealed() below
    // confirms.
    c.key(c.page()->answerButton(), Qt::Key_H);
    EXPECT_EQ(curtain.curtain(), Curtain::Hold);
    EXPECT_TRUE(curtain.isVisible());
    EXPECT_EQ(curtain.title(), QStringLiteral("常识竞赛"));
    // B during Hold changes straight to Black, and a second B opens the curtain. A key lifts its
    // own curtain but replaces the other one.
    c.key(c.page(), Qt::Key_B);
    EXPECT_EQ(curtain.curtain(), Curtain::Black);
    c.key(c.page(), Qt::Key_B);
    EXPECT_EQ(curtain.curtain(), Curtain::Open);
    EXPECT_FALSE(c.page()->answerRevealed());

    // The main screen's own shortcuts.
    c.console->closePage();
    c.main().activateWindow();
    // Gives null when no action has the shortcut, so the same search proves first that the
    // shortcuts exist and later that they went away with the console.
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
    EXPECT_EQ(curtain.curtain(), Curtain::Hold);
    hold->trigger();
    EXPECT_EQ(curtain.curtain(), Curtain::Open);

    // Turned off, the console takes its keys with it: B on a page is nothing again.
    PresenterConsole::setOn(c.contest(), false);
    // From here on the test leaves c.console and the curtain alone and looks only at the contest,
    // the main screen and the page.
    EXPECT_EQ(PresenterConsole::of(c.contest()), nullptr);
    EXPECT_EQ(shortcutOnMain(Qt::Key_H), nullptr);
    EXPECT_EQ(shortcutOnMain(Qt::Key_B), nullptr);
    c.install.clock.t += 1; // not the second half of a double click on "关闭"
    c.click(2);
    ASSERT_NE(c.page(), nullptr);
    // Watches the show's signal, because with the console off there is no curtain left to look at.
    QSignalSpy asked(&c.contest().show(), &Show::curtainRequested);
    c.key(c.page(), Qt::Key_B);
    EXPECT_EQ(asked.count(), 0);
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

// Run by the test "app_two_screens", on an offscreen desktop of two screens.
TEST(PresenterConsoleTwoScreens, TheAudienceWindowFillsItsScreenAndTheConsoleTakesTheOther)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        GTEST_SKIP() << "one screen: the two-screen run covers this";
    ConsoleInstall c;
    // The cast keeps both returns of the lambda at one type; a bare nullptr would not compile
    // beside the QScreen pointer.
    auto named = [&](const char *name) {
        for (QScreen *s : screens)
            if (s->name() == QLatin1String(name))
                return s;
        return static_cast<QScreen *>(nullptr);
    };
    // The main screen starts where the desktop puts it, on the projector at 0,0.
    QScreen *projector = named("Projector"), *laptop = named("Laptop");
    ASSERT_TRUE(projector && laptop);
    EXPECT_TRUE(c.main().isFullScreen());
    EXPECT_EQ(c.main().screen(), projector);
    EXPECT_EQ(c.console->screen(), laptop);
    EXPECT_EQ(c.console->audienceScreen(), projector);

    c.console->openTile(2);
    ASSERT_NE(c.page(), nullptr);
    EXPECT_EQ(c.page()->screen(), projector);
    c.console->setCurtain(Curtain::Black);
    EXPECT_EQ(c.console->audienceCurtain().geometry(), projector->geometry());
    c.console->setCurtain(Curtain::Open);
    // The page on the projector is named as parent, but the message must open over the console, so
    // the audience does not see it.
    c.contest().prompter().message(c.page(), QStringLiteral("提示"));
    EXPECT_EQ(c.install.prompter.parents.last(), c.console);
    EXPECT_EQ(c.install.prompter.parents.last()->screen(), laptop);
    // The setup screens as well.
    c.main().findChild<QAction *>(QStringLiteral("qiangdaqijiance"))->trigger();
    ASSERT_NE(c.main().rollCallScreen(), nullptr);
    EXPECT_EQ(c.main().rollCallScreen()->parentWidget(), c.console);
    c.main().rollCallScreen()->close();
    c.console->closePage();

    // The host picks the other screen as the audience's: the windows swap, and it is kept.
    c.console->chooseAudienceScreen(int(screens.indexOf(laptop)));
    EXPECT_EQ(c.main().screen(), laptop);
    EXPECT_TRUE(c.main().isFullScreen());
    EXPECT_EQ(c.console->screen(), projector);
    EXPECT_EQ(c.install.readFile(QStringLiteral("data/audiencescreen.txt")), QByteArray("Laptop"));

    PresenterConsole::setOn(c.contest(), false);
    // Full screen belongs to the two-window arrangement, so the main window leaves it when the
    // console goes.
    EXPECT_FALSE(c.main().isFullScreen());
}
