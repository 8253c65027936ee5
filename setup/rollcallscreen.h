#pragma once

#include "show/rollcall.h"

#include <QDialog>

#include <array>

class BuzzerSetup;
class Clock;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

// "抢答器检测": the twelve stations, each lighting when its buzzer is pressed, with the
// check's flags (held down, not answered, lost when pressed together); teaching a station
// its key or game-pad button ("学习": "请按第3号抢答器", the next key or button is taken);
// and the buzz-in's fairness rules. Every change is saved at once.
//
// No control takes the keyboard focus: every key reaches the screen itself, so that a
// buzzer box sending letters or digits is seen, not swallowed by a button or a list.
// Esc ends a teaching, or closes the screen.
class RollCallScreen : public QDialog
{
    Q_OBJECT
public:
    RollCallScreen(BuzzerSetup &buzzers, Clock &clock, QWidget *parent = nullptr);

    const RollCall &check() const { return m_check; }
    // The station being taught, 0 when none.
    int learning() const { return m_learning; }
    void learn(int station);
    // The line under the stations: prompts, refusals and the check's summary.
    QString statusText() const;

    // A game pad's button (wired by the application to the pad layer).
    void padDown(const QString &pad, const QString &padName, int button, const QString &buttonName);
    void padUp(const QString &pad, int button);
    // A phone on the venue's network as a station's buzzer (wired by the application to
    // the phone buzzers): its press lights the station; its note ("手机 23 毫秒") goes under
    // the keys, and a phone whose round trip is above the bound is flagged.
    void phonePressed(int station);
    void setPhoneNote(int station, const QString &note, bool slow);
    bool phoneSlow(int station) const { return m_phoneSlow[station - 1]; }

signals:
    // The setup could not be written to data/buzzers.txt.
    void saveFailed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void taught(int station, bool ok, bool reserved, int takenBy, const QString &what);
    void saveSetup();
    QString bindingText(int station) const;

    BuzzerSetup &m_buzzers;
    Clock &m_clock;
    RollCall m_check;
    int m_learning = 0;
    QString m_message; // the last prompt or refusal
    std::array<QLabel *, RollCall::kStations> m_tiles{};
    std::array<QPushButton *, RollCall::kStations> m_learn{};
    QComboBox *m_early;
    QCheckBox *m_reopen;
    QComboBox *m_credit; // phones' network credit bound
    void showCredit();
    QPushButton *m_together;
    QLabel *m_status;
    QTimer *m_tick;
    std::array<QString, RollCall::kStations> m_phoneNotes{};
    std::array<bool, RollCall::kStations> m_phoneSlow{};
};
