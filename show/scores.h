#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class InstallDir;
class OpenQuestion;
class QuestionTable;

// What a wrong answer costs the station that buzzed in: nothing, the question's points,
// or half of them (rounded up).
enum class WrongAnswerRule { None, Same, Half };

struct ScoreTeam {
    QString name;
    QString colour; // "#rrggbb"
    bool operator==(const ScoreTeam &) const = default;
};

// The contestants and the points, as the host sets them up in "记分" (data/jifen.txt).
struct ScoreSetup {
    static constexpr int kStations = 12; // station N is the buzzer F-N
    static constexpr int kMaxTeams = 6;
    static constexpr int kMaxPoints = 10000;

    bool enabled = false;
    int defaultPoints = 10;
    WrongAnswerRule wrong = WrongAnswerRule::None;
    std::array<QString, kStations> names; // empty: the default "N号台"
    std::vector<ScoreTeam> teams;
    std::array<int, kStations> team{}; // station's team, from 1; 0: none

    // Station from 1.
    QString stationName(int station) const;
    // The station's team (index into teams) or -1.
    int teamOf(int station) const;
    // Points taken from a station that answers a question worth `points` wrongly (>= 0).
    int deductionFor(int points) const;
    bool operator==(const ScoreSetup &) const = default;
};

QString defaultStationName(int station); // "3号台"
// The stations a scoreboard shows, by number: those the host named or put in a team, and
// any with points; all twelve when the host set up none.
using StationTotals = std::array<int, ScoreSetup::kStations>; // by station, from 1 at 0
std::vector<int> shownStationsOf(const ScoreSetup &setup, const StationTotals &totals);
// The data file: UTF-8 lines "keyword TAB fields" (see README). Reading never fails:
// what cannot be used keeps its default.
QString scoreSetupText(const ScoreSetup &setup);
ScoreSetup parseScoreSetup(const QString &text);
// "none", "same", "half"; nothing for any other word.
QString wrongAnswerRuleName(WrongAnswerRule rule);
std::optional<WrongAnswerRule> wrongAnswerRuleOf(const QString &name);

// A question's points in the bank's eighth column ("分值"), when the cell holds a whole
// number from 1 to ScoreSetup::kMaxPoints ("20", " 15 ", "20.0"); nothing otherwise.
std::optional<int> bankPoints(const QString &cell);

// The page's score keys (Qt key with its modifiers, as QKeyCombination::toCombined()):
// "+" ("=" without shift, keypad +) awards, "-" (keypad -) deducts, Ctrl+Z undoes. Every
// other key is None. The one list of them: buzzer keys must not be any of these.
enum class ScoreKey { None, Award, Deduct, Undo };
ScoreKey scoreKeyFor(int qtKeyCombination);

// One change of a station's score: what the undo stack holds and what the journal records.
struct ScoreChange {
    enum class Reason { Award, Deduct, Manual };
    int station = 0; // 1 to 12
    int delta = 0;
    Reason reason = Reason::Manual;
    int tile = 0; // the question's tile and bank row (-1: none, a manual change)
    int row = -1;
    bool operator==(const ScoreChange &) const = default;
};
QString scoreReasonName(ScoreChange::Reason reason); // "award", "deduct", "manual"
std::optional<ScoreChange::Reason> scoreReasonOf(const QString &name);

// A change as the journal's events hold it: station, delta, reason, tile, row. Reading
// gives nothing for fields that are not a change.
QJsonObject scoreChangeFields(const ScoreChange &change);
std::optional<ScoreChange> scoreChangeOf(const QJsonObject &fields);
// The setup as the journal records it (names, teams, points, rule), and back; the
// station names and teams only, for the report.
QJsonObject scoreSetupFields(const ScoreSetup &setup);
ScoreSetup scoreSetupOf(const QJsonObject &fields);

// The scores of the show: the setup, and the changes made so far, newest last. The totals
// are the sum of the changes; an undo takes the newest change away, as many steps back as
// there are changes. Every change is announced (the journal records it before any
// screen shows it). With scores off, nothing changes.
class Scores : public QObject
{
    Q_OBJECT
public:
    explicit Scores(const InstallDir &dir, QObject *parent = nullptr);

    // The setup, read from data/jifen.txt the first time it is asked for.
    const ScoreSetup &setup();
    bool enabled() { return setup().enabled; }
    // Saves the setup to data/jifen.txt (atomically) and uses it; false when the file
    // cannot be written (the setup is used all the same).
    bool save(const ScoreSetup &setup);
    // Uses a setup for this run only (--scores-demo).
    void use(const ScoreSetup &setup);

    int total(int station) const;
    StationTotals totals() const;
    // The stations the scoreboards show (shownStationsOf).
    std::vector<int> shownStations();
    // The same, highest score first (equal scores by number).
    std::vector<int> rankedStations();
    // Team index into setup().teams.
    int teamTotal(int team);
    const std::vector<ScoreChange> &changes() const { return m_changes; }

    // The points of the question at `row` of the bank: its eighth column, else the default.
    int questionPoints(const QuestionTable *table, int row);

    // The question page's keys, for the station that won the buzz-in on `question`: its
    // points, or the deduction the rule asks for. Once per question: while a change made
    // this way stands, the next press does nothing. False when nothing changed.
    bool awardWinner(const OpenQuestion &question, const QuestionTable *table);
    bool deductWinner(const OpenQuestion &question, const QuestionTable *table);
    // The scoreboard: any station, any amount (not 0).
    bool adjust(int station, int delta);
    // Takes the newest change back; false when there is none (or scores are off).
    bool undo();

    // A show put back after a break: its changes, announced by restored() only.
    void restore(std::vector<ScoreChange> changes);

signals:
    void setupChanged();
    // A change made (undone false) or taken back (undone true).
    void changed(const ScoreChange &change, bool undone);
    void restored();

private:
    bool apply(const ScoreChange &change, const OpenQuestion *question);

    const InstallDir &m_dir;
    std::optional<ScoreSetup> m_setup;
    std::vector<ScoreChange> m_changes;
    // The question each change was made on the page for (null: the scoreboard's, or a
    // page gone since).
    std::vector<QPointer<const OpenQuestion>> m_madeOn;
};
