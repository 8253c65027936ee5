#pragma once

#include <QObject>

class Contest;
class Gamepads;
class MainScreen;

// Game-pad buttons as buzzers. The pads are listened to only once a station has a pad
// button or the buzzer check is open: a show that uses none never starts SDL. A button
// taught to a station presses for it on the open question page, timed when the pad layer
// saw it; on the buzzer check every button lights or teaches.
class PadBuzzers : public QObject
{
    Q_OBJECT
public:
    PadBuzzers(Contest &contest, MainScreen &main);
    ~PadBuzzers() override;

    static PadBuzzers &of(Contest &contest);
    // Starts listening when the setup has a pad button (the program's start).
    static void startIfTaught(Contest &contest);

    // Starts listening, once; false (and nothing shown) when SDL cannot start.
    bool start();
    Gamepads &pads() { return *m_pads; }

private:
    void buttonDown(const QString &pad, int button, qint64 atNs);
    void buttonUp(const QString &pad, int button);
    QString padName(const QString &pad) const;

    Contest &m_contest;
    MainScreen &m_main;
    Gamepads *m_pads;
    bool m_tried = false;
    bool m_started = false;
};
