#pragma once

#include <QCoreApplication>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The buzzer check before the show ("抢答器检测"): each player presses their buzzer and
// the host sees which stations come through. It flags a buzzer held down (a stuck key, or
// one pressed early and kept down), a station that has not answered, and the presses a
// keyboard loses when several keys go down at once (most keyboards pass only a few keys
// held together): the host starts the press-together test, everyone presses, and the
// check lists whose presses came through.
//
// Times are seconds on the show's clock; everything is driven by the calls, so a scripted
// list of presses gives the same flags as real ones.
class RollCall
{
    Q_DECLARE_TR_FUNCTIONS(RollCall)

public:
    static constexpr int kStations = 12;
    // Down this long without a release: held.
    static constexpr double kHeldSeconds = 1.0;
    // The press-together test collects presses this long.
    static constexpr double kTogetherSeconds = 3.0;

    struct Station {
        int presses = 0;             // since the check began
        bool down = false;           // the buzzer is down now
        double downSince = 0;        // when it went down
        bool held = false;           // down for kHeldSeconds or more, or seen repeating
        bool missedTogether = false; // did not come through in the last together test
    };

    // Starts the check over: every station silent, no test running.
    void restart();

    // A buzzer's press (not a key's repeat) and its release.
    void down(int station, double at);
    void up(int station, double at);
    // A key's auto-repeat: it is being held, maybe since before the check began.
    void repeat(int station, double at);
    // A key or game-pad button that is no station's buzzer ("A", "手柄1 B").
    void unknown(const QString &name);

    // The press-together test: from now on for kTogetherSeconds.
    void startTogether(double now);
    bool togetherRunning() const { return m_togetherStart.has_value(); }
    // Marks buzzers held too long and ends a test whose time is up. Call often.
    void tick(double now);

    const Station &station(int n) const { return m_stations[n - 1]; }
    // Has pressed at least once since the check began.
    bool answered(int n) const { return station(n).presses > 0; }
    std::vector<int> silentStations() const;
    std::vector<int> heldStations() const;
    // The last test's result: the stations that came through and those that did not;
    // nothing before the first test ends.
    const std::optional<std::vector<int>> &togetherCame() const { return m_came; }
    std::vector<int> togetherMissed() const;
    const QString &lastUnknown() const { return m_lastUnknown; }

    // One line for the host: "已响应 10/12 台。未响应：4号台、9号台。按住不放：7号台。"
    // and, after a test, "同时按下：收到 1号台、2号台，没有收到 3号台。".
    QString summary() const;
    // What a station's tile says under its number: "未响应", "正常", "按住不放",
    // "同时按下时未收到".
    QString stateText(int n) const;

private:
    std::array<Station, kStations> m_stations{};
    std::optional<double> m_togetherStart;
    std::vector<int> m_togetherSeen;
    std::optional<std::vector<int>> m_came;
    QString m_lastUnknown;
};
