#include "show/resume.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

ResumePoint resumePointOf(const std::vector<Journal::Event> &events)
{
    ResumePoint point;
    std::optional<qint64> countdownStart; // a countdown running since then
    // Taken over every event, handled below or not, so a countdown begun at 5000 with the last
    // event at 12500 has run 7500 ms.
    qint64 lastMs = 0;
    for (const Journal::Event &e : events) {
        lastMs = qMax(lastMs, e.monoMs);
        const QJsonObject &f = e.fields;
        if (e.kind == QLatin1String("board")) {
            // Picking a bank rebuilds its board; the picture and media boards are not
            // text boards and leave the bank as it was.
            const QString command = f.value(QStringLiteral("command")).toString();
            if (command == QLatin1String("build") || command == QLatin1String("rebuild") ||
                command == QLatin1String("reset"))
                point.bank = f.value(QStringLiteral("bank")).toString();
        } else if (e.kind == QLatin1String("tile_opened")) {
            const bool text = f.value(QStringLiteral("kind")).toString() == QLatin1String("text");
            // Any other kind of tile gives 0, which makes the tile check further down skip that
            // page's events.
            point.tile = text ? f.value(QStringLiteral("number")).toInt() : 0;
            point.answerShown = false;
            point.countdownHundredths.reset();
            point.timeUp = false;
            point.buzzStation = 0;
            countdownStart.reset();
        } else if (e.kind == QLatin1String("score")) {
            if (f.value(QStringLiteral("reason")).toString() == QLatin1String("undo")) {
                // An undo names no change to look up: it takes back the newest one still standing,
                // and does nothing when none is left.
                if (!point.scores.empty())
                    point.scores.pop_back();
            } else if (const auto change = scoreChangeOf(f)) {
                point.scores.push_back(*change);
            }
        } else if (e.kind == QLatin1String("scores_restored")) {
            // The restored list replaces the changes read so far; appending would count them
            // twice.
            point.scores.clear();
            for (const QJsonValue &c : f.value(QStringLiteral("changes")).toArray())
                if (const auto change = scoreChangeOf(c.toObject()))
                    point.scores.push_back(*change);
        } else if (point.tile == 0) {
            // The branches above must stay ahead of this test, since boards and scores change with
            // no page open. Those below describe the open text page.
            continue;
        } else if (e.kind == QLatin1String("page_closed")) {
            point.tile = 0;
        } else if (e.kind == QLatin1String("answer_shown")) {
            point.answerShown = true;
        } else if (e.kind == QLatin1String("countdown_started")) {
            countdownStart = e.monoMs;
            point.timeUp = false;
        } else if (e.kind == QLatin1String("countdown_time_up") ||
                   e.kind == QLatin1String("countdown_stopped")) {
            countdownStart.reset();
            // Stopped by the host the button shows its caption again: no value to show.
            point.countdownHundredths.reset();
            if (f.contains(QStringLiteral("remaining_hundredths")))
                point.countdownHundredths = f.value(QStringLiteral("remaining_hundredths")).toInt();
            point.timeUp = e.kind == QLatin1String("countdown_time_up");
        } else if (e.kind == QLatin1String("show_resumed")) {
            // A page put back after an earlier break, as it stood then.
            point.buzzStation = f.value(QStringLiteral("buzz")).toInt();
            point.countdownHundredths.reset();
            if (f.contains(QStringLiteral("remaining_hundredths")))
                point.countdownHundredths = f.value(QStringLiteral("remaining_hundredths")).toInt();
            point.timeUp = f.value(QStringLiteral("time_up")).toBool();
        } else if (e.kind == QLatin1String("buzz_armed")) {
            point.buzzStation = 0;
        } else if (e.kind == QLatin1String("buzz_press")) {
            const QString outcome = f.value(QStringLiteral("outcome")).toString();
            const int station = f.value(QStringLiteral("station")).toInt();
            if (outcome == QLatin1String("won"))
                point.buzzStation = station;
            else if (outcome == QLatin1String("foul"))
                point.buzzStation = -station;
        }
    }
    // A tile number means nothing without the bank its board came from. Dropping it also drops the
    // running countdown, but the scores stay.
    if (point.bank.isEmpty())
        point.tile = 0;
    // A countdown still running when the show broke off: it stopped where the journal last
    // heard of the show.
    if (point.tile && countdownStart)
        point.countdownRunningMs = lastMs - *countdownStart;
    return point;
}

std::optional<qint64> showToOffer(const std::vector<Journal::ShowRow> &shows,
                                  const std::vector<Journal::Event> &resumeEvents, qint64 current,
                                  const std::function<bool(qint64 show)> &recordedSomething)
{
    QSet<qint64> settled, started, decided;
    for (const Journal::Event &e : resumeEvents) {
        const qint64 from = e.fields.value(QStringLiteral("from_show")).toInteger();
        if (e.kind == QLatin1String("resume_decided")) {
            settled.insert(from);
            decided.insert(e.show);
        } else if (e.kind == QLatin1String("resume_started")) {
            started.insert(e.show);
        }
    }
    for (auto it = shows.rbegin(); it != shows.rend(); ++it) {
        if (it->id == current)
            continue;
        // Whatever came before a settled show was dealt with then.
        if (settled.contains(it->id))
            return std::nullopt;
        if (started.contains(it->id) && !decided.contains(it->id))
            continue;
        // A start that recorded nothing (stopped at the question, say) hides nothing.
        if (!recordedSomething(it->id))
            continue;
        // A show the host ran to its clean end came after whatever broke before it.
        return it->ended ? std::nullopt : std::optional<qint64>(it->id);
    }
    return std::nullopt;
}
