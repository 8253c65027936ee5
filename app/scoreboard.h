#pragma once

#include <QWidget>

#include <vector>

class Contest;
class Show;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// The full-screen scoreboard "比分": the stations highest score first, each in its team's
// colour, and the team totals beside them. The host picks a station (a click, F1 to F12,
// or the arrow keys) and gives or takes points: "加分"/"减分" or + and -, the amount in
// the box (the default points to begin with); Ctrl+Z or "撤销" takes the newest change
// back; Esc or "关闭" closes it.
class Scoreboard : public QWidget
{
    Q_OBJECT
public:
    explicit Scoreboard(Contest &contest, QWidget *owner = nullptr);

    // The one scoreboard of the run, made and shown (full screen) on first use.
    static Scoreboard *showFor(Contest &contest);

    int selectedStation() const { return m_selected; }
    void selectStation(int station);
    // Gives (or, negative, takes) the amount to the selected station.
    bool adjustSelected(int sign);
    // The stations' buttons, in the order shown.
    std::vector<QPushButton *> stationButtons() const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void applyFonts();

    Contest &m_contest;
    int m_selected = 0;
    QLabel *m_title;
    QVBoxLayout *m_stations;
    QVBoxLayout *m_teams;
    QWidget *m_teamColumn;
    QSpinBox *m_amount;
    QPushButton *m_add, *m_take, *m_undo, *m_close;
    std::vector<QPushButton *> m_stationButtons; // by station, 0 for station 1
};

// --scores-demo: scores on for this run (nothing saved), six named stations in three
// teams, and a few points already given.
void startScoresDemo(Show &show);
