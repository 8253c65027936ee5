/*
 * Tracks which buzzers have been heard, which are held down and which come through when pressed
 * together. Presses, releases and key repeats update a station's record, while the passing of time
 * takes effect only in tick(), which marks long holds and closes the together test. The lists and
 * texts for the host are worked out from those records on request, so they are as fresh as the
 * last tick.
 */
#include "show/rollcall.h"

#include "show/question.h"

#include <QStringList>

#include <algorithm>

namespace
{

bool validStation(int n)
{
    return n >= 1 && n <= RollCall::kStations;
}

} // namespace

void RollCall::restart()
{
    m_stations = {};
    m_togetherStart.reset();
    m_togetherSeen.clear();
    m_came.reset();
    m_lastUnknown.clear();
}

void RollCall::down(int station, double at)
{
    if (!validStation(station))
        return;
    Station &s = m_stations[station - 1];
    ++s.presses;
    s.down = true;
    s.downSince = at;
    // A new press starts its hold time afresh, even if no release was heard before it.
    s.held = false;
    // A station pressing several times during the test is listed once.
    if (m_togetherStart &&
        std::find(m_togetherSeen.begin(), m_togetherSeen.end(), station) == m_togetherSeen.end())
        m_togetherSeen.push_back(station);
}

void RollCall::up(int station, double at)
{
    Q_UNUSED(at);
    if (!validStation(station))
        return;
    Station &s = m_stations[station - 1];
    s.down = false;
    s.held = false;
}

void RollCall::repeat(int station, double at)
{
    if (!validStation(station))
        return;
    Station &s = m_stations[station - 1];
    if (!s.down) {
        // Held since before the check saw it go down: it has been pressed, and it is held.
        s.down = true;
        // Backdated so that the tick below finds the full hold time: a first repeat at 5.0 gives
        // 4.0, and the station is held at once.
        s.downSince = at - kHeldSeconds;
        ++s.presses;
    }
    tick(at);
}

void RollCall::unknown(const QString &name)
{
    m_lastUnknown = name;
}

void RollCall::startTogether(double now)
{
    // Starting again during a test drops the presses collected so far. The previous result stays
    // until tick() ends the new test.
    m_togetherStart = now;
    m_togetherSeen.clear();
    // A buzzer already held down comes through as well: it is down for everyone to see.
    for (int n = 1; n <= kStations; ++n) {
        if (m_stations[n - 1].down)
            m_togetherSeen.push_back(n);
    }
}

void RollCall::tick(double now)
{
    for (Station &s : m_stations) {
        if (s.down && now - s.downSince >= kHeldSeconds)
            s.held = true;
    }
    if (m_togetherStart && now - *m_togetherStart >= kTogetherSeconds) {
        // Cleared first, so one test yields one result and later ticks leave it alone.
        m_togetherStart.reset();
        std::vector<int> came = m_togetherSeen;
        // Presses arrive in any order; 7, 2, 5 is reported as 2, 5, 7.
        std::sort(came.begin(), came.end());
        for (int n = 1; n <= kStations; ++n)
            m_stations[n - 1].missedTogether = std::find(came.begin(), came.end(), n) == came.end();
        // Moved only after the loop above has read it. An empty list is still stored, since it
        // means a finished test in which nobody came through.
        m_came = std::move(came);
    }
}

std::vector<int> RollCall::silentStations() const
{
    std::vector<int> out;
    for (int n = 1; n <= kStations; ++n) {
        if (!answered(n))
            out.push_back(n);
    }
    return out;
}

std::vector<int> RollCall::heldStations() const
{
    std::vector<int> out;
    for (int n = 1; n <= kStations; ++n) {
        if (station(n).held)
            out.push_back(n);
    }
    return out;
}

std::vector<int> RollCall::togetherMissed() const
{
    std::vector<int> out;
    // Empty here means no result yet; after a test it means nobody was missed. togetherCame()
    // tells the two apart.
    if (!m_came)
        return out;
    for (int n = 1; n <= kStations; ++n) {
        if (station(n).missedTogether)
            out.push_back(n);
    }
    return out;
}

QString RollCall::summary() const
{
    const std::vector<int> silent = silentStations();
    QStringList sentences{
        tr("已响应 %1/%2 台。").arg(kStations - int(silent.size())).arg(kStations)};
    if (!silent.empty())
        sentences << tr("未响应：%1。").arg(stationList(silent));
    const std::vector<int> held = heldStations();
    if (!held.empty())
        sentences << tr("按住不放：%1。").arg(stationList(held));
    // A running test hides the result of the one before it.
    if (m_togetherStart) {
        sentences << tr("同时按下测试中：请所有选手一起按下抢答器。");
    } else if (m_came) {
        const std::vector<int> missed = togetherMissed();
        if (m_came->empty())
            sentences << tr("同时按下：一个也没有收到。");
        else if (missed.empty())
            sentences << tr("同时按下：收到 %1。").arg(stationList(*m_came));
        else
            sentences << tr("同时按下：收到 %1，没有收到 %2。")
                             .arg(stationList(*m_came), stationList(missed));
    }
    // One sentence after another: Chinese runs them on, English puts a space between.
    QString text = sentences.front();
    // Both parts go into one arg() call, so a percent sign in the first is not taken for a
    // placeholder.
    for (qsizetype i = 1; i < sentences.size(); ++i)
        text = tr("%1%2", "two sentences in a row").arg(text, sentences[i]);
    return text;
}

QString RollCall::stateText(int n) const
{
    // The checks run from most to least urgent: a station that is held and also missed the test
    // shows as held. The number must be 1 to kStations, as station() indexes without a check.
    const Station &s = station(n);
    if (s.held)
        return tr("按住不放");
    if (m_came && s.missedTogether)
        return tr("同时按下时未收到");
    if (s.presses == 0)
        return tr("未响应");
    return s.down ? tr("按下") : tr("正常");
}
