#pragma once

#include <optional>
#include <vector>

// Presses wait here before they are judged, so that one made earlier but carried longer
// (a phone's press crossing the network) is still judged first. A press made at M (its
// arrival less its correction) is released at M + window, where the window is the
// largest correction any phone may have, plus a little slack for the program's own
// event handling; presses are released earliest made first. Times are clock seconds.
class PressHold
{
public:
    struct Held {
        int station;
        double arrivedAt;
        double correction;
        bool anomaly = false;
        double madeAt() const { return arrivedAt - correction; }
    };

    void setWindow(double seconds) { m_window = seconds; }
    double window() const { return m_window; }
    void add(int station, double arrivedAt, double correction, bool anomaly = false);
    // When the earliest press is due; none while nothing is held.
    std::optional<double> due() const;
    // The presses due at `now`, earliest made first.
    std::vector<Held> release(double now);
    // Everything held, earliest made first (the question goes: judge what is left).
    std::vector<Held> releaseAll();
    bool empty() const { return m_held.empty(); }

private:
    double m_window = 0;
    std::vector<Held> m_held; // ordered by madeAt, ties by arrival
};
