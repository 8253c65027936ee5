#include "phone/protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace
{

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray refused(const char *reason)
{
    return json({{QStringLiteral("type"), QStringLiteral("refused")},
                 {QStringLiteral("reason"), QLatin1String(reason)}});
}

QByteArray joinedMessage(int station, const QByteArray &token, const QString &name)
{
    return json({{QStringLiteral("type"), QStringLiteral("joined")},
                 {QStringLiteral("station"), station},
                 {QStringLiteral("token"), QString::fromLatin1(token)},
                 {QStringLiteral("name"), name}});
}

// What a player typed as their name: no control characters, at most kMaxNameChars.
QString cleanName(const QJsonValue &v)
{
    QString out;
    for (const QChar c : v.toString().trimmed()) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        if (out.size() >= PhoneProtocol::kMaxNameChars)
            break;
        out += c;
    }
    return out;
}

// A whole number in JSON; none for anything else.
std::optional<int> wholeNumber(const QJsonValue &v, int low, int high)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < low || d > high)
        return std::nullopt;
    return int(d);
}

std::optional<double> median(const std::deque<double> &values)
{
    if (values.empty())
        return std::nullopt;
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// A phone's round trip: the mean of its three lowest recent ones. Held-back echoes only
// raise it; the lowest few, not the very lowest, so that the network's jitter does not
// make every phone look faster than its presses travel.
std::optional<double> lowRoundTrip(const std::deque<double> &trips)
{
    if (trips.empty())
        return std::nullopt;
    std::vector<double> sorted(trips.begin(), trips.end());
    std::sort(sorted.begin(), sorted.end());
    const size_t n = std::min<size_t>(3, sorted.size());
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += sorted[i];
    return sum / double(n);
}

double spread(const std::deque<double> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return values.empty() ? 0.0 : *high - *low;
}

template <typename T> void keepLast(std::deque<T> &values, size_t n)
{
    while (values.size() > n)
        values.pop_front();
}

} // namespace

PhoneProtocol::PhoneProtocol(const QString &code, std::function<QByteArray()> token)
    : m_code(code), m_token(std::move(token))
{
}

bool PhoneProtocol::blocked(const QString &address, double now) const
{
    const auto it = m_strikes.constFind(address);
    return it != m_strikes.constEnd() && it->blockedUntil > now;
}

int PhoneProtocol::awaySeats() const
{
    return int(std::count_if(m_seats.begin() + 1, m_seats.end(),
                             [](const Seat &s) { return !s.token.isEmpty() && !s.id; }));
}

int PhoneProtocol::open(const QString &address, double now)
{
    // A station whose phone is away keeps room for it: however many others are here, the
    // phone with its token can come back. (Wrong codes block an address's codes, not its
    // connections: a token needs none.)
    if (int(m_conns.size()) >= kMaxConnections + awaySeats())
        return 0;
    const int id = m_nextId++;
    Conn &c = m_conns[id];
    c.address = address;
    c.openedAt = c.heardAt = now;
    return id;
}

int PhoneProtocol::crowdedOut(const QString &address) const
{
    int count = 0, oldest = 0;
    for (const auto &[id, c] : m_conns) {
        if (c.joined || c.address != address)
            continue;
        if (!count++)
            oldest = id; // ids grow with time
    }
    return count >= kUnjoinedPerAddress ? oldest : 0;
}

std::vector<int> PhoneProtocol::expired(double now, double joinSeconds, double idleSeconds) const
{
    std::vector<int> out;
    for (const auto &[id, c] : m_conns)
        if ((!c.joined && now - c.openedAt >= joinSeconds) || now - c.heardAt >= idleSeconds)
            out.push_back(id);
    return out;
}

void PhoneProtocol::forgetDelays(const QByteArray &token)
{
    if (token.isEmpty())
        return;
    for (const Seat &seat : m_seats)
        if (seat.token == token)
            return;
    for (const auto &[id, c] : m_conns)
        if (c.token == token)
            return;
    m_delays.erase(token);
}

void PhoneProtocol::closed(int id)
{
    const auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    if (const int s = it->second.station; s && m_seats[s].id == id)
        m_seats[s].id = 0;
    const QByteArray token = it->second.token;
    m_conns.erase(it);
    forgetDelays(token); // a phone waiting for the host is forgotten, with its history
}

bool PhoneProtocol::tooManyWrongCodes(double now)
{
    while (!m_wrongTimes.empty() && m_wrongTimes.front() <= now - 60.0)
        m_wrongTimes.pop_front();
    return int(m_wrongTimes.size()) >= kWrongCodesPerMinute;
}

bool PhoneProtocol::wrongCode(const QString &address, double now)
{
    m_wrongTimes.push_back(now);
    bool longer = false;
    // Guessed from many addresses at once: a longer code to guess, from now on. The join
    // window shows it; the phones already in keep their tokens.
    if (++m_wrongSinceCode >= kWrongCodesBeforeLonger && m_code.size() < kMaxCodeDigits) {
        const int digits = std::min(int(m_code.size()) + 2, kMaxCodeDigits);
        QString code;
        for (int i = 0; i < digits; ++i)
            code += QChar(u'0' + QRandomGenerator::system()->bounded(10));
        m_code = code;
        m_wrongSinceCode = 0;
        longer = true;
    }
    if (m_strikes.size() >= kMaxAddressesTracked && !m_strikes.contains(address)) {
        // Bounded: forget every address that is not blocked now.
        for (auto it = m_strikes.begin(); it != m_strikes.end();)
            it = it->blockedUntil > now ? std::next(it) : m_strikes.erase(it);
        if (m_strikes.size() >= kMaxAddressesTracked)
            return longer;
    }
    Strikes &s = m_strikes[address];
    if (s.blockedUntil && s.blockedUntil <= now)
        s = {}; // a block has run out: counting starts over
    if (++s.wrong >= kWrongCodesAllowed)
        s.blockedUntil = now + kBlockSeconds;
    return longer;
}

PhoneProtocol::Result PhoneProtocol::receive(int id, const QByteArray &message, double now)
{
    Result r;
    const auto it = m_conns.find(id);
    if (it == m_conns.end())
        return r;
    Conn &c = it->second;
    if (message.size() > kMaxMessageBytes) {
        r.close = true;
        return r;
    }
    while (!c.recent.empty() && c.recent.front() <= now - 1.0)
        c.recent.pop_front();
    if (int(c.recent.size()) >= kMaxMessagesPerSecond) {
        r.close = true;
        return r;
    }
    c.recent.push_back(now);
    c.heardAt = now;

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(message, &error);
    const QJsonObject o = doc.object();
    const QString type = o.value(QStringLiteral("type")).toString();
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        r.reply = refused(PhoneRefusal::kBadMessage);
    } else if (type == QLatin1String("join")) {
        r = join(id, c, o, now);
    } else if (type == QLatin1String("sync")) {
        r = sync(c, o, now);
    } else if (type == QLatin1String("press")) {
        if (!c.joined)
            r.reply = refused(PhoneRefusal::kNotJoined);
        else if (!c.station)
            r.reply = refused(PhoneRefusal::kNoStation);
        else {
            transit(c, o.value(QStringLiteral("t0")), now);
            const Measure m = measureOf(id);
            r.press = Press{c.station, now, m.credit, m.anomaly};
        }
    } else {
        r.reply = refused(PhoneRefusal::kBadMessage);
    }
    return r;
}

PhoneProtocol::Result PhoneProtocol::join(int id, Conn &c, const QJsonObject &o, double now)
{
    Result r;
    if (c.joined) {
        r.reply = refused(PhoneRefusal::kJoined);
        return r;
    }
    const QString name = cleanName(o.value(QStringLiteral("name")));

    // A reconnect: the station whose token it is. The token is the proof: no code is
    // asked for (it may have changed since), and no wrong codes block it.
    const QByteArray token = o.value(QStringLiteral("token")).toString().toLatin1();
    if (!token.isEmpty() && token.size() <= 64) {
        for (int s = 1; s <= kStations; ++s) {
            Seat &seat = m_seats[s];
            if (seat.token != token)
                continue;
            if (seat.id && seat.id != id) {
                r.drop.push_back(seat.id);
                if (auto old = m_conns.find(seat.id); old != m_conns.end())
                    old->second.station = 0;
            }
            seat.id = id;
            seat.address = c.address;
            if (!name.isEmpty())
                seat.name = name;
            c.joined = true;
            c.station = s;
            c.token = token;
            c.name = seat.name;
            // What was measured on this connection before it joined adds to the history.
            Delays &history = m_delays[token];
            for (const double t : c.delays.trips)
                history.trips.push_back(t);
            keepLast(history.trips, kRoundTrips);
            c.delays = {};
            r.reply = joinedMessage(s, token, seat.name);
            r.rosterChanged = true;
            return r;
        }
    }

    if (blocked(c.address, now) || tooManyWrongCodes(now)) {
        r.reply = refused(PhoneRefusal::kBlocked);
        return r;
    }
    const QJsonValue code = o.value(QStringLiteral("code"));
    if (!code.isString() || code.toString() != m_code) {
        r.codeChanged = wrongCode(c.address, now);
        r.reply =
            refused(blocked(c.address, now) ? PhoneRefusal::kBlocked : PhoneRefusal::kBadCode);
        return r;
    }

    const QJsonValue stationValue = o.value(QStringLiteral("station"));
    int station = 0;
    if (!stationValue.isUndefined() && !stationValue.isNull()) {
        const auto n = wholeNumber(stationValue, 0, kStations);
        if (!n) {
            r.reply = refused(PhoneRefusal::kBadMessage);
            return r;
        }
        station = *n;
    }
    if (station && !m_seats[station].token.isEmpty()) {
        r.reply = refused(PhoneRefusal::kTaken);
        return r;
    }
    c.joined = true;
    c.station = station;
    c.name = name;
    c.token = m_token();
    m_delays[c.token] = std::exchange(c.delays, {});
    if (station)
        m_seats[station] = Seat{c.token, id, name, c.address};
    r.reply = joinedMessage(station, c.token, name);
    r.rosterChanged = true;
    return r;
}

PhoneProtocol::Result PhoneProtocol::sync(Conn &c, const QJsonObject &o, double now)
{
    Result r;
    const QJsonValue t0 = o.value(QStringLiteral("t0"));
    if (!t0.isDouble() || !std::isfinite(t0.toDouble())) {
        r.reply = refused(PhoneRefusal::kBadMessage);
        return r;
    }
    // The echo of a reply this connection was given: a round trip measured here.
    const QJsonValue echo = o.value(QStringLiteral("echo"));
    if (echo.isDouble() && std::isfinite(echo.toDouble())) {
        const qint64 us = std::llround(echo.toDouble() * 1000.0);
        const auto found = std::find(c.issued.begin(), c.issued.end(), us);
        if (found != c.issued.end()) {
            c.issued.erase(found);
            Delays &d = delaysOf(c);
            d.trips.push_back(qMax(0.0, now - double(us) / 1e6));
            keepLast(d.trips, kRoundTrips);
        }
    }
    transit(c, t0, now);
    const qint64 ts = std::llround(now * 1e6);
    c.issued.push_back(ts);
    // Enough for an echo held back a while: it is measured (and seen to be slow).
    keepLast(c.issued, 8);
    QJsonObject reply{{QStringLiteral("type"), QStringLiteral("sync")},
                      {QStringLiteral("t0"), t0.toDouble()},
                      {QStringLiteral("ts"), double(ts) / 1000.0}};
    if (const auto trip = lowRoundTrip(delaysOf(c).trips))
        reply.insert(QStringLiteral("rtt"), std::round(*trip * 1000.0));
    r.reply = json(reply);
    return r;
}

PhoneProtocol::Delays &PhoneProtocol::delaysOf(Conn &c)
{
    if (c.joined && !c.token.isEmpty())
        return m_delays[c.token];
    return c.delays;
}

const PhoneProtocol::Delays *PhoneProtocol::delaysOf(const Conn &c) const
{
    if (!c.joined || c.token.isEmpty())
        return &c.delays;
    const auto it = m_delays.find(c.token);
    return it == m_delays.end() ? nullptr : &it->second;
}

void PhoneProtocol::transit(Conn &c, const QJsonValue &t0, double now)
{
    // The page's t0 is its own clock in milliseconds: arrival less it is the message's
    // transit plus a fixed offset between the clocks, so its spread is the transits'.
    if (!t0.isDouble() || !std::isfinite(t0.toDouble()))
        return;
    Delays &d = delaysOf(c);
    d.transits.push_back(now - t0.toDouble() / 1000.0);
    keepLast(d.transits, kRoundTrips);
}

std::map<int, PhoneProtocol::Measure> PhoneProtocol::measures() const
{
    std::map<int, Measure> out;
    std::map<int, const Delays *> delays;
    for (const auto &[id, c] : m_conns)
        if (c.joined)
            if (const Delays *d = delaysOf(c); d && !d->trips.empty())
                delays[id] = d;
    for (const auto &[id, d] : delays) {
        Measure &m = out[id];
        m.lowest = lowRoundTrip(d->trips);
        m.credit = std::min(*m.lowest / 2, m_credit);
    }
    constexpr size_t kEnough = 3;
    for (const auto &[id, d] : delays) {
        Measure &m = out[id];
        if (d->trips.size() < kEnough)
            continue;
        // Far above the others on the same network.
        std::deque<double> others;
        for (const auto &[other, od] : delays)
            if (other != id && od->trips.size() >= kEnough)
                others.push_back(*out[other].lowest);
        if (const auto typical = median(others))
            m.anomaly = *m.lowest > *typical + kFarAbove && *m.lowest > 3 * *typical;
        // Echoes that vary far more than the phone's own messages take to arrive: the
        // phone holds them back by different amounts. (A t0 that is no clock says nothing.)
        if (d->trips.size() >= 5 && d->transits.size() >= 5) {
            const double transits = spread(d->transits);
            if (transits < 1.0 && spread(d->trips) > 2 * transits + kSpreadAbove)
                m.anomaly = true;
        }
    }
    // A marked phone gets no more than the unmarked phones typically get.
    std::deque<double> honest;
    for (const auto &[id, m] : out)
        if (!m.anomaly && stationOf(id))
            honest.push_back(m.credit);
    const double typical = median(honest).value_or(0.0);
    for (auto &[id, m] : out)
        if (m.anomaly)
            m.credit = std::min(m.credit, typical);
    return out;
}

PhoneProtocol::Measure PhoneProtocol::measureOf(int id) const
{
    const std::map<int, Measure> all = measures();
    const auto it = all.find(id);
    return it == all.end() ? Measure{} : it->second;
}

QByteArray PhoneProtocol::assign(int id, int station)
{
    const auto it = m_conns.find(id);
    if (it == m_conns.end() || station < 1 || station > kStations)
        return {};
    Conn &c = it->second;
    if (!c.joined || c.station || !m_seats[station].token.isEmpty())
        return {};
    c.station = station;
    m_seats[station] = Seat{c.token, id, c.name, c.address};
    return joinedMessage(station, c.token, c.name);
}

std::pair<int, QByteArray> PhoneProtocol::release(int station)
{
    if (station < 1 || station > kStations)
        return {};
    const int id = m_seats[station].id;
    const QByteArray token = m_seats[station].token;
    m_seats[station] = Seat{};
    const auto it = m_conns.find(id);
    if (!id || it == m_conns.end()) {
        forgetDelays(token);
        return {};
    }
    it->second.station = 0;
    return {id, joinedMessage(0, it->second.token, it->second.name)};
}

std::vector<PhoneProtocol::Phone> PhoneProtocol::phones() const
{
    std::vector<Phone> out;
    const std::map<int, Measure> all = measures();
    auto measured = [this, &all](Phone &p, const Conn &) {
        const auto it = all.find(p.id);
        if (it == all.end())
            return;
        p.correction = it->second.credit;
        p.roundTrip = it->second.lowest;
        p.anomaly = it->second.anomaly;
        p.slow = p.roundTrip && *p.roundTrip > m_bound;
    };
    for (int s = 1; s <= kStations; ++s) {
        const Seat &seat = m_seats[s];
        if (seat.token.isEmpty())
            continue;
        Phone p{seat.id, s, seat.name, seat.address};
        if (const auto it = m_conns.find(seat.id); seat.id && it != m_conns.end())
            measured(p, it->second);
        out.push_back(p);
    }
    for (const auto &[id, c] : m_conns) {
        if (!c.joined || c.station)
            continue;
        Phone p{id, 0, c.name, c.address};
        measured(p, c);
        out.push_back(p);
    }
    return out;
}

std::vector<int> PhoneProtocol::freeStations() const
{
    std::vector<int> out;
    for (int s = 1; s <= kStations; ++s)
        if (m_seats[s].token.isEmpty())
            out.push_back(s);
    return out;
}

double PhoneProtocol::maxCorrection() const
{
    double most = 0;
    const std::map<int, Measure> all = measures();
    for (int s = 1; s <= kStations; ++s)
        if (const auto it = all.find(m_seats[s].id); m_seats[s].id && it != all.end())
            most = std::max(most, it->second.credit);
    return std::min(most, m_credit);
}

bool PhoneProtocol::anyStation() const
{
    return std::any_of(m_seats.begin() + 1, m_seats.end(),
                       [](const Seat &s) { return !s.token.isEmpty(); });
}

int PhoneProtocol::stationOf(int id) const
{
    const auto it = m_conns.find(id);
    return it == m_conns.end() ? 0 : it->second.station;
}

std::vector<int> PhoneProtocol::connectionIds() const
{
    std::vector<int> out;
    for (const auto &[id, c] : m_conns)
        out.push_back(id);
    return out;
}

std::vector<int> PhoneProtocol::unjoined() const
{
    std::vector<int> out;
    for (const auto &[id, c] : m_conns)
        if (!c.joined)
            out.push_back(id);
    return out;
}

QByteArray PhoneProtocol::stationsMessage() const
{
    QJsonArray free;
    for (const int s : freeStations())
        free.append(s);
    return json(
        {{QStringLiteral("type"), QStringLiteral("stations")}, {QStringLiteral("free"), free}});
}

QByteArray stateMessage(const PhoneView &view, int you, const QString &result)
{
    return json({{QStringLiteral("type"), QStringLiteral("state")},
                 {QStringLiteral("phase"), view.phase},
                 {QStringLiteral("count"), view.count},
                 {QStringLiteral("station"), view.station},
                 {QStringLiteral("text"), view.text},
                 {QStringLiteral("you"), you},
                 {QStringLiteral("result"), result}});
}
