/*
 * Keeps the score of a show and its setup: points, wrong-answer rule, teams and station names. The
 * setup is stored as TAB-separated text in the install folder and can also be turned into JSON
 * fields and back. Scores are a list of changes, and totals are summed from it on request, so
 * undoing means dropping the last entry. A second list of the same length remembers which question
 * a change was made on, and both must grow and shrink together.
 */
#include "show/scores.h"

#include "common/installdir.h"
#include "common/textfile.h"
#include "questions/questiontable.h"
#include "show/question.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace
{

const char kSetupFile[] = "data/jifen.txt";

bool isColour(const QString &text)
{
    // Exactly six digits: "#1a2B3c" passes, "#fff" does not. Being static, the pattern is built
    // once.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return hex.match(text).hasMatch();
}

// A name as the file can hold it: one line, no TAB, no surrounding blanks.
QString cleanName(QString name)
{
    // A TAB or line break inside a name would split its line into wrong fields on reading. They
    // become blanks before the trim, so those at the ends vanish.
    for (QChar c : {QLatin1Char('\t'), QLatin1Char('\r'), QLatin1Char('\n')})
        name.replace(c, QLatin1Char(' '));
    return name.trimmed();
}

std::optional<int> wholeNumber(const QString &text, int low, int high)
{
    // Text that is no number and a number out of range both give nothing, so the caller keeps the
    // value it had.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return n;
}

// The default name as kept in the journal: the same in every interface language.
QString storedDefaultName(int station)
{
    // scoreSetupOf() compares against this same text to recognise a station without a name of its
    // own, so both must use this function.
    return QString::number(station) + QStringLiteral("号台");
}

} // namespace

QString defaultStationName(int station)
{
    return Scores::tr("%1号台").arg(station);
}

std::vector<int> shownStationsOf(const ScoreSetup &setup, const StationTotals &totals)
{
    auto setUp = [&setup](int station) {
        return !setup.names[size_t(station - 1)].isEmpty() || setup.teamOf(station) >= 0;
    };
    // With nothing set up, all stations are shown. Otherwise those set up are shown, plus any with
    // points: if only 1 and 2 have names and 5 has 10 points, the result is 1, 2, 5. Station 5
    // drops out again when its total returns to 0.
    bool anySetUp = false;
    for (int station = 1; station <= ScoreSetup::kStations; ++station)
        anySetUp = anySetUp || setUp(station);
    std::vector<int> shown;
    for (int station = 1; station <= ScoreSetup::kStations; ++station)
        if (!anySetUp || setUp(station) || totals[size_t(station - 1)] != 0)
            shown.push_back(station);
    return shown;
}

QString ScoreSetup::stationName(int station) const
{
    if (station < 1 || station > kStations)
        return QString();
    const QString &name = names[size_t(station - 1)];
    return name.isEmpty() ? defaultStationName(station) : name;
}

int ScoreSetup::teamOf(int station) const
{
    if (station < 1 || station > kStations)
        return -1;
    // Stored team numbers count from 1, with 0 for none, while the result is an index from 0. With
    // two teams, 2 gives 1, and 3 gives -1 because no such team exists.
    const int t = team[size_t(station - 1)];
    return t >= 1 && t <= int(teams.size()) ? t - 1 : -1;
}

int ScoreSetup::deductionFor(int points) const
{
    switch (wrong) {
    case WrongAnswerRule::None:
        return 0;
    case WrongAnswerRule::Same:
        return points;
    case WrongAnswerRule::Half:
        break;
    }
    // Half is rounded up, so 5 points cost 3 and 1 point still costs 1.
    return (points + 1) / 2;
}

QString wrongAnswerRuleName(WrongAnswerRule rule)
{
    switch (rule) {
    case WrongAnswerRule::Same:
        return QStringLiteral("same");
    case WrongAnswerRule::Half:
        return QStringLiteral("half");
    case WrongAnswerRule::None:
        break;
    }
    return QStringLiteral("none");
}

std::optional<WrongAnswerRule> wrongAnswerRuleOf(const QString &name)
{
    // Searching through wrongAnswerRuleName() keeps reading and writing on one spelling. Case
    // matters, surrounding blanks do not.
    for (WrongAnswerRule r : {WrongAnswerRule::None, WrongAnswerRule::Same, WrongAnswerRule::Half})
        if (name.trimmed() == wrongAnswerRuleName(r))
            return r;
    return std::nullopt;
}

QString scoreSetupText(const ScoreSetup &setup)
{
    QStringList lines{QStringLiteral("# Quizmara 记分"),
                      QStringLiteral("on\t") + QString::number(int(setup.enabled)),
                      QStringLiteral("points\t") + QString::number(setup.defaultPoints),
                      QStringLiteral("wrong\t") + wrongAnswerRuleName(setup.wrong)};
    for (const ScoreTeam &t : setup.teams)
        lines.append(QStringLiteral("team\t") + cleanName(t.name) + u'\t' + t.colour);
    for (int s = 1; s <= ScoreSetup::kStations; ++s) {
        // Goes through teamOf(), so a number pointing past the team list is written as no team.
        const int team = setup.teamOf(s);
        const QString name = cleanName(setup.names[size_t(s - 1)]);
        // A station with neither name nor team needs no line, as the parser starts from that
        // state.
        if (name.isEmpty() && team < 0)
            continue;
        // The team is written by name, not by number, so the file's team lines can be reordered by
        // hand. A nameless station keeps its empty name column, which holds the team in its place.
        lines.append(QStringLiteral("station\t") + QString::number(s) + u'\t' + name + u'\t' +
                     (team >= 0 ? cleanName(setup.teams[size_t(team)].name) : QString()));
    }
    return lines.join(u'\n') + u'\n';
}

ScoreSetup parseScoreSetup(const QString &text)
{
    // Starts from the defaults, and a line that is unknown or holds a bad value changes nothing. A
    // damaged file thus still gives a usable setup.
    ScoreSetup setup;
    // Stations name their team; the teams may be listed anywhere in the file.
    std::vector<std::pair<int, QString>> memberships;
    const QStringList lines =
        QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u'\t');
        // value() gives an empty string for a missing column, so short lines need no length check
        // here or below.
        const QString key = f.value(0).trimmed();
        if (key == QLatin1String("on")) {
            if (const auto v = wholeNumber(f.value(1), 0, 1))
                setup.enabled = *v == 1;
        } else if (key == QLatin1String("points")) {
            if (const auto v = wholeNumber(f.value(1), 1, ScoreSetup::kMaxPoints))
                setup.defaultPoints = *v;
        } else if (key == QLatin1String("wrong")) {
            if (const auto v = wrongAnswerRuleOf(f.value(1)))
                setup.wrong = *v;
        } else if (key == QLatin1String("team")) {
            const QString name = cleanName(f.value(1));
            const QString colour = f.value(2).trimmed();
            // Stations find their team by name, so a second team of the same name could not be
            // told apart and is dropped. The first one keeps its colour.
            const bool known = std::any_of(setup.teams.begin(), setup.teams.end(),
                                           [&name](const ScoreTeam &t) { return t.name == name; });
            if (!name.isEmpty() && !known && int(setup.teams.size()) < ScoreSetup::kMaxTeams)
                setup.teams.push_back(
                    {name, isColour(colour) ? colour.toLower() : QStringLiteral("#808080")});
        } else if (key == QLatin1String("station")) {
            const auto s = wholeNumber(f.value(1), 1, ScoreSetup::kStations);
            if (!s)
                continue;
            // If a station is listed twice, the last line wins, for its name here and for its team
            // in the loop below.
            setup.names[size_t(*s - 1)] = cleanName(f.value(2));
            memberships.emplace_back(*s, cleanName(f.value(3)));
        }
    }
    // Runs after all lines are read, because a station's line may stand above its team's.
    for (const auto &[station, teamName] : memberships) {
        int &team = setup.team[size_t(station - 1)];
        // Reset first, so a repeated station whose last line names no known team ends up without
        // one.
        team = 0;
        for (size_t t = 0; t < setup.teams.size(); ++t)
            if (!teamName.isEmpty() && setup.teams[t].name == teamName)
                team = int(t) + 1;
    }
    return setup;
}

std::optional<int> bankPoints(const QString &cell)
{
    const QString text = cell.trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    // "5" and "5.0" both give 5, while "2.5" is refused. The range test comes before the
    // conversion to int, which is undefined for values int cannot hold. Written as a negated
    // range, it also turns away NaN, for which every comparison is false.
    if (!ok || !(v >= 1 && v <= ScoreSetup::kMaxPoints) || v != double(int(v)))
        return std::nullopt;
    return int(v);
}

ScoreKey scoreKeyFor(int qtKeyCombination)
{
    // Qt packs key and modifiers into one int; the mask separates them.
    const int key = qtKeyCombination & ~int(Qt::KeyboardModifierMask);
    const int mods = qtKeyCombination & int(Qt::KeyboardModifierMask);
    // The keypad's own flag and Shift (which makes "+" of "=") do not matter; any other
    // modifier makes it another key.
    const int others = mods & ~int(Qt::KeypadModifier | Qt::ShiftModifier);
    // Tested before other modifiers are refused, since undo needs Ctrl. Shift is already filtered
    // out, so Ctrl+Shift+Z undoes as well.
    if (key == Qt::Key_Z && others == int(Qt::ControlModifier))
        return ScoreKey::Undo;
    if (others != 0)
        return ScoreKey::None;
    // A plain "=" counts as "+", so the key works without Shift on keyboards where the two share
    // it. Shift with Key_Equal does not count.
    if (key == Qt::Key_Plus || (key == Qt::Key_Equal && !(mods & int(Qt::ShiftModifier))))
        return ScoreKey::Award;
    if (key == Qt::Key_Minus)
        return ScoreKey::Deduct;
    return ScoreKey::None;
}

QString scoreReasonName(ScoreChange::Reason reason)
{
    switch (reason) {
    case ScoreChange::Reason::Award:
        return QStringLiteral("award");
    case ScoreChange::Reason::Deduct:
        return QStringLiteral("deduct");
    case ScoreChange::Reason::Manual:
        break;
    }
    return QStringLiteral("manual");
}

std::optional<ScoreChange::Reason> scoreReasonOf(const QString &name)
{
    // The names must match exactly. "undo" is not among them, so resumePointOf() has to test for
    // it before calling scoreChangeOf().
    for (auto r :
         {ScoreChange::Reason::Award, ScoreChange::Reason::Deduct, ScoreChange::Reason::Manual})
        if (name == scoreReasonName(r))
            return r;
    return std::nullopt;
}

QJsonObject scoreChangeFields(const ScoreChange &change)
{
    return {{QStringLiteral("station"), change.station},
            {QStringLiteral("delta"), change.delta},
            {QStringLiteral("reason"), scoreReasonName(change.reason)},
            {QStringLiteral("tile"), change.tile},
            {QStringLiteral("row"), change.row}};
}

std::optional<ScoreChange> scoreChangeOf(const QJsonObject &fields)
{
    ScoreChange c;
    c.station = fields.value(QStringLiteral("station")).toInt();
    c.delta = fields.value(QStringLiteral("delta")).toInt();
    const auto reason = scoreReasonOf(fields.value(QStringLiteral("reason")).toString());
    // Missing numbers read as 0, so an entry without station or delta is refused here too.
    // totals() relies on the station range, as it indexes by station.
    if (!reason || c.station < 1 || c.station > ScoreSetup::kStations || c.delta == 0)
        return std::nullopt;
    c.reason = *reason;
    c.tile = fields.value(QStringLiteral("tile")).toInt();
    // Row 0 is a real bank row, so a missing one must become -1.
    c.row = fields.value(QStringLiteral("row")).toInt(-1);
    return c;
}

QJsonObject scoreSetupFields(const ScoreSetup &setup)
{
    QJsonArray names, teams, teamOf;
    for (int s = 1; s <= ScoreSetup::kStations; ++s) {
        const QString &name = setup.names[size_t(s - 1)];
        // The default name is written out, so the entry can be read without knowing how defaults
        // are made.
        names.append(name.isEmpty() ? storedDefaultName(s) : name);
        // teamOf() gives -1 for no team, which becomes 0; the first team becomes 1.
        teamOf.append(setup.teamOf(s) + 1);
    }
    for (const ScoreTeam &t : setup.teams)
        teams.append(
            QJsonObject{{QStringLiteral("name"), t.name}, {QStringLiteral("colour"), t.colour}});
    return {{QStringLiteral("on"), setup.enabled},
            {QStringLiteral("points"), setup.defaultPoints},
            {QStringLiteral("wrong"), wrongAnswerRuleName(setup.wrong)},
            {QStringLiteral("stations"), names},
            {QStringLiteral("teams"), teams},
            {QStringLiteral("team_of"), teamOf}};
}

ScoreSetup scoreSetupOf(const QJsonObject &fields)
{
    ScoreSetup setup;
    setup.enabled = fields.value(QStringLiteral("on")).toBool();
    // A missing value keeps the default already in the setup.
    setup.defaultPoints = fields.value(QStringLiteral("points")).toInt(setup.defaultPoints);
    setup.wrong = wrongAnswerRuleOf(fields.value(QStringLiteral("wrong")).toString())
                      .value_or(WrongAnswerRule::None);
    const QJsonArray names = fields.value(QStringLiteral("stations")).toArray();
    const QJsonArray teamOf = fields.value(QStringLiteral("team_of")).toArray();
    for (const QJsonValue &t : fields.value(QStringLiteral("teams")).toArray())
        if (int(setup.teams.size()) < ScoreSetup::kMaxTeams)
            setup.teams.push_back({t.toObject().value(QStringLiteral("name")).toString(),
                                   t.toObject().value(QStringLiteral("colour")).toString()});
    for (int s = 1; s <= ScoreSetup::kStations; ++s) {
        // at() past the end of a short array gives an undefined value, which reads as an empty
        // name here and as team 0 below.
        const QString name = names.at(s - 1).toString();
        // A default name is left empty instead of stored, so it follows the interface language.
        // The second comparison also catches a default written in the current language.
        if (name != storedDefaultName(s) && name != defaultStationName(s))
            setup.names[size_t(s - 1)] = name;
        // Checked against the teams actually kept, so the teams must be read before this loop.
        const int team = teamOf.at(s - 1).toInt();
        setup.team[size_t(s - 1)] = team >= 1 && team <= int(setup.teams.size()) ? team : 0;
    }
    return setup;
}

Scores::Scores(const InstallDir &dir, QObject *parent) : QObject(parent), m_dir(dir) {}

const ScoreSetup &Scores::setup()
{
    // Read from disk on first use and kept from then on, so later edits to the file by hand are
    // not noticed. No text to read means the defaults.
    if (!m_setup) {
        const std::optional<QString> text =
            readSettingsFile(m_dir.path(QString::fromLatin1(kSetupFile)));
        m_setup = text ? parseScoreSetup(*text) : ScoreSetup();
    }
    return *m_setup;
}

bool Scores::save(const ScoreSetup &setup)
{
    // With a byte-order mark, so that the names read back as UTF-8 whatever they hold.
    const QString file = m_dir.path(QString::fromLatin1(kSetupFile));
    // The folder may not exist yet, and writing the file does not depend on anyone having made it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const bool written = writeFileAtomic(file, "\xEF\xBB\xBF" + scoreSetupText(setup).toUtf8());
    // Applied even when writing failed, so the show goes on with the new setup. The result tells
    // only whether it reached the disk.
    use(setup);
    return written;
}

void Scores::use(const ScoreSetup &setup)
{
    // What a line of the file can hold is what is used, saved or not.
    m_setup = parseScoreSetup(scoreSetupText(setup));
    emit setupChanged();
}

int Scores::total(int station) const
{
    int sum = 0;
    for (const ScoreChange &c : m_changes)
        if (c.station == station)
            sum += c.delta;
    return sum;
}

StationTotals Scores::totals() const
{
    StationTotals out{};
    // Indexes without a check, so every change in the list must have a station from 1 to
    // kStations. apply() ensures this; restore() takes its list as given.
    for (const ScoreChange &c : m_changes)
        out[size_t(c.station - 1)] += c.delta;
    return out;
}

std::vector<int> Scores::shownStations()
{
    return shownStationsOf(setup(), totals());
}

std::vector<int> Scores::rankedStations()
{
    std::vector<int> ranked = shownStations();
    // The stable sort leaves equal totals in station order: with 10, 20, 10 for stations 1 to 3,
    // the ranking is 2, 1, 3.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [this](int a, int b) { return total(a) > total(b); });
    return ranked;
}

int Scores::teamTotal(int team)
{
    int sum = 0;
    // The team is an index from 0, as teamOf() gives it; -1 would sum the stations without a team.
    for (int s = 1; s <= ScoreSetup::kStations; ++s)
        if (setup().teamOf(s) == team)
            sum += total(s);
    return sum;
}

int Scores::questionPoints(const QuestionTable *table, int row)
{
    // A missing table, a row of -1 or a cell that holds no valid points all fall through to the
    // default points.
    if (table && row >= 0 && row < table->rowCount())
        if (const auto points = bankPoints(table->cell(row, 7)))
            return *points;
    return setup().defaultPoints;
}

bool Scores::awardWinner(const OpenQuestion &question, const QuestionTable *table)
{
    if (question.status() != OpenQuestion::Status::Won)
        return false;
    const bool text = question.kind() == OpenQuestion::Kind::Text;
    // Only text questions have a bank row. With -1 the others are worth the default points, even
    // if a table is passed in.
    const int row = text ? question.bankRow() : -1;
    return apply({question.station(), questionPoints(table, row), ScoreChange::Reason::Award,
                  question.tileNumber(), row},
                 &question);
}

bool Scores::deductWinner(const OpenQuestion &question, const QuestionTable *table)
{
    if (question.status() != OpenQuestion::Status::Won)
        return false;
    const bool text = question.kind() == OpenQuestion::Kind::Text;
    const int row = text ? question.bankRow() : -1;
    // Worth 5 points under the half rule, the question costs 3 and the change is -3. When the rule
    // takes nothing, the change is 0, which apply() refuses, so the call returns false.
    const int points = setup().deductionFor(questionPoints(table, row));
    return apply(
        {question.station(), -points, ScoreChange::Reason::Deduct, question.tileNumber(), row},
        &question);
}

bool Scores::adjust(int station, int delta)
{
    // Without a question there is nothing to compare against, so manual changes can be repeated
    // freely.
    return apply({station, delta, ScoreChange::Reason::Manual, 0, -1}, nullptr);
}

bool Scores::apply(const ScoreChange &change, const OpenQuestion *question)
{
    if (!enabled() || change.delta == 0 || change.station < 1 ||
        change.station > ScoreSetup::kStations)
        return false;
    // One question carries one standing change, whether award or deduction; a second is refused
    // until the first is undone. Questions are told apart by address, not by content.
    if (question)
        for (const auto &madeOn : m_madeOn)
            if (madeOn == question)
                return false;
    m_changes.push_back(change);
    m_madeOn.emplace_back(question);
    // Sent after both lists have grown, so a listener asking for totals gets the new ones. The
    // flag is false for a change made and true for one taken back.
    emit changed(change, false);
    return true;
}

bool Scores::undo()
{
    if (!enabled() || m_changes.empty())
        return false;
    // Copied before the entry is removed, because the signal below still needs it.
    const ScoreChange change = m_changes.back();
    m_changes.pop_back();
    m_madeOn.pop_back();
    emit changed(change, true);
    return true;
}

void Scores::restore(std::vector<ScoreChange> changes)
{
    m_changes = std::move(changes);
    // One null for each restored change keeps the lists equally long, so undo() can take the last
    // of both. Null matches no open question, so restored changes block no new award.
    m_madeOn.assign(m_changes.size(), nullptr);
    emit restored();
}
