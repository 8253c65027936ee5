#pragma once

#include "common/state.h"
#include "show/buzzers.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class CuePlayer;
class QuestionTable;
class ShowSettings;

// "正确答案：" and the answer, in the interface language, as the page shows an answer;
// answerLabel() is its start, the same for every answer.
QString labelledAnswer(const QString &answer);
QString answerLabel();
// The line appended under the options on reveal: CR LF, answerLabel() and the answer.
QString answerLine(const QString &answer);
// The label with %1 for the answer, looked up once where many answers are labelled (the
// bank check): answerLine(answer, answerLabelFormat()) is answerLine(answer).
QString answerLabelFormat();
QString answerLine(const QString &answer, const QString &labelFormat);

// Countdown display. The remaining time is cut down (never rounded up) to hundredths.
int remainingHundredths(double answerSeconds, double elapsedSeconds);
// "14.99", "0.00"; late ticks below zero show as "-0.00", "-0.04", ...
QString countdownText(int hundredths);
// The warning starts once the remaining time is at most WarningSeconds + 0.09.
bool countdownWarningDue(int hundredths, int warningSeconds);
// The displayed value has reached zero.
inline bool countdownTimeUp(int hundredths)
{
    return hundredths <= 0;
}

// Buzz-in result messages: "3号台抢答成功", "5号台抢答犯规".
QString buzzWinText(int station);
QString buzzFoulText(int station);
// The winner's lead over the next station to press: "F3 抢答成功，领先 F7 14 毫秒".
QString buzzMarginText(int winner, int next, qint64 ms);
// One item after another, as the interface language writes a list ("3号台、5号台").
QString listedItems(const QStringList &items);
// How a station is announced: its name in the scores ("张三"), or empty for its number.
using StationNamer = std::function<QString(int station)>;
// Stations named for the host: "5号台、3号台" (or their names).
QString stationList(const std::vector<int> &stations, const StationNamer &name = {});
// The note beside the buzz-in under the fairer rules: who pressed early and who has
// already answered, "犯规：5号台、3号台；已答：2号台"; empty when there is none.
QString buzzNoteText(const std::vector<int> &early, const std::vector<int> &answered,
                     const StationNamer &name = {});

// The question open on the question page and its rules: the answer reveal, the answer
// countdown and the keyboard buzz-in (the ③②① count, then the first station to press
// wins; a press before the opening is a foul that ends the buzz-in). Every host action and
// timer tick is a call here; every change is announced by a signal. The page renders it
// (captions, placement, fonts, pictures) and owns the timers, which follow the signals.
//
// The countdown's start, its warning flag, the count's start and the moment of the last
// close are kept in the program-wide ContestState, where the board arms the warning for
// each new question and the screenshot options move the start times back.
class OpenQuestion : public QObject
{
    Q_OBJECT
public:
    // Which of the page's views shows the question.
    enum class Kind { Text, Picture, Media };

    // Running: the page ticks every 25 ms. A countdown stopped by the reveal (or the close)
    // keeps its last value on the button; stopped before its first tick it is idle again.
    enum class Countdown { Idle, Running, TimeUp, Stopped };

    // What the status label (Label2) says: a digit of the count, "抢答中...", a station's
    // win or foul, or the playback hint of an audio-video question.
    enum class Status { Count, Open, Won, Fouled, Hint };
    // Where the status label stands: in the middle of the page (above the picture or the
    // player of a picture or audio-video question), or above the countdown button.
    enum class StatusSpot { Middle, AboveCountdown };
    // The next step of the count: the ③, ② and ① sounds, then the opening; Open once open.
    enum class Stage { Three, Two, One, Opening, Open };

    // What became of a station's key press (see presses()).
    enum class Outcome { Won, Foul, TooLate, Ignored, Early, LockedOut, Excluded };
    Q_ENUM(Outcome)
    struct Press {
        int station;       // 1 to 12
        qint64 msFromOpen; // negative before the opening
        Outcome outcome;
        // A press judged through judge(): when it reached the program (ms from the opening,
        // as msFromOpen) and how much earlier than that it was made (a phone's one-way delay).
        std::optional<qint64> arrivalMs = std::nullopt;
        qint64 correctionMs = 0;
        // The phone's network looked wrong (its credit was held to the typical phone's).
        bool networkAnomaly = false;
        bool operator==(const Press &) const = default;
    };

    // Where the correct answer of a text question is read at the reveal (null: no table).
    using TableSource = std::function<const QuestionTable *()>;

    OpenQuestion(Clock &clock, CuePlayer &cues, ContestState &state, const ShowSettings &settings,
                 QObject *parent = nullptr);

    // --- The question ---------------------------------------------------------------
    // The text Label1 shows (line breaks are CR LF); a blank until the question is set.
    const QString &questionText() const { return m_questionText; }
    void setQuestionText(const QString &text);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    // The board's tile and the bank row it stands for (RangeStart + tile - 2), as they
    // are at the moment of asking.
    int tileNumber() const;
    int bankRow() const;
    void setTableSource(TableSource source);
    // A text question's answer line has been added: its one reveal is spent (even when
    // the row has no answer to add). Picture and audio-video answers are written anew at
    // every reveal and leave this false.
    bool answerRevealed() const { return m_answerRevealed; }
    // The correct answer: a text question's from its bank row (empty outside the table),
    // a picture's or audio-video question's from its answer file.
    QString correctAnswer() const;

    // --- The countdown --------------------------------------------------------------
    Countdown countdown() const { return m_countdown; }
    bool countdownRunning() const { return m_countdown == Countdown::Running; }
    double countdownStart() const;
    CountdownWarnArmed warning() const;
    // The remaining time last shown, in hundredths; none before the first tick.
    std::optional<int> remaining() const { return m_remaining; }
    // "开始计时", the remaining time or "时间到！".
    QString countdownCaption() const;

    // --- The status label and the buzz-in --------------------------------------------
    Status status() const { return m_status; }
    const QString &statusText() const { return m_statusText; }
    int statusPointSize() const { return m_statusPoints; }
    // The size of a station's win or foul in the middle of the page.
    static int resultPointSize();
    bool statusShown() const { return m_statusShown; }
    StatusSpot statusSpot() const { return m_statusSpot; }
    Stage stage() const { return m_stage; }
    // The count runs from arming until a foul (the page ticks every 50 ms meanwhile).
    bool buzzCounting() const { return m_counting; }
    // The station that won or fouled (1 to 12); 0 before any.
    int station() const { return m_station; }
    // Stations may press: keyboard buzz-in was on when the page was last laid out.
    bool buzzKeysOn() const { return m_keysOn; }

    // --- The buzz record -----------------------------------------------------------------
    // Every press of a station's key is timed by the clock at the press itself and kept,
    // with what became of it, until buzz-in is armed again:
    //   Won      the first press after the opening ("抢答中...");
    //   Foul     the first press before it, during ③②①;
    //   TooLate  a press by any other station once a win or a foul has ended the buzz-in
    //            (every such press, not only its first);
    //   Ignored  a press with no buzz-in to take it (the keys are off, nothing has been
    //            armed on this page, the playback hint is showing), and the winner or the
    //            fouler pressing again.
    // Under the fairer early-press rules a press during ③②① does not end the buzz-in:
    //   Early     the press before the opening: that station is locked out for a quarter
    //             of a second, or may not answer this question (see EarlyPressRule);
    //   LockedOut a press after the opening within that quarter of a second;
    //   Excluded  a press by a station that may not answer this question (an early press
    //             under the exclusion rule, or an answer before a reopening).
    // Only Won and Foul change what the page shows. Keys that are no station (outside 1
    // to 12) are not presses at all: neither kept nor announced.
    //
    // msFromOpen counts from the moment "抢答中..." appeared. Before that moment (a foul,
    // and the presses after a foul, which never see the opening) it counts from the moment
    // the opening is due, 2.65 s after arming; as the opening shows at the first tick past
    // that moment, a foul pressed in between reads 0 or a few ms. With nothing armed on
    // this page it is 0.
    const std::vector<Press> &presses() const { return m_presses; }
    // The winner's lead over the first other station to press after the win, in whole
    // milliseconds between the two presses; empty while there is no winner or no such press.
    std::optional<qint64> winnerMargin() const { return m_margin; }
    // The station that pressed next after the winner; 0 while none.
    int runnerUp() const { return m_runnerUp; }
    // Stations that pressed early under the fairer rules, in the order they did, and those
    // kept out since a reopening; both empty under the classic rule and after arming.
    const std::vector<int> &earlyStations() const { return m_earlyStations; }
    const std::vector<int> &answeredStations() const { return m_answered; }
    QString buzzNote() const { return buzzNoteText(m_earlyStations, m_answered, m_namer); }

    // --- Names -----------------------------------------------------------------------
    // With scores on, a station is announced by the name the host gave it.
    void setStationNamer(StationNamer namer) { m_namer = std::move(namer); }
    // "张三", or "3号台" while it has none.
    QString stationName(int station) const;

    // --- Fairness ------------------------------------------------------------------------
    void setEarlyPressRule(EarlyPressRule rule) { m_earlyRule = rule; }
    EarlyPressRule earlyPressRule() const { return m_earlyRule; }
    // The buzz-in can be opened again for the stations that have not answered: a station
    // has won or fouled, and some station has not yet answered.
    bool canReopen() const;

    // --- Host actions and ticks --------------------------------------------------------
    // The page has been laid out (first shown, or restored): the automatic countdown
    // starts at the first one only; the buzz keys follow the setting; an audio-video
    // question shows its playback hint.
    void laidOut();
    // A second reveal within the system's double-click time is the second half of a
    // double click on "答案": nothing happens (no second cue).
    void setDoubleClickSeconds(double seconds) { m_doubleClickSeconds = seconds; }
    void reveal();         // "答案"
    void countdownClick(); // "开始计时"
    void countdownTick();  // every 25 ms while running
    void warningTick();    // 20 ms after warningDue()
    void armBuzzIn();      // "准备抢答"
    void buzzTick();       // every 50 ms while counting
    // After a wrong answer: the count starts again as on arming, but the stations that
    // have won or fouled on this question so far may not answer.
    void reopenBuzzIn();
    // F1 to F12 are stations 1 to 12; call at the key press itself, which is timed here.
    // A buzzer whose press is seen later (a game pad's, taken on another thread) gives
    // how long ago it was pressed, and is timed that much earlier: a press that came in
    // after the opening but was made before it is early. True when the press won or
    // fouled; false when it changed nothing of the result.
    bool press(int station, double secondsAgo = 0.0);
    // Buzzers that reach the program late by different amounts (phones on the network):
    // while a hold is set, every press() goes to it with the moment it arrived, instead of
    // being judged at once, and the hold hands the presses back through judge() in the
    // order they were made. Null (the default): presses are judged at once.
    using PressHold = std::function<void(int station, double arrivedAt)>;
    void setPressHold(PressHold hold) { m_hold = std::move(hold); }
    // Judges a press that arrived at `arrivedAt` (clock seconds) and was made `correction`
    // seconds before that. A press made before the current buzz-in was armed is no part
    // of it (Ignored). True when it won or fouled. `anomaly`: its phone's network is marked.
    bool judge(int station, double arrivedAt, double correction, bool anomaly = false);
    // The page goes (its close button, the window's close box, Alt+F4): everything stops,
    // and a page the audience saw takes the sound with it and notes the moment, unless the
    // next question replaces it.
    void close(bool seen = true);
    // The host closes the question from elsewhere (the console): its page closes, and with
    // it the question, as by the page's own close button.
    void requestClose() { emit closeWanted(); }
    // The next question replaces this one: closing plays no stop cue.
    void replaceQuietly();

    // --- A page put back after the show broke off ----------------------------------------
    // The countdown as it was last seen: stopped at `hundredths`, or run out.
    void restoreCountdown(int hundredths, bool timeUp);
    // The buzz-in's result: station > 0 won, station < 0 fouled. Nothing is heard.
    void restoreBuzzResult(int station);

signals:
    void questionChanged(); // the text, the kind or the reveal
    void revealed();        // every reveal, after its changes
    void countdownChanged();
    void warningDue(); // the warning loop is to start 20 ms from now
    void statusChanged();
    void buzzArmed(); // a new count starts (the page restarts its tick)
    void buzzKeysChanged();
    void buzzNoteChanged(); // an early press or a reopening
    // Every station's press, kept in presses() before this is emitted.
    void pressed(int station, qint64 msFromOpen, OpenQuestion::Outcome outcome);
    void playMediaWanted();
    void pauseMediaWanted();
    void closed(); // the count and the countdown have stopped with it
    void closeWanted();

private:
    int statusPoints(int textPoints) const;
    // "3号台抢答成功", or the station's name and the same.
    QString resultText(bool won, int station) const;
    void setStatus(Status status, const QString &text, int points);
    // The playback hint goes when the host starts something; true when it was showing.
    bool hideHint();
    void freezeCountdown();
    void setCountdown(Countdown phase);
    // Starts the ③②① count (arming and reopening).
    void startCount();
    // What press() makes of a station's press at `now` (seconds, on the clock).
    Outcome decidePress(int station, double now);
    qint64 msFromOpen(double now) const;

    Clock &m_clock;
    CuePlayer &m_cues;
    ContestState &m_state;
    const ShowSettings &m_settings;
    TableSource m_table;

    QString m_questionText = QStringLiteral(" ");
    Kind m_kind = Kind::Text;
    bool m_answerRevealed = false;

    Countdown m_countdown = Countdown::Idle;
    std::optional<int> m_remaining;
    bool m_autoCountdownDue = true; // once per page opening

    Status m_status = Status::Count;
    QString m_statusText = QStringLiteral("③");
    int m_statusPoints = 150;
    bool m_statusShown = false;
    StatusSpot m_statusSpot = StatusSpot::Middle;
    Stage m_stage = Stage::Three;
    bool m_counting = false;
    int m_station = 0;
    bool m_keysOn = false;

    bool m_armed = false;             // buzz-in has been armed on this page
    std::optional<double> m_openedAt; // when "抢答中..." appeared
    double m_decidedAt = 0;           // when the win or the foul was pressed
    std::vector<Press> m_presses;
    std::optional<qint64> m_margin;
    int m_runnerUp = 0;

    EarlyPressRule m_earlyRule = EarlyPressRule::EndsBuzzIn;
    std::vector<int> m_earlyStations;
    std::vector<int> m_answered;            // kept out since a reopening
    std::array<double, 13> m_lockedUntil{}; // by station; 0: not locked
    std::array<bool, 13> m_excluded{};      // may not answer this question

    PressHold m_hold;
    StationNamer m_namer;
    double m_doubleClickSeconds = 0;
    std::optional<double> m_revealedAt;

    bool m_quiet = false;
    bool m_closed = false;
};
