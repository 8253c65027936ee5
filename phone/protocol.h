#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// What the program says to the phones and makes of what they send, apart from any socket:
// joining with the show's code, the round-trip measurements, presses, and the limits that
// keep a phone (or anything else on the network) from doing more than that. Times are
// seconds on one clock, given with every call, so a script of calls is judged the same
// way as real traffic.
//
// A phone sends JSON text messages of three types and nothing else:
//   {"type":"join","code":"1234","station":3,"name":"…"}   station 0 or none: the host assigns
//   {"type":"join","code":"1234","token":"…"}              a reconnect: its station back
//   {"type":"sync","t0":…,"echo":…}    echo: the "ts" of the reply just received, sent at once
//   {"type":"press"}
// The program answers {"type":"joined","station":3,"token":"…","name":"…"},
// {"type":"refused","reason":"…"} and {"type":"sync","t0":…,"ts":…,"rtt":…}, and sends
// {"type":"stations","free":[…]} to phones that have not joined and {"type":"state",…}
// (stateMessage) to every phone.
//
// The round trip is measured on the program's side alone: the time from a sync reply
// (its "ts") to the echo of that "ts". A phone can make it look longer, never shorter, so
// its one-way delay is taken as half its lowest recent round trips (the mean of the three
// lowest), and its press counts as made that much before it arrived, never more than the
// credit bound the host sets (0: no credit at all). A phone whose round trip is far above the other
// phones', or whose echoes vary far more than its own messages' transits, is marked (anomaly) and
// is credited no more than the median of the unmarked phones. The history goes with the station's
// token: a phone that reconnects keeps it.
class QJsonObject;
class QJsonValue;

class PhoneProtocol
{
public:
    static constexpr int kStations = 12;
    static constexpr int kMaxConnections = 64;
    static constexpr int kMaxMessageBytes = 1024;
    static constexpr int kMaxMessagesPerSecond = 20;
    static constexpr int kWrongCodesAllowed = 10;
    static constexpr double kBlockSeconds = 60;
    static constexpr int kRoundTrips = 16; // the lowest of the last ones counts
    static constexpr int kMaxNameChars = 24;
    static constexpr int kMaxAddressesTracked = 1024;
    // Connections from one address that have not joined: another one from there ends the
    // oldest.
    static constexpr int kUnjoinedPerAddress = 8;
    // Wrong codes from every address together: beyond this many in a minute, no code is
    // tried; after this many in all, the code becomes two digits longer (up to 8).
    static constexpr int kWrongCodesPerMinute = 30;
    static constexpr int kWrongCodesBeforeLonger = 20;
    static constexpr int kMaxCodeDigits = 8;
    // The default of the credit bound, and the most it may be.
    static constexpr double kDefaultCredit = 0.060;
    static constexpr double kMaxCredit = 0.250;
    // What marks a phone: its lowest round trip this much above the other phones' median
    // (and three times it); or its round trips spread this much wider than twice the
    // spread of its messages' transits.
    static constexpr double kFarAbove = 0.100;
    static constexpr double kSpreadAbove = 0.060;

    // `token` makes a new secret for a joining phone (tests give a counter).
    PhoneProtocol(const QString &code, std::function<QByteArray()> token);

    const QString &code() const { return m_code; }
    void setRoundTripBound(double seconds) { m_bound = seconds; }
    double roundTripBound() const { return m_bound; }
    // The most a press is credited for its phone's network; 0: none.
    void setCreditBound(double seconds) { m_credit = std::clamp(seconds, 0.0, kMaxCredit); }
    double creditBound() const { return m_credit; }

    // A connection from `address`: its id, or 0 when refused (kMaxConnections are open,
    // with one more for each station whose phone is away).
    int open(const QString &address, double now);
    // The connection to end before another one from `address` opens (too many from there
    // have not joined); 0: none.
    int crowdedOut(const QString &address) const;
    // Connections that have not joined within `joinSeconds`, or have been silent for
    // `idleSeconds`: to be closed.
    std::vector<int> expired(double now, double joinSeconds, double idleSeconds) const;
    // The connection has gone. A station keeps its phone's token: the phone gets it back
    // by joining again with the token; a phone waiting for the host is forgotten.
    void closed(int id);

    struct Press {
        int station;
        double arrivedAt;
        double correction; // the phone's one-way delay, as measured and bounded
        bool anomaly = false;
    };
    struct Result {
        QByteArray reply;      // to the sender; empty when none
        bool close = false;    // drop the sender (flood, oversized, unknown message)
        std::vector<int> drop; // other connections to drop (replaced by a reconnect)
        std::optional<Press> press;
        bool rosterChanged = false; // a phone joined: tell the others what is free
        bool codeChanged = false;   // too many wrong codes: a longer code
    };
    Result receive(int id, const QByteArray &message, double now);

    // The host gives a phone waiting on connection `id` a free station; the message for
    // that phone, empty when it cannot be done.
    QByteArray assign(int id, int station);
    // The host frees a station: its phone, if connected, goes back to waiting; its
    // connection (0: none) and the message for it.
    std::pair<int, QByteArray> release(int station);

    struct Phone {
        int id = 0;      // 0: not connected now
        int station = 0; // 0: waiting for the host
        QString name;
        QString address;
        std::optional<double> roundTrip; // the mean of the three lowest recent, seconds
        double correction = 0;
        bool slow = false;    // round trip above the bound
        bool anomaly = false; // marked: "网络异常"
    };
    // Every joined phone: the stations in order, then the phones waiting.
    std::vector<Phone> phones() const;
    std::vector<int> freeStations() const;
    // The largest correction of a connected station's phone (at most the credit bound).
    double maxCorrection() const;
    bool anyStation() const;
    int stationOf(int id) const;
    int openConnections() const { return int(m_conns.size()); }
    std::vector<int> connectionIds() const;
    // Connections that have not joined yet (they are told what is free).
    std::vector<int> unjoined() const;
    QByteArray stationsMessage() const;
    bool blocked(const QString &address, double now) const;

private:
    // A phone's network as measured: kept with its token, so that it survives reconnects.
    struct Delays {
        std::deque<double> trips;    // measured round trips, seconds
        std::deque<double> transits; // arrival less the phone's own t0: transit and offset
    };
    struct Conn {
        QString address;
        bool joined = false;
        int station = 0;
        QString name;
        QByteArray token;
        double openedAt = 0, heardAt = 0;
        std::deque<double> recent; // message times within the last second
        std::deque<qint64> issued; // the last sync replies' ts, in microseconds
        Delays delays;             // until it has joined
    };
    struct Measure {
        std::optional<double> lowest;
        double credit = 0;
        bool anomaly = false;
    };
    struct Seat {
        QByteArray token;
        int id = 0; // its connection, 0 while away
        QString name;
        QString address;
    };
    struct Strikes {
        int wrong = 0;
        double blockedUntil = 0;
    };

    Result join(int id, Conn &c, const QJsonObject &o, double now);
    Result sync(Conn &c, const QJsonObject &o, double now);
    Delays &delaysOf(Conn &c);
    const Delays *delaysOf(const Conn &c) const;
    void transit(Conn &c, const QJsonValue &t0, double now);
    // Every joined connection's measure, by connection.
    std::map<int, Measure> measures() const;
    Measure measureOf(int id) const;
    // True when the code became longer.
    bool wrongCode(const QString &address, double now);
    bool tooManyWrongCodes(double now);
    int awaySeats() const;
    void forgetDelays(const QByteArray &token);

    QString m_code;
    std::function<QByteArray()> m_token;
    double m_bound = 0.150;
    double m_credit = kDefaultCredit;
    std::deque<double> m_wrongTimes; // every address's wrong codes in the last minute
    int m_wrongSinceCode = 0;
    std::map<QByteArray, Delays> m_delays; // by token
    int m_nextId = 1;
    std::map<int, Conn> m_conns;
    std::array<Seat, kStations + 1> m_seats{}; // by station; [0] unused
    QHash<QString, Strikes> m_strikes;
};

// What a phone shows: the phase of the buzz-in on the page ("waiting", "count" with 3, 2,
// 1, "open", "won" or "foul" with the station and the line the question page shows for it,
// which names the station as the scores do), and what became of this phone's own press
// ("won", "foul", "too_late", "early" or empty).
struct PhoneView {
    QString phase = QStringLiteral("waiting");
    int count = 0;
    int station = 0;
    QString text;
};
QByteArray stateMessage(const PhoneView &view, int you, const QString &result);

// "refused" messages' reasons, as the page knows them.
namespace PhoneRefusal
{
inline constexpr char kBadCode[] = "code";
inline constexpr char kBlocked[] = "blocked";
inline constexpr char kTaken[] = "taken";
inline constexpr char kBadMessage[] = "message";
inline constexpr char kNotJoined[] = "not_joined";
inline constexpr char kNoStation[] = "no_station";
inline constexpr char kJoined[] = "joined";
} // namespace PhoneRefusal
