/*
 * Turns the signals of a running show into journal events. The constructor notes the start and
 * connects the show, its settings, lots, scores and cues for as long as the recorder lives, while
 * follow() does the same for one open question at a time. The handlers append their fields
 * straight to the journal, so little state is kept: the followed question, its last countdown
 * phase, and whether its closing and the show's end are already written. When the journal
 * restarts, snapshot() writes the standing board and scores again so that the new file can be read
 * alone.
 */
#include "show/recorder.h"

#include "show/boardstate.h"
#include "show/cueplayer.h"
#include "show/journal.h"
#include "show/lotdrawing.h"
#include "show/question.h"
#include "show/scores.h"
#include "show/settings.h"
#include "show/show.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace
{

// Lower-case hex. The report hashes its candidate texts into the same form and compares the
// strings, so the two must stay alike.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Text leaves the switch and takes the last line. There is no default label, so a compiler that
// warns about switches can point out a kind added later.
QString kindName(OpenQuestion::Kind kind)
{
    switch (kind) {
    case OpenQuestion::Kind::Picture:
        return QStringLiteral("picture");
    case OpenQuestion::Kind::Media:
        return QStringLiteral("media");
    case OpenQuestion::Kind::Text:
        break;
    }
    return QStringLiteral("text");
}

} // namespace

ShowRecorder::ShowRecorder(Show &show, Journal &journal, QObject *parent)
    : QObject(parent), m_show(show), m_journal(journal)
{
    // Appended before any signal is connected, so it stands ahead of whatever the handlers below
    // write.
    m_journal.append(QStringLiteral("show_started"),
                     {{QStringLiteral("home"), m_show.dir().root()}});

    connect(&show, &Show::ending, this, &ShowRecorder::end);
    connect(&show.settingsObject(), &ShowSettings::saved, this,
            [this](const QMap<QString, QString> &values) {
                // The saved values become an object of their own under "values", so a setting's
                // name cannot clash with a field of the event.
                QJsonObject written;
                for (auto it = values.begin(); it != values.end(); ++it)
                    written.insert(it.key(), it.value());
                m_journal.append(QStringLiteral("settings_saved"),
                                 {{QStringLiteral("values"), written}});
            });
    connect(&show, &Show::bankChanged, this, &ShowRecorder::bankChosen);
    connect(&show, &Show::boardNoted, this, &ShowRecorder::noteBoard);
    connect(&journal, &Journal::restarted, this, &ShowRecorder::snapshot);
    // The question goes in as a hash, not as text. The report finds the wording again by hashing
    // the bank cell or the file names it has at hand.
    connect(&show, &Show::tileOpened, this,
            [this](const QString &kind, int number, int row, const QString &question) {
                m_journal.append(QStringLiteral("tile_opened"),
                                 {{QStringLiteral("kind"), kind},
                                  {QStringLiteral("number"), number},
                                  {QStringLiteral("row"), row},
                                  {QStringLiteral("question_sha256"), sha256(question.toUtf8())}});
            });
    connect(&show, &Show::questionOpened, this, &ShowRecorder::follow);
    connect(&show, &Show::pickNoted, this, [this](int ticks, int tile) {
        m_journal.append(QStringLiteral("random_pick"),
                         {{QStringLiteral("ticks"), ticks}, {QStringLiteral("tile"), tile}});
    });
    // One signal serves both events; the flag picks the name.
    connect(&show, &Show::mediaNoted, this, [this](const QString &path, bool playing) {
        m_journal.append(playing ? QStringLiteral("media_played") : QStringLiteral("media_paused"),
                         {{QStringLiteral("file"), path}});
    });
    // "number" holds the caption as a string, while the two limits stay numeric; the report reads
    // them back the same way.
    connect(&show.lots(), &LotDrawing::lotDrawn, this,
            [this](const QString &caption, double smallest, double largest) {
                m_journal.append(QStringLiteral("lot_drawn"),
                                 {{QStringLiteral("number"), caption},
                                  {QStringLiteral("smallest"), smallest},
                                  {QStringLiteral("largest"), largest}});
            });
    followScores();
    connect(&show.cues(), &CuePlayer::cuePlayed, this, [this](const QString &file, bool looped) {
        m_journal.append(QStringLiteral("cue"),
                         {{QStringLiteral("file"), file}, {QStringLiteral("looped"), looped}});
    });
}

// Takes the layout from the settings at the moment of the call, so they must already hold the new
// board when boardNoted is emitted.
void ShowRecorder::noteBoard(const QString &command)
{
    ShowSettings &s = m_show.settings();
    m_journal.append(QStringLiteral("board"),
                     {{QStringLiteral("command"), command},
                      {QStringLiteral("bank"), s.currentBankName().trimmed()},
                      {QStringLiteral("columns"), s.boardColumns()},
                      {QStringLiteral("rows"), s.boardRows()},
                      {QStringLiteral("range_start"), s.rangeStart()},
                      {QStringLiteral("range_end"), s.rangeEnd()}});
}

void ShowRecorder::snapshot()
{
    // A fresh journal file in the middle of the show: where the show stands, so that a
    // crash from here on can still be put back.
    m_journal.append(QStringLiteral("show_started"), {{QStringLiteral("home"), m_show.dir().root()},
                                                      {QStringLiteral("continued"), true}});
    // Without a chosen bank no board event is written. "rebuild" is the command given for a board
    // that already stands.
    if (!m_show.settings().currentBankName().trimmed().isEmpty())
        noteBoard(QStringLiteral("rebuild"));
    Scores &scores = m_show.scores();
    if (scores.enabled())
        m_journal.append(QStringLiteral("score_setup"), scoreSetupFields(scores.setup()));
    QJsonArray changes;
    for (const ScoreChange &c : scores.changes())
        changes.append(scoreChangeFields(c));
    // The changes go in even when scores are off now; only an empty list is left out. Should the
    // report have counted these changes earlier in the same show, takeScore() first takes the old
    // ones off, so nothing counts twice.
    if (!changes.isEmpty())
        m_journal.append(QStringLiteral("scores_restored"), {{QStringLiteral("changes"), changes}});
}

void ShowRecorder::end()
{
    if (m_ended)
        return;
    // Raised before the call, so that a second end(), even one reached from inside endShow(),
    // returns at once.
    m_ended = true;
    m_journal.endShow();
}

void ShowRecorder::followScores()
{
    // The names and teams the report gives the stations: as they stand when the show
    // starts with scores on, and whenever the host saves them.
    Scores &scores = m_show.scores();
    // scores is itself a reference, so the capture leads to the Scores object and not to a local
    // that is gone when this function returns. That object also sends the signals, so it exists
    // whenever they fire.
    auto setup = [this, &scores] {
        m_journal.append(QStringLiteral("score_setup"), scoreSetupFields(scores.setup()));
    };
    if (scores.enabled())
        setup();
    // enabled() is not asked here: a setup changed while scores are off is written too.
    connect(&scores, &Scores::setupChanged, this, setup);
    // An undo is an event of its own: the change taken back, its delta turned round.
    connect(&scores, &Scores::changed, this, [this](const ScoreChange &change, bool undone) {
        QJsonObject fields = scoreChangeFields(change);
        if (undone) {
            // insert() overwrites a field of the same name. A change of 10 taken back is written
            // with delta -10 and reason "undo"; the report goes by the reason and removes its
            // latest standing change.
            fields.insert(QStringLiteral("delta"), -change.delta);
            fields.insert(QStringLiteral("reason"), QStringLiteral("undo"));
        }
        m_journal.append(QStringLiteral("score"), fields);
    });
    // A show put back after a break: every change it had, so that a second break finds
    // them here.
    connect(&scores, &Scores::restored, this, [this, &scores] {
        QJsonArray changes;
        for (const ScoreChange &c : scores.changes())
            changes.append(scoreChangeFields(c));
        // Written even when the list is empty, unlike in snapshot(): on this event the report
        // drops the changes it had counted, and an empty list leaves none.
        m_journal.append(QStringLiteral("scores_restored"), {{QStringLiteral("changes"), changes}});
    });
}

// The hash is over the raw bytes of the source file, while the number of questions comes from the
// table the show has loaded.
void ShowRecorder::bankChosen()
{
    ShowSettings &s = m_show.settings();
    QFile file(s.bankSourcePath());
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    m_journal.append(QStringLiteral("bank_chosen"),
                     {{QStringLiteral("name"), s.currentBankName().trimmed()},
                      {QStringLiteral("sha256"), bytes.isEmpty() ? QString() : sha256(bytes)},
                      {QStringLiteral("questions"), m_show.bankTable().rowCount()}});
}

// Null is allowed: it ends the following of the last question and starts no other.
void ShowRecorder::follow(OpenQuestion *question)
{
    // m_question is a QPointer and turns null when the question is deleted, so no dead object is
    // touched. The lambdas below have this recorder as their context, so this one call removes
    // them all; without it a question followed twice would write each event twice.
    if (m_question)
        disconnect(m_question, nullptr, this, nullptr);
    m_question = question;
    // Idle is the phase to compare with first, so a countdown that starts on this question counts
    // as a change and is written.
    m_countdownPhase = int(OpenQuestion::Countdown::Idle);
    m_closeRecorded = false;
    if (!question)
        return;
    // The tile number is asked for when a signal fires, not now. The bare pointer is good then,
    // since the question itself is the sender.
    auto tile = [question] {
        return QJsonObject{{QStringLiteral("tile"), question->tileNumber()}};
    };
    connect(question, &OpenQuestion::revealed, this,
            [this, tile] { m_journal.append(QStringLiteral("answer_shown"), tile()); });
    connect(question, &OpenQuestion::countdownChanged, this, [this, question] {
        // Every tick changes the time shown; only a change of phase is an event.
        const int phase = int(question->countdown());
        if (phase == m_countdownPhase)
            return;
        m_countdownPhase = phase;
        const char *kind = nullptr;
        switch (question->countdown()) {
        case OpenQuestion::Countdown::Running:
            kind = "countdown_started";
            break;
        case OpenQuestion::Countdown::TimeUp:
            kind = "countdown_time_up";
            break;
        // Both phases share one name, so going from Running to Stopped and then to Idle writes two
        // events. The report tells them apart by whether a remaining time is there.
        case OpenQuestion::Countdown::Stopped:
        case OpenQuestion::Countdown::Idle:
            kind = "countdown_stopped";
            break;
        }
        QJsonObject fields{{QStringLiteral("tile"), question->tileNumber()}};
        // The field is left out when there is no time; a reader must not take that for 0.
        if (const auto left = question->remaining())
            fields.insert(QStringLiteral("remaining_hundredths"), *left);
        m_journal.append(QLatin1String(kind), fields);
    });
    connect(question, &OpenQuestion::warningDue, this,
            [this, tile] { m_journal.append(QStringLiteral("countdown_warned"), tile()); });
    connect(question, &OpenQuestion::buzzArmed, this,
            [this, tile] { m_journal.append(QStringLiteral("buzz_armed"), tile()); });
    connect(question, &OpenQuestion::pressed, this,
            [this, question](int station, qint64 ms, OpenQuestion::Outcome outcome) {
                // Indexed by the number of the outcome, so the order must match
                // OpenQuestion::Outcome, and an outcome added there needs its name here. The
                // report compares these very words.
                const char *names[] = {"won",   "foul",       "too_late", "ignored",
                                       "early", "locked_out", "excluded"};
                QJsonObject fields{{QStringLiteral("tile"), question->tileNumber()},
                                   {QStringLiteral("station"), station},
                                   {QStringLiteral("ms"), ms},
                                   {QStringLiteral("outcome"), QLatin1String(names[int(outcome)])}};
                // A phone's press: when it arrived, and its correction for the network.
                if (const OpenQuestion::Press &p = question->presses().back(); p.arrivalMs) {
                    // back() is taken to be the press just signalled, so the question must add it
                    // to presses() before it emits pressed.
                    fields.insert(QStringLiteral("arrival_ms"), *p.arrivalMs);
                    fields.insert(QStringLiteral("correction_ms"), p.correctionMs);
                    if (p.networkAnomaly)
                        fields.insert(QStringLiteral("network"), QStringLiteral("网络异常"));
                }
                // With the winner, the lead over the next station, once there is one.
                if (outcome == OpenQuestion::Outcome::TooLate)
                    if (const auto margin = question->winnerMargin())
                        fields.insert(QStringLiteral("margin_ms"), *margin);
                m_journal.append(QStringLiteral("buzz_press"), fields);
            });
    connect(question, &OpenQuestion::closed, this, [this, question] {
        if (m_closeRecorded)
            return;
        // One page_closed for a followed question, however often closed is emitted; follow()
        // clears the flag for the next.
        m_closeRecorded = true;
        m_journal.append(QStringLiteral("page_closed"),
                         {{QStringLiteral("tile"), question->tileNumber()},
                          {QStringLiteral("kind"), kindName(question->kind())}});
    });
}
