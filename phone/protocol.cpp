#include "phone/protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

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

int PhoneProtocol::open(const QString &address, double now)
{
    if (int(m_conns.size()) >= kMaxConnections || blocked(address, now))
        return 0;
    const int id = m_nextId++;
    m_conns[id].address = address;
    return id;
}

void PhoneProtocol::closed(int id)
{
    const auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    if (const int s = it->second.station; s && m_seats[s].id == id)
        m_seats[s].id = 0;
    m_conns.erase(it);
}

void PhoneProtocol::wrongCode(const QString &address, double now)
{
    if (m_strikes.size() >= kMaxAddressesTracked && !m_strikes.contains(address)) {
        // Bounded: forget every address that is not blocked now.
        for (auto it = m_strikes.begin(); it != m_strikes.end();)
            it = it->blockedUntil > now ? std::next(it) : m_strikes.erase(it);
        if (m_strikes.size() >= kMaxAddressesTracked)
            return;
    }
    Strikes &s = m_strikes[address];
    if (s.blockedUntil && s.blockedUntil <= now)
        s = {}; // a block has run out: counting starts over
    if (++s.wrong >= kWrongCodesAllowed)
        s.blockedUntil = now + kBlockSeconds;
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
        else
            r.press = Press{c.station, now, correctionOf(c.trips)};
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
    if (blocked(c.address, now)) {
        r.reply = refused(PhoneRefusal::kBlocked);
        return r;
    }
    const QJsonValue code = o.value(QStringLiteral("code"));
    if (!code.isString() || code.toString() != m_code) {
        wrongCode(c.address, now);
        r.reply =
            refused(blocked(c.address, now) ? PhoneRefusal::kBlocked : PhoneRefusal::kBadCode);
        return r;
    }
    const QString name = cleanName(o.value(QStringLiteral("name")));

    // A reconnect: the station whose token it is.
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
            r.reply = joinedMessage(s, token, seat.name);
            r.rosterChanged = true;
            return r;
        }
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
            c.trips.push_back(qMax(0.0, now - double(us) / 1e6));
            if (int(c.trips.size()) > kRoundTrips)
                c.trips.pop_front();
        }
    }
    const qint64 ts = std::llround(now * 1e6);
    c.issued.push_back(ts);
    if (c.issued.size() > 4)
        c.issued.pop_front();
    QJsonObject reply{{QStringLiteral("type"), QStringLiteral("sync")},
                      {QStringLiteral("t0"), t0.toDouble()},
                      {QStringLiteral("ts"), double(ts) / 1000.0}};
    if (const auto trip = median(c.trips))
        reply.insert(QStringLiteral("rtt"), std::round(*trip * 1000.0));
    r.reply = json(reply);
    return r;
}

double PhoneProtocol::correctionOf(const std::deque<double> &trips) const
{
    const auto trip = median(trips);
    return trip ? std::min(*trip / 2, kMaxCorrection) : 0.0;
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
    m_seats[station] = Seat{};
    const auto it = m_conns.find(id);
    if (!id || it == m_conns.end())
        return {};
    it->second.station = 0;
    return {id, joinedMessage(0, it->second.token, it->second.name)};
}

std::vector<PhoneProtocol::Phone> PhoneProtocol::phones() const
{
    std::vector<Phone> out;
    auto measured = [this](Phone &p, const Conn &c) {
        p.correction = correctionOf(c.trips);
        p.roundTrip = median(c.trips);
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
    for (int s = 1; s <= kStations; ++s)
        if (const auto it = m_conns.find(m_seats[s].id); m_seats[s].id && it != m_conns.end())
            most = std::max(most, correctionOf(it->second.trips));
    return most;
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
                 {QStringLiteral("you"), you},
                 {QStringLiteral("result"), result}});
}
