#include "app/mainscreen.h"
#include "page/pagetext.h"
#include "page/questionpage.h"
#include "page/scoreline.h"
#include "show/scores.h"
#include "tests/support/fakes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

namespace
{

ScoreSetup scoresOn(WrongAnswerRule wrong = WrongAnswerRule::Same)
{
    ScoreSetup s;
    s.enabled = true;
    s.wrong = wrong;
    s.teams = {{QStringLiteral("红队"), QStringLiteral("#d32f2f")},
               {QStringLiteral("蓝队"), QStringLiteral("#1976d2")}};
    for (int st = 1; st <= 12; ++st) {
        s.names[size_t(st - 1)] = QStringLiteral("第%1位选手的很长的名字").arg(st);
        s.team[size_t(st - 1)] = st % 2 + 1;
    }
    return s;
}

class ScoreLineTest : public ::testing::Test
{
protected:
    ~ScoreLineTest() override { delete page.data(); }

    Scores &scores() { return contest.show().scores(); }

    QuestionPage &open(const QString &text = QStringLiteral("题"), bool picture = false,
                       QSize size = QSize(1024, 768))
    {
        delete page.data();
        contest.state().openTileNumber = 1;
        page = new QuestionPage(contest, &contest.mainScreen());
        page->setQuestionText(text);
        if (picture) {
            // Where the picture board puts it: the player's place.
            PageGeometryInput in;
            in.screen = QSize(size.width() * 15, size.height() * 15);
            const QRect r = pageGeometry(in).player;
            page->questionPicture()->setGeometry(r.x() / 15, r.y() / 15, r.width() / 15,
                                                 r.height() / 15);
            page->questionPicture()->show();
        }
        page->show();
        // Maximised to the test screen first; a resize keeps it maximised.
        page->resize(size);
        page->layoutPage();
        return *page;
    }
    ScoreLine *line() const { return page->findChild<ScoreLine *>(); }

    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget *to = nullptr)
    {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QCoreApplication::sendEvent(to ? to : page.data(), &e);
    }
    void win(int station)
    {
        page->armBuzzIn();
        install.clock.t += 3;
        for (int i = 0; i < 4; ++i)
            page->buzzTick();
        key(Qt::Key(Qt::Key_F1 + station - 1));
    }

    TestInstall install;
    Contest &contest = install.contest();
    QPointer<QuestionPage> page;
};

} // namespace

TEST_F(ScoreLineTest, TheLineNeverCoversTheTextOptionsStatusButtonsOrCountdown)
{
    scores().use(scoresOn());
    QString longText = QStringLiteral("这是一道很长的题目，");
    longText = longText.repeated(40) + QStringLiteral("\r\nA、选项一\r\nB、选项二\r\nC、选项三\r\n"
                                                      "D、选项四\r\nE、选项五");
    const struct {
        const char *what;
        bool picture;
        std::function<void(QuestionPage &, ManualClock &)> act;
    } states[] = {
        {"opened", false, [](QuestionPage &, ManualClock &) {}},
        {"counting ③", false, [](QuestionPage &p, ManualClock &) { p.armBuzzIn(); }},
        {"won, answer shown, countdown running", false,
         [](QuestionPage &p, ManualClock &c) {
             p.armBuzzIn();
             c.t += 3;
             for (int i = 0; i < 4; ++i)
                 p.buzzTick();
             p.keyDown(112 + 6);
             p.countdownClick();
             c.t += 2;
             p.countdownTick();
             p.revealAnswer();
         }},
        {"picture", true, [](QuestionPage &, ManualClock &) {}},
        {"picture, won and revealed", true,
         [](QuestionPage &p, ManualClock &c) {
             p.armBuzzIn();
             c.t += 3;
             for (int i = 0; i < 4; ++i)
                 p.buzzTick();
             p.keyDown(112 + 2);
             p.revealAnswer();
         }},
    };
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
        for (const auto &s : states) {
            SCOPED_TRACE(std::to_string(size.width()) + " " + s.what);
            QuestionPage &p = open(longText, s.picture, size);
            s.act(p, install.clock);
            p.layoutPage();
            ASSERT_EQ(p.size(), size);
            ASSERT_NE(line(), nullptr);
            ASSERT_TRUE(line()->isVisible());
            const QRect band = line()->geometry();
            EXPECT_TRUE(p.rect().contains(band));
            EXPECT_GE(band.height(), 16);
            QList<QWidget *> others{p.questionLabel(),   p.statusLabel(), p.answerButton(),
                                    p.countdownButton(), p.closeButton(), p.buzzButton(),
                                    p.questionPicture()};
            for (QWidget *w : others)
                if (w->isVisible())
                    EXPECT_FALSE(band.intersects(w->geometry()))
                        << qPrintable(w->objectName()) << " " << w->geometry().y() << "+"
                        << w->geometry().height() << " band at " << band.y();
            EXPECT_EQ(line()->entries().size(), 14);
        }
    }
}

TEST_F(ScoreLineTest, ScoresOffThePageHasNoLineAndTheKeysDoNothing)
{
    QuestionPage &p = open();
    EXPECT_EQ(line(), nullptr);
    win(3);
    ASSERT_EQ(p.statusLabel()->text(), QStringLiteral("3号台抢答成功"));
    for (QWidget *to : {static_cast<QWidget *>(&p), static_cast<QWidget *>(p.answerButton())}) {
        key(Qt::Key_Plus, Qt::ShiftModifier, to);
        key(Qt::Key_Equal, Qt::NoModifier, to);
        key(Qt::Key_Minus, Qt::KeypadModifier, to);
        key(Qt::Key_Z, Qt::ControlModifier, to);
    }
    EXPECT_TRUE(scores().changes().empty());
    EXPECT_EQ(p.statusLabel()->text(), QStringLiteral("3号台抢答成功"));
}

TEST_F(ScoreLineTest, ThePagesKeysAwardDeductAndUndoForTheWinner)
{
    scores().use(scoresOn(WrongAnswerRule::Half));
    QuestionPage &p = open();
    key(Qt::Key_Plus, Qt::KeypadModifier); // no winner yet
    EXPECT_TRUE(scores().changes().empty());
    win(4);
    // A key on a focused button counts as on the page; a held key only once.
    key(Qt::Key_Minus, Qt::KeypadModifier, p.countdownButton());
    EXPECT_EQ(scores().total(4), -5);
    key(Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_EQ(scores().total(4), -5) << "once per question";
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(scores().total(4), 0);
    key(Qt::Key_Equal);
    EXPECT_EQ(scores().total(4), 10);
    EXPECT_TRUE(line()->entries().contains(QStringLiteral("第4位选手的很长的名字 10")));
    EXPECT_TRUE(line()->entries().contains(QStringLiteral("红队 10")));
    // The buzz keys still buzz: a score key is never a station. The winner is announced
    // by the name the scores give it.
    EXPECT_EQ(p.statusLabel()->text(), QStringLiteral("第4位选手的很长的名字抢答成功"));
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(), true);
    QCoreApplication::sendEvent(&p, &held);
    EXPECT_EQ(scores().total(4), 10) << "a held Ctrl+Z takes nothing back";
    // Ctrl+Z is the page's: it overrides the menu's shortcut for the sound.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
    override.ignore();
    QCoreApplication::sendEvent(&p, &override);
    EXPECT_TRUE(override.isAccepted());
}
