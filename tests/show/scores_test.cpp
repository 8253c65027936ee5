/*
 * Tests scoring from the keys to the report: awards, deductions, undo and manual changes, the
 * points a bank gives, the score file, and the way through the journal and back. Scores keeps a
 * stack of standing changes, from which undo removes the last; totals and team sums follow from
 * it. The fixture wins or fouls a buzz-in on a page, and the tests then award or deduct on that
 * page. With a recorder attached, changes become journal events, from which resumePointOf()
 * rebuilds the stack and buildShowReports() the points.
 */
#include "show/scores.h"

#include "common/installdir.h"
#include "common/textfile.h"
#include "questions/questiontable.h"
#include "show/cueplayer.h"
#include "show/journal.h"
#include "show/question.h"
#include "show/recorder.h"
#include "show/report.h"
#include "show/resume.h"
#include "show/settings.h"
#include "show/show.h"
#include "tests/support/fakes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

// Stations 1 and 2 in team 红, 3 in team 蓝, the rest without a team.
ScoreSetup twoTeams(WrongAnswerRule wrong = WrongAnswerRule::None)
{
    ScoreSetup s;
    s.enabled = true;
    s.defaultPoints = 10;
    s.wrong = wrong;
    s.teams = {{QStringLiteral("红"), QStringLiteral("#d32f2f")},
               {QStringLiteral("蓝"), QStringLiteral("#1976d2")}};
    // Index 0 is station 1. The values count teams from 1, and 0, which the stations left out here
    // get, means no team.
    s.team = {1, 1, 2};
    s.names[0] = QStringLiteral("张伟");
    return s;
}

// A show over a throw-away folder with a question the page would have open: text kind,
// tile `tile`, the bank row RangeStart + tile - 2 (RangeStart 1).
class ScoresTest : public ::testing::Test
{
protected:
    Scores &scores() { return show.scores(); }

    // Makes a new page and destroys the one before, so references returned earlier are no longer
    // valid. The page is not handed to the show; the tests pass it to the scoring calls
    // themselves.
    OpenQuestion &open(int tile = 1)
    {
        question =
            std::make_unique<OpenQuestion>(fakes.clock, show.cues(), show.state(), show.settings());
        question->setQuestionText(QStringLiteral("题"));
        // Set before the page is used, as the bank row of a change is worked out from the tile:
        // with RangeStart 1, tile 3 gives row 1 + 3 - 2 = 2.
        show.state().openTileNumber = tile;
        question->laidOut();
        return *question;
    }
    // Station wins the buzz-in on the open question (negative: fouls).
    void buzz(int station)
    {
        // For a winner 3 s pass and four ticks open the buzz-in. For a negative station no time
        // passes, so the press falls before the opening and is a foul.
        question->armBuzzIn();
        if (station > 0) {
            fakes.clock.t += 3;
            for (int i = 0; i < 4; ++i)
                question->buzzTick();
        }
        question->press(qAbs(station));
    }

    // The show uses the folder and the fakes, so it is declared after them; the page uses the
    // show's parts and is declared last, to be destroyed first.
    QTemporaryDir dir;
    ShowFakes fakes;
    Show show{dir.path(), fakes.seams()};
    std::unique_ptr<OpenQuestion> question;
};

} // namespace

TEST_F(ScoresTest, AwardDeductAndUndoSequencesGiveTheirTotals)
{
    // The steps a case can take, each mapped to one call in the switch below.
    enum Op { Win, Award, Deduct, Undo, Manual, NextQuestion };
    struct Step {
        Op op;
        int station = 0; // Win: negative for a foul
        int delta = 0;   // Manual
    };
    // Points are 10, so half costs 5. In the case of several undos the stack is 1: +10, 3: +10, 4:
    // +5, and two undos leave only the first. In the last case station 2 ends at 3 - 5 = -2, team
    // 红 has 7 - 2 = 5, and station 4's 20 goes to no team.
    const struct {
        const char *what;
        WrongAnswerRule wrong;
        std::vector<Step> steps;
        std::vector<int> stations; // totals of stations 1 to 4
        std::vector<int> teams;    // 红, 蓝
        // Changes left standing at the end; an undone one is not counted.
        size_t changes;
    } cases[] = {
        {"award to the winner",
         WrongAnswerRule::None,
         {{Win, 2}, {Award}},
         {0, 10, 0, 0},
         {10, 0},
         1},
        {"a second press on the same page does nothing",
         WrongAnswerRule::Same,
         {{Win, 2}, {Award}, {Award}, {Deduct}},
         {0, 10, 0, 0},
         {10, 0},
         1},
        {"no winner, no award",
         WrongAnswerRule::Same,
         {{Award}, {Deduct}},
         {0, 0, 0, 0},
         {0, 0},
         0},
        {"a foul is no winner",
         WrongAnswerRule::Same,
         {{Win, -3}, {Award}},
         {0, 0, 0, 0},
         {0, 0},
         0},
        {"wrong answer costs nothing",
         WrongAnswerRule::None,
         {{Win, 3}, {Deduct}},
         {0, 0, 0, 0},
         {0, 0},
         0},
        {"wrong answer costs the same",
         WrongAnswerRule::Same,
         {{Win, 3}, {Deduct}},
         {0, 0, -10, 0},
         {0, -10},
         1},
        {"wrong answer costs half",
         WrongAnswerRule::Half,
         {{Win, 1}, {Deduct}},
         {-5, 0, 0, 0},
         {-5, 0},
         1},
        {"undo frees the page for the right key",
         WrongAnswerRule::Same,
         {{Win, 1}, {Deduct}, {Undo}, {Award}},
         {10, 0, 0, 0},
         {10, 0},
         1},
        {"undo goes several steps back",
         WrongAnswerRule::None,
         {{Win, 1}, {Award}, {NextQuestion}, {Win, 3}, {Award}, {Manual, 4, 5}, {Undo}, {Undo}},
         {10, 0, 0, 0},
         {10, 0},
         1},
        {"undo with nothing left does nothing",
         WrongAnswerRule::None,
         {{Undo}, {Undo}},
         {0, 0, 0, 0},
         {0, 0},
         0},
        {"manual changes to any station, teams summed",
         WrongAnswerRule::None,
         {{Manual, 1, 7}, {Manual, 2, 3}, {Manual, 4, 20}, {Manual, 2, -5}},
         {7, -2, 0, 20},
         {5, 0},
         4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        scores().use(twoTeams(c.wrong));
        // The cases share one show, so the stack is emptied before each.
        scores().restore({});
        open();
        for (const Step &s : c.steps) {
            switch (s.op) {
            case Win:
                buzz(s.station);
                break;
            case Award:
                // No bank table is given, so the default of 10 points applies.
                scores().awardWinner(*question, nullptr);
                break;
            case Deduct:
                scores().deductWinner(*question, nullptr);
                break;
            case Undo:
                scores().undo();
                break;
            case Manual:
                scores().adjust(s.station, s.delta);
                break;
            case NextQuestion:
                open(2);
                break;
            }
        }
        std::vector<int> stations, teams;
        // Stations are numbered from 1, teams by their index from 0.
        for (int st = 1; st <= 4; ++st)
            stations.push_back(scores().total(st));
        for (int t = 0; t < 2; ++t)
            teams.push_back(scores().teamTotal(t));
        EXPECT_EQ(stations, c.stations);
        EXPECT_EQ(teams, c.teams);
        EXPECT_EQ(scores().changes().size(), c.changes);
    }
}

TEST_F(ScoresTest, OffChangesNothingAndTheDeductionRulesRoundHalfUp)
{
    ScoreSetup off = twoTeams(WrongAnswerRule::Same);
    off.enabled = false;
    scores().use(off);
    open();
    // A proper winner is there, so the calls below can be refused only because scoring is off.
    buzz(2);
    EXPECT_FALSE(scores().awardWinner(*question, nullptr));
    EXPECT_FALSE(scores().deductWinner(*question, nullptr));
    EXPECT_FALSE(scores().adjust(1, 10));
    EXPECT_TRUE(scores().changes().empty());

    // Half of 15 is 7.5 and becomes 8; half of 1 is 0.5 and becomes 1, so a wrong answer still
    // costs something.
    const struct {
        WrongAnswerRule rule;
        int points, deduction;
    } rules[] = {{WrongAnswerRule::None, 15, 0},
                 {WrongAnswerRule::Same, 15, 15},
                 {WrongAnswerRule::Half, 15, 8},
                 {WrongAnswerRule::Half, 1, 1},
                 {WrongAnswerRule::Half, 20, 10}};
    for (const auto &r : rules) {
        ScoreSetup s;
        s.wrong = r.rule;
        EXPECT_EQ(s.deductionFor(r.points), r.deduction)
            << wrongAnswerRuleName(r.rule).toStdString();
    }
}

TEST_F(ScoresTest, APagesPointsComeFromTheBanksEighthColumnElseTheDefault)
{
    // Row r is question r; the eighth field varies, row 5 has only seven fields.
    const QString bank = QStringLiteral("A\tB\t\t\t\tA\t题0\t20\r\n"
                                        "A\tB\t\t\t\tA\t题1\t 15 \r\n"
                                        "A\tB\t\t\t\tA\t题2\t\r\n"
                                        "A\tB\t\t\t\tA\t题3\t十分\r\n"
                                        "A\tB\t\t\t\tA\t题4\t-5\r\n"
                                        "A\tB\t\t\t\tA\t题5\r\n"
                                        "A\tB\t\t\t\tA\t题6\t30.0\t注释\r\n"
                                        "A\tB\t\t\t\tA\t题7\t2.5");
    const QuestionTable table = buildQuestionTable(bank);
    ScoreSetup s = twoTeams(WrongAnswerRule::Same);
    // 12 occurs nowhere in the bank, so a fallback to the default cannot be mistaken for a value
    // read from it.
    s.defaultPoints = 12;
    scores().use(s);
    // Spaces around a number are ignored and "30.0" counts as 30. An empty field, a word, a
    // negative number, a missing field and the fraction 2.5 all give the default.
    const int expected[] = {20, 15, 12, 12, 12, 12, 30, 12};
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(scores().questionPoints(&table, row), expected[row]);
        // What the page's keys give: tile row + 1 (RangeStart 1).
        scores().restore({});
        open(row + 1);
        buzz(1);
        // ASSERT, because back() on an empty list of changes would be undefined.
        ASSERT_TRUE(scores().awardWinner(*question, &table));
        EXPECT_EQ(scores().total(1), expected[row]);
        EXPECT_EQ(scores().changes().back().row, row);
        EXPECT_EQ(scores().changes().back().tile, row + 1);
    }
    // A picture question has no bank row: the default.
    scores().restore({});
    open(1);
    // The kind is changed once the page is open. The tile is still 1, which for a text page would
    // mean row 0 and 20 points, so the 12 below shows that the table was passed over.
    question->setKind(OpenQuestion::Kind::Picture);
    buzz(4);
    ASSERT_TRUE(scores().awardWinner(*question, &table));
    EXPECT_EQ(scores().total(4), 12);
    // -1 stands for "no bank row".
    EXPECT_EQ(scores().changes().back().row, -1);
}

TEST(ScoreSetupFile, RoundTripsThroughTheDataFile)
{
    ScoreSetup s = twoTeams(WrongAnswerRule::Half);
    s.defaultPoints = 25;
    // Index 11 is station 12. The ë takes two bytes in UTF-8, which is the kind of name the
    // byte-order mark is there for.
    s.names[11] = QStringLiteral("Zoë 队长");
    s.team[11] = 2;
    s.team[4] = 0;
    // First the text form alone, without a file; the way over the disk follows.
    EXPECT_EQ(parseScoreSetup(scoreSetupText(s)), s);

    QTemporaryDir dir;
    ShowFakes fakes;
    {
        // The block ends this show before the next one is made, so the second can know the setup
        // only from the file.
        Show show(dir.path(), fakes.seams());
        EXPECT_FALSE(show.scores().enabled()) << "off without a file";
        ASSERT_TRUE(show.scores().save(s));
    }
    // Written with a byte-order mark: names below U+0800 survive too.
    QFile f(dir.filePath(QStringLiteral("data/jifen.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBF"));
    // Nothing is loaded by hand: a new show over the same folder has to come up with the saved
    // setup.
    Show again(dir.path(), fakes.seams());
    EXPECT_EQ(again.scores().setup(), s);
}

TEST(ScoreSetupFile, ADamagedFileIsReadSafely)
{
    // What a show without a score file has. A line that cannot be used must leave its field at
    // this value.
    ScoreSetup defaults;
    ScoreSetup named;
    named.names[2] = QStringLiteral("三台");
    ScoreSetup gbk = named;
    gbk.enabled = true;
    // A bad line costs only itself: the station with an unknown team keeps its name and merely
    // gets no team. Stations 0 and 13 lie outside the range and are skipped. The binary case
    // passes its length, as a plain C string would end at the leading zero byte.
    const struct {
        const char *what;
        QByteArray bytes;
        ScoreSetup expected;
    } cases[] = {
        {"empty", QByteArray(), defaults},
        {"binary junk", QByteArray("\x00\xff\xfe\x01\tstation\t\x80", 12), defaults},
        {"bad values keep their defaults",
         "on\tyes\npoints\t-3\nwrong\tsometimes\nstation\t13\tX\t\nstation\t0\tY\n", defaults},
        {"points out of range", "points\t100001\n", defaults},
        {"a station naming an unknown team has none", "station\t3\t三台\t无此队\n", named},
        {"GB18030, CR LF lines", encodeLegacyText(QStringLiteral("on\t1\r\nstation\t3\t三台\r\n")),
         gbk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("data"));
        QFile f(dir.filePath(QStringLiteral("data/jifen.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closed here so that the bytes are on disk before the show reads them.
        f.close();
        ShowFakes fakes;
        Show show(dir.path(), fakes.seams());
        EXPECT_EQ(show.scores().setup(), c.expected);
    }
    // Teams beyond the limit, repeated names and bad colours.
    QString many;
    // Three teams more than allowed. Even numbers get the colour "#12345Z", which is not hex, odd
    // ones "#123456".
    for (int t = 0; t < ScoreSetup::kMaxTeams + 3; ++t)
        many += QStringLiteral("team\t队%1\t#12345%2\n")
                    .arg(t)
                    .arg(t % 2 ? QStringLiteral("6") : QStringLiteral("Z"));
    // A name already taken, with a valid colour; it must not overwrite the first team's.
    many += QStringLiteral("team\t队0\t#000000\n");
    const ScoreSetup parsed = parseScoreSetup(many);
    // ASSERT, since the lines below index the list.
    ASSERT_EQ(int(parsed.teams.size()), ScoreSetup::kMaxTeams);
    // A bad colour does not cost the team its place; it gets grey instead.
    EXPECT_EQ(parsed.teams[0].colour, QStringLiteral("#808080"));
    EXPECT_EQ(parsed.teams[1].colour, QStringLiteral("#123456"));
}

TEST(ScoreKeys, OneListOfThePagesScoreKeys)
{
    const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier, pad = Qt::KeypadModifier,
                                      ctrl = Qt::ControlModifier;
    // The modifiers count as well as the key. Plus is accepted with Shift or from the keypad, the
    // equals key only without Shift, and undo wants Ctrl alone, so Ctrl+Alt+Z does nothing.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        ScoreKey expected;
    } cases[] = {
        {Qt::Key_Plus, shift, ScoreKey::Award},
        {Qt::Key_Plus, pad, ScoreKey::Award},
        {Qt::Key_Equal, none, ScoreKey::Award},
        {Qt::Key_Equal, shift, ScoreKey::None},
        {Qt::Key_Minus, none, ScoreKey::Deduct},
        {Qt::Key_Minus, pad, ScoreKey::Deduct},
        {Qt::Key_Minus, ctrl, ScoreKey::None},
        {Qt::Key_Z, ctrl, ScoreKey::Undo},
        {Qt::Key_Z, none, ScoreKey::None},
        {Qt::Key_Z, ctrl | Qt::AltModifier, ScoreKey::None},
        {Qt::Key_F1, none, ScoreKey::None},
        {Qt::Key_K, none, ScoreKey::None},
    };
    // Key and modifiers are packed into one int, the form scoreKeyFor() takes.
    for (const auto &c : cases)
        EXPECT_EQ(scoreKeyFor(QKeyCombination(c.mods, c.key).toCombined()), c.expected)
            << std::hex << c.key << " " << c.mods.toInt();
}

TEST_F(ScoresTest, EveryChangeIsAJournalEventAndTheEventsGiveBackTheStack)
{
    QTemporaryDir journalDir;
    const QString file = journalDir.filePath(QStringLiteral("show.sqlite"));
    // The clock stands still at 0, so the stack has to be rebuilt from the order of the events,
    // not from their times.
    Journal journal(file, [] { return qint64(0); });
    journal.setDurability(Journal::Durability::ProgramKill);
    ASSERT_TRUE(journal.open());
    scores().use(twoTeams(WrongAnswerRule::Same));
    // Declared after the journal, so it is destroyed first and does not outlive what it writes to.
    // It must exist before the first change, or that change would be missing from the events.
    ShowRecorder recorder(show, journal);
    open(3);
    buzz(2);
    scores().awardWinner(*question, nullptr); // 2: +10
    scores().adjust(3, 7);                    // 3: +7
    scores().adjust(1, -4);                   // 1: -4
    scores().undo();                          // 1: back to 0
    // A copy, as the stack itself changes again further down. It holds two changes: +10 for
    // station 2 and +7 for station 3.
    const std::vector<ScoreChange> standing = scores().changes();

    std::vector<Journal::Event> events = Journal::readEvents(file, journal.showId());
    std::vector<QJsonObject> recorded;
    for (const Journal::Event &e : events)
        if (e.kind == QLatin1String("score"))
            recorded.push_back(e.fields);
    // Three changes and the undo: taking a change back adds an event and removes none.
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[0].value("station").toInt(), 2);
    EXPECT_EQ(recorded[0].value("delta").toInt(), 10);
    EXPECT_EQ(recorded[0].value("reason").toString(), QStringLiteral("award"));
    EXPECT_EQ(recorded[0].value("tile").toInt(), 3);
    EXPECT_EQ(recorded[0].value("row").toInt(), 2);
    EXPECT_EQ(recorded[3].value("reason").toString(), QStringLiteral("undo"));
    // The undo is recorded as the opposite of what it takes back: -4 gives +4.
    EXPECT_EQ(recorded[3].value("delta").toInt(), 4);
    // Reading the events in order has to drop the undone change again, not keep it along with its
    // opposite.
    EXPECT_EQ(resumePointOf(events).scores, standing);

    // Put back in a later show, then one more change: the later show alone gives it all.
    scores().restore(standing);
    scores().adjust(5, 1);
    events = Journal::readEvents(file, journal.showId());
    const auto restored = std::find_if(events.begin(), events.end(), [](const auto &e) {
        return e.kind == QLatin1String("scores_restored");
    });
    ASSERT_NE(restored, events.end());
    // Cuts off all that came before the restore, as if the later show's events were the only ones.
    const std::vector<Journal::Event> after(restored, events.end());
    EXPECT_EQ(resumePointOf(after).scores, scores().changes());
    // The two changes put back and the one made since.
    EXPECT_EQ(resumePointOf(after).scores.size(), 3u);
}

TEST(ScoresReport, PointsPerQuestionAndTotalsWithTeams)
{
    // Tile 2 opened, its winner given 10, a manual +5 to station 4, tile 5 opened, its
    // winner's -10 taken back and 20 given instead (by hand).
    std::vector<Journal::Event> events;
    // All events belong to show 1 and share one time, so only their order separates the questions.
    auto add = [&events](const char *kind, QJsonObject fields) {
        events.push_back({qint64(events.size() + 1), 1, QStringLiteral("2026-01-01T10:00:00.000"),
                          0, QString::fromLatin1(kind), fields});
    };
    ScoreSetup setup = twoTeams();
    add("show_started", {});
    // Carries the names and teams, from which the report gets "张伟" for station 1.
    add("score_setup", scoreSetupFields(setup));
    add("tile_opened", {{"kind", "text"}, {"number", 2}, {"row", 1}, {"question_sha256", "x"}});
    add("score", scoreChangeFields({1, 10, ScoreChange::Reason::Award, 2, 1}));
    add("page_closed", {{"tile", 2}});
    // Tile 0 and row -1 tie the change to no question: it counts in the totals but in no
    // question's points.
    add("score", scoreChangeFields({4, 5, ScoreChange::Reason::Manual, 0, -1}));
    add("tile_opened", {{"kind", "text"}, {"number", 5}, {"row", 4}, {"question_sha256", "y"}});
    add("score", scoreChangeFields({3, -10, ScoreChange::Reason::Deduct, 5, 4}));
    // Written out as the recorder does an undo: the opposite delta, with the tile and row of the
    // change taken back.
    add("score", {{"station", 3}, {"delta", 10}, {"reason", "undo"}, {"tile", 5}, {"row", 4}});
    add("score", scoreChangeFields({3, 20, ScoreChange::Reason::Manual, 0, -1}));
    // Left empty: the points need no bank file, only the events.
    QTemporaryDir root;
    const std::vector<ShowReport> reports = buildShowReports(events, root.path());
    ASSERT_EQ(reports.size(), 1u);
    const ShowReport &r = reports[0];
    EXPECT_TRUE(r.scored);
    ASSERT_EQ(r.questions.size(), 2u);
    EXPECT_EQ(pointsText(r.questions[0], r), QStringLiteral("张伟 +10"));
    // -10 and +10 cancel out. The 20 given by hand belongs to no question and does not show up
    // here.
    EXPECT_EQ(pointsText(r.questions[1], r), QString()) << "taken back";
    // Highest first. Station 3 has -10 + 10 + 20 = 20. Station 2 is in a team and listed with 0
    // although no event names it.
    const std::vector<std::pair<int, int>> totals{{3, 20}, {1, 10}, {4, 5}, {2, 0}};
    EXPECT_EQ(rankedTotals(r), totals);
    // Pairs of team index and sum: 蓝 (1) has station 3's 20, 红 (0) has 10 + 0. Station 4's 5
    // counts for no team.
    const std::vector<std::pair<int, int>> teams{{1, 20}, {0, 10}};
    EXPECT_EQ(rankedTeamTotals(r), teams);

    // Without score events the report has no scores.
    events.resize(1);
    // Only "show_started" is left by now; the setup event is gone along with the scores.
    EXPECT_FALSE(buildShowReports(events, root.path())[0].scored);
}
