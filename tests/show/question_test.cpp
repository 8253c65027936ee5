/*
 * Drives an OpenQuestion by hand through buzz-ins, countdowns, reveals and closing, with no window
 * or real timer. A test opens a fresh question, moves the manual clock, then calls the same entry
 * points the page would (press, buzzTick, countdownTick, reveal, close). Nothing advances between
 * those calls, so each script must set the time first and tick second. Results are read from the
 * question's getters, its signals and the list of wave files the recording player was asked for.
 * Most tests are tables of cases; clock, settings and contest state outlive a case, while the
 * question does not.
 */
#include "show/question.h"

#include "common/installdir.h"
#include "questions/questiontable.h"
#include "show/cueplayer.h"
#include "show/settings.h"
#include "tests/support/fakes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using Kind = OpenQuestion::Kind;
using Countdown = OpenQuestion::Countdown;
using Status = OpenQuestion::Status;

// Expected when a click ends a countdown or the host closes the page; a foul, a quiet replacement
// and closing an unseen page are expected to do without it.
const QString kStopCue = QStringLiteral("空白音效.wav");

// The question alone, over a throw-away install folder: no page, no widgets.
class OpenQuestionTest : public ::testing::Test
{
protected:
    // Fixes the numbers the expectations are worked out from: 15 s to answer makes 600 ticks of
    // 0.025 s and a caption of 14.00 after one second, and a warning at 10 s gives the caption
    // 10.07. Changing one here means recomputing those.
    OpenQuestionTest()
    {
        settings.setNumberText(ShowSettings::Number::RangeStart, QStringLiteral("1"));
        settings.setNumberText(ShowSettings::Number::AnswerSeconds, QStringLiteral("15"));
        settings.setNumberText(ShowSettings::Number::WarningSeconds, QStringLiteral("10"));
        settings.setOn(ShowSettings::Switch::CountdownWarning, true);
        settings.setOn(ShowSettings::Switch::KeyboardBuzzIn, true);
    }

    // A fresh question of the kind on tile `tile`, laid out as the page shows it.
    OpenQuestion &open(Kind kind = Kind::Text, int tile = 1)
    {
        // The new question is built before the old one is destroyed, and a reference from an
        // earlier open() dangles after this line. Clock, state and settings are not reset, so a
        // case must restore whatever it depends on.
        question = std::make_unique<OpenQuestion>(clock, cues, state, settings);
        question->setKind(kind);
        question->setQuestionText(QStringLiteral("题"));
        // Set before any reveal, because the tile number picks the table row the answer is read
        // from: tile 2 reads row 1.
        state.openTileNumber = tile;
        question->laidOut();
        // Forgets sounds asked for while setting up, so played() lists just what the test's own
        // steps caused.
        wave.calls.clear();
        return *question;
    }
    QStringList played() const { return wave.played(); }

    // Members are built in this order and destroyed in reverse: the folder must exist before
    // install takes its path, and install before settings and cues, which are built on it.
    QTemporaryDir dir;
    InstallDir install{dir.path()};
    ShowSettings settings{install};
    RecordingWavePlayer wave;
    CuePlayer cues{install, wave};
    ManualClock clock;
    ContestState state;
    // Declared last so that it is destroyed first, while the clock, cues, state and settings it
    // was given are still alive.
    std::unique_ptr<OpenQuestion> question;
};

} // namespace

// Plays each script on a fresh question and compares the end state, the caption and the exact
// order of cues. The count shows ③, ② and ① at the ticks of 0.2, 1.2 and 2.2 and opens at the tick
// of 2.7; a press before that tick is a foul, and the first one after it wins.
TEST_F(OpenQuestionTest, BuzzInScripts)
{
    enum class Do { Arm, Tick, Press };
    struct Step {
        double at; // seconds after the start of the script
        Do what;
        int station = 0;
        bool taken = false; // what press() answers
    };
    const QString three = QStringLiteral("3.wav"), two = QStringLiteral("2.wav"),
                  one = QStringLiteral("1.wav"), start = QStringLiteral("start.wav"),
                  won = QStringLiteral("抢答成功.wav"), foul = QStringLiteral("抢答犯规.wav");
    const std::vector<Step> toOpening = {
        {0, Do::Arm}, {0.2, Do::Tick}, {1.2, Do::Tick}, {2.2, Do::Tick}, {2.7, Do::Tick}};
    // Appends to a copy of the count without sorting. The times in `more` still run from the start
    // of the script, so they must be in order and not earlier than 2.7.
    auto then = [&](std::vector<Step> more) {
        std::vector<Step> steps = toOpening;
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        Status status;
        QString caption;
        // 0 while nobody has won or fouled; otherwise the station named in the caption.
        int station;
        // The expected buzzCounting() after the last step: still true after a win, but false after
        // a foul or when nothing was armed.
        bool counting;
        QStringList cues;
    } cases[] = {
        {"no press counts before arming",
         {{0, Do::Press, 5, false}, {3, Do::Tick}},
         Status::Count,
         QStringLiteral("③"),
         0,
         false,
         {}},
        {"a press during the count fouls and ends the buzz-in",
         {{0, Do::Arm},
          {0.2, Do::Tick},
          {0.3, Do::Press, 4, true},
          {1.2, Do::Tick},
          {3, Do::Tick},
          {3.1, Do::Press, 6, false}},
         Status::Fouled,
         QStringLiteral("4号台抢答犯规"),
         4,
         false,
         {three, foul}},
        {"a press on ①, just before the opening, is still a foul",
         {{0, Do::Arm},
          {0.2, Do::Tick},
          {1.2, Do::Tick},
          {2.2, Do::Tick},
          {2.6, Do::Press, 1, true}},
         Status::Fouled,
         QStringLiteral("1号台抢答犯规"),
         1,
         false,
         {three, two, one, foul}},
        {"the first press after the opening wins; later presses are ignored",
         then({{2.8, Do::Press, 3, true}, {2.81, Do::Press, 7, false}, {3, Do::Tick}}),
         Status::Won,
         QStringLiteral("3号台抢答成功"),
         3,
         true,
         {three, two, one, start, won}},
        {"only stations 1 to 12 press",
         then({{2.8, Do::Press, 0, false},
               {2.8, Do::Press, 13, false},
               {2.8, Do::Press, -1, false},
               {2.9, Do::Press, 12, true}}),
         Status::Won,
         QStringLiteral("12号台抢答成功"),
         12,
         true,
         {three, two, one, start, won}},
        {"arming again after a foul starts a new count",
         {{0, Do::Arm},
          {0.1, Do::Press, 2, true},
          {1, Do::Arm},
          {1.2, Do::Tick},
          {1.3, Do::Press, 9, true}},
         Status::Fouled,
         QStringLiteral("9号台抢答犯规"),
         9,
         false,
         {foul, three, foul}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenQuestion &q = open();
        QSignalSpy arms(&q, &OpenQuestion::buzzArmed);
        int armSteps = 0;
        // The clock keeps running from case to case, so step times are offsets from here, not
        // absolute times.
        const double t0 = clock.t;
        for (const Step &s : c.steps) {
            // The time is set before the call because the question judges a press or tick by the
            // clock at that moment.
            clock.t = t0 + s.at;
            switch (s.what) {
            case Do::Arm:
                q.armBuzzIn();
                ++armSteps;
                break;
            case Do::Tick:
                q.buzzTick();
                break;
            case Do::Press:
                // The return value tells whether the press decided something: true for a win or a
                // foul, false for one that is ignored, comes too late or names a station outside 1
                // to 12.
                EXPECT_EQ(q.press(s.station), s.taken) << "station " << s.station << " at " << s.at;
                break;
            }
        }
        EXPECT_EQ(q.status(), c.status);
        EXPECT_EQ(q.statusText(), c.caption);
        EXPECT_EQ(q.station(), c.station);
        EXPECT_EQ(q.buzzCounting(), c.counting);
        // Before the first arming the status already reads ③ but is not shown, so this must stay
        // false for the script that never arms.
        EXPECT_EQ(q.statusShown(), armSteps > 0);
        EXPECT_EQ(arms.count(), armSteps);
        EXPECT_EQ(played(), c.cues);
    }
}

// Lets gtest print a readable record when a comparison fails, such as "{F3, 14 ms, ...}" for
// station 3 at 14 ms. It stands outside the unnamed namespace so that argument-dependent lookup
// finds it beside OpenQuestion.
void PrintTo(const OpenQuestion::Press &p, std::ostream *os)
{
    *os << "{F" << p.station << ", " << p.msFromOpen << " ms, outcome " << int(p.outcome) << "}";
}

// Checks the time each press is recorded with. Once the buzz-in has opened, times run from the
// tick that opened it: 2.714 - 2.7 gives 14 ms. If it has not opened, they run from the moment it
// was due: 1.0 - 2.65 gives -1650 ms, and 2.68 - 2.65 gives 30 ms although that press is a foul.
TEST_F(OpenQuestionTest, BuzzRecordTimesEveryPressFromTheOpening)
{
    using Outcome = OpenQuestion::Outcome;
    enum class Do { Arm, Tick, Press };
    struct Step {
        double at; // seconds after the start of the script
        Do what;
        int station = 0;
    };
    // Armed at 0: the opening is due at 2.65 and shows at the tick of 2.7.
    const std::vector<Step> toOpening = {
        {0, Do::Arm}, {0.2, Do::Tick}, {1.2, Do::Tick}, {2.2, Do::Tick}, {2.7, Do::Tick}};
    auto then = [&](std::vector<Step> more) {
        std::vector<Step> steps = toOpening;
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<OpenQuestion::Press> record;
        // The winner's lead over the first other station to press, here 2.728 - 2.714 = 14 ms. The
        // winner's own second press does not count, and without another station there is no value
        // at all, rather than 0.
        std::optional<qint64> margin;
        // The station the margin is measured against, 0 when there is none.
        int runnerUp = 0;
        bool keysOn = true;
    } cases[] = {
        {"a win, the winner again, then other stations too late; the first of them sets the margin",
         then({{2.714, Do::Press, 3},
               {2.72, Do::Press, 3},
               {2.728, Do::Press, 7},
               {2.75, Do::Press, 13},
               {2.8, Do::Press, 5},
               {2.9, Do::Press, 7}}),
         {{3, 14, Outcome::Won},
          {3, 20, Outcome::Ignored},
          {7, 28, Outcome::TooLate},
          {5, 100, Outcome::TooLate},
          {7, 200, Outcome::TooLate}},
         14,
         7},
        {"a press at the tick that opens reads 0; no second station, no margin",
         then({{2.7, Do::Press, 4}}),
         {{4, 0, Outcome::Won}}},
        {"a foul reads from when the opening was due; the fouler again is ignored, others are "
         "too late, also past the opening that never comes",
         {{0, Do::Arm},
          {0.2, Do::Tick},
          {1.0, Do::Press, 2},
          {1.1, Do::Press, 2},
          {1.5, Do::Press, 9},
          {3.0, Do::Tick},
          {3.0, Do::Press, 9}},
         {{2, -1650, Outcome::Foul},
          {2, -1550, Outcome::Ignored},
          {9, -1150, Outcome::TooLate},
          {9, 350, Outcome::TooLate}}},
        {"a foul after the opening was due but before its tick shows it",
         {{0, Do::Arm}, {0.2, Do::Tick}, {1.2, Do::Tick}, {2.2, Do::Tick}, {2.68, Do::Press, 1}},
         {{1, 30, Outcome::Foul}}},
        {"nothing armed: ignored at 0", {{1.0, Do::Press, 5}}, {{5, 0, Outcome::Ignored}}},
        {"keys off: ignored, though armed",
         {{0, Do::Arm}, {1.0, Do::Press, 8}, {3.0, Do::Press, 8}},
         {{8, -1650, Outcome::Ignored}, {8, 350, Outcome::Ignored}},
         {},
         0,
         false},
        {"arming again starts a new record, timed from the new opening",
         {{0, Do::Arm},
          {0.1, Do::Press, 2},
          {1, Do::Arm},
          {1.2, Do::Tick},
          {2.2, Do::Tick},
          {3.2, Do::Tick},
          {3.7, Do::Tick},
          {3.75, Do::Press, 6}},
         {{6, 50, Outcome::Won}}},
        {"the margin is rounded from the two presses' times, not from their rounded record",
         then({{2.7004, Do::Press, 11}, {2.7016, Do::Press, 12}}),
         {{11, 0, Outcome::Won}, {12, 2, Outcome::TooLate}},
         1,
         12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, not just the one that needs it off, because the settings are shared
        // and a false would carry over into the next case.
        settings.setOn(ShowSettings::Switch::KeyboardBuzzIn, c.keysOn);
        OpenQuestion &q = open();
        QSignalSpy presses(&q, &OpenQuestion::pressed);
        int stationPresses = 0;
        const double t0 = clock.t;
        for (const Step &s : c.steps) {
            clock.t = t0 + s.at;
            switch (s.what) {
            case Do::Arm:
                q.armBuzzIn();
                break;
            case Do::Tick:
                q.buzzTick();
                break;
            case Do::Press:
                q.press(s.station);
                // A press from a station outside the range, such as 13, leaves no record and sends
                // no signal, so it must not be counted here.
                if (s.station >= 1 && s.station <= 12)
                    ++stationPresses;
                break;
            }
        }
        EXPECT_EQ(q.presses(), c.record);
        // The rounding case shows why the margin cannot come from the record: 0.4 ms and 1.6 ms
        // are recorded as 0 and 2, yet the lead is 1.2 ms and so 1.
        EXPECT_EQ(q.winnerMargin(), c.margin);
        EXPECT_EQ(q.runnerUp(), c.runnerUp);
        // Every station's press is announced, an earlier buzz-in's too; the last ones are
        // the record.
        std::vector<OpenQuestion::Press> announced;
        // The signal carries station, milliseconds and outcome in that order, the same order as
        // the fields of Press.
        for (const QList<QVariant> &a : presses)
            announced.push_back({a.at(0).toInt(), a.at(1).toLongLong(), a.at(2).value<Outcome>()});
        EXPECT_EQ(int(announced.size()), stationPresses);
        // Keeps the last record.size() signals and drops those of earlier counts. In the case that
        // arms twice, two presses are announced and one is on record, so one is erased. The min
        // keeps the iterator inside the vector when fewer signals arrived than expected, so that
        // the comparison fails instead of the arithmetic.
        announced.erase(announced.begin(),
                        announced.end() -
                            std::ptrdiff_t(std::min(announced.size(), c.record.size())));
        EXPECT_EQ(announced, c.record);
    }
}

// Compares three ways to treat a press before the opening, and what reopening does to the station
// that already answered. A lockout lasts a quarter second from the early press: after one at 2.6,
// station 5 is still refused at 2.75, while after one at 2.3 it may win at 2.8.
TEST_F(OpenQuestionTest, FairerRulesForEarlyPressesAndReopening)
{
    using Outcome = OpenQuestion::Outcome;
    enum class Do { Arm, Tick, Press, Reopen };
    struct Step {
        double at; // seconds after the start of the script
        Do what;
        int station = 0;
        // The press is judged by when it was made: seen at 2.72 with 0.1 here, it was made at
        // 2.62, before the opening at 2.7, and so is early.
        double ago = 0; // a press seen this many seconds after it was made
    };
    // Armed at 0: ③② ① at the ticks of 0.2, 1.2, 2.2; open at the tick of 2.7.
    const std::vector<Step> toOpening = {
        {0, Do::Arm}, {0.2, Do::Tick}, {1.2, Do::Tick}, {2.2, Do::Tick}, {2.7, Do::Tick}};
    // The count to its opening with the presses `before` in their places, then `after`.
    auto with = [&](std::vector<Step> before, std::vector<Step> after) {
        std::vector<Step> steps = toOpening;
        steps.insert(steps.end(), before.begin(), before.end());
        // Stable, so that steps with equal times keep their order and a tick of the count stays
        // ahead of a press put at the same moment.
        std::stable_sort(steps.begin(), steps.end(),
                         [](const Step &x, const Step &y) { return x.at < y.at; });
        // Added after the sort, so these steps run in the order they are written and must not lie
        // before the tick of 2.7.
        steps.insert(steps.end(), after.begin(), after.end());
        return steps;
    };
    const QString foulCue = QStringLiteral("抢答犯规.wav");
    struct Case {
        const char *name;
        EarlyPressRule rule;
        std::vector<Step> steps;
        Status status;
        QString caption;
        std::vector<Outcome> outcomes; // every press of the last count, in order
        // Names the stations held back: those that pressed early under lockout or exclusion, in
        // order of pressing, or those that had answered before a reopening. Empty when the classic
        // rule ends the buzz-in.
        QString note;
        // Whether the foul cue was heard anywhere in the script. It is true for the last case even
        // though that one ends in a win, because the foul came before the reopening; an early
        // press under lockout or exclusion does not sound it.
        bool foulCue;
    } cases[] = {
        {"classic rule: an early press ends the buzz-in for all",
         EarlyPressRule::EndsBuzzIn,
         with({{1.0, Do::Press, 5}}, {{2.8, Do::Press, 3}}),
         Status::Fouled,
         QStringLiteral("5号台抢答犯规"),
         {Outcome::Foul, Outcome::TooLate},
         QString(),
         true},
        {"lockout: the early station waits a quarter second, another wins meanwhile",
         EarlyPressRule::Lockout,
         with({{2.6, Do::Press, 5}}, {{2.75, Do::Press, 5}, {2.8, Do::Press, 3}}),
         Status::Won,
         QStringLiteral("3号台抢答成功"),
         {Outcome::Early, Outcome::LockedOut, Outcome::Won},
         QStringLiteral("犯规：5号台"),
         false},
        {"lockout: once the quarter second is over the early station may win",
         EarlyPressRule::Lockout,
         with({{2.3, Do::Press, 5}}, {{2.8, Do::Press, 5}}),
         Status::Won,
         QStringLiteral("5号台抢答成功"),
         {Outcome::Early, Outcome::Won},
         QStringLiteral("犯规：5号台"),
         false},
        {"exclusion: the early station may not answer this question at all",
         EarlyPressRule::Excluded,
         with({{1.0, Do::Press, 5}, {1.5, Do::Press, 2}},
              {{3.5, Do::Press, 5}, {3.6, Do::Press, 2}, {3.7, Do::Press, 8}}),
         Status::Won,
         QStringLiteral("8号台抢答成功"),
         {Outcome::Early, Outcome::Early, Outcome::Excluded, Outcome::Excluded, Outcome::Won},
         QStringLiteral("犯规：5号台、2号台"),
         false},
        {"a press made before the opening but seen after it is early",
         EarlyPressRule::Excluded,
         with({}, {{2.72, Do::Press, 4, 0.1}, {2.8, Do::Press, 6}}),
         Status::Won,
         QStringLiteral("6号台抢答成功"),
         {Outcome::Early, Outcome::Won},
         QStringLiteral("犯规：4号台"),
         false},
        {"under the classic rule a late-seen early press is a foul",
         EarlyPressRule::EndsBuzzIn,
         with({}, {{2.72, Do::Press, 4, 0.1}}),
         Status::Fouled,
         QStringLiteral("4号台抢答犯规"),
         {Outcome::Foul},
         QString(),
         true},
        {"reopening keeps the winner out; another station wins the new count",
         EarlyPressRule::EndsBuzzIn,
         with({}, {{2.8, Do::Press, 3},
                   {4.0, Do::Reopen},
                   {4.2, Do::Tick},
                   {5.2, Do::Tick},
                   {6.2, Do::Tick},
                   {6.7, Do::Tick},
                   {6.8, Do::Press, 3},
                   {6.9, Do::Press, 7},
                   {7.0, Do::Press, 9}}),
         Status::Won,
         QStringLiteral("7号台抢答成功"),
         {Outcome::Excluded, Outcome::Won, Outcome::TooLate},
         QStringLiteral("已答：3号台"),
         false},
        {"reopening after a foul keeps the fouler out",
         EarlyPressRule::EndsBuzzIn,
         with({{1.0, Do::Press, 5}}, {{4.0, Do::Reopen},
                                      {4.2, Do::Tick},
                                      {4.5, Do::Press, 5},
                                      {5.2, Do::Tick},
                                      {6.2, Do::Tick},
                                      {6.7, Do::Tick},
                                      {6.8, Do::Press, 1}}),
         Status::Won,
         QStringLiteral("1号台抢答成功"),
         {Outcome::Excluded, Outcome::Won},
         QStringLiteral("已答：5号台"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenQuestion &q = open();
        // Belongs to the question, not to the shared settings, so it has to be given to each fresh
        // one before its script arms the buzz-in.
        q.setEarlyPressRule(c.rule);
        const double t0 = clock.t;
        for (const Step &s : c.steps) {
            clock.t = t0 + s.at;
            switch (s.what) {
            case Do::Arm:
                q.armBuzzIn();
                break;
            case Do::Tick:
                q.buzzTick();
                break;
            case Do::Press:
                q.press(s.station, s.ago);
                break;
            case Do::Reopen:
                q.reopenBuzzIn();
                break;
            }
        }
        EXPECT_EQ(q.status(), c.status);
        EXPECT_EQ(q.statusText(), c.caption);
        std::vector<Outcome> outcomes;
        // Reopening starts a new record, which is why the first win or foul of a reopened script
        // is missing from the expected outcomes.
        for (const OpenQuestion::Press &p : q.presses())
            outcomes.push_back(p.outcome);
        EXPECT_EQ(outcomes, c.outcomes);
        EXPECT_EQ(q.buzzNote(), c.note);
        EXPECT_EQ(played().contains(foulCue), c.foulCue);
    }
}

// Reopening is refused before any arming, while a count has no result yet, and once all twelve
// stations have answered.
TEST_F(OpenQuestionTest, ReopeningNeedsAnAnswerAndAStationLeft)
{
    OpenQuestion &q = open();
    EXPECT_FALSE(q.canReopen());
    q.armBuzzIn();
    EXPECT_FALSE(q.canReopen()) << "nobody has answered yet";
    // Each station in turn fouls and the host reopens without it, until one is left.
    for (int station = 1; station <= 11; ++station) {
        // No tick is made in this loop, and 0.1 s is far short of the 2.65 s to the opening, so
        // each press falls within the count and is a foul.
        clock.t += 0.1;
        ASSERT_TRUE(q.press(station)) << station;
        ASSERT_TRUE(q.canReopen()) << station;
        q.reopenBuzzIn();
    }
    clock.t += 0.1;
    ASSERT_TRUE(q.press(12));
    EXPECT_FALSE(q.canReopen()) << "every station has answered";
    q.reopenBuzzIn(); // nothing to reopen: the result stays
    EXPECT_EQ(q.statusText(), QStringLiteral("12号台抢答犯规"));
    // Arming afresh lets everyone in again.
    q.armBuzzIn();
    // This is where arming differs from reopening: armBuzzIn() clears the list of stations that
    // have answered, while reopenBuzzIn() adds to it.
    EXPECT_TRUE(q.answeredStations().empty());
    clock.t += 0.1;
    EXPECT_TRUE(q.press(1));
}

// The arguments are the winner, the runner-up and the lead in milliseconds. The lead is written as
// it is, so 0 is still spelled out and 1234 is not turned into seconds.
TEST(BuzzMarginText, NamesBothStationsAsFunctionKeysAndTheLead)
{
    EXPECT_EQ(buzzMarginText(3, 7, 14), QStringLiteral("F3 抢答成功，领先 F7 14 毫秒"));
    EXPECT_EQ(buzzMarginText(12, 1, 0), QStringLiteral("F12 抢答成功，领先 F1 0 毫秒"));
    EXPECT_EQ(buzzMarginText(10, 11, 1234), QStringLiteral("F10 抢答成功，领先 F11 1234 毫秒"));
}

// A click starts the countdown just from Idle, and not even then after a foul. From Running,
// TimeUp or Stopped it goes back to Idle with the stop cue.
TEST_F(OpenQuestionTest, CountdownClickInEachPhase)
{
    struct Case {
        const char *name;
        // Brings the fresh question into the phase under test; its sounds are cleared before the
        // click is made.
        std::function<void(OpenQuestion &)> reach;
        Countdown before, after;
        QStringList cues; // of the click
    } cases[] = {
        {"idle: starts, silently", [](OpenQuestion &) {}, Countdown::Idle, Countdown::Running, {}},
        {"started, not yet ticked: stops",
         [](OpenQuestion &q) { q.countdownClick(); },
         Countdown::Running,
         Countdown::Idle,
         {kStopCue}},
        {"running: stops",
         [&](OpenQuestion &q) {
             q.countdownClick();
             clock.t += 1;
             q.countdownTick();
         },
         Countdown::Running,
         Countdown::Idle,
         {kStopCue}},
        {"time up: back to idle",
         [&](OpenQuestion &q) {
             q.countdownClick();
             // The whole answer time in one step: the tick works from the clock, not from a number
             // of ticks, so a single one reaches TimeUp.
             clock.t += 15;
             q.countdownTick();
         },
         Countdown::TimeUp,
         Countdown::Idle,
         {kStopCue}},
        {"frozen by the reveal: back to idle",
         [&](OpenQuestion &q) {
             q.countdownClick();
             clock.t += 1;
             q.countdownTick();
             q.reveal();
         },
         Countdown::Stopped,
         Countdown::Idle,
         {kStopCue}},
        {"after a foul: cannot start",
         [](OpenQuestion &q) {
             // Arming and pressing with no time between them falls inside the count, so this is a
             // foul.
             q.armBuzzIn();
             q.press(3);
         },
         Countdown::Idle,
         Countdown::Idle,
         {}},
        {"a foul stops a running countdown without the stop cue",
         [&](OpenQuestion &q) {
             q.countdownClick();
             clock.t += 1;
             q.countdownTick();
             q.armBuzzIn();
             q.press(3);
         },
         Countdown::Idle,
         Countdown::Idle,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenQuestion &q = open();
        // The state outlives the question. Without this reset, an Armed left by an earlier case
        // could satisfy the check below although this click had not armed the warning.
        state.countdownWarnArmed = CountdownWarnArmed::Unset;
        c.reach(q);
        ASSERT_EQ(q.countdown(), c.before);
        wave.calls.clear();
        // Moves the clock away from the last step, so that countdownStart() can equal it just when
        // the click itself set the start.
        clock.t += 0.5;
        q.countdownClick();
        EXPECT_EQ(q.countdown(), c.after);
        EXPECT_EQ(played(), c.cues);
        if (c.after == Countdown::Running) {
            EXPECT_EQ(q.countdownStart(), clock.t);
            EXPECT_EQ(q.warning(), CountdownWarnArmed::Armed);
        }
        // Holds for a click that starts the countdown too: the remaining time replaces this
        // caption at the first tick, not at the click.
        EXPECT_EQ(q.countdownCaption(), QStringLiteral("开始计时"));
    }
}

TEST_F(OpenQuestionTest, ACountdownWarnsOnceAndEndsWithTheTimeUpCue)
{
    OpenQuestion &q = open();
    QSignalSpy warnings(&q, &OpenQuestion::warningDue);
    q.countdownClick();
    QStringList captionsAtWarning;
    int ticks = 0;
    // The limit of 1000 ends the loop if the countdown never does; a correct run needs 600.
    while (q.countdownRunning() && ticks < 1000) {
        clock.t += 0.025;
        q.countdownTick();
        ++ticks;
        // True once for each new signal, since the list grows by one every time. A second warning
        // would add a second caption and fail the comparison below.
        if (warnings.count() > captionsAtWarning.size()) {
            captionsAtWarning.append(q.countdownCaption());
            q.warningTick(); // 20 ms later, on the page's Timer2
        }
    }
    // 15 s in steps of 0.025 s.
    EXPECT_EQ(ticks, 600);
    // The first tick at 10.09 left or less: 10.075 s, shown cut down.
    EXPECT_EQ(captionsAtWarning, QStringList{QStringLiteral("10.07")});
    EXPECT_EQ(q.warning(), CountdownWarnArmed::Fired);
    EXPECT_EQ(q.countdown(), Countdown::TimeUp);
    EXPECT_EQ(q.countdownCaption(), QStringLiteral("时间到！"));
    // An assertion rather than an expectation, because the lines below index both calls.
    ASSERT_EQ(wave.calls.size(), 2u);
    EXPECT_EQ(wave.calls[0].file, QStringLiteral("倒计时.wav"));
    EXPECT_TRUE(wave.calls[0].looped);
    EXPECT_EQ(wave.calls[1].file, QStringLiteral("时间到.wav"));
    EXPECT_FALSE(wave.calls[1].looped);
    // Ended, it ticks no more; a late warning tick does not start the loop.
    clock.t += 1;
    q.countdownTick();
    q.warningTick();
    EXPECT_EQ(q.countdownCaption(), QStringLiteral("时间到！"));
    EXPECT_EQ(wave.calls.size(), 2u);
}

// Reveals twice, one second apart, while a countdown runs and a buzz-in is armed. A text question
// gets its answer line added once, trimmed of the table's spaces; the other kinds replace the
// question with the contest's answer text.
TEST_F(OpenQuestionTest, RevealOfEachKind)
{
    // Rows 0..2: the answer of row r is " 答r " ; the page of tile t shows row t - 1.
    const QuestionTable table = buildQuestionTable(
        QStringLiteral("A\tB\tC\tD\tE\t 答0 \t题0\r\nA\tB\tC\tD\tE\t 答1 \t题1\r\n"
                       "A\tB\tC\tD\tE\t 答2 \t题2"));
    struct Case {
        const char *name;
        Kind kind;
        int tile;
        bool withTable;
        QString text; // after two reveals
        // A text question counts as revealed even when no answer could be found, so a later reveal
        // adds nothing. Pictures and audio-video are not marked, and still show the same text
        // after a second reveal.
        bool revealed;
    } cases[] = {
        {"text: the answer line once", Kind::Text, 2, true, QStringLiteral("题\r\n正确答案：答1"),
         true},
        {"text, row outside the table: spent, unchanged", Kind::Text, 9, true, QStringLiteral("题"),
         true},
        {"text, no table: spent, unchanged", Kind::Text, 1, false, QStringLiteral("题"), true},
        {"picture: the answer in place of the question", Kind::Picture, 1, true,
         QStringLiteral("正确答案：请看大屏幕"), false},
        {"audio-video: the same", Kind::Media, 1, true, QStringLiteral("正确答案：请看大屏幕"),
         false},
    };
    // Used by the picture and audio-video cases; the text cases take their answer from the table
    // or show none.
    state.answerText = QStringLiteral("请看大屏幕");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenQuestion &q = open(c.kind, c.tile);
        if (c.withTable)
            q.setTableSource([&] { return &table; });
        QSignalSpy reveals(&q, &OpenQuestion::revealed);
        q.countdownClick();
        clock.t += 1;
        q.countdownTick();
        q.armBuzzIn();
        wave.calls.clear();
        q.reveal();
        clock.t += 1;
        q.reveal();
        EXPECT_EQ(q.questionText(), c.text);
        EXPECT_EQ(q.answerRevealed(), c.revealed);
        EXPECT_EQ(reveals.count(), 2);
        EXPECT_EQ(played(), QStringList(2, QStringLiteral("正确答案.wav")));
        // The countdown freezes at its value; the count's status makes room above it.
        EXPECT_EQ(q.countdown(), Countdown::Stopped);
        // 15 s less the one second ticked before the first reveal. The second that passes between
        // the reveals is not taken off, because the countdown is already frozen.
        EXPECT_EQ(q.countdownCaption(), QStringLiteral("14.00"));
        EXPECT_EQ(q.statusSpot(), OpenQuestion::StatusSpot::AboveCountdown);
        EXPECT_EQ(q.statusPointSize(), 18);
    }
}

// A double click on "答案" is one reveal: one cue, one reveal signal; a reveal after the
// double-click time is a reveal again.
TEST_F(OpenQuestionTest, ADoubleClickOnTheAnswerRevealsOnce)
{
    // Both kinds are tried because a text question is marked as revealed and a picture is not, so
    // that mark alone could not hold back the second click.
    for (Kind kind : {Kind::Text, Kind::Picture}) {
        SCOPED_TRACE(int(kind));
        OpenQuestion &q = open(kind, 1);
        q.setDoubleClickSeconds(0.4);
        QSignalSpy reveals(&q, &OpenQuestion::revealed);
        q.reveal();
        // Within the 0.4 s set above, so this reveal is swallowed: no signal and no cue. The next
        // one comes 0.5 s after it, beyond the limit, and counts again.
        clock.t += 0.15;
        q.reveal();
        EXPECT_EQ(reveals.count(), 1);
        EXPECT_EQ(played(), QStringList{QStringLiteral("正确答案.wav")});
        clock.t += 0.5;
        q.reveal();
        EXPECT_EQ(reveals.count(), 2);
        EXPECT_EQ(played(), QStringList(2, QStringLiteral("正确答案.wav")));
    }
}

// However the page goes, countdown and buzz-in stop and closed is sent once. The stop cue and the
// noted closing time belong to the host closing a page that was shown.
TEST_F(OpenQuestionTest, ClosingStopsEverythingAndOnlyASeenPageTakesTheSound)
{
    struct Case {
        const char *name;
        std::function<void(OpenQuestion &)> close;
        QStringList cues;
        bool notesTheMoment;
    } cases[] = {
        {"the host closes it", [](OpenQuestion &q) { q.close(); }, {kStopCue}, true},
        {"closed before it was shown", [](OpenQuestion &q) { q.close(false); }, {}, false},
        {"replaced by the next question",
         [](OpenQuestion &q) {
             // Comes first and settles the closing, so the ordinary close() after it must neither
             // play the stop cue nor note the time.
             q.replaceQuietly();
             q.close(); // the window's own close follows
         },
         {},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenQuestion &q = open();
        QSignalSpy closes(&q, &OpenQuestion::closed);
        q.countdownClick();
        q.armBuzzIn();
        // A value the clock does not reach here, so an untouched field can be told from one that
        // was written. It is set again for each case because the state is shared.
        state.pageClosedAt = -1e9;
        clock.t += 0.3;
        wave.calls.clear();
        c.close(q);
        q.close(false); // a second close (of a page already gone) changes nothing
        EXPECT_EQ(played(), c.cues);
        EXPECT_EQ(state.pageClosedAt, c.notesTheMoment ? clock.t : -1e9);
        EXPECT_FALSE(q.countdownRunning());
        EXPECT_FALSE(q.buzzCounting());
        // Counts across both calls, and also holds for a quiet replacement: that one is silent in
        // sound but still announces the closing.
        EXPECT_EQ(closes.count(), 1);
    }
}
