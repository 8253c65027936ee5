#pragma once

#include "show/scores.h"

#include <QDialog>

#include <array>

class Contest;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// "记分": the host turns scores on or off and sets up the stations (names, teams), the
// teams (names, colours), the default points per question and what a wrong answer costs.
// "保存" writes data/jifen.txt and uses the setup at once; "取消" changes nothing.
class ScoresDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTeamRows = ScoreSetup::kMaxTeams;

    ScoresDialog(Contest &contest, QWidget *owner = nullptr);

    // The setup as the fields hold it.
    ScoreSetup fieldsSetup() const;
    // Saves what the fields hold; the host is told when the file cannot be written.
    void save();

    // The colours a team can take, with their names.
    static const std::array<std::pair<const char *, const char *>, 8> &teamColours();

private:
    void showSetup(const ScoreSetup &setup);
    // The score changes of the newest earlier show in the journal that has any.
    std::vector<ScoreChange> lastShowsScores() const;
    void teamNamesChanged();

    Contest &m_contest;
    QCheckBox *m_on;
    QSpinBox *m_points;
    QComboBox *m_wrong;
    std::array<QLineEdit *, ScoreSetup::kStations> m_names{};
    std::array<QComboBox *, ScoreSetup::kStations> m_stationTeams{};
    std::array<QLineEdit *, kTeamRows> m_teamNames{};
    std::array<QComboBox *, kTeamRows> m_teamColours{};
};
