/*
 * Rebuilds an account of past shows from journal events and words its parts for display.
 * buildShowReports() goes through the events once, in order, begins a new report when the show
 * number changes, and applies each event to the show, to the page open at that point or to the
 * stack of standing score changes. Question texts are in the journal only as hashes, so Banks and
 * fileCaption() look in the folders as they are now and accept a text only when its hash matches.
 * The functions after it turn the results into translated captions and ranked lists.
 */
#include "show/report.h"

#include "questions/bankfile.h"
#include "questions/questiontable.h"
#include "show/question.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <optional>

namespace
{

// Must give the same string as the recorder does for tile_opened: UTF-8 bytes, SHA-256, lower-case
// hex. Any difference and no question would be found again.
QString sha256(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Drops the milliseconds. A time that does not parse is passed on as it was written, so it still
// shows in the report.
QString wallText(const QString &wall)
{
    const QDateTime t = QDateTime::fromString(wall, Qt::ISODateWithMs);
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : wall;
}

// Each kind of question with its folder, which is also its name in the report.
std::optional<QString> kindFolder(const QString &kind)
{
    static const std::pair<const char *, const char16_t *> kinds[] = {{"text", u"文字题"},
                                                                      {"picture", u"图片题"},
                                                                      {"media", u"音视频题"},
                                                                      {"custom", u"自定义题"}};
    for (const auto &[name, folder] : kinds) {
        if (kind == QLatin1String(name))
            return QString::fromUtf16(folder);
    }
    return std::nullopt;
}

// An unknown kind falls back to the text folder. For fileCaption() that is harmless: without a
// matching hash it returns an empty string.
QString folderOf(const QString &kind)
{
    return kindFolder(kind).value_or(QStringLiteral("文字题"));
}

// The banks of 文字题 as they are now, each read once.
class Banks
{
public:
    explicit Banks(const QString &root) : m_folder(QDir(root).filePath(QStringLiteral("文字题"))) {}

    // Null when the file is missing or unreadable.
    const QuestionTable *table(const QString &name)
    {
        // A bank that could not be read is kept as a null entry, so it too is tried once and not
        // again for each tile. The tables live on the heap, so a pointer handed out stays good
        // while this object lives, even when the hash grows.
        auto it = m_tables.find(name);
        if (it == m_tables.end()) {
            std::shared_ptr<QuestionTable> table;
            // The name comes from the journal and becomes part of a path, so it has to pass
            // isPlainBankName() before it is joined to the folder.
            if (!name.isEmpty() && isPlainBankName(name)) {
                const BankFileRead read = readBankFile(QDir(m_folder).filePath(name));
                if (read.text && !read.unreadableWorkbook)
                    table = std::make_shared<QuestionTable>(buildQuestionTable(*read.text));
            }
            it = m_tables.insert(name, table);
        }
        return it->get();
    }

private:
    QString m_folder;
    QHash<QString, std::shared_ptr<QuestionTable>> m_tables;
};

// The file behind a picture, media or custom tile: the caption the board showed is known
// only by its hash, so the folder's names are tried against it.
QString fileCaption(const QString &root, const QString &kind, const QString &hash)
{
    const QDir folder(QDir(root).filePath(folderOf(kind)));
    for (const QFileInfo &f : folder.entryInfoList(QDir::Files, QDir::Name)) {
        // The hash may be of the name with or without its extension, so both are tried. Only the
        // last suffix is cut: "a.b.mp3" is tried as "a.b.mp3" and "a.b". Files come sorted by name
        // and the first match is taken.
        for (const QString &name : {f.fileName(), f.completeBaseName()})
            if (sha256(name) == hash)
                return name;
    }
    return QString();
}

// Needs q.bank set beforehand. In a row, cells 0 to 4 are the options, 5 is the answer and 6 the
// question.
void fillText(ReportQuestion &q, Banks &banks, int row, const QString &hash)
{
    const QuestionTable *table = banks.table(q.bank);
    // The cell is hashed untrimmed, as the tile was recorded, and trimmed only afterwards. A
    // question that has moved to another row also counts as changed, since no other row is
    // searched.
    if (!table || row < 0 || row >= table->rowCount() || sha256(table->cell(row, 6)) != hash) {
        q.bankChanged = true;
        return;
    }
    q.question = table->cell(row, 6).trimmed();
    q.answer = table->cell(row, 5).trimmed();
    for (int c = 0; c < 5; ++c)
        q.options.append(table->cell(row, c).trimmed());
    // Only blanks at the end go. "x", "y" and three blanks leave two options, but a blank between
    // two filled cells stays, so that later options keep their letters.
    while (!q.options.isEmpty() && q.options.back().isEmpty())
        q.options.removeLast();
}

// A score event: a change made on the open page (or the scoreboard), one taken back, or
// the changes a show put back after a break brought with it.
void takeScore(ShowReport &r, const Journal::Event &e, ReportQuestion *open,
               std::vector<std::pair<ScoreChange, int>> &stack)
{
    // Stations count from 1 and totals from 0, so the station must be at least 1. A sign of -1
    // takes a change back.
    auto add = [&r](const ScoreChange &c, int sign) {
        r.totals[size_t(c.station - 1)] += sign * c.delta;
    };
    // The list replaces what was counted so far instead of adding to it. With 10 and 5 on the
    // stack and the same two in the list, the total goes from 15 to 0 and back to 15, not to 30.
    if (e.kind == QLatin1String("scores_restored")) {
        for (const auto &[change, question] : stack)
            add(change, -1);
        stack.clear();
        for (const QJsonValue &v : e.fields.value(QStringLiteral("changes")).toArray())
            if (const auto change = scoreChangeOf(v.toObject())) {
                // Restored changes belong to no question here (-1), so undoing one later alters
                // the totals alone.
                stack.emplace_back(*change, -1);
                add(*change, 1);
            }
        return;
    }
    // An undo always means the latest standing change; the turned-round delta in the event is not
    // read. With nothing standing it is ignored.
    if (e.fields.value(QStringLiteral("reason")).toString() == QLatin1String("undo")) {
        if (stack.empty())
            return;
        // Without a reference in the binding this is a copy, so it outlives the pop_back() below.
        const auto [change, question] = stack.back();
        stack.pop_back();
        add(change, -1);
        if (question >= 0) {
            auto &points = r.questions[size_t(question)].points;
            // Searched from the back, so that of two equal entries the later one goes.
            for (auto it = points.rbegin(); it != points.rend(); ++it)
                if (it->first == change.station && it->second == change.delta) {
                    // erase() needs a forward iterator, and base() of a reverse iterator points
                    // one element further on. With three entries and it on the last, it.base() is
                    // the end, while std::next(it).base() is the last entry.
                    points.erase(std::next(it).base());
                    break;
                }
        }
        return;
    }
    const auto change = scoreChangeOf(e.fields);
    if (!change)
        return;
    int question = -1;
    // A manual change counts in the totals but is not listed under the open question.
    if (open && change->reason != ScoreChange::Reason::Manual) {
        // Kept as an index, not a pointer, because r.questions may move its elements when the next
        // tile is added.
        question = int(open - r.questions.data());
        open->points.emplace_back(change->station, change->delta);
    }
    stack.emplace_back(*change, question);
    add(*change, 1);
}

} // namespace

// Expects the events of a show together and in the order they were written, since bank, open page
// and score stack carry over from one event to the next.
std::vector<ShowReport> buildShowReports(const std::vector<Journal::Event> &events,
                                         const QString &installRoot)
{
    std::vector<ShowReport> reports;
    Banks banks(installRoot);
    QString bank;
    // Points to the last element of the current report's questions. It is set anew after each
    // push_back(), which may move them, and cleared when a new show begins.
    ReportQuestion *open = nullptr;
    // The score changes that stand, each with the question it was made on (-1: none).
    std::vector<std::pair<ScoreChange, int>> scoreStack;
    auto field = [](const Journal::Event &e, const char *name) {
        return e.fields.value(QLatin1String(name));
    };
    for (const Journal::Event &e : events) {
        // Only the latest report is compared, so a show number that returns after another one
        // begins a second report.
        if (reports.empty() || reports.back().show != e.show) {
            reports.push_back({});
            reports.back().show = e.show;
            reports.back().started = wallText(e.wall);
            bank.clear();
            open = nullptr;
            scoreStack.clear();
        }
        ShowReport &r = reports.back();
        const QString &kind = e.kind;
        if (kind == QLatin1String("show_ended")) {
            r.ended = wallText(e.wall);
        } else if (kind == QLatin1String("bank_chosen") || kind == QLatin1String("board")) {
            // The two events name the bank in different fields. An empty name leaves the bank as
            // it was.
            const QString name =
                field(e, kind == QLatin1String("board") ? "bank" : "name").toString().trimmed();
            if (!name.isEmpty()) {
                bank = name;
                if (!r.banks.contains(name))
                    r.banks.append(name);
            }
        } else if (kind == QLatin1String("tile_opened")) {
            ReportQuestion q;
            q.kind = field(e, "kind").toString();
            q.tile = field(e, "number").toInt();
            const QString hash = field(e, "question_sha256").toString();
            if (q.kind == QLatin1String("text")) {
                q.bank = bank;
                // A missing row becomes -1, which fillText() rejects, whereas a plain toInt()
                // would make it row 0, a real row.
                fillText(q, banks, field(e, "row").toInt(-1), hash);
            } else {
                q.question = fileCaption(installRoot, q.kind, hash);
            }
            r.questions.push_back(q);
            // The new page takes over even when no page_closed came for the last one.
            open = &r.questions.back();
        } else if (kind == QLatin1String("page_closed")) {
            // From here on score events still reach the totals, but with no question to list them
            // under.
            open = nullptr;
        } else if (kind == QLatin1String("score_setup")) {
            // The last setup wins, so the whole report uses the names as they were saved last.
            r.scoreSetup = scoreSetupOf(e.fields);
        } else if (kind == QLatin1String("score") || kind == QLatin1String("scores_restored")) {
            r.scored = true;
            takeScore(r, e, open, scoreStack);
        } else if (kind == QLatin1String("random_pick")) {
            r.picks.push_back({field(e, "ticks").toInt(), field(e, "tile").toInt()});
        } else if (kind == QLatin1String("lot_drawn")) {
            r.lots.push_back({field(e, "number").toString(), field(e, "smallest").toDouble(),
                              field(e, "largest").toDouble()});
        } else if (open) {
            // The remaining kinds concern the open page and are skipped when there is none; an
            // unknown kind changes nothing.
            ReportQuestion &q = *open;
            // Undefined when the field is missing, which differs from a recorded 0.
            const QJsonValue left = field(e, "remaining_hundredths");
            if (kind == QLatin1String("answer_shown")) {
                q.answerShown = true;
            } else if (kind == QLatin1String("countdown_started")) {
                q.countdown = ReportQuestion::Countdown::Running;
                q.remainingHundredths.reset();
            } else if (kind == QLatin1String("countdown_time_up")) {
                q.countdown = ReportQuestion::Countdown::TimeUp;
                q.remainingHundredths = 0;
            } else if (kind == QLatin1String("countdown_stopped")) {
                // Without a time it is the countdown put back to its start (the page
                // closing): what it showed before stands.
                if (!left.isUndefined()) {
                    q.countdown = ReportQuestion::Countdown::Stopped;
                    q.remainingHundredths = left.toInt();
                } else if (q.countdown == ReportQuestion::Countdown::Running) {
                    // Only a running countdown is changed here. One stopped at 345 keeps its 345,
                    // and one whose time was up stays that way.
                    q.countdown = ReportQuestion::Countdown::Stopped;
                }
            } else if (kind == QLatin1String("buzz_press")) {
                const int station = field(e, "station").toInt();
                const QString outcome = field(e, "outcome").toString();
                if (outcome == QLatin1String("won")) {
                    q.winner = station;
                } else if (outcome == QLatin1String("foul") || outcome == QLatin1String("early")) {
                    // A station locked out may press early again: it fouled once.
                    if (std::find(q.fouls.begin(), q.fouls.end(), station) == q.fouls.end())
                        q.fouls.push_back(station);
                } else if (outcome == QLatin1String("too_late") && !q.marginMs) {
                    // The first late press that carries a margin sets margin and runner-up
                    // together; later ones are skipped because marginMs is then set.
                    const QJsonValue margin = field(e, "margin_ms");
                    if (!margin.isUndefined()) {
                        q.marginMs = qint64(margin.toDouble());
                        q.runnerUp = station;
                    }
                }
            } else if (kind == QLatin1String("show_resumed")) {
                // The page of the broken-off show, put back as it stood.
                if (const int station = field(e, "buzz").toInt())
                    q.winner = station;
                // Time up goes before a recorded remaining time, so the two cannot both apply.
                if (field(e, "time_up").toBool()) {
                    q.countdown = ReportQuestion::Countdown::TimeUp;
                    q.remainingHundredths = 0;
                } else if (!left.isUndefined()) {
                    q.countdown = ReportQuestion::Countdown::Stopped;
                    q.remainingHundredths = left.toInt();
                }
            }
        }
    }
    return reports;
}

// Index 0 is A. At index 1, "B. red" is kept as it is and "red" becomes "B、red". Only the letter
// of its own place counts, so "A. red" there becomes "B、A. red".
QString optionLine(int index, const QString &option)
{
    const QChar letter = QLatin1Char(char('A' + index));
    const QString text = option.trimmed();
    if (text.size() >= 2) {
        // The letter, half or full width, either case, then a mark that ends it.
        QChar first = text[0];
        // Full-width letters are brought to ASCII by their distance from the first one: 0xFF22 -
        // 0xFF21 + 'A' gives 'B'.
        if (first.unicode() >= 0xFF21 && first.unicode() <= 0xFF3A)
            first = QChar(first.unicode() - 0xFF21 + 'A');
        else if (first.unicode() >= 0xFF41 && first.unicode() <= 0xFF5A)
            first = QChar(first.unicode() - 0xFF41 + 'A');
        // A blank of either width counts as a mark too, so "B red" at index 1 is kept.
        static const QString marks = QStringLiteral(".．、,，:：)）] 　");
        if (first.toUpper() == letter && marks.contains(text[1]))
            return text;
    }
    // The text is put in last, so a "%1" inside an option is not taken for a place to fill.
    return QCoreApplication::translate("ContestReport", "%1、%2").arg(letter).arg(text);
}

// names may be null. The range is checked before the array is indexed, and whatever fails a check,
// a blank name included, gives the plain form, such as "F3".
QString stationName(int station, const ScoreSetup *names)
{
    if (names && names->enabled && station >= 1 && station <= ScoreSetup::kStations &&
        !names->names[size_t(station - 1)].trimmed().isEmpty())
        return names->stationName(station);
    return QStringLiteral("F%1").arg(station);
}

QString kindCaption(const QString &kind)
{
    // The macro only marks the captions for the translation tools; the lookup happens at each
    // call, in the language then installed. An unknown kind is returned as it came.
    static const char *const captions[][2] = {{"text", QT_TRANSLATE_NOOP("Report", "文字题")},
                                              {"picture", QT_TRANSLATE_NOOP("Report", "图片题")},
                                              {"media", QT_TRANSLATE_NOOP("Report", "音视频题")},
                                              {"custom", QT_TRANSLATE_NOOP("Report", "自定义题")}};
    for (const auto &[name, caption] : captions) {
        if (kind == QLatin1String(name))
            return QCoreApplication::translate("Report", caption);
    }
    return kind;
}

// Empty unless both are known: a winner put back by show_resumed brings no margin with it.
QString marginText(const ReportQuestion &q, const ScoreSetup *names)
{
    if (!q.winner || !q.marginMs)
        return QString();
    return QCoreApplication::translate("Report", "领先 %1 %2 毫秒")
        .arg(stationName(q.runnerUp, names))
        .arg(*q.marginMs);
}

// Stations come in the order of their first foul, each once, as buildShowReports() collected them.
QString foulsText(const ReportQuestion &q, const ScoreSetup *names)
{
    QStringList parts;
    for (int station : q.fouls)
        parts.append(QCoreApplication::translate("Report", "%1 犯规").arg(stationName(station, names)));
    return listedItems(parts);
}

QString countdownResultText(const ReportQuestion &q)
{
    switch (q.countdown) {
    case ReportQuestion::Countdown::None:
        return QString();
    case ReportQuestion::Countdown::Running:
        return QCoreApplication::translate("Report", "计时中");
    case ReportQuestion::Countdown::TimeUp:
        return QCoreApplication::translate("Report", "时间到");
    case ReportQuestion::Countdown::Stopped:
        break;
    }
    // Happens when a running countdown was put back without a time, since starting it had cleared
    // the earlier one.
    if (!q.remainingHundredths)
        return QCoreApplication::translate("Report", "已停止");
    const int h = *q.remainingHundredths;
    // The hundredths are padded to two digits: 905 gives 9.05, where an unpadded 5 would read as
    // 9.5.
    return QCoreApplication::translate("Report", "停在 %1.%2 秒")
        .arg(h / 100)
        .arg(h % 100, 2, 10, QLatin1Char('0'));
}

QString bankChangedText()
{
    return QCoreApplication::translate("Report", "（题库已改动）");
}

// An empty end means that no show_ended event was read for this show.
QString showTitle(const ShowReport &report)
{
    const QString ended = report.ended.isEmpty()
                              ? QCoreApplication::translate("Report", "未正常结束")
                              : QCoreApplication::translate("Report", "%1 结束").arg(report.ended);
    // The number fills %1 first; then both times go in with one call, so that a percent sign in an
    // unparsed time is not taken for a place to fill.
    return QCoreApplication::translate("Report", "第 %1 场比赛：%2 开始，%3")
        .arg(report.show)
        .arg(report.started, ended);
}

QString pointsText(const ReportQuestion &q, const ShowReport &report)
{
    QStringList parts;
    // A negative number brings its own sign, a positive one gets a plus, and 0 stands bare.
    for (const auto &[station, delta] : q.points)
        parts.append(report.scoreSetup.stationName(station) + u' ' +
                     (delta > 0 ? QStringLiteral("+%1").arg(delta) : QString::number(delta)));
    return listedItems(parts);
}

// Pairs of station and total, highest first. The sort is stable, so equal totals keep the order of
// shownStationsOf(): with 30, 50 and 30 the second leads and the first stays ahead of the third.
std::vector<std::pair<int, int>> rankedTotals(const ShowReport &report)
{
    std::vector<std::pair<int, int>> out;
    for (int s : shownStationsOf(report.scoreSetup, report.totals))
        out.emplace_back(s, report.totals[size_t(s - 1)]);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    return out;
}

// Pairs of team index, from 0, and total. A station whose teamOf() matches no team adds to none,
// and a team without stations is still listed, with 0.
std::vector<std::pair<int, int>> rankedTeamTotals(const ShowReport &report)
{
    std::vector<std::pair<int, int>> out;
    for (int t = 0; t < int(report.scoreSetup.teams.size()); ++t) {
        int total = 0;
        for (int s = 1; s <= ScoreSetup::kStations; ++s)
            if (report.scoreSetup.teamOf(s) == t)
                total += report.totals[size_t(s - 1)];
        out.emplace_back(t, total);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    return out;
}
