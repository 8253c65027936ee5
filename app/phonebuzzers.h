#pragma once

#include "phone/presshold.h"

#include <QObject>
#include <QPointer>

class Contest;
class MainScreen;
class OpenQuestion;
class PhoneServer;
class QAction;
class QTimer;

// Phones as buzzers ("手机抢答"). Nothing listens until the host turns it on in the
// settings (or --phone-buzzers starts it for one run); turning it off, or the end of the
// program, closes the port. A phone's press competes with the keys and game pads in one
// buzz-in: while any station has a phone, every press waits in a PressHold for as long as
// the largest credit a phone has (never more than the buzzer setup's credit bound) plus
// kSlack, and is judged at the moment it was made (its arrival less its phone's credit).
// Every phone is told each phase and result. On the buzzer check the phones light their
// stations, each with its round trip, flagged when above the bound or marked "网络异常".
class PhoneBuzzers : public QObject
{
    Q_OBJECT
public:
    // The program's own handling of its events: a press arriving this long after it was
    // stamped is still judged in order.
    static constexpr double kSlack = 0.010;

    PhoneBuzzers(Contest &contest, MainScreen &main);
    ~PhoneBuzzers() override;

    static PhoneBuzzers &of(Contest &contest);
    // Starts listening when the settings say so (the program's start), and follows them.
    static void startIfOn(Contest &contest);

    // Listens now: on `port` (0: the setting's) with `code` (empty: four random digits).
    // False when the port cannot be had (the host is told).
    bool start(int port = 0, const QString &code = QString());
    void stop();
    PhoneServer &server() { return *m_server; }
    const PressHold &hold() const { return m_hold; }
    // Presses wait in the hold: the server runs and some station has a phone.
    bool holding() const { return m_holding; }

signals:
    void started();
    void stopped();

private:
    void settingsChanged();
    void follow(OpenQuestion *question);
    void updateHold();
    void held(int station, double arrivedAt, double correction, bool anomaly);
    void judgeDue();
    void schedule();
    void phonePressed(int station, double arrivedAt, double correction, bool anomaly);
    void followCredit();
    // Every phone's state, once for all the changes of this moment.
    void stateSoon();
    void sendState();
    void refreshRollCall();

    Contest &m_contest;
    MainScreen &m_main;
    PhoneServer *m_server;
    QPointer<OpenQuestion> m_question;
    PressHold m_hold;
    bool m_holding = false;
    QTimer *m_due;
    QTimer *m_notes; // the buzzer check's round trips, while it is open
    QAction *m_panelItem = nullptr;
    bool m_stateDue = false;
};
