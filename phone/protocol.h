#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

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
// (its "ts") to the echo of that "ts". A phone can make it look longer, never shorter.
// Its press counts as made half its median round trip before it arrived (at most
// kMaxCorrection); a round trip above the bound flags the phone for the host.
class QJsonObject;

class PhoneProtocol
{
public:
    static constexpr int kStations = 12;
    static constexpr int kMaxConnections = 64;
    static constexpr int kMaxMessageBytes = 1024;
    static constexpr int kMaxMessagesPerSecond = 20;
    static constexpr int kWrongCodesAllowed = 10;
    static constexpr double kBlockSeconds = 60;
    static constexpr int kRoundTrips = 9; // the median of the last ones counts
    static constexpr int kMaxNameChars = 24;
    static constexpr int kMaxAddressesTracked = 1024;
    // No phone's press counts as made more than this before it arrived, however slow its
    // network looks (a phone can delay its echoes, never hurry them).
    static constexpr double kMaxCorrection = 0.250;

    // `token` makes a new secret for a joining phone (tests give a counter).
    PhoneProtocol(const QString &code, std::function<QByteArray()> token);

    const QString &code() const { return m_code; }
    void setRoundTripBound(double seconds) { m_bound = seconds; }
    double roundTripBound() const { return m_bound; }

    // A connection from `address`: its id, or 0 when refused (kMaxConnections are open,
    // or the address is blocked for wrong codes).
    int open(const QString &address, double now);
    // The connection has gone. A station keeps its phone's token: the phone gets it back
    // by joining again with the token; a phone waiting for the host is forgotten.
    void closed(int id);

    struct Press {
        int station;
        double arrivedAt;
        double correction; // the phone's one-way delay, as measured
    };
    struct Result {
        QByteArray reply;      // to the sender; empty when none
        bool close = false;    // drop the sender (flood, oversized, unknown message)
        std::vector<int> drop; // other connections to drop (replaced by a reconnect)
        std::optional<Press> press;
        bool rosterChanged = false; // a phone joined: tell the others what is free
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
        std::optional<double> roundTrip; // median, seconds
        double correction = 0;
        bool slow = false; // round trip above the bound
    };
    // Every joined phone: the stations in order, then the phones waiting.
    std::vector<Phone> phones() const;
    std::vector<int> freeStations() const;
    // The largest correction of a connected station's phone.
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
    struct Conn {
        QString address;
        bool joined = false;
        int station = 0;
        QString name;
        QByteArray token;
        std::deque<double> recent; // message times within the last second
        std::deque<qint64> issued; // the last sync replies' ts, in microseconds
        std::deque<double> trips;  // measured round trips, seconds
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
    double correctionOf(const std::deque<double> &trips) const;
    void wrongCode(const QString &address, double now);

    QString m_code;
    std::function<QByteArray()> m_token;
    double m_bound = 0.150;
    int m_nextId = 1;
    std::map<int, Conn> m_conns;
    std::array<Seat, kStations + 1> m_seats{}; // by station; [0] unused
    QHash<QString, Strikes> m_strikes;
};

// What a phone shows: the phase of the buzz-in on the page ("waiting", "count" with 3, 2,
// 1, "open", "won" or "foul" with the station), and what became of this phone's own press
// ("won", "foul", "too_late", "early" or empty).
struct PhoneView {
    QString phase = QStringLiteral("waiting");
    int count = 0;
    int station = 0;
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
