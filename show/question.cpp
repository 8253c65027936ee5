/*
 * Keeps the rules of one open question as a state machine driven by calls from outside: host
 * actions and ticks change its members, and signals tell the page what to draw again. The
 * countdown and the buzz-in count are worked out from the clock minus a start time kept in
 * ContestState, so a late tick delays the display but adds no drift. Presses enter through
 * press(), or through judge() when a hold has kept them back, and decidePress() settles them
 * against the status, the early-press rule and the excluded stations. laidOut() has to come first,
 * because it takes over the setting that lets keys count, then armBuzzIn() or reopenBuzzIn(), then
 * buzzTick(). Buzz-in, countdown and reveal share one status label, so each may move or hide what
 * another put there.
 */
#include "show/question.h"

#include "common/seams.h"
#include "questions/questiontable.h"
#include "show/cueplayer.h"
#include "show/settings.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace
{

// These texts are only marked for translation here; tr() looks them up at the moment of use. The
// context name has to stay that of the class calling tr(), otherwise the lookup misses and the
// source text is shown.
const char *const kStartCaption = QT_TRANSLATE_NOOP("OpenQuestion", "开始计时");
const char *const kTimeUp = QT_TRANSLATE_NOOP("OpenQuestion", "时间到！");
const char *const kOpen = QT_TRANSLATE_NOOP("OpenQuestion", "抢答中...");
const char *const kHintBuzz =
    QT_TRANSLATE_NOOP("OpenQuestion", "开始抢答后自动播放，背景上 左键=播放,右键=暂停,中键=重播");
const char *const kHintMouse =
    QT_TRANSLATE_NOOP("OpenQuestion", "鼠标在主背景上：左键=播放,右键=暂停,中键=重播");

// Starting another sound is what ends a looped one, so playing this cue silences the warning loop
// when the countdown is cancelled or the page closes.
const QString kStopCue = QStringLiteral("空白音效.wav");

// Point sizes of the status label on a text question (a picture or audio-video question
// keeps its status small, above the picture or the player).
constexpr int kCountPoints = 150;
constexpr int kOpenPoints = 100;
constexpr int kResultPoints = 70;
constexpr int kBesidePicturePoints = 30;
constexpr int kAboveCountdownPoints = 18;
constexpr int kHintPoints = 12;

// The count opens ("抢答中...") at the first tick this long after arming.
constexpr double kOpeningAfter = 2.65;
// How long an early press locks its station out under the lockout rule.
constexpr double kLockoutSeconds = 0.25;

} // namespace

// Joins from the left through a translatable pair pattern, so a translation can change the
// separator: a, b, c becomes "a、b", then "a、b、c". The two-argument arg() fills both places in one
// pass, so a "%1" inside a station's name is left alone. An empty list gives an empty text.
QString listedItems(const QStringList &items)
{
    QString text = items.value(0);
    for (qsizetype i = 1; i < items.size(); ++i)
        text = OpenQuestion::tr("%1、%2").arg(text, items[i]);
    return text;
}

namespace
{
QString namedStation(int station, const StationNamer &name)
{
    // Calling an empty std::function throws, and the default namer is empty, hence the test before
    // the call.
    const QString given = name ? name(station) : QString();
    return given.isEmpty() ? OpenQuestion::tr("%1号台").arg(station) : given;
}
} // namespace

QString stationList(const std::vector<int> &stations, const StationNamer &name)
{
    QStringList names;
    for (int station : stations)
        names << namedStation(station, name);
    return listedItems(names);
}

QString OpenQuestion::stationName(int station) const
{
    return namedStation(station, m_namer);
}

QString answerLabelFormat()
{
    return OpenQuestion::tr("正确答案：%1");
}

QString labelledAnswer(const QString &answer)
{
    return answerLabelFormat().arg(answer);
}

QString answerLabel()
{
    return labelledAnswer(QString());
}

QString answerLine(const QString &answer)
{
    return answerLine(answer, answerLabelFormat());
}

QString answerLine(const QString &answer, const QString &labelFormat)
{
    return QStringLiteral("\r\n") + labelFormat.arg(trimSpaces(answer));
}

// Floor and truncation differ below zero: 15.004 s into a 15 s answer leaves -0.4 hundredths,
// which floors to -1 and shows as "-0.00", where truncation would give 0.
int remainingHundredths(double answerSeconds, double elapsedSeconds)
{
    // The small allowance absorbs binary noise (15 - 0.01 is 14.98999...), never a
    // real hundredth, so the display still only ever rounds down.
    return int(std::floor(100.0 * (answerSeconds - elapsedSeconds) + 1e-6));
}

QString countdownText(int hundredths)
{
    // Below zero the shown text is that of r + 0.001 cut to two decimals: -0.01 shows
    // "-0.00", -0.05 shows "-0.04".
    const bool negative = hundredths < 0;
    const int shown = negative ? -hundredths - 1 : hundredths;
    // The sign is a piece of its own because the whole part can be 0 and would lose it: -5 gives
    // shown = 4, so "-", 0 and the padded "04" make "-0.04".
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(shown / 100)
        .arg(shown % 100, 2, 10, QLatin1Char('0'));
}

// With a warning at 5 s the limit is 5100 thousandths: 510 hundredths give 5101 and are too early,
// 509 give 5091 and are due. Whole numbers keep this edge exact, and qint64 keeps the products
// from overflowing.
bool countdownWarningDue(int hundredths, int warningSeconds)
{
    // r + 0.001 <= WarningSeconds + 0.1, in thousandths.
    return qint64(hundredths) * 10 + 1 <= qint64(warningSeconds) * 1000 + 100;
}

QString buzzWinText(int station)
{
    return OpenQuestion::tr("%1号台抢答成功").arg(station);
}

QString buzzFoulText(int station)
{
    return OpenQuestion::tr("%1号台抢答犯规").arg(station);
}

QString buzzMarginText(int winner, int next, qint64 ms)
{
    return OpenQuestion::tr("F%1 抢答成功，领先 F%2 %3 毫秒").arg(winner).arg(next).arg(ms);
}

QString buzzNoteText(const std::vector<int> &early, const std::vector<int> &answered,
                     const StationNamer &name)
{
    QStringList parts;
    if (!early.empty())
        parts << OpenQuestion::tr("犯规：%1").arg(stationList(early, name));
    if (!answered.empty())
        parts << OpenQuestion::tr("已答：%1").arg(stationList(answered, name));
    // With no part value(0) is an empty text, with one part it is that part alone; the joining
    // pattern is needed only for two.
    return parts.size() < 2 ? parts.value(0) : OpenQuestion::tr("%1；%2").arg(parts[0], parts[1]);
}

int OpenQuestion::resultPointSize()
{
    return kResultPoints;
}

// The numbered messages are whole sentences with their own translations, so the namer is asked
// directly here; stationName() would already have filled in the number and hidden that no name was
// given.
QString OpenQuestion::resultText(bool won, int station) const
{
    const QString given = m_namer ? m_namer(station) : QString();
    if (given.isEmpty())
        return won ? buzzWinText(station) : buzzFoulText(station);
    return won ? tr("%1抢答成功").arg(given) : tr("%1抢答犯规").arg(given);
}

// The clock, cues, state and settings are held by reference and have to outlive the question.
OpenQuestion::OpenQuestion(Clock &clock, CuePlayer &cues, ContestState &state,
                           const ShowSettings &settings, QObject *parent)
    : QObject(parent), m_clock(clock), m_cues(cues), m_state(state), m_settings(settings)
{
}

void OpenQuestion::setQuestionText(const QString &text)
{
    m_questionText = text;
    emit questionChanged();
}

// Sizes and the playback hint depend on the kind only at the moment they are set, so the kind has
// to be known before laidOut() or a new count.
void OpenQuestion::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit questionChanged();
}

int OpenQuestion::tileNumber() const
{
    return m_state.openTileNumber;
}

// Range start and tile both count from 1 while table rows count from 0, hence the 2: range start
// 11 and tile 3 give row 12. A result outside the table is possible, so callers check it before
// reading a cell.
int OpenQuestion::bankRow() const
{
    return m_settings.rangeStart() + tileNumber() - 2;
}

void OpenQuestion::setTableSource(TableSource source)
{
    m_table = std::move(source);
}

double OpenQuestion::countdownStart() const
{
    return m_state.countdownStart;
}

CountdownWarnArmed OpenQuestion::warning() const
{
    return m_state.countdownWarnArmed;
}

QString OpenQuestion::countdownCaption() const
{
    if (m_countdown == Countdown::TimeUp)
        return tr(kTimeUp);
    // Started, the button keeps its caption until the first tick.
    return m_remaining ? countdownText(*m_remaining) : tr(kStartCaption);
}

int OpenQuestion::statusPoints(int textPoints) const
{
    return m_kind == Kind::Text ? textPoints : kBesidePicturePoints;
}

// Puts the label back in the middle each time, but neither shows it nor emits; callers set
// m_statusShown where needed and emit statusChanged() once all members agree.
void OpenQuestion::setStatus(Status status, const QString &text, int points)
{
    m_status = status;
    m_statusText = text;
    m_statusPoints = points;
    m_statusSpot = StatusSpot::Middle;
}

// Idle is the one phase that drops the remaining time. A value in m_remaining therefore means that
// the countdown is not idle, which decidePress() relies on when it stops one by a click.
void OpenQuestion::setCountdown(Countdown phase)
{
    m_countdown = phase;
    if (phase == Countdown::Idle)
        m_remaining.reset();
}

void OpenQuestion::freezeCountdown()
{
    if (m_countdown != Countdown::Running)
        return;
    setCountdown(m_remaining ? Countdown::Stopped : Countdown::Idle);
    emit countdownChanged();
}

// The countdown comes before the hint, because countdownClick() hides a showing hint. The key
// setting is also taken over first, as it picks the hint's wording.
void OpenQuestion::laidOut()
{
    if (m_settings.autoCountdown() && m_autoCountdownDue)
        countdownClick();
    // Spent even when the setting is off, so switching it on later does not start a countdown at
    // the next layout.
    m_autoCountdownDue = false;
    if (m_keysOn != m_settings.keyboardBuzzIn()) {
        m_keysOn = !m_keysOn;
        emit buzzKeysChanged();
    }
    // On an audio-video question each layout replaces the status that was there, so a restored
    // buzz result has to be put in after this call.
    if (m_kind == Kind::Media) {
        setStatus(Status::Hint, tr(m_keysOn ? kHintBuzz : kHintMouse), kHintPoints);
        m_statusShown = true;
        emit statusChanged();
    }
}

// Emits nothing; the caller uses the result to send one statusChanged() together with its own
// changes.
bool OpenQuestion::hideHint()
{
    if (m_status != Status::Hint || !m_statusShown)
        return false;
    m_statusShown = false;
    return true;
}

void OpenQuestion::reveal()
{
    const double now = m_clock.now();
    // The time runs from the last reveal that was accepted, as an ignored one does not move
    // m_revealedAt. With the default of 0 seconds no reveal is ignored.
    if (m_revealedAt && now - *m_revealedAt < m_doubleClickSeconds)
        return;
    m_revealedAt = now;
    const bool hintGoes = hideHint();
    m_cues.playCue(QStringLiteral("正确答案.wav"));
    if (m_statusShown) {
        // The answer takes the middle of the page: the status moves above the countdown.
        m_statusSpot = StatusSpot::AboveCountdown;
        m_statusPoints = kAboveCountdownPoints;
    }
    if (hintGoes || m_statusShown)
        emit statusChanged();

    if (m_kind != Kind::Text) {
        // Written anew at every reveal, in place of the question.
        m_questionText = labelledAnswer(m_state.answerText);
        freezeCountdown();
        emit questionChanged();
    } else if (!m_answerRevealed) {
        // For a text question only the first reveal stops the countdown; one started afterwards
        // runs on through later reveals.
        freezeCountdown();
        m_answerRevealed = true;
        const QuestionTable *table = m_table ? m_table() : nullptr;
        const int row = bankRow();
        // Outside the table the text stays; later reveals only play the cue.
        if (table && row >= 0 && row < table->rowCount()) {
            m_questionText += answerLine(table->cell(row, 5));
            emit questionChanged();
        }
    }
    emit revealed();
}

QString OpenQuestion::correctAnswer() const
{
    if (m_kind != Kind::Text)
        return m_state.answerText;
    const QuestionTable *table = m_table ? m_table() : nullptr;
    const int row = bankRow();
    return table && row >= 0 && row < table->rowCount() ? trimSpaces(table->cell(row, 5))
                                                        : QString();
}

void OpenQuestion::countdownClick()
{
    bool statusMoves = hideHint();
    // Runs for the host's click and also from decidePress(), which sets Won or Fouled beforehand
    // so that the right branch is taken here.
    if (m_statusShown && m_status == Status::Fouled) {
        // After a foul the countdown cannot be started.
        setCountdown(Countdown::Idle);
    } else {
        // A winner's message makes room: it moves above the countdown button.
        if (m_statusShown && m_status == Status::Won) {
            m_statusSpot = StatusSpot::AboveCountdown;
            m_statusPoints = kAboveCountdownPoints;
            statusMoves = true;
        }
        // Only an idle countdown starts. From Running, TimeUp or Stopped a click goes back to
        // Idle, so after a time-up the first click clears the button and the second starts anew.
        if (m_countdown == Countdown::Idle) {
            m_state.countdownWarnArmed = CountdownWarnArmed::Armed;
            m_state.countdownStart = m_clock.now();
            setCountdown(Countdown::Running);
        } else {
            setCountdown(Countdown::Idle);
            m_cues.playCue(kStopCue);
        }
    }
    if (statusMoves)
        emit statusChanged();
    emit countdownChanged();
}

void OpenQuestion::countdownTick()
{
    if (m_countdown != Countdown::Running)
        return;
    const int h =
        remainingHundredths(m_settings.answerSeconds(), m_clock.now() - m_state.countdownStart);
    m_remaining = h;
    if (m_state.countdownWarnArmed == CountdownWarnArmed::Armed && m_settings.countdownWarning() &&
        countdownWarningDue(h, m_settings.warningSeconds())) {
        // Marked as fired before the signal, so that further ticks do not announce the warning
        // again.
        m_state.countdownWarnArmed = CountdownWarnArmed::Fired;
        emit warningDue();
    }
    if (countdownTimeUp(h)) {
        // TimeUp keeps m_remaining. If the warning fell due in this same tick, warningTick() finds
        // the countdown no longer running and starts no loop.
        setCountdown(Countdown::TimeUp);
        m_cues.playCue(QStringLiteral("时间到.wav"));
    }
    emit countdownChanged();
}

void OpenQuestion::warningTick()
{
    m_state.countdownWarnArmed = CountdownWarnArmed::Fired;
    // The loop only starts while the countdown still runs: a time-up, stop or reveal in
    // the 20 ms before this tick must not be followed by an endless warning.
    if (m_settings.countdownWarning() && countdownRunning())
        m_cues.playCue(QStringLiteral("倒计时.wav"), true);
    emit countdownChanged();
}

void OpenQuestion::armBuzzIn()
{
    // Read before the lists are cleared, so the signal goes out only when a note really
    // disappears.
    const bool hadNote = !m_earlyStations.empty() || !m_answered.empty();
    m_earlyStations.clear();
    m_answered.clear();
    m_excluded.fill(false);
    startCount();
    if (hadNote)
        emit buzzNoteChanged();
}

// The station that has just won or fouled counts as used up, although reopenBuzzIn() has yet to
// exclude it. With eleven stations excluded and the twelfth the winner, nobody is left.
bool OpenQuestion::canReopen() const
{
    if (m_status != Status::Won && m_status != Status::Fouled)
        return false;
    for (int station = 1; station <= 12; ++station) {
        if (!m_excluded[station] && station != m_station)
            return true;
    }
    return false;
}

void OpenQuestion::reopenBuzzIn()
{
    if (!canReopen())
        return;
    // Has to come before startCount(), which sets m_station back to 0. Under the exclusion rule
    // the early stations stay excluded, so their list stays as well.
    m_excluded[m_station] = true;
    m_answered.push_back(m_station);
    if (m_earlyRule != EarlyPressRule::Excluded)
        m_earlyStations.clear(); // a lockout is long over
    startCount();
    emit buzzNoteChanged();
}

// Leaves m_excluded and the note's lists alone: armBuzzIn() empties them and reopenBuzzIn()
// carries them over, and that is the whole difference between the two. The press record and
// lockouts start afresh in both cases.
void OpenQuestion::startCount()
{
    if (m_kind != Kind::Text) {
        // The status takes the place of an answer shown above the picture or player.
        m_questionText.clear();
        emit questionChanged();
    }
    setStatus(Status::Count, QStringLiteral("③"), statusPoints(kCountPoints));
    m_statusShown = true;
    m_stage = Stage::Three;
    m_station = 0;
    m_state.buzzSequenceStart = m_clock.now();
    m_counting = true;
    m_armed = true;
    m_openedAt.reset();
    m_presses.clear();
    m_margin.reset();
    m_runnerUp = 0;
    m_lockedUntil.fill(0);
    emit statusChanged();
    emit buzzArmed();
}

void OpenQuestion::buzzTick()
{
    if (!m_counting)
        return; // a foul ended the count
    const double now = m_clock.now();
    const double e = now - m_state.buzzSequenceStart;
    // The stage names the next step, while the digit and cue belong to the one just reached:
    // leaving Three shows ③ and plays 3.wav.
    auto step = [&](Stage next, const QString &digit, const QString &cue) {
        m_stage = next;
        setStatus(Status::Count, digit, statusPoints(kCountPoints));
        emit statusChanged();
        m_cues.playCue(cue);
    };
    // At most one step is taken per tick, so a late tick skips no cue: if the first comes after
    // 1.2 s it plays 3.wav, and the next one plays 2.wav.
    switch (m_stage) {
    case Stage::Three:
        if (e > 0.15)
            step(Stage::Two, QStringLiteral("③"), QStringLiteral("3.wav"));
        break;
    case Stage::Two:
        if (e > 1.15)
            step(Stage::One, QStringLiteral("②"), QStringLiteral("2.wav"));
        break;
    case Stage::One:
        if (e > 2.15)
            step(Stage::Opening, QStringLiteral("①"), QStringLiteral("1.wav"));
        break;
    case Stage::Opening:
        if (e > kOpeningAfter) {
            m_stage = Stage::Open;
            // The opening is the moment of this tick, not the 2.65 s it was due. A press in
            // between is still early, because the audience had not yet seen the opening.
            m_openedAt = now;
            m_cues.playCue(QStringLiteral("start.wav"));
            setStatus(Status::Open, tr(kOpen), statusPoints(kOpenPoints));
            emit statusChanged();
            if (m_kind != Kind::Text && m_settings.keyboardBuzzIn())
                emit playMediaWanted();
        }
        break;
    case Stage::Open:
        break;
    }
}

bool OpenQuestion::press(int station, double secondsAgo)
{
    if (station < 1 || station > 12)
        return false;
    // Timed before anything it sets off (a countdown's stop, the cues).
    const double now = m_clock.now() - qMax(0.0, secondsAgo);
    // A held press is neither recorded nor announced here; that happens once, when judge() gets it
    // back. The result is not yet known, hence false.
    if (m_hold) {
        m_hold(station, now);
        return false;
    }
    const qint64 ms = msFromOpen(now);
    const Outcome outcome = decidePress(station, now);
    m_presses.push_back({station, ms, outcome});
    emit pressed(station, ms, outcome);
    return outcome == Outcome::Won || outcome == Outcome::Foul;
}

// Arriving at 10.050 with a correction of 0.030, a press was made at 10.020; with the opening at
// 10.000 it is recorded as 20 ms, arrival 50 ms and correction 30 ms. A negative correction counts
// as 0, so no press is dated after its arrival.
bool OpenQuestion::judge(int station, double arrivedAt, double correction, bool anomaly)
{
    if (station < 1 || station > 12)
        return false;
    const double made = arrivedAt - qMax(0.0, correction);
    const qint64 ms = msFromOpen(made);
    // Without this test a press left over from before the arming would reach decidePress() during
    // the new count and be taken as an early one.
    const Outcome outcome =
        m_armed && made < m_state.buzzSequenceStart ? Outcome::Ignored : decidePress(station, made);
    m_presses.push_back({station, ms, outcome, msFromOpen(arrivedAt),
                         std::llround(qMax(0.0, correction) * 1000.0), anomaly});
    emit pressed(station, ms, outcome);
    return outcome == Outcome::Won || outcome == Outcome::Foul;
}

// Armed at 100.0 and pressed at 101.65, before the opening due at 102.65, gives -1000.
qint64 OpenQuestion::msFromOpen(double now) const
{
    if (!m_armed)
        return 0;
    const double open = m_openedAt ? *m_openedAt : m_state.buzzSequenceStart + kOpeningAfter;
    return std::llround((now - open) * 1000.0);
}

// The order of the tests matters: an excluded station is turned away before the decided case, so
// it cannot become the runner-up, and the decided case comes before the early-press rules, so a
// late press locks nobody out.
OpenQuestion::Outcome OpenQuestion::decidePress(int station, double now)
{
    if (!m_keysOn || !m_statusShown || m_status == Status::Hint)
        return Outcome::Ignored;
    // Kept out of this question: not a competitor, not even as the runner-up.
    if (m_excluded[station])
        return Outcome::Excluded;
    if (m_status == Status::Won || m_status == Status::Fouled) {
        // The buzz-in has been decided: later presses are only recorded.
        if (station == m_station)
            return Outcome::Ignored;
        // Only the first other station after a win sets the margin, so presses have to be judged
        // in the order they were made.
        if (m_status == Status::Won && !m_margin) {
            m_margin = std::llround((now - m_decidedAt) * 1000.0);
            m_runnerUp = station;
        }
        return Outcome::TooLate;
    }
    // Open, unless the press was made before the opening and only reached us after it.
    const bool open = m_status == Status::Open && (!m_openedAt || now >= *m_openedAt);
    // An early press 2.50 s after arming locks its station until 2.75 s; with the opening at 2.66
    // s a press at 2.70 s is refused. A refused press does not lengthen the lock, while another
    // early one restarts it.
    if (open && m_lockedUntil[station] > now)
        return Outcome::LockedOut;
    if (!open && m_earlyRule != EarlyPressRule::EndsBuzzIn) {
        if (m_earlyRule == EarlyPressRule::Lockout)
            m_lockedUntil[station] = now + kLockoutSeconds;
        else
            m_excluded[station] = true;
        // Under the lockout rule a station can press early several times but is listed once.
        if (std::find(m_earlyStations.begin(), m_earlyStations.end(), station) ==
            m_earlyStations.end()) {
            m_earlyStations.push_back(station);
            emit buzzNoteChanged();
        }
        return Outcome::Early;
    }
    m_decidedAt = now;
    const bool beside = m_kind != Kind::Text;
    m_station = station;
    if (open) {
        // Status and text are set before countdownClick(), which reads the status and emits
        // signals. It moves a winner's message above the countdown, so setStatus() afterwards
        // brings it back to the middle at full size.
        m_status = Status::Won;
        m_statusText = resultText(true, station);
        // A running (or ended) countdown stops, with its stop cue before the win cue.
        if (m_remaining)
            countdownClick();
        setStatus(Status::Won, m_statusText, statusPoints(kResultPoints));
        emit statusChanged();
        m_cues.playCue(QStringLiteral("抢答成功.wav"));
        if (beside)
            emit pauseMediaWanted();
    } else {
        // Pressed before the opening: a foul, and the buzz-in is over.
        m_status = Status::Fouled;
        m_statusText = resultText(false, station);
        // Ends the count, so a later buzzTick() cannot open the buzz-in over the foul. The
        // countdownClick() below sees the foul and clears the countdown without a stop cue.
        m_counting = false;
        if (m_remaining)
            countdownClick();
        setStatus(Status::Fouled, m_statusText, statusPoints(kResultPoints));
        emit statusChanged();
        if (m_cues.soundOn()) {
            m_cues.playCue(QStringLiteral("抢答犯规.wav"));
            if (beside)
                emit pauseMediaWanted();
        }
    }
    return m_status == Status::Won ? Outcome::Won : Outcome::Foul;
}

void OpenQuestion::close(bool seen)
{
    // m_quiet stays set, so when a replaced page is closed once more by its window, that is silent
    // too.
    if (seen && !m_quiet) {
        m_cues.playCue(kStopCue);
        m_state.pageClosedAt = m_clock.now();
    }
    freezeCountdown();
    m_counting = false;
    // close() may be called more than once, but closed() is emitted only the first time.
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
}

// Nothing resumes from here: both phases keep the value on display, and the next click sets the
// countdown back to idle.
void OpenQuestion::restoreCountdown(int hundredths, bool timeUp)
{
    m_remaining = hundredths;
    setCountdown(timeUp ? Countdown::TimeUp : Countdown::Stopped);
    emit countdownChanged();
}

// Zero or a number beyond 12 restores nothing; the limit also keeps m_station a valid index into
// the arrays by station. With status and station set, canReopen() works as after a live result.
void OpenQuestion::restoreBuzzResult(int station)
{
    if (station == 0 || qAbs(station) > 12)
        return;
    m_station = qAbs(station);
    m_armed = true;
    m_counting = false;
    const bool won = station > 0;
    setStatus(won ? Status::Won : Status::Fouled, resultText(won, m_station),
              statusPoints(kResultPoints));
    m_statusShown = true;
    emit statusChanged();
}

void OpenQuestion::replaceQuietly()
{
    // Set before close(), and kept for any later close of the same page.
    m_quiet = true;
    close(false);
}
