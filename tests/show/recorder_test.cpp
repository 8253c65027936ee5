#include "show/recorder.h"

#include "questions/questiontable.h"
#include "show/boardstate.h"
#include "show/cueplayer.h"
#include "show/journal.h"
#include "show/lotdrawing.h"
#include "show/question.h"
#include "show/resume.h"
#include "show/scores.h"
#include "show/settings.h"
#include "show/show.h"
#include "tests/support/fakes.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// A show without windows, its journal and its recorder; the script acts on the show the
// way the screens do.
struct RecordedShow : ShowFakes {
    // The journal's clock turns the fake clock's seconds into whole milliseconds from t = 1000: t
    // = 1003.5 gives 3500. It reads the clock at each call, so moving clock.t is enough to date
    // the next event.
    RecordedShow()
        : show(tmp.path(), seams()),
          file(QDir(tmp.path()).filePath(QStringLiteral("data/show.sqlite"))),
          journal(file, [this] { return qint64((clock.t - 1000.0) * 1000.0); })
    {
        // The journal's file lies in data/, so the folder is made before the journal is opened.
        QDir(tmp.path()).mkpath(QStringLiteral("data"));
        QDir(tmp.path()).mkpath(QStringLiteral("sound"));
        ShowSettings &s = show.settings();
        s.setOn(ShowSettings::Switch::KeyboardBuzzIn, true);
        s.setOn(ShowSettings::Switch::CountdownWarning, true);
        // EXPECT, since gtest's ASSERT macros return from the function and cannot stand in a
        // constructor. A failed open marks the test as failed, but the script still runs.
        EXPECT_TRUE(journal.open());
        // Made after the journal is open and before a script can act, so that the first action
        // already finds its recorder.
        recorder = std::make_unique<ShowRecorder>(show, journal);
    }
    // A page's question on tile 1, as the page makes and shows it.
    OpenQuestion &openQuestion()
    {
        show.state().openTileNumber = 1;
        question =
            std::make_unique<OpenQuestion>(clock, show.cues(), show.state(), show.settings());
        // The show gets a bare pointer; `question` stays the owner and must live as long as the
        // show uses the page.
        show.setOpenQuestion(question.get());
        question->setQuestionText(QStringLiteral("首都是？"));
        // Noted before laidOut(), as the scripts expect "tile_opened" ahead of whatever the page
        // causes.
        show.noteTileOpened(QStringLiteral("text"), 1, 0, QStringLiteral("首都是？"));
        question->laidOut();
        return *question;
    }
    // Reads the file anew at each call instead of asking the recorder, so only what has reached
    // the journal counts.
    QStringList kinds() const
    {
        QStringList out;
        for (const Journal::Event &e : Journal::readEvents(file, journal.showId(), nullptr))
            out.append(e.kind);
        return out;
    }

    // The order of these members matters. The folder comes first because the show and the path are
    // built from it, and the recorder needs the show and the journal. Destruction runs backwards:
    // page, recorder, journal, show, and the folder last.
    QTemporaryDir tmp;
    Show show;
    QString file;
    Journal journal;
    std::unique_ptr<ShowRecorder> recorder;
    std::unique_ptr<OpenQuestion> question;
};

} // namespace

TEST(ShowRecorder, ScriptedShowsGiveTheirEventsInOrder)
{
    struct Case {
        const char *what;
        std::function<void(RecordedShow &)> script;
        QStringList events; // after "show_started"
    };
    const QString cue = QStringLiteral("cue");
    const Case cases[] = {
        {"settings saved and a bank chosen",
         [](RecordedShow &r) {
             r.show.settings().save();
             r.show.setBankTable(buildQuestionTable(QStringLiteral("甲\t乙\t\t\t\tA\t题")));
             r.show.noteBoard(QStringLiteral("build"));
         },
         {"settings_saved", "bank_chosen", "board"}},
        {"a tile opened, countdown to the end",
         [](RecordedShow &r) {
             OpenQuestion &q = r.openQuestion();
             q.countdownClick();
             // Twenty steps of one second outlast the countdown. The warning tick is given by hand
             // once, at i == 5, six seconds in.
             for (int i = 0; i < 20; ++i) {
                 r.clock.t += 1;
                 q.countdownTick(); // every tick changes the time shown: one event only
                 if (q.countdown() == OpenQuestion::Countdown::Running && i == 5)
                     q.warningTick();
             }
             q.close();
         },
         // The warning loop and the time-up cue, then the stop cue of the close.
         {"tile_opened", "countdown_started", "countdown_warned", "cue", "cue", "countdown_time_up",
          "cue", "page_closed"}},
        {"buzz-in won, the answer shown, the page closed twice",
         [](RecordedShow &r) {
             OpenQuestion &q = r.openQuestion();
             q.armBuzzIn();
             r.clock.t += 3;
             // The clock has jumped the whole 3 s at once; four ticks then take the page through
             // ③②① to the opening, without which the press would be a foul.
             for (int i = 0; i < 4; ++i)
                 q.buzzTick();
             q.press(5);
             r.clock.t += 0.014;
             q.press(7); // too late: recorded, nothing heard
             q.reveal();
             // The first close gives a cue and "page_closed", the second only one more cue, which
             // is why the list ends in "cue".
             q.close();
             q.close(); // the page goes once, however often it is closed
         },
         // ③②①, the opening and the win's cue come before the press that won.
         {"tile_opened", "buzz_armed", "cue", "cue", "cue", "cue", "cue", "buzz_press",
          "buzz_press", "cue", "answer_shown", "cue", "page_closed", "cue"}},
        {"a random pick and a lot",
         [](RecordedShow &r) { r.show.notePick(18, 7); },
         {"random_pick"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new show for each case, with its own folder and journal, so no events carry over.
        RecordedShow r;
        c.script(r);
        QStringList expected{QStringLiteral("show_started")};
        for (const QString &e : c.events)
            expected.append(e);
        // The whole list is compared, so an event too many or out of order fails just as a missing
        // one does.
        EXPECT_EQ(r.kinds(), expected);
    }
}

TEST(ShowRecorder, PressesCarryTheirTimeOutcomeAndTheWinnersLead)
{
    RecordedShow r;
    OpenQuestion &q = r.openQuestion();
    q.armBuzzIn();
    r.clock.t += 3;
    for (int i = 0; i < 4; ++i)
        q.buzzTick();
    // The buzz-in opened at 3 s, so this press counts as 20 ms. The next comes 14 ms later, and
    // that gap is its margin behind the winner.
    r.clock.t += 0.020;
    q.press(3);
    r.clock.t += 0.014;
    q.press(7);
    std::vector<QJsonObject> presses;
    for (const Journal::Event &e : Journal::readEvents(r.file, r.journal.showId(), nullptr))
        if (e.kind == QLatin1String("buzz_press"))
            presses.push_back(e.fields);
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].value("station").toInt(), 3);
    EXPECT_EQ(presses[0].value("outcome").toString(), QStringLiteral("won"));
    EXPECT_EQ(presses[0].value("ms").toInteger(), 20);
    EXPECT_EQ(presses[1].value("outcome").toString(), QStringLiteral("too_late"));
    EXPECT_EQ(presses[1].value("margin_ms").toInteger(), 14);
}

TEST(ShowRecorder, TheCleanEndIsWrittenOnceAndMarksTheShowFinished)
{
    QString file;
    {
        RecordedShow r;
        file = r.file;
        // Both calls come before the count, and together they may leave just one "show_ended".
        r.show.setClosing();
        r.recorder->end();
        EXPECT_EQ(r.kinds().count(QStringLiteral("show_ended")), 1);
    }
    Journal next(file, [] { return qint64(0); });
    ASSERT_TRUE(next.open());
    EXPECT_FALSE(next.unfinishedShow().has_value());
}

TEST(ShowRecorder, APhonesPressKeepsItsArrivalAndCorrection)
{
    RecordedShow r;
    OpenQuestion &q = r.openQuestion();
    q.armBuzzIn();
    r.clock.t += 3;
    for (int i = 0; i < 4; ++i)
        q.buzzTick();
    // 100 ms after the opening a phone's press arrives, made 80 ms before; a key then.
    r.clock.t += 0.100;
    q.judge(5, r.clock.t, 0.080);
    q.press(2);
    // A phone whose network was marked: the journal says so with its press.
    q.judge(7, r.clock.t, 0.005, true);
    std::vector<QJsonObject> presses;
    for (const Journal::Event &e : Journal::readEvents(r.file, r.journal.showId(), nullptr))
        if (e.kind == QLatin1String("buzz_press"))
            presses.push_back(e.fields);
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_FALSE(presses[0].contains("network"));
    EXPECT_EQ(presses[2].value("network").toString(), QStringLiteral("网络异常"));
    EXPECT_EQ(presses[0].value("outcome").toString(), QStringLiteral("won"));
    EXPECT_EQ(presses[0].value("ms").toInteger(), 20);
    EXPECT_EQ(presses[0].value("arrival_ms").toInteger(), 100);
    EXPECT_EQ(presses[0].value("correction_ms").toInteger(), 80);
    EXPECT_EQ(presses[1].value("outcome").toString(), QStringLiteral("too_late"));
    EXPECT_EQ(presses[1].value("margin_ms").toInteger(), 80);
    EXPECT_FALSE(presses[1].contains("arrival_ms"));
}

// The journal moved to a fresh file in the middle of the show: the fresh file starts with
// where the show stands (the bank's board, the scores), so a crash after it still has the
// show to put back.
TEST(ShowRecorder, AFreshJournalFileStartsWithWhereTheShowStands)
{
    RecordedShow r;
    ScoreSetup setup;
    setup.enabled = true;
    r.show.scores().use(setup);
    r.show.settings().setText(ShowSettings::Text::CurrentBankName, QStringLiteral("决赛.txt"));
    r.show.noteBoard(QStringLiteral("rebuild"));
    ASSERT_TRUE(r.show.scores().adjust(3, 20));
    ASSERT_TRUE(r.show.scores().adjust(5, -10));
    ASSERT_TRUE(r.journal.flush());

    QFile f(r.file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(0)); // cut short under the running show
    f.close();
    r.show.scores().adjust(3, 10);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return r.journal.flush() && r.journal.isOn() && !r.journal.reason().isEmpty(); },
        10000));
    const ResumePoint point = resumePointOf(Journal::readEvents(r.file, r.journal.showId()));
    EXPECT_EQ(point.bank, QStringLiteral("决赛.txt"));
    ASSERT_EQ(point.scores.size(), 3u);
    EXPECT_EQ(point.scores[0].delta, 20);
    EXPECT_EQ(point.scores[1].delta, -10);
    EXPECT_EQ(point.scores[2].delta, 10);
}
