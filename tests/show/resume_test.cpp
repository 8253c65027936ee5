/*
 * Checks what resumePointOf() makes of a broken-off show's events: the bank on the board, the text
 * page still open and the state that page was in. Each case is a short event list with the result
 * expected, and the function is called on the list directly, without a journal or a show. Later
 * events override earlier ones, and opening another page drops what the last one had.
 */
#include "show/resume.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace
{

// An event at `ms` milliseconds with its fields.
Journal::Event ev(qint64 ms, const char *kind, QJsonObject fields = {})
{
    // Sequence number and wall-clock text are left blank; the cases differ only in milliseconds,
    // kind, fields and order.
    return Journal::Event{0, 1, QString(), ms, QLatin1String(kind), std::move(fields)};
}

// Starts nearly every case: without a board there is no bank, and then an open page is not taken
// up either.
const Journal::Event kBoard = ev(0, "board", {{"command", "rebuild"}, {"bank", "常识竞赛.txt"}});

Journal::Event opened(qint64 ms, int tile, const char *kind = "text")
{
    return ev(ms, "tile_opened", {{"kind", kind}, {"number", tile}, {"row", tile - 1}});
}

} // namespace

TEST(ResumePoint, ThePageOpenAtTheBreakAndWhatItShowed)
{
    struct Case {
        const char *what;
        std::vector<Journal::Event> events;
        QString bank;
        // 0 when there is no text page to put back.
        int tile;
        bool answerShown;
        // Empty means no remaining time was recorded, which is not the same as 0, the value at
        // time-up.
        std::optional<int> hundredths;
        bool timeUp;
        // How long the countdown had been running at the last event, or -1 if it was not running.
        qint64 runningMs;
        // The winner's station, the negative station for a standing foul, or 0 for neither.
        int buzz;
    };
    // In the win case, arming again clears station 4's foul, and the late press of 2 does not
    // displace 7. The running countdown started at 1000 and the last event, a mere cue, is at
    // 4250: 4250 - 1000 = 3250 ms. A "show_resumed" event carries the state of the page put back,
    // so -2 and 512 survive the reveal after it.
    const Case cases[] = {
        {"nothing yet", {}, QString(), 0, false, {}, false, -1, 0},
        {"a board, no page", {kBoard}, QStringLiteral("常识竞赛.txt"), 0, false, {}, false, -1, 0},
        {"a page closed",
         {kBoard, opened(10, 3), ev(20, "page_closed")},
         QStringLiteral("常识竞赛.txt"),
         0,
         false,
         {},
         false,
         -1,
         0},
        {"a page revealed after a win",
         {kBoard, opened(10, 3), ev(11, "buzz_armed"),
          ev(12, "buzz_press", {{"station", 4}, {"outcome", "foul"}}), ev(13, "buzz_armed"),
          ev(14, "buzz_press", {{"station", 7}, {"outcome", "won"}}),
          ev(15, "buzz_press", {{"station", 2}, {"outcome", "too_late"}}), ev(16, "answer_shown")},
         QStringLiteral("常识竞赛.txt"),
         3,
         true,
         {},
         false,
         -1,
         7},
        {"a foul stands",
         {kBoard, opened(10, 5), ev(11, "buzz_armed"),
          ev(12, "buzz_press", {{"station", 9}, {"outcome", "foul"}})},
         QStringLiteral("常识竞赛.txt"),
         5,
         false,
         {},
         false,
         -1,
         -9},
        {"a countdown stopped, then time up on the next page",
         {kBoard, opened(10, 2), ev(11, "countdown_started"),
          ev(500, "countdown_stopped", {{"remaining_hundredths", 1011}}), opened(600, 6),
          ev(700, "countdown_started"),
          ev(15800, "countdown_time_up", {{"remaining_hundredths", 0}})},
         QStringLiteral("常识竞赛.txt"),
         6,
         false,
         0,
         true,
         -1,
         0},
        {"a countdown running at the break",
         {kBoard, opened(10, 2), ev(1000, "countdown_started"), ev(4250, "cue")},
         QStringLiteral("常识竞赛.txt"),
         2,
         false,
         {},
         false,
         3250,
         0},
        {"a picture question is not a text page",
         {kBoard, opened(10, 2, "picture"), ev(20, "answer_shown")},
         QStringLiteral("常识竞赛.txt"),
         0,
         false,
         {},
         false,
         -1,
         0},
        {"a page without any board", {opened(10, 2)}, QString(), 0, false, {}, false, -1, 0},
        {"a page put back earlier, then revealed",
         {kBoard, opened(10, 8),
          ev(11, "show_resumed", {{"tile", 8}, {"buzz", -2}, {"remaining_hundredths", 512}}),
          ev(12, "answer_shown")},
         QStringLiteral("常识竞赛.txt"),
         8,
         true,
         512,
         false,
         -1,
         -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ResumePoint p = resumePointOf(c.events);
        EXPECT_EQ(p.bank, c.bank);
        EXPECT_EQ(p.tile, c.tile);
        EXPECT_EQ(p.answerShown, c.answerShown);
        // Compares optionals, so an empty value and a recorded 0 are told apart.
        EXPECT_EQ(p.countdownHundredths, c.hundredths);
        EXPECT_EQ(p.timeUp, c.timeUp);
        EXPECT_EQ(p.countdownRunningMs, c.runningMs);
        EXPECT_EQ(p.buzzStation, c.buzz);
    }
}
