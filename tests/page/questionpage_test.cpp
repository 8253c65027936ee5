/*
 * Drives real QuestionPage windows on a test install whose clock is moved by hand and whose sounds
 * are recorded rather than judged by ear. A test changes the settings, opens a page, moves
 * install.clock.t and then calls the tick methods itself, so no test waits for a timer to run out.
 * The clock has to be moved before the tick or key that is to see the new time. Results are read
 * back from the page's labels and timers, the contest's state and the list of cues. The bank is a
 * table owned by the fixture, which the page reads through a callback, so the page has to go
 * before the table does.
 */
#include "app/mainscreen.h"
#include "page/pagetext.h"
#include "page/questionpage.h"
#include "questions/questiontable.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "show/buzzers.h"
#include "show/settings.h"
#include "sound/cueplayer.h"
#include "tests/support/fakes.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

// Declared here and defined in pagetext_test.cpp, so the two files have to be linked into one
// program. It makes failed comparisons print readable text.
void PrintTo(const QString &s, std::ostream *os);

namespace
{

const QString kCrLf = QStringLiteral("\r\n");

// Gives each test a fresh install, a bank of twelve rows and helpers that act as the host and the
// contestants. The constructor opens no page, so a test can change the settings first.
class PageTest : public ::testing::Test
{
protected:
    PageTest()
    {
        // Rows 0..11: the answer of row r is "答r" with spaces around it; row 3 has none.
        QString bank;
        // The question of row r is "题r", and the option letters are the same in every row, so the
        // answer tells which row a reveal has read. The spaces around the answer check that they
        // are trimmed.
        for (int r = 0; r < 12; ++r)
            bank += QStringLiteral("A\tB\tC\tD\tE\t%1\t题%2\r\n")
                        .arg(r == 3 ? QString() : QStringLiteral("  答%1 ").arg(r))
                        .arg(r);
        // Takes off the last CR LF, so the bank text ends with row 11 itself.
        bank.chop(2);
        table = buildQuestionTable(bank);
    }
    // Runs before the members are destroyed, while the contest, the main screen and the table
    // still exist for the page. The QPointer is null if a test has already deleted the page, and
    // deleting null does nothing.
    ~PageTest() override { delete page.data(); }

    SettingsScreen &settings() { return contest.settings(); }
    void setField(const char *name, const QString &text)
    {
        // The name has to match an object on the settings screen, as the result of findChild is
        // used without a null check.
        settings().findChild<QLineEdit *>(QLatin1String(name))->setText(text);
    }
    void setCheck(const char *name, bool on)
    {
        settings().findChild<QCheckBox *>(QLatin1String(name))->setChecked(on);
    }

    // A text question of tile `tile`, shown as the main screen shows it.
    QuestionPage &open(int tile = 1)
    {
        // The source, the text and the contest state are set before show(), because showing lays
        // the page out and may already start the automatic countdown.
        page = new QuestionPage(contest, &contest.mainScreen());
        // Hands out the address of the fixture's member, so a test that assigns a new table while
        // the page is open changes what the next reveal can read.
        page->setQuestionTableSource([this] { return &table; });
        // Tiles count from 1 and rows from 0, so tile 1 shows the text of row 0 as long as the
        // range starts at 1.
        page->setQuestionText(QStringLiteral("题%1").arg(tile - 1) + kCrLf + QStringLiteral("A"));
        contest.state().openTileNumber = tile;
        // This flag lives in the contest, not in the page, and would otherwise keep the Fired
        // value left by an earlier page of the same test.
        contest.state().countdownWarnArmed = CountdownWarnArmed::Armed;
        page->show();
        return *page;
    }

    QStringList cues() const { return install.wave.played(); }
    void clearCues() { install.wave.calls.clear(); }
    QString countdownCaption() const { return page->countdownButton()->text(); }
    QString status() const { return page->statusLabel()->text(); }

    // Runs Timer1 ticks every 25 ms of clock time up to `seconds` after now.
    void runCountdown(double seconds)
    {
        const double end = install.clock.t + seconds;
        // The small tolerance absorbs the rounding error of adding 0.025 again and again, which
        // could otherwise cause one tick too many. The loop also ends when the countdown stops by
        // itself, so a caller may ask for more time than is left.
        while (install.clock.t < end - 1e-9 && page->countdownTimer()->isActive()) {
            install.clock.t += 0.025;
            page->countdownTick();
            // The warning timer is fired by hand as well, at the same clock reading as the tick
            // that armed it.
            if (page->warningTimer()->isActive())
                page->warningTick();
        }
    }
    void keyPress(int qtKey, bool autoRepeat = false)
    {
        // The event goes to a button rather than to the page, so these tests also cover a key's
        // way from a child widget to the page. sendEvent returns after the key has been handled,
        // so the press gets the clock reading set just before.
        QKeyEvent e(QEvent::KeyPress, qtKey, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(page->answerButton(), &e);
    }

    // The install has to be declared before the contest reference, which is initialised from it.
    // Members are destroyed in reverse order, so the install also outlives the table.
    TestInstall install;
    Contest &contest = install.contest();
    QuestionTable table;
    QPointer<QuestionPage> page;
};

} // namespace

TEST_F(PageTest, LoadsHiddenControlsThenTheFirstLayoutShowsThem)
{
    // Built without open(), so that the state before the first show() can be checked.
    page = new QuestionPage(contest, &contest.mainScreen());
    QuestionPage &p = *page;
    EXPECT_EQ(p.objectName(), QStringLiteral("Form2"));
    EXPECT_EQ(p.windowTitle(), QStringLiteral("答题："));
    EXPECT_EQ(p.parentWidget(), &contest.mainScreen());
    EXPECT_TRUE(p.isWindow());
    for (const char *name : {"Label1", "Label2", "Image1", "Image2", "WindowsMediaPlayer1",
                             "Command1", "Command2", "Command3", "Command4"})
        EXPECT_TRUE(p.findChild<QWidget *>(QLatin1String(name))->isHidden()) << name;
    EXPECT_EQ(p.questionLabel()->text(), QStringLiteral(" "));
    EXPECT_EQ(p.statusLabel()->text(), QStringLiteral("③"));
    EXPECT_EQ(p.buzzStage(), QStringLiteral("   "));
    EXPECT_EQ(p.buzzButton()->toolTip(), QStringLiteral("可用电脑键盘F1至F12模拟抢答！"));
    EXPECT_EQ(p.questionLabel()->font().pointSizeF(), settings().questionFont().pointSizeF());
    EXPECT_TRUE(p.questionLabel()->font().bold());
    EXPECT_EQ(p.repaintTimer()->interval(), 300);
    EXPECT_TRUE(p.repaintTimer()->isActive());
    for (QTimer *t : {p.countdownTimer(), p.warningTimer(), p.buzzTimer()})
        EXPECT_FALSE(t->isActive()) << qPrintable(t->objectName());
    // The repaint timer is good for a single tick: the handler stops it.
    p.repaintTick();
    EXPECT_FALSE(p.repaintTimer()->isActive());

    p.show();
    EXPECT_TRUE(p.windowState() & Qt::WindowMaximized);
    const QStringList order = {"Command1", "Command2", "Command3", "Command4"};
    for (const QString &name : order)
        EXPECT_TRUE(p.findChild<QWidget *>(name)->isVisible()) << qPrintable(name);
    // No button holds the focus until the host tabs to one; then the design order.
    EXPECT_EQ(p.focusWidget(), &p);
    // Each Tab goes to the widget that has the focus at that moment. The first one moves from the
    // page to Command1, the following ones from button to button.
    for (const QString &name : order) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(p.focusWidget(), &tab);
        EXPECT_EQ(p.focusWidget()->objectName(), name);
    }
    // Label1 covers the middle 90 %; the buttons stand bottom right, left to right
    // "准备抢答", "开始计时", "答案", "关闭".
    const QRect l1 = p.questionLabel()->geometry();
    // (measured on the outer window, frame included)
    const QSize outer = p.frameGeometry().size();
    // One pixel of tolerance covers the rounding between twips and pixels.
    EXPECT_NEAR(l1.width(), 0.9 * outer.width(), 1);
    EXPECT_NEAR(l1.height(), 0.9 * outer.height(), 1);
    EXPECT_NEAR(l1.center().x(), outer.width() / 2.0, 1);
    EXPECT_LT(p.buzzButton()->x(), p.countdownButton()->x());
    EXPECT_LT(p.countdownButton()->x(), p.answerButton()->x());
    EXPECT_LT(p.answerButton()->x(), p.closeButton()->x());
    // At 15 twips to the pixel, 300 twips are 20 pixels. The 1 is added because QRect::right()
    // names the last pixel inside the button.
    EXPECT_EQ(p.closeButton()->geometry().right() + 1, p.frameGeometry().width() - 20); // 300 twips
}

TEST_F(PageTest, KeyboardBuzzInOffHidesTheArmButtonAndFunctionKeysDoNothing)
{
    // Set before the page is opened, so the first layout already leaves the button out.
    setCheck("Check3", false);
    QuestionPage &p = open();
    EXPECT_TRUE(p.buzzButton()->isHidden());
    p.armBuzzIn(); // even when armed by code, keys do nothing
    // The clock jumps past the whole count at once, but a tick moves the count on by one stage at
    // most, so four ticks are still needed to reach the opening.
    install.clock.t += 3;
    for (int i = 0; i < 4; ++i)
        p.buzzTick();
    ASSERT_EQ(status(), QStringLiteral("抢答中..."));
    keyPress(Qt::Key_F1);
    EXPECT_EQ(status(), QStringLiteral("抢答中..."));
    // K still runs the lot drawing.
    QSignalSpy lots(contest.mainScreen().findChild<QAction *>(QStringLiteral("chongjiag")),
                    &QAction::triggered);
    keyPress(Qt::Key_K);
    EXPECT_EQ(lots.count(), 1);
    keyPress(Qt::Key_K, true); // a held key does not open it again
    EXPECT_EQ(lots.count(), 1);
}

TEST_F(PageTest, RevealAppendsTheAnswerOfTheTilesRowOnce)
{
    // The row is rangeStart + tile - 2: start 11 with tile 1 gives row 10, and start 1 with tile 4
    // gives row 3, the one without an answer.
    struct Case {
        int rangeStart, tile;
        QString expectedLine;
    } cases[] = {
        {1, 1, QStringLiteral("正确答案：答0")},
        {11, 1, QStringLiteral("正确答案：答10")}, // RangeStart 11, tile 1: row 10
        {1, 4, QStringLiteral("正确答案：")},      // empty answer field
    };
    for (const Case &c : cases) {
        // Packs both values into one number for the failure message: 1101 means start 11, tile 1.
        SCOPED_TRACE(c.rangeStart * 100 + c.tile);
        setField("Text11", QString::number(c.rangeStart));
        QuestionPage &p = open(c.tile);
        const QString question = p.questionText();
        clearCues();
        p.revealAnswer();
        install.clock.t += 1; // not the second half of a double click
        p.revealAnswer();
        // The answer line appears once although the reveal ran twice, while the cue below is
        // played both times.
        EXPECT_EQ(p.questionText(), question + kCrLf + c.expectedLine);
        EXPECT_TRUE(p.answerRevealed());
        EXPECT_EQ(cues(),
                  QStringList({QStringLiteral("正确答案.wav"), QStringLiteral("正确答案.wav")}));
        // Deleting the page clears the QPointer, so the next round starts with a new page that has
        // revealed nothing.
        delete page.data();
    }
}

TEST_F(PageTest, RevealReadsTheSettingsScreensCurrentBankByDefault)
{
    // No table source is set on this page, so the answer can come only from the bank filled in
    // here. Tile 2 picks the second row, whose answer is A.
    ASSERT_TRUE(BankBoard::of(contest).fillQuestionTable(
        QStringLiteral("A\tB\t\t\t\tB\t问一\r\nA\tB\t\t\t\tA\t问二")));
    contest.state().openTileNumber = 2;
    page = new QuestionPage(contest, &contest.mainScreen());
    page->setQuestionText(QStringLiteral("问二"));
    page->show();
    page->revealAnswer();
    EXPECT_EQ(page->questionText(), QStringLiteral("问二\r\n正确答案：A"));
}

TEST_F(PageTest, RevealOfARowOutsideTheTableChangesNothingAndLaterOnlyPlaysTheCue)
{
    setField("Text11", QStringLiteral("10"));
    QuestionPage &p = open(5); // row 13 of a 12-row bank
    const QString question = p.questionText();
    clearCues();
    p.revealAnswer();
    EXPECT_EQ(p.questionText(), question);
    // The reveal counts as done even though it found no row. That is why the larger bank below
    // changes nothing.
    EXPECT_TRUE(p.answerRevealed());
    // Twenty rows now include row 13, so a reveal that looked again would add the answer X.
    table = buildQuestionTable(QString(QStringLiteral("a\tb\tc\td\te\tX\tQ\r\n")).repeated(20));
    install.clock.t += 1;
    p.revealAnswer(); // the bank grew, but the reveal has been spent
    EXPECT_EQ(p.questionText(), question);
    EXPECT_EQ(cues(),
              QStringList({QStringLiteral("正确答案.wav"), QStringLiteral("正确答案.wav")}));
}

TEST_F(PageTest, PictureQuestionRevealRewritesOneAnswerLineAboveThePicture)
{
    // The picture is shown on the page before the page itself, which makes this a picture question
    // by the time of the first layout.
    page = new QuestionPage(contest, &contest.mainScreen());
    QuestionPage &p = *page;
    p.questionPicture()->setGeometry(200, 150, 400, 300);
    p.questionPicture()->show();
    // A picture question takes its answer from the contest's state, so no question table is set up
    // here.
    contest.state().answerText = QStringLiteral("请主持人公布答案！");
    p.show();
    p.countdownClick();
    ASSERT_TRUE(p.countdownTimer()->isActive());
    install.clock.t += 1;
    p.countdownTick();
    p.revealAnswer();
    // The second reveal writes the line anew instead of appending it, so the text still holds one
    // answer.
    p.revealAnswer();
    EXPECT_EQ(p.questionText(), QStringLiteral("正确答案：请主持人公布答案！"));
    EXPECT_EQ(p.questionLabel()->font().pointSize(), 24);
    // 100 twips are 6.67 pixels, rounded to 7, so the label's lower edge lies at 143, above the
    // picture's top at 150.
    EXPECT_EQ(p.questionLabel()->geometry().bottom() + 1 + 7, 150); // 100 twips above
    EXPECT_EQ(p.questionLabel()->x(), 200);
    // The countdown is frozen at its last value.
    EXPECT_FALSE(p.countdownTimer()->isActive());
    EXPECT_EQ(countdownCaption(), QStringLiteral("14.00"));
}

TEST_F(PageTest, CloseStopsTheSoundAndUnloadsThePage)
{
    QuestionPage &p = open();
    // A countdown and a buzz-in are both running, so closing has two timers to stop.
    p.countdownClick();
    p.armBuzzIn();
    clearCues();
    p.closeButton()->click();
    EXPECT_EQ(cues(), QStringList{QStringLiteral("空白音效.wav")});
    EXPECT_FALSE(p.countdownTimer()->isActive());
    EXPECT_FALSE(p.buzzTimer()->isActive());
    // The page is deleted by a posted event. No event loop runs in the test, so that event has to
    // be delivered here before the pointer can become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(contest.mainScreen().isEnabled());
}

TEST_F(PageTest, CountdownPhasesAndTheirCues)
{
    // The limits are given explicitly, so the moments below can be worked out: 15 s to answer,
    // with the warning at 10.09 s left.
    setField("Text8", QStringLiteral("15"));
    setField("Text9", QStringLiteral("10"));
    setCheck("Check1", true);
    QuestionPage &p = open();
    clearCues();
    p.countdownButton()->click();
    EXPECT_EQ(p.countdownTimer()->interval(), 25);
    EXPECT_TRUE(p.countdownTimer()->isActive());
    EXPECT_EQ(contest.state().countdownWarnArmed, CountdownWarnArmed::Armed);

    // 4.9 s are 196 ticks of 25 ms and leave 10.10 s, one hundredth above the limit.
    runCountdown(4.9); // 10.10 left: not yet
    EXPECT_EQ(countdownCaption(), QStringLiteral("10.10"));
    EXPECT_TRUE(cues().isEmpty());
    install.clock.t += 0.01;
    p.countdownTick(); // 10.09: the warning is armed for 20 ms later
    EXPECT_EQ(countdownCaption(), QStringLiteral("10.09"));
    // The flag changes when the warning is armed, before any sound, so the ticks that follow
    // cannot arm it a second time.
    EXPECT_EQ(contest.state().countdownWarnArmed, CountdownWarnArmed::Fired);
    EXPECT_EQ(p.warningTimer()->interval(), 20);
    ASSERT_TRUE(p.warningTimer()->isActive());
    p.warningTick();
    EXPECT_FALSE(p.warningTimer()->isActive());
    ASSERT_EQ(install.wave.calls.size(), 1u);
    EXPECT_EQ(install.wave.calls[0].file, QStringLiteral("倒计时.wav"));
    EXPECT_TRUE(install.wave.calls[0].looped);

    // Asks for more time than is left, and the helper stops at the end of the countdown. The loop
    // cue shows up once in the list, so later ticks did not start it again.
    runCountdown(20); // fires once only
    EXPECT_EQ(countdownCaption(), QStringLiteral("时间到！"));
    EXPECT_FALSE(p.countdownTimer()->isActive());
    EXPECT_EQ(cues(), QStringList({QStringLiteral("倒计时.wav"), QStringLiteral("时间到.wav")}));

    p.countdownClick(); // ended -> idle with the stop cue
    EXPECT_EQ(countdownCaption(), QStringLiteral("开始计时"));
    EXPECT_EQ(cues().last(), QStringLiteral("空白音效.wav"));
    p.countdownClick(); // a new countdown, warning armed again
    EXPECT_TRUE(p.countdownTimer()->isActive());
    EXPECT_EQ(contest.state().countdownWarnArmed, CountdownWarnArmed::Armed);
    runCountdown(1);
    // A reveal stops the timer but keeps the caption. The next click then returns the button to
    // idle rather than going on from 14.00.
    p.revealAnswer(); // frozen
    EXPECT_FALSE(p.countdownTimer()->isActive());
    EXPECT_EQ(countdownCaption(), QStringLiteral("14.00"));
    p.countdownClick();
    EXPECT_EQ(countdownCaption(), QStringLiteral("开始计时"));
    EXPECT_FALSE(p.countdownTimer()->isActive());
}

TEST_F(PageTest, WarningSettingsDecideWhenTheLoopStarts)
{
    struct Case {
        const char *answer, *warning;
        bool warningOn;
        int ticksBeforeWarning; // -1: never
    } cases[] = {
        {"15", "20", true, 1}, // at or above the answer time: the first tick
        {"15", "10", false, -1},
        {"1", "0", true, 37}, // 0.09 left after 37 ticks of 25 ms
    };
    // In the last case 36 ticks leave 0.10 s, which is not yet due, and tick 37 leaves 0.075 s,
    // which is cut down to 7 hundredths. A warning time of 20 s against 15 s to answer is due from
    // the first tick.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer + std::string("/") + c.warning);
        setField("Text8", QString::fromLatin1(c.answer));
        setField("Text9", QString::fromLatin1(c.warning));
        setCheck("Check1", c.warningOn);
        QuestionPage &p = open();
        p.countdownClick();
        int ticks = 0, warnedAt = -1;
        // The limit of 2000 ticks is 50 s, well beyond the longest case, and keeps a countdown
        // that never ends from hanging the test.
        while (p.countdownTimer()->isActive() && ticks < 2000) {
            install.clock.t += 0.025;
            p.countdownTick();
            ++ticks;
            // Nothing calls warningTick here, so the timer stays active once armed. The check on
            // warnedAt keeps the first tick instead of overwriting it with later ones.
            if (p.warningTimer()->isActive() && warnedAt < 0)
                warnedAt = ticks;
        }
        EXPECT_EQ(warnedAt, c.ticksBeforeWarning);
        delete page.data();
    }
}

TEST_F(PageTest, NoWarningLoopAfterTheCountdownHasEnded)
{
    // An answer time that is not a number counts as 0: the first tick is already the end,
    // and the warning armed on that same tick must not start its loop afterwards.
    setField("Text8", QStringLiteral("x"));
    QuestionPage &p = open();
    clearCues();
    p.countdownClick();
    install.clock.t += 0.025;
    p.countdownTick();
    EXPECT_EQ(countdownCaption(), QStringLiteral("时间到！"));
    // The warning timer is armed even though the time is already up, so it is warningTick that has
    // to notice the end and stay silent.
    ASSERT_TRUE(p.warningTimer()->isActive());
    p.warningTick();
    EXPECT_EQ(cues(), QStringList{QStringLiteral("时间到.wav")});
    EXPECT_FALSE(p.warningTimer()->isActive());
}

TEST_F(PageTest, DisplayFollowsElapsedMonotonicTimeWhateverTheClockReads)
{
    // Sixty seconds of 25 ms ticks, started at different clock readings (one just before
    // midnight's 86400 s): the same captions every time, ending on the clock's value.
    setField("Text8", QStringLiteral("100"));
    setCheck("Check1", false);
    QStringList first;
    // The second base passes 86400 on the very first tick, and the third is large enough to show
    // any loss of precision in the elapsed time.
    for (const double base : {0.0, 86399.99, 1.0e7 + 0.5}) {
        SCOPED_TRACE(base);
        install.clock.t = base;
        QuestionPage &p = open();
        p.countdownClick();
        QStringList shown;
        for (int i = 1; i <= 2400; ++i) {
            // Worked out from the base each time instead of being added up, so rounding errors do
            // not pile up over 2400 ticks.
            install.clock.t = base + i * 0.025;
            p.countdownTick();
            // Samples each full second and a point 0.325 s after it, which covers captions with
            // uneven hundredths too.
            if (i % 40 == 0 || i % 40 == 13)
                shown.append(countdownCaption());
        }
        EXPECT_EQ(countdownCaption(), QStringLiteral("40.00"));
        EXPECT_EQ(shown.at(0), QStringLiteral("99.67")); // tick 13: 0.325 s
        // The captions of the first base become the reference for the other two.
        if (first.isEmpty())
            first = shown;
        EXPECT_EQ(shown, first);
        delete page.data();
    }
}

TEST_F(PageTest, AutoCountdownStartsOncePerOpening)
{
    // With Check2 on, the first show() starts the countdown without a click.
    setCheck("Check2", true);
    QuestionPage &p = open();
    EXPECT_TRUE(p.countdownTimer()->isActive());
    // A resize runs the layout again, and the automatic start must not act a second time, as
    // another click on a running countdown would stop it.
    p.resize(p.width() - 10, p.height()); // the window settling its size: no toggle
    EXPECT_TRUE(p.countdownTimer()->isActive());
    // Minimising and restoring neither stops nor restarts it.
    install.clock.t += 2;
    p.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(p.countdownTimer()->isActive());
    p.setWindowState(Qt::WindowMaximized);
    EXPECT_TRUE(p.countdownTimer()->isActive());
    p.countdownTick();
    // The two seconds count although the window was minimised in between, as the caption follows
    // the clock and not the number of ticks.
    EXPECT_EQ(countdownCaption(), QStringLiteral("13.00"));
    // Stopped by the host, a restore does not start it again either.
    p.countdownClick();
    p.setWindowState(Qt::WindowMinimized);
    p.setWindowState(Qt::WindowMaximized);
    EXPECT_FALSE(p.countdownTimer()->isActive());
}

TEST_F(PageTest, OnlyTheBuzzKeysAndKReachANewPage)
{
    QuestionPage &p = open();
    QSignalSpy lots(contest.mainScreen().findChild<QAction *>(QStringLiteral("chongjiag")),
                    &QAction::triggered);
    // A presenter clicker sends Space or Page Down; a stray Enter or arrow key: none of
    // them may reveal the answer, start the countdown or close the page.
    for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_PageDown, Qt::Key_PageUp,
                    Qt::Key_Down, Qt::Key_Right}) {
        // The key goes to whatever widget has the focus, as a real key would, so a button that
        // took the focus on opening would be caught here.
        QTest::keyClick(p.focusWidget(), Qt::Key(key));
        EXPECT_FALSE(p.answerRevealed()) << key;
        EXPECT_EQ(countdownCaption(), QStringLiteral("开始计时")) << key;
        EXPECT_TRUE(p.isVisible()) << key;
    }
    // A click on a button leaves the focus where it was.
    QTest::mouseClick(p.countdownButton(), Qt::LeftButton);
    EXPECT_EQ(p.focusWidget(), &p);
    // The mouse click has started the countdown, and this second click stops it again.
    p.countdownClick();
    // K reaches the page once, whoever has the focus.
    QTest::keyClick(p.focusWidget(), Qt::Key_K);
    // A key that a child passes up to its parent could be handled at both places and draw lots
    // twice, hence the exact count.
    EXPECT_EQ(lots.count(), 1);
    // Tabbing to "答案" makes Space press it, as on any form.
    QTest::keyClick(p.focusWidget(), Qt::Key_Tab);
    // The answer button is first in the tab order although it stands third in the row on screen.
    ASSERT_EQ(p.focusWidget(), p.answerButton());
    QTest::keyClick(p.focusWidget(), Qt::Key_K);
    EXPECT_EQ(lots.count(), 2);
    QTest::keyClick(p.focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(p.answerRevealed());
}

TEST_F(PageTest, BuzzKeysWorkWithTheFocusOnThePage)
{
    QuestionPage &p = open();
    ASSERT_EQ(p.focusWidget(), &p);
    p.armBuzzIn();
    install.clock.t += 3;
    for (int i = 0; i < 4; ++i)
        p.buzzTick();
    ASSERT_EQ(status(), QStringLiteral("抢答中..."));
    // Sent to the page itself, whereas the keyPress helper goes through a button.
    QTest::keyClick(&p, Qt::Key_F5);
    EXPECT_EQ(status(), QStringLiteral("5号台抢答成功"));
}

TEST_F(PageTest, ALongQuestionShrinksToFitAndAShortOneKeepsItsSize)
{
    ShowSettings &values = install.contest().show().settings();
    // A chosen size of 60 points leaves a long text plenty of room to shrink.
    values.setQuestionFont(FontFace{QStringLiteral("宋体"), 60, true, false},
                           values.questionColor());
    // Measures the wrapped text against the label with the label's own font. The height and the
    // width both have to fit.
    auto fits = [](const QLabel *l) {
        const QRect need = QFontMetrics(l->font()).boundingRect(
            QRect(QPoint(), l->size()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, l->text());
        return need.height() <= l->height() && need.width() <= l->width();
    };
    {
        QuestionPage &p = open();
        p.setQuestionText(QStringLiteral("短题？\r\nA、甲\r\nB、乙"));
        EXPECT_EQ(p.questionLabel()->font().pointSize(), 60);
        p.close();
    }
    QString question;
    for (int i = 0; i < 30; ++i)
        question += QStringLiteral("这是一个很长的题目，用来检查选项和答案是否还能被看到。");
    const QString text = questionPageText(question, {QStringLiteral("甲"), QStringLiteral("乙"),
                                                     QStringLiteral("丙"), QStringLiteral("丁"),
                                                     QStringLiteral("戊")});
    QuestionPage &p = open();
    // Thirty sentences and five options cannot fit at 60 points, so setting the text has to reduce
    // the font.
    p.setQuestionText(text);
    const int fitted = p.questionLabel()->font().pointSize();
    EXPECT_LT(fitted, 60);
    EXPECT_GT(fitted, 4);
    EXPECT_TRUE(fits(p.questionLabel()));
    EXPECT_TRUE(p.questionLabel()->font().bold());
    // The answer line, too, is inside the label after the reveal.
    p.revealAnswer();
    ASSERT_TRUE(p.questionLabel()->text().contains(QStringLiteral("正确答案：")));
    // The answer line makes the text longer, so the size may drop once more but must not grow.
    EXPECT_LE(p.questionLabel()->font().pointSize(), fitted);
    EXPECT_TRUE(fits(p.questionLabel()));
}

TEST(FittingPointSize, LargestSizeThatFitsNeverAboveTheChosenOne)
{
    // If no size fits, the result is still 1, as in {60, 0}. A chosen size that fits is returned
    // unchanged, however much room is left.
    const struct {
        int chosen, largestFitting, expected;
    } cases[] = {
        {30, 100, 30}, {30, 30, 30}, {60, 41, 41}, {60, 1, 1}, {60, 0, 1}, {1, 0, 1}, {2, 1, 1},
    };
    for (const auto &c : cases) {
        int asked = 0;
        const int got = fittingPointSize(c.chosen, [&](int pt) {
            ++asked;
            // The callback may be asked about sizes from 1 to the chosen one and no others, so it
            // never has to cope with a font of size 0.
            EXPECT_GE(pt, 1);
            EXPECT_LE(pt, c.chosen);
            return pt <= c.largestFitting;
        });
        EXPECT_EQ(got, c.expected) << c.chosen << " " << c.largestFitting;
        // Halving 60 sizes takes about six questions, while going down from 60 to 41 one by one
        // would take twenty.
        EXPECT_LE(asked, 8) << "a search, not a walk";
    }
}

TEST_F(PageTest, EveryWayOfClosingStopsTheSoundAndTheMainMenuSoundsWorkFromThePage)
{
    QuestionPage &p = open();
    // The effects and the stop of the main menu are the page's too.
    const QList<QAction *> actions = p.actions();
    auto has = [&](const char *name) {
        return std::any_of(actions.begin(), actions.end(),
                           [&](QAction *a) { return a->objectName() == QLatin1String(name); });
    };
    EXPECT_TRUE(has("saet5"));
    EXPECT_TRUE(has("duikang"));

    // The warning loop sounds; the window's own close (Alt+F4, the title bar) stops it.
    p.countdownClick();
    // Starts the warning by hand instead of running the countdown down to it. The countdown has to
    // be running all the same, as warningTick stays silent after the end.
    p.warningTimer()->start(20);
    p.warningTick();
    ASSERT_FALSE(install.wave.calls.empty());
    EXPECT_EQ(install.wave.calls.back().file, QStringLiteral("倒计时.wav"));
    EXPECT_TRUE(install.wave.calls.back().looped);
    clearCues();
    p.close();
    EXPECT_EQ(cues(), QStringList{QStringLiteral("空白音效.wav")});
}

namespace
{

// One buzz-in script: events at clock times after arming, then what must show.
enum class Ev { Tick, Key, RepeatKey, Arm, Click };
// One line of a script: a time in seconds after the first arming and what happens then. The key
// matters for the two key events and is left at 0 elsewhere.
struct Step {
    double at;
    Ev ev;
    int key = 0;
};

} // namespace

TEST_F(PageTest, BuzzSequencesAsKeyEventsAtClockTimes)
{
    const QString three = QStringLiteral("3.wav"), two = QStringLiteral("2.wav"),
                  one = QStringLiteral("1.wav"), start = QStringLiteral("start.wav");
    // The cues are compared as a whole list, so a sound that is missing, repeated or out of order
    // fails the case. The first case has seven ticks but four cues, so three of the ticks must
    // pass without moving the count on.
    struct Case {
        const char *name;
        std::vector<Step> steps;
        QString status;
        QStringList cues;
        // Whether the buzz timer still runs at the end: a foul stops it, whereas a win leaves it
        // running.
        bool sequencerRuns;
    } cases[] = {
        {"count at its moments",
         {{0.15, Ev::Tick},
          {0.16, Ev::Tick},
          {1.15, Ev::Tick},
          {1.2, Ev::Tick},
          {2.2, Ev::Tick},
          {2.65, Ev::Tick},
          {2.7, Ev::Tick}},
         QStringLiteral("抢答中..."),
         {three, two, one, start},
         true},
        {"early foul during ②",
         {{0.2, Ev::Tick},
          {1.2, Ev::Tick},
          {1.3, Ev::Key, Qt::Key_F5},
          {2.2, Ev::Tick},
          {2.7, Ev::Tick}},
         QStringLiteral("5号台抢答犯规"),
         {three, two, QStringLiteral("抢答犯规.wav")},
         false},
        {"foul before the first sound",
         {{0.05, Ev::Key, Qt::Key_F12}},
         QStringLiteral("12号台抢答犯规"),
         {QStringLiteral("抢答犯规.wav")},
         false},
        {"valid press, later key ignored",
         {{0.2, Ev::Tick},
          {1.2, Ev::Tick},
          {2.2, Ev::Tick},
          {2.7, Ev::Tick},
          {2.71, Ev::Key, Qt::Key_F3},
          {2.72, Ev::Key, Qt::Key_F7},
          {2.75, Ev::Tick}},
         QStringLiteral("3号台抢答成功"),
         {three, two, one, start, QStringLiteral("抢答成功.wav")},
         true},
        {"two stations in one tick: first processed wins",
         {{0.2, Ev::Tick},
          {1.2, Ev::Tick},
          {2.2, Ev::Tick},
          {2.7, Ev::Tick},
          {2.74, Ev::Key, Qt::Key_F12},
          {2.74, Ev::Key, Qt::Key_F1}},
         QStringLiteral("12号台抢答成功"),
         {three, two, one, start, QStringLiteral("抢答成功.wav")},
         true},
        {"a key held from before the opening only repeats",
         {{0.2, Ev::Tick},
          {1.2, Ev::Tick},
          {2.2, Ev::Tick},
          {2.7, Ev::Tick},
          {2.71, Ev::RepeatKey, Qt::Key_F2},
          {2.8, Ev::Key, Qt::Key_F9}},
         QStringLiteral("9号台抢答成功"),
         {three, two, one, start, QStringLiteral("抢答成功.wav")},
         true},
        {"key after a foul is ignored",
         {{0.2, Ev::Tick}, {0.3, Ev::Key, Qt::Key_F4}, {3.0, Ev::Tick}, {3.1, Ev::Key, Qt::Key_F6}},
         QStringLiteral("4号台抢答犯规"),
         {three, QStringLiteral("抢答犯规.wav")},
         false},
        {"arming again restarts from ③",
         {{0.2, Ev::Tick}, {1.2, Ev::Tick}, {1.3, Ev::Arm}, {1.4, Ev::Tick}, {2.2, Ev::Tick}},
         QStringLiteral("③"),
         {three, two, three},
         true},
        {"re-arming after a win opens again",
         {{3.0, Ev::Tick},
          {3.0, Ev::Tick},
          {3.0, Ev::Tick},
          {3.0, Ev::Tick},
          {3.1, Ev::Key, Qt::Key_F1},
          {4.0, Ev::Arm},
          {7.0, Ev::Tick},
          {7.0, Ev::Tick},
          {7.0, Ev::Tick},
          {7.0, Ev::Tick},
          {7.1, Ev::Key, Qt::Key_F2}},
         QStringLiteral("2号台抢答成功"),
         {three, two, one, start, QStringLiteral("抢答成功.wav"), three, two, one, start,
          QStringLiteral("抢答成功.wav")},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuestionPage &p = open();
        clearCues();
        // Read just before the click that arms, so the times in the steps count from that moment.
        const double t0 = install.clock.t;
        p.buzzButton()->click();
        EXPECT_EQ(p.buzzTimer()->interval(), 50);
        for (const Step &s : c.steps) {
            // Set as an absolute time, not added up, so two steps with the same time really share
            // it and their order alone decides who is first.
            install.clock.t = t0 + s.at;
            switch (s.ev) {
            case Ev::Tick:
                p.buzzTick();
                break;
            case Ev::Key:
                keyPress(s.key);
                break;
            case Ev::RepeatKey:
                keyPress(s.key, true);
                break;
            case Ev::Arm:
                // Arming starts the count anew from this moment. In the case that arms at 1.3, the
                // tick at 1.4 is too early for a sound and the one at 2.2, 0.9 s after arming,
                // plays 3.wav again.
                p.armBuzzIn();
                break;
            case Ev::Click:
                p.countdownClick();
                break;
            }
        }
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(cues(), c.cues);
        EXPECT_EQ(p.buzzTimer()->isActive(), c.sequencerRuns);
        EXPECT_TRUE(p.statusLabel()->isVisible());
        delete page.data();
    }
}

TEST_F(PageTest, BuzzLabelStagesSizesAndPlacementOnATextQuestion)
{
    QuestionPage &p = open();
    // Before the first arming the status label is hidden, and a buzz key then counts neither as a
    // press nor as a foul.
    keyPress(Qt::Key_F1); // label still hidden: nothing
    EXPECT_TRUE(p.statusLabel()->isHidden());
    p.armBuzzIn();
    QLabel *l = p.statusLabel();
    EXPECT_EQ(l->font().pointSize(), 150);
    EXPECT_NEAR(l->geometry().center().x(), p.frameGeometry().width() / 2.0, 1);
    // The stage is kept as a run of spaces that loses one at each step: three after arming, then
    // two, one and none. The fourth tick replaces it with 抢答题, which marks the buzz-in as open.
    const QStringList stages = {QStringLiteral("  "), QStringLiteral(" "), QString(),
                                QStringLiteral("抢答题")};
    for (int i = 0; i < 4; ++i) {
        // The ticks fall at 0.2, 1.2, 2.2 and 2.7 s after arming: the first step is 1.0 less the
        // 0.8 taken off below, and the last is half a second.
        install.clock.t += i < 3 ? 1.0 : 0.5;
        if (i == 0)
            install.clock.t -= 0.8; // 0.2 s after arming
        p.buzzTick();
        EXPECT_EQ(p.buzzStage(), stages[i]) << i;
    }
    // The text shrinks as it gets longer: 150 points for the count, 100 for the open buzz-in and
    // 70 for the result.
    EXPECT_EQ(l->font().pointSize(), 100);
    keyPress(Qt::Key_F8);
    EXPECT_EQ(status(), QStringLiteral("8号台抢答成功"));
    EXPECT_EQ(l->font().pointSize(), 70);
    EXPECT_NEAR(l->geometry().center().y(), p.frameGeometry().height() / 2.0, 1);
    // A countdown started after the win puts the message above the countdown button.
    p.countdownClick();
    EXPECT_TRUE(p.countdownTimer()->isActive());
    EXPECT_EQ(l->font().pointSize(), 18);
    EXPECT_EQ(l->x(), p.countdownButton()->x());
    // 50 twips are 3.33 pixels, rounded to 3.
    EXPECT_EQ(l->geometry().bottom() + 1 + 3, p.countdownButton()->y()); // 50 twips
}

TEST_F(PageTest, KeysAreTimedAtTheKeyEventAndTheTooltipGivesTheWinnersMargin)
{
    QuestionPage &p = open();
    const OpenQuestion &q = p.question();
    p.buzzButton()->click();
    // The four ticks share one clock reading, so the buzz-in opens exactly 3 s after arming and
    // the times of the presses count from there.
    install.clock.t += 3;
    for (int i = 0; i < 4; ++i)
        p.buzzTick();
    ASSERT_EQ(status(), QStringLiteral("抢答中..."));
    // No tick between the opening and the keys: their times are the clock's at the key.
    install.clock.t += 0.014;
    keyPress(Qt::Key_F3);
    ASSERT_EQ(q.presses().size(), 1u);
    EXPECT_EQ(q.presses().back(), (OpenQuestion::Press{3, 14, OpenQuestion::Outcome::Won}));
    // With a single press there is no margin to show yet, so the tooltip still carries the stage.
    EXPECT_EQ(p.statusLabel()->toolTip(), QStringLiteral("抢答题"));
    install.clock.t += 0.009;
    keyPress(Qt::Key_F7);
    // A late press is recorded too, at 14 + 9 = 23 ms. It does not change the winner but supplies
    // the margin: 23 - 14 = 9 ms.
    EXPECT_EQ(q.presses().back(), (OpenQuestion::Press{7, 23, OpenQuestion::Outcome::TooLate}));
    EXPECT_EQ(status(), QStringLiteral("3号台抢答成功"));
    EXPECT_EQ(p.statusLabel()->toolTip(), QStringLiteral("F3 抢答成功，领先 F7 9 毫秒"));
    // The stage stays readable although the tooltip now shows another text.
    EXPECT_EQ(p.buzzStage(), QStringLiteral("抢答题"));
    // A new buzz-in gives the tooltip back to the count.
    p.armBuzzIn();
    EXPECT_EQ(p.statusLabel()->toolTip(), QStringLiteral("   "));
}

TEST_F(PageTest, ResultsStopARunningCountdown)
{
    struct Case {
        const char *name;
        bool win;
        QStringList cuesAfterKey;
    } cases[] = {
        {"win: stop cue, then the win cue",
         true,
         {QStringLiteral("空白音效.wav"), QStringLiteral("抢答成功.wav")}},
        {"foul: the foul cue only", false, {QStringLiteral("抢答犯规.wav")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuestionPage &p = open();
        p.countdownClick();
        p.armBuzzIn();
        // The win case first runs the count to its opening. In the other case the buzz-in is still
        // counting, so the same key is a foul.
        if (c.win) {
            install.clock.t += 3;
            for (int i = 0; i < 4; ++i)
                p.buzzTick();
        }
        // At most 3.5 s of the countdown have passed by now, so it is still running when the key
        // arrives.
        runCountdown(0.5);
        clearCues();
        keyPress(Qt::Key_F3);
        EXPECT_FALSE(p.countdownTimer()->isActive());
        EXPECT_EQ(countdownCaption(), QStringLiteral("开始计时"));
        EXPECT_EQ(cues(), c.cuesAfterKey);
        // After a foul the countdown cannot start again; after a win it can.
        p.countdownClick();
        // The same click tells the two results apart: it starts a new countdown after the win and
        // has no effect after the foul.
        EXPECT_EQ(p.countdownTimer()->isActive(), c.win);
        delete page.data();
    }
}

TEST_F(PageTest, MutedFoulPlaysNothing)
{
    // Muted before the page opens, so neither the page nor the foul can leave a cue in the list.
    contest.cues().toggleMute();
    ASSERT_FALSE(contest.cues().soundOn());
    QuestionPage &p = open();
    int pauses = 0;
    // Counts the calls for a pause, as a muted foul must not ask for one either.
    p.pauseMedia = [&] { ++pauses; };
    p.armBuzzIn();
    clearCues();
    keyPress(Qt::Key_F2);
    EXPECT_EQ(status(), QStringLiteral("2号台抢答犯规"));
    EXPECT_TRUE(cues().isEmpty());
    EXPECT_EQ(pauses, 0);
}

TEST_F(PageTest, PictureAndMediaQuestionsBuzzAboveThePlayerAndDriveIt)
{
    struct Case {
        const char *name;
        bool media, keyboardBuzzIn;
    } cases[] = {{"picture", false, true}, {"audio-video", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setCheck("Check3", c.keyboardBuzzIn);
        page = new QuestionPage(contest, &contest.mainScreen());
        QuestionPage &p = *page;
        int plays = 0, pauses = 0;
        // Both callbacks refer to counters local to this round, so the page has to be deleted
        // before the round ends.
        p.playMedia = [&] { ++plays; };
        p.pauseMedia = [&] { ++pauses; };
        (c.media ? p.player() : static_cast<QWidget *>(p.questionPicture()))->show();
        p.show();
        // Read after show(), when the first layout has put the player in its place.
        const QRect player = p.player()->geometry();
        if (c.media) {
            // The playback hint sits above the player; keys do nothing while it shows.
            EXPECT_EQ(status(),
                      QStringLiteral("开始抢答后自动播放，背景上 左键=播放,右键=暂停,中键=重播"));
            EXPECT_EQ(p.statusLabel()->font().pointSize(), 12);
            keyPress(Qt::Key_F1);
            EXPECT_TRUE(status().startsWith(QStringLiteral("开始抢答后")));
        }
        // Stands for the answer line of an earlier reveal, which arming has to clear away.
        p.setQuestionText(QStringLiteral("正确答案：旧"));
        p.armBuzzIn();
        EXPECT_EQ(p.questionText(), QString()); // an earlier answer line goes
        EXPECT_EQ(p.statusLabel()->font().pointSize(), 30);
        EXPECT_EQ(p.statusLabel()->x(), player.x());
        // 100 twips are 6.67 pixels, rounded to 7, between the message and the player.
        EXPECT_EQ(p.statusLabel()->geometry().bottom() + 1 + 7, player.y()); // 100 twips
        install.clock.t += 3;
        for (int i = 0; i < 4; ++i)
            p.buzzTick();
        EXPECT_EQ(status(), QStringLiteral("抢答中..."));
        EXPECT_EQ(p.statusLabel()->font().pointSize(), 30);
        // Holds for the picture as well: the page asks for playback at the opening whatever the
        // kind of question, and for one pause when a station wins.
        EXPECT_EQ(plays, 1);
        keyPress(Qt::Key_F10);
        EXPECT_EQ(status(), QStringLiteral("10号台抢答成功"));
        EXPECT_EQ(p.statusLabel()->font().pointSize(), 30);
        EXPECT_EQ(pauses, 1);
        delete page.data();
    }
}

TEST_F(PageTest, MediaHintReadsTheMouseHintWithoutKeyboardBuzzInAndGoesOnCountdown)
{
    // With the keyboard off, the hint mentions just the mouse, since there is no buzz-in that
    // could start the playback.
    setCheck("Check3", false);
    page = new QuestionPage(contest, &contest.mainScreen());
    page->player()->show();
    page->show();
    EXPECT_EQ(status(), QStringLiteral("鼠标在主背景上：左键=播放,右键=暂停,中键=重播"));
    EXPECT_TRUE(page->buzzButton()->isHidden());
    page->countdownClick();
    // The hint gives way as soon as a countdown starts.
    EXPECT_TRUE(page->statusLabel()->isHidden());
    EXPECT_TRUE(page->countdownTimer()->isActive());
}

TEST_F(PageTest, TaughtKeysAndTheFairerRulesOnThePage)
{
    BuzzerSetup &buzzers = contest.show().buzzers();
    // Teaching A to station 3 replaces its function key, so F3 no longer buzzes for it.
    ASSERT_TRUE(buzzers.learnKey(3, Qt::Key_A).ok);
    buzzers.setEarlyPress(EarlyPressRule::Excluded);
    buzzers.setReopenWithout(true);
    QuestionPage &p = open();
    // An ASSERT inside the lambda leaves the lambda and not the test. On the first use one stage
    // has already passed at 0.2 s, so three of the ticks reach the opening and the fourth changes
    // nothing.
    auto runToOpening = [&] {
        for (int i = 0; i < 4; ++i) {
            install.clock.t += 1;
            p.buzzTick();
        }
        ASSERT_EQ(status(), QStringLiteral("抢答中..."));
    };

    p.armBuzzIn();
    install.clock.t += 0.2;
    p.buzzTick();
    keyPress(Qt::Key_F5); // early: out of this question, the count goes on
    EXPECT_EQ(status(), QStringLiteral("③"));
    EXPECT_TRUE(p.buzzNoteLabel()->isVisible());
    EXPECT_EQ(p.buzzNoteLabel()->text(), QStringLiteral("犯规：5号台"));
    EXPECT_FALSE(p.reopenButton()->isVisible());
    runToOpening();
    // Neither press may win: F3 has lost its station, and station 5 is excluded for its early
    // press.
    keyPress(Qt::Key_F3); // station 3 answers on A now
    keyPress(Qt::Key_F5);
    EXPECT_EQ(status(), QStringLiteral("抢答中..."));
    keyPress(Qt::Key_A);
    EXPECT_EQ(status(), QStringLiteral("3号台抢答成功"));

    // Station 3 answered wrongly: the others buzz again.
    ASSERT_TRUE(p.reopenButton()->isVisible());
    QTest::mouseClick(p.reopenButton(), Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("③"));
    EXPECT_FALSE(p.reopenButton()->isVisible());
    // The note keeps the early station and adds the one that has answered, so reopening carries
    // both over.
    EXPECT_EQ(p.buzzNoteLabel()->text(), QStringLiteral("犯规：5号台；已答：3号台"));
    runToOpening();
    // Both listed stations press first and are passed over, which leaves the win to station 7.
    keyPress(Qt::Key_A);
    keyPress(Qt::Key_F5);
    EXPECT_EQ(status(), QStringLiteral("抢答中..."));
    keyPress(Qt::Key_F7);
    EXPECT_EQ(status(), QStringLiteral("7号台抢答成功"));

    // Arming afresh forgets both.
    p.armBuzzIn();
    EXPECT_FALSE(p.buzzNoteLabel()->isVisible());
}

TEST_F(PageTest, UnderTheClassicRuleThereIsNoNoteAndNoReopening)
{
    // No rule is changed here, so the defaults apply: an early press ends the buzz-in at once and
    // nothing can be reopened.
    QuestionPage &p = open();
    p.armBuzzIn();
    install.clock.t += 0.2;
    p.buzzTick();
    keyPress(Qt::Key_F5);
    EXPECT_EQ(status(), QStringLiteral("5号台抢答犯规"));
    EXPECT_FALSE(p.buzzNoteLabel()->isVisible());
    EXPECT_FALSE(p.reopenButton()->isVisible());
    // A second round ends in a win, to show that the reopen button stays away after a win as well
    // as after a foul.
    p.armBuzzIn();
    for (int i = 0; i < 4; ++i) {
        install.clock.t += 1;
        p.buzzTick();
    }
    keyPress(Qt::Key_F2);
    EXPECT_EQ(status(), QStringLiteral("2号台抢答成功"));
    EXPECT_FALSE(p.reopenButton()->isVisible());
}

TEST_F(PageTest, TheStageLookInEachStateOfThePage)
{
    // One row with three options and the answer B, so the reveal has one option to mark and others
    // to leave alone.
    table = buildQuestionTable(QStringLiteral("甲\t乙\t丙\t\t\tB\t哪一个？"));
    // Compares with the exact red used for the warning. The reveal marks the right option in the
    // same colour, written there as #c00000.
    auto redText = [](QLabel *l) {
        return l->palette().color(QPalette::WindowText) == QColor(192, 0, 0);
    };
    for (bool stage : {false, true}) {
        SCOPED_TRACE(stage ? "stage look" : "classic");
        // The look is chosen before the page is built. The page of the round before is then
        // deleted, which does nothing in the first round.
        contest.show().setStageLook(stage, false);
        delete page.data();
        QuestionPage &p = open(1);
        p.setQuestionText(QStringLiteral("哪一个？\r\nA．甲\r\nB．乙\r\nC．丙"));
        QLabel *text = p.questionLabel();
        QLabel *corner = p.stageCountdownLabel();
        const double chosen = text->font().pointSizeF();
        EXPECT_FALSE(corner->isVisible()) << "no countdown yet";
        if (stage) {
            EXPECT_GT(text->font().pointSizeF(), 30) << "as large as the page holds";
            // The larger text must keep clear of the four buttons and of the countdown in the
            // corner.
            for (QWidget *w :
                 {static_cast<QWidget *>(p.answerButton()),
                  static_cast<QWidget *>(p.countdownButton()),
                  static_cast<QWidget *>(p.closeButton()), static_cast<QWidget *>(p.buzzButton()),
                  static_cast<QWidget *>(corner)})
                EXPECT_FALSE(text->geometry().intersects(w->geometry()))
                    << w->objectName().toStdString();
        } else {
            EXPECT_EQ(text->font().pointSizeF(), chosen);
        }

        p.countdownClick();
        // One second of the 15 is gone, so the corner reads 14.00 and is not yet in the warning.
        runCountdown(1.0);
        EXPECT_EQ(corner->isVisible(), stage);
        if (stage) {
            EXPECT_EQ(corner->text(), QStringLiteral("14.00"));
            EXPECT_FALSE(redText(corner));
        }
        // Five more seconds leave 9.00, below the 10.09 at which the warning starts.
        runCountdown(5.0); // into the warning
        if (stage)
            EXPECT_TRUE(redText(corner));

        p.revealAnswer();
        EXPECT_TRUE(text->text().contains(QStringLiteral("正确答案：B")));
        // Marking a single letter needs rich text, while the classic look keeps the label plain.
        EXPECT_EQ(text->textFormat(), stage ? Qt::RichText : Qt::PlainText);
        EXPECT_EQ(text->text().contains(QStringLiteral(
                      "<span style=\"background-color:#ffe14d; color:#c00000;\">B</span>．乙")),
                  stage)
            << text->text().toStdString();
        // A is a wrong option and must stay unmarked in both looks.
        EXPECT_FALSE(text->text().contains(QStringLiteral("\">A</span>")))
            << text->text().toStdString();
    }
}

// On the stage look nothing of the question is covered or moves: the buzz-in's banner has
// its own band, "时间到！" fits its corner, and the reveal adds the answer line without the
// question wrapping anew.
TEST_F(PageTest, TheStageLookCoversNothingAndNothingMovesOnReveal)
{
    table = buildQuestionTable(QStringLiteral("北京故宫\t南京中山陵\t西安兵马俑\t杭州西湖\t\tC\t下"
                                              "面哪一处名胜古迹被称为“世界第八大奇迹”？"));
    install.writeFile(QStringLiteral("data/dao13.txt"), "1"); // buzz-in by keyboard
    contest.show().setStageLook(true, false);
    QuestionPage &p = open(1);
    // A fixed size keeps the fitted font and the wrapping from depending on the screen the test
    // runs on.
    p.resize(1280, 800);
    p.setQuestionText(QStringLiteral("下面哪一处名胜古迹被称为“世界第八大奇迹”？\r\nA．北京故宫\r\n"
                                     "B．南京中山陵\r\nC．西安兵马俑\r\nD．杭州西湖"));
    QLabel *text = p.questionLabel();
    // Font and rectangle are copied before the buzz-in, the countdown and the reveal, so the
    // comparison at the end covers all three.
    const QFont before = text->font();
    const QRect box = text->geometry();

    p.armBuzzIn();
    for (int i = 0; i < 4; ++i) {
        install.clock.t += 1;
        p.buzzTick();
    }
    keyPress(Qt::Key_F2);
    ASSERT_EQ(status(), QStringLiteral("2号台抢答成功"));
    EXPECT_FALSE(p.statusLabel()->geometry().intersects(text->geometry()))
        << "banner " << p.statusLabel()->geometry().y() << "+" << p.statusLabel()->height()
        << ", question to " << text->geometry().bottom();

    p.countdownClick();
    // One second more than the 15 allowed, so the countdown has certainly ended.
    runCountdown(16.0);
    QLabel *corner = p.stageCountdownLabel();
    ASSERT_EQ(corner->text(), QStringLiteral("时间到！"));
    // Measures the text inside the label's margins, as that is the width it can really use.
    EXPECT_GE(corner->contentsRect().width(),
              corner->fontMetrics().horizontalAdvance(corner->text()));

    p.revealAnswer();
    EXPECT_TRUE(text->text().contains(QStringLiteral("正确答案：C")));
    // The same font and the same rectangle mean that room for the answer line was there from the
    // start.
    EXPECT_EQ(text->font(), before);
    EXPECT_EQ(text->geometry(), box);
}
