#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// Game controllers through SDL2's game-controller API, with hot-plug.
//
// SDL runs on a thread of its own: that thread initialises the game-controller subsystem,
// pumps SDL's events and opens and closes the pads, so no SDL call of this class happens on
// the UI thread. It pumps every millisecond while a pad is connected and every 50 ms while
// none is (often enough to see one plugged in), and sleeps in between on a condition that
// stop() wakes at once. Every signal is posted to the UI thread.
//
// Time: `atNs` is nanoseconds on std::chrono::steady_clock, taken on SDL's thread right after
// the pump that saw the press (at most one pump interval after the press itself). On Linux
// that clock is CLOCK_MONOTONIC, the clock QElapsedTimer reads, so
// atNs / 1'000'000 and QElapsedTimer::msecsSinceReference() count from the same moment;
// nowNs() reads it.
//
// Buttons are SDL's game-controller button numbers (0 A, 1 B, 2 X, 3 Y, 4 Back, 5 Guide,
// 6 Start, 7 LS, 8 RS, 9 LB, 10 RB, 11–14 the d-pad up, down, left, right, 15 Misc,
// 16–19 the paddles, 20 the touchpad). The analogue triggers count as the buttons
// LeftTrigger and RightTrigger: down once pulled past half their travel, up again once let
// back below a quarter, so a trigger held near the middle gives one press. Sticks are not
// buttons and are ignored. A button held down gives one buttonDown; its buttonUp comes on
// release or, if the pad is removed while it is held, just before padsChanged.
//
// Pad ids: the pad's SDL GUID (bus, vendor, product, version, name), then its serial number
// when the pad reports one. Identical pads without a serial number are told apart by the
// order they are connected in: the first has the plain id, the next "#2", "#3" and so on,
// each new pad taking the lowest number not in use, so a pad unplugged and plugged back
// while the others stay connected gets its id back. (If several identical pads without a
// serial number are all unplugged, which one gets which number on replugging is down to
// the order they come back in.)
//
// SDL's event queue is process-wide: one Gamepads runs at a time (a second start() fails).
class Gamepads : public QObject
{
    Q_OBJECT
public:
    // The triggers' button numbers, after SDL's own buttons.
    enum : int { LeftTrigger = 32, RightTrigger = 33 };

    explicit Gamepads(QObject *parent = nullptr);
    ~Gamepads() override;

    // Starts listening (SDL_Init of the game-controller subsystem on SDL's thread). False,
    // with a host-readable reason in *why, when SDL cannot start; never throws. Waits for
    // SDL's start-up at most 2 s: if it takes longer, start() returns true and the pads
    // appear when SDL is ready (running() turns false if it fails after all).
    bool start(QString *why = nullptr);
    void stop(); // idempotent; also done by the destructor. Nothing is emitted after it but
                 // padsChanged, when pads were connected.
    bool running() const;

    // The pads now connected: a stable id (the same pad keeps its id when unplugged and
    // plugged back, and two identical pads get different ids) and a name for the host.
    struct Pad {
        QString id;
        QString name;
    };
    QList<Pad> pads() const;

    // Host-readable button name ("A", "B", "X", "Y", "LB", "Start", ...) for the learning
    // screen.
    static QString buttonName(int button);

    // Now on the clock of buttonDown's atNs.
    static qint64 nowNs();

signals:
    // Emitted on the UI thread; atNs is when the press was seen (see above).
    void buttonDown(const QString &padId, int button, qint64 atNs);
    void buttonUp(const QString &padId, int button);
    void padsChanged(); // a pad was connected or removed

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
    QObject *m_relay = nullptr; // the context of the posts of the running engine
    QList<Pad> m_pads;
};
