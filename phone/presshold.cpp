#include "phone/presshold.h"

#include <algorithm>

void PressHold::add(int station, double arrivedAt, double correction, bool anomaly)
{
    const Held h{station, arrivedAt, correction, anomaly};
    const auto at =
        std::upper_bound(m_held.begin(), m_held.end(), h,
                         [](const Held &a, const Held &b) { return a.madeAt() < b.madeAt(); });
    m_held.insert(at, h);
}

std::optional<double> PressHold::due() const
{
    if (m_held.empty())
        return std::nullopt;
    return m_held.front().madeAt() + m_window;
}

std::vector<PressHold::Held> PressHold::release(double now)
{
    const auto end = std::find_if(m_held.begin(), m_held.end(),
                                  [&](const Held &h) { return h.madeAt() + m_window > now; });
    std::vector<Held> out(m_held.begin(), end);
    m_held.erase(m_held.begin(), end);
    return out;
}

std::vector<PressHold::Held> PressHold::releaseAll()
{
    std::vector<Held> out;
    out.swap(m_held);
    return out;
}
