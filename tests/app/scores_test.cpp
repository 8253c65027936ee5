#include "app/reportfile.h"
#include "app/scoreboard.h"
#include "app/scoresdialog.h"
#include "app/showjournal.h"
#include "app/tileclick.h"
#include "page/questionpage.h"
#include "show/scores.h"
#include "tests/app/tile_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace tiles;

namespace
{

ScoreSetup teamsOfTwo()
{
    ScoreSetup s;
    s.enabled = true;
    s.wrong = WrongAnswerRule::Same;
    s.teams = {{QStringLiteral("红队"), QStringLiteral("#d32f2f")},
               {QStringLiteral("蓝队"), QStringLiteral("#1976d2")}};
    for (int st = 1; st <= 4; ++st)
        s.team[size_t(st - 1)] = (st + 1) / 2;
    return s;
}

void sendKey(QWidget *to, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, k, mods);
    QCoreApplication::sendEvent(to, &e);
}

std::vector<int> totals(Scores &scores)
{
    std::vector<int> out;
    for (int s = 1; s <= 4; ++s)
        out.push_back(scores.total(s));
    return out;
}

} // namespace

TEST(ScoresResume, ABrokenOffShowComesBackWithItsTotalsAndUndoSteps)
{
    BoardInstall b;
    b.install.contest().show().scores().save(teamsOfTwo());
    {
        ShowJournal journal(b.install.contest());
        journal.start();
        b.pick();
        b.click(3);
        QuestionPage *page = TileClick::of(b.install.contest()).openPage();
        ASSERT_NE(page, nullptr);
        page->armBuzzIn();
        b.install.clock.t += 3;
        for (int i = 0; i < 4; ++i)
            page->buzzTick();
        page->keyDown(112 + 2); // station 3 wins
        sendKey(page, Qt::Key_Equal);
        Scoreboard board(b.install.contest());
        board.selectStation(1);
        sendKey(&board, Qt::Key_Minus);
        sendKey(&board, Qt::Key_F2);
        sendKey(&board, Qt::Key_Plus, Qt::ShiftModifier);
        sendKey(&board, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(totals(b.install.contest().show().scores()), (std::vector<int>{-10, 0, 10, 0}));
        // Killed: no clean end.
    }
    // Put back, one step taken back, broken off again, and put back once more: what is
    // left is station 3's award on tile 3 (bank row 2), still a step that can be undone.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        b.install.restartContest();
        b.start();
        ShowJournal journal(b.install.contest());
        journal.start();
        ASSERT_TRUE(journal.offerResume(true));
        Scores &scores = b.install.contest().show().scores();
        EXPECT_EQ(scores.teamTotal(1), 10);
        if (round == 0) {
            EXPECT_EQ(totals(scores), (std::vector<int>{-10, 0, 10, 0}));
            ASSERT_TRUE(scores.undo());
        } else {
            EXPECT_EQ(totals(scores), (std::vector<int>{0, 0, 10, 0}));
            EXPECT_EQ(scores.changes(),
                      (std::vector<ScoreChange>{{3, 10, ScoreChange::Reason::Award, 3, 2}}));
            EXPECT_TRUE(scores.undo());
        }
    }
}

TEST(ScoresResume, ScoresWithoutABoardAreOfferedBackToo)
{
    TestInstall install;
    install.contest().show().scores().save(teamsOfTwo());
    {
        ShowJournal journal(install.contest());
        journal.start();
        install.contest().show().scores().adjust(2, 30);
    }
    install.restartContest();
    ShowJournal journal(install.contest());
    journal.start();
    install.prompter.answers.push_back(true);
    ASSERT_TRUE(journal.offerResume(false));
    ASSERT_EQ(install.prompter.questions.size(), 1);
    EXPECT_TRUE(install.prompter.questions[0].endsWith(QStringLiteral("（恢复比分）")));
    EXPECT_EQ(install.contest().show().scores().total(2), 30);
}

TEST(Scoreboard, SortedByScoreWithTeamTotalsAndTheHostsChanges)
{
    TestInstall install;
    Contest &contest = install.contest();
    ScoreSetup setup = teamsOfTwo();
    setup.names[3] = QStringLiteral("四号");
    contest.show().scores().use(setup);
    Scoreboard board(contest);
    board.resize(1024, 768);
    board.show();
    auto shown = [&board] {
        QStringList out;
        for (QPushButton *b : board.stationButtons())
            out.append(b->text());
        return out;
    };
    EXPECT_EQ(shown(), QStringList({QStringLiteral("1号台　　0"), QStringLiteral("2号台　　0"),
                                    QStringLiteral("3号台　　0"), QStringLiteral("四号　　0")}));
    // A click picks the station; the amount box starts at the default points.
    board.findChild<QPushButton *>(QStringLiteral("station4"))->click();
    EXPECT_EQ(board.selectedStation(), 4);
    board.findChild<QPushButton *>(QStringLiteral("jiafen"))->click();
    board.findChild<QSpinBox *>(QStringLiteral("fenzhi"))->setValue(3);
    sendKey(&board, Qt::Key_F2);
    sendKey(&board, Qt::Key_Plus, Qt::KeypadModifier);
    sendKey(&board, Qt::Key_F1);
    board.findChild<QPushButton *>(QStringLiteral("jianfen"))->click();
    EXPECT_EQ(shown(), QStringList({QStringLiteral("四号　　10"), QStringLiteral("2号台　　3"),
                                    QStringLiteral("3号台　　0"), QStringLiteral("1号台　　-3")}));
    EXPECT_EQ(board.findChild<QLabel *>(QStringLiteral("team2"))->text(),
              QStringLiteral("蓝队　　10"));
    EXPECT_EQ(board.findChild<QLabel *>(QStringLiteral("team1"))->text(),
              QStringLiteral("红队　　0"));
    board.findChild<QPushButton *>(QStringLiteral("chexiao"))->click();
    EXPECT_EQ(contest.show().scores().total(1), 0);
    // The arrow keys walk the ranking: 四号, 2号台, 1号台, 3号台.
    sendKey(&board, Qt::Key_Up);
    EXPECT_EQ(board.selectedStation(), 2);
    sendKey(&board, Qt::Key_Up);
    EXPECT_EQ(board.selectedStation(), 4);
    sendKey(&board, Qt::Key_Up);
    EXPECT_EQ(board.selectedStation(), 4);
    sendKey(&board, Qt::Key_Down);
    EXPECT_EQ(board.selectedStation(), 2);
}

TEST(ScoresMenu, TheDialogSavesTheSetupAndTheScoreboardItemFollowsTheSwitch)
{
    TestInstall install;
    Contest &contest = install.contest();
    QAction *bifen = contest.mainScreen().findChild<QAction *>(QStringLiteral("bifen"));
    ASSERT_NE(bifen, nullptr);
    ASSERT_NE(contest.mainScreen().findChild<QAction *>(QStringLiteral("jifen")), nullptr);
    EXPECT_FALSE(bifen->isVisible()) << "scores are off by default";

    ScoresDialog dialog(contest);
    EXPECT_FALSE(dialog.findChild<QCheckBox *>(QStringLiteral("qiyong"))->isChecked());
    EXPECT_EQ(dialog.findChild<QSpinBox *>(QStringLiteral("meiti"))->value(), 10);
    dialog.findChild<QCheckBox *>(QStringLiteral("qiyong"))->setChecked(true);
    dialog.findChild<QSpinBox *>(QStringLiteral("meiti"))->setValue(20);
    dialog.findChild<QComboBox *>(QStringLiteral("dacuo"))->setCurrentIndex(2);
    dialog.findChild<QLineEdit *>(QStringLiteral("teamName2"))->setText(QStringLiteral("蓝队"));
    dialog.findChild<QComboBox *>(QStringLiteral("teamColour2"))->setCurrentIndex(1);
    dialog.findChild<QLineEdit *>(QStringLiteral("stationName5"))
        ->setText(QStringLiteral(" 李娜 "));
    QComboBox *team5 = dialog.findChild<QComboBox *>(QStringLiteral("stationTeam5"));
    EXPECT_EQ(team5->itemText(2), QStringLiteral("蓝队"));
    team5->setCurrentIndex(2);
    dialog.findChild<QComboBox *>(QStringLiteral("stationTeam6"))->setCurrentIndex(1); // unnamed
    dialog.findChild<QPushButton *>(QStringLiteral("baocun"))->click();

    ScoreSetup expected;
    expected.enabled = true;
    expected.defaultPoints = 20;
    expected.wrong = WrongAnswerRule::Half;
    expected.teams = {{QStringLiteral("蓝队"), QStringLiteral("#1976d2")}};
    expected.names[4] = QStringLiteral("李娜");
    expected.team[4] = 1;
    EXPECT_EQ(contest.show().scores().setup(), expected);
    EXPECT_TRUE(bifen->isVisible());
    EXPECT_EQ(
        parseScoreSetup(QString::fromUtf8(install.readFile(QStringLiteral("data/jifen.txt")))),
        expected);

    // A fresh dialog shows what was saved; cancelling changes nothing.
    ScoresDialog again(contest);
    EXPECT_EQ(again.fieldsSetup(), expected);
    again.findChild<QCheckBox *>(QStringLiteral("qiyong"))->setChecked(false);
    again.findChild<QPushButton *>(QStringLiteral("quxiao"))->click();
    EXPECT_TRUE(contest.show().scores().enabled());
}

TEST(ScoresReport, TheReportGivesPointsAndTotalsOnlyForAShowThatKeptScores)
{
    ShowReport plain;
    plain.show = 1;
    plain.questions.push_back({});
    plain.questions.back().kind = QStringLiteral("text");
    plain.questions.back().tile = 2;
    ShowReport scored = plain;
    scored.show = 2;
    scored.scored = true;
    scored.scoreSetup = teamsOfTwo();
    scored.scoreSetup.names[0] = QStringLiteral("张伟");
    scored.questions.back().points = {{1, 10}, {3, -10}};
    scored.totals = {10, 0, -10, 0};

    const QString onlyPlain = reportHtml({plain});
    EXPECT_FALSE(onlyPlain.contains(QStringLiteral("得分")));
    EXPECT_FALSE(onlyPlain.contains(QStringLiteral("比分")));
    EXPECT_TRUE(reportCsv({plain}).endsWith("countdown\r\n1,2,text,,,0,,,,\r\n"));

    const QString both = reportHtml({plain, scored});
    EXPECT_EQ(both.count(QStringLiteral("<th>得分</th>")), 1);
    EXPECT_TRUE(both.contains(QStringLiteral("<td>张伟 +10、3号台 -10</td>")));
    // Totals highest first, then the teams.
    const qsizetype first =
        both.indexOf(QStringLiteral("张伟"), both.indexOf(QStringLiteral("<h3>比分</h3>")));
    const qsizetype last = both.indexOf(QStringLiteral("3号台"), first);
    EXPECT_LT(first, last);
    EXPECT_TRUE(both.contains(QStringLiteral("红队</td><td align=right>10</td>")));
    EXPECT_TRUE(both.contains(QStringLiteral("蓝队</td><td align=right>-10</td>")));
    const QString csv = QString::fromUtf8(reportCsv({plain, scored}));
    EXPECT_TRUE(csv.contains(QStringLiteral("countdown,points\r\n")));
    EXPECT_TRUE(csv.contains(QStringLiteral(",张伟 +10、3号台 -10\r\n")));
}

// After a normal quit the scores start at 0; the scores set-up offers the last show's
// scores (with how many changes), and only the host's click brings them over, undo
// steps and all.
TEST(ScoresMenu, TheLastShowsScoresCanBeCarriedOverByChoice)
{
    TestInstall install;
    install.contest().show().scores().save(teamsOfTwo());
    {
        ShowJournal journal(install.contest());
        journal.start();
        Scores &scores = install.contest().show().scores();
        ASSERT_TRUE(scores.adjust(1, 30));
        ASSERT_TRUE(scores.adjust(4, -10));
        journal.end(); // a normal quit
    }
    install.restartContest();
    ShowJournal journal(install.contest());
    journal.start();
    Scores &scores = install.contest().show().scores();
    EXPECT_EQ(totals(scores), (std::vector<int>{0, 0, 0, 0})); // not automatic
    {
        ScoresDialog dialog(install.contest());
        auto *carry = dialog.findChild<QPushButton *>(QStringLiteral("jiexu"));
        ASSERT_NE(carry, nullptr);
        EXPECT_FALSE(carry->isHidden());
        EXPECT_TRUE(carry->text().contains(u'2')) << carry->text().toStdString();
        EXPECT_EQ(totals(scores), (std::vector<int>{0, 0, 0, 0}));
        carry->click();
        EXPECT_EQ(totals(scores), (std::vector<int>{30, 0, 0, -10}));
        EXPECT_FALSE(carry->isEnabled());
    }
    ASSERT_TRUE(scores.undo());
    EXPECT_EQ(totals(scores), (std::vector<int>{30, 0, 0, 0}));
    // With scores of its own, the show is offered nothing to mix in.
    ScoresDialog again(install.contest());
    EXPECT_TRUE(again.findChild<QPushButton *>(QStringLiteral("jiexu"))->isHidden());
}
