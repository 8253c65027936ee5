#include "phone/presshold.h"
#include "phone/protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <vector>

namespace
{

QJsonObject parse(const QByteArray &message)
{
    return QJsonDocument::fromJson(message).object();
}

QString typeOf(const QByteArray &message)
{
    return parse(message).value(QStringLiteral("type")).toString();
}

QString reasonOf(const QByteArray &message)
{
    return parse(message).value(QStringLiteral("reason")).toString();
}

// A protocol with code 1234 whose tokens are t1, t2, ...
struct Fixture {
    int tokens = 0;
    PhoneProtocol protocol{QStringLiteral("1234"),
                           [this] { return QByteArray("t") + QByteArray::number(++tokens); }};
    double now = 100.0;

    PhoneProtocol::Result send(int id, const QByteArray &message)
    {
        now += 0.06; // well under the rate limit
        return protocol.receive(id, message, now);
    }
    int joined(int station, const QString &address = QStringLiteral("10.0.0.2"))
    {
        const int id = protocol.open(address, now);
        const QByteArray m = QByteArray("{\"type\":\"join\",\"code\":\"1234\",\"station\":") +
                             QByteArray::number(station) + "}";
        EXPECT_EQ(typeOf(send(id, m).reply), QStringLiteral("joined"));
        return id;
    }
    // Sync pairs that measure `trips` round trips of `seconds` each. `transit`: the
    // phone's t0 is its clock (5 s off the program's), its messages taking that long to
    // arrive; below 0, a t0 that is no clock.
    void measure(int id, double seconds, int trips = PhoneProtocol::kRoundTrips,
                 double transit = -1)
    {
        auto t0 = [&] {
            return QByteArray::number(transit < 0 ? 1.0 : (now - transit + 5.0) * 1000.0, 'f', 3);
        };
        for (int i = 0; i < trips; ++i) {
            now += 0.06;
            const QByteArray reply =
                protocol.receive(id, "{\"type\":\"sync\",\"t0\":" + t0() + "}", now).reply;
            const double ts = parse(reply).value(QStringLiteral("ts")).toDouble();
            now += seconds;
            protocol.receive(id,
                             "{\"type\":\"sync\",\"t0\":" + t0() +
                                 ",\"echo\":" + QByteArray::number(ts, 'f', 3) + "}",
                             now);
            now += 0.5;
        }
    }
};

} // namespace

TEST(PhoneProtocol, JoinAnswers)
{
    struct Case {
        const char *name;
        QByteArray message;
        QString type;
        QString reason; // of a refusal
        int station = 0;
    };
    const std::vector<Case> cases = {
        {"a free station", R"({"type":"join","code":"1234","station":3,"name":"小明"})", "joined",
         "", 3},
        {"the host assigns", R"({"type":"join","code":"1234","station":0})", "joined", "", 0},
        {"no station given", R"({"type":"join","code":"1234"})", "joined", "", 0},
        {"a taken station", R"({"type":"join","code":"1234","station":5})", "refused", "taken"},
        {"a wrong code", R"({"type":"join","code":"4321","station":3})", "refused", "code"},
        {"a code as a number", R"({"type":"join","code":1234,"station":3})", "refused", "code"},
        {"no code", R"({"type":"join","station":3})", "refused", "code"},
        {"station 13", R"({"type":"join","code":"1234","station":13})", "refused", "message"},
        {"station -1", R"({"type":"join","code":"1234","station":-1})", "refused", "message"},
        {"station 2.5", R"({"type":"join","code":"1234","station":2.5})", "refused", "message"},
        {"station as text", R"({"type":"join","code":"1234","station":"3"})", "refused", "message"},
        {"an unknown token", R"({"type":"join","code":"1234","token":"zz","station":4})", "joined",
         "", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.joined(5, QStringLiteral("10.0.0.9"));
        const int id = f.protocol.open(QStringLiteral("10.0.0.2"), f.now);
        const QByteArray reply = f.send(id, c.message).reply;
        EXPECT_EQ(typeOf(reply), c.type);
        EXPECT_EQ(reasonOf(reply), c.reason);
        if (c.type == QLatin1String("joined")) {
            EXPECT_EQ(parse(reply).value(QStringLiteral("station")).toInt(), c.station);
            EXPECT_EQ(f.protocol.stationOf(id), c.station);
            // Once joined, a second join is refused.
            EXPECT_EQ(reasonOf(f.send(id, c.message).reply), QStringLiteral("joined"));
        }
    }
}

TEST(PhoneProtocol, OnlyJoinSyncAndPress)
{
    // Anything else is refused and does nothing: no press, no station, no change.
    const std::vector<QByteArray> refused = {
        "",
        "null",
        "[]",
        "{",
        "\xff\xfe\x00",
        R"({"type":"admin","station":1})",
        R"({"type":"state","phase":"won","station":1})",
        R"({"type":"joined","station":1,"token":"t1"})",
        R"({"type":1})",
        R"({"type":"sync"})",
        R"({"type":"sync","t0":"x"})",
        R"({"TYPE":"press"})",
    };
    Fixture f;
    const int id = f.joined(1);
    for (const QByteArray &m : refused) {
        SCOPED_TRACE(m.toStdString());
        const PhoneProtocol::Result r = f.send(id, m);
        EXPECT_EQ(typeOf(r.reply), QStringLiteral("refused"));
        EXPECT_FALSE(r.press);
        EXPECT_FALSE(r.rosterChanged);
        EXPECT_FALSE(r.close);
    }
    EXPECT_EQ(f.protocol.stationOf(id), 1);
    // A press counts only from a phone with a station.
    const PhoneProtocol::Result press = f.send(id, R"({"type":"press"})");
    ASSERT_TRUE(press.press);
    EXPECT_EQ(press.press->station, 1);
    EXPECT_DOUBLE_EQ(press.press->arrivedAt, f.now);
    const int waiting = f.joined(0);
    EXPECT_EQ(reasonOf(f.send(waiting, R"({"type":"press"})").reply), QStringLiteral("no_station"));
    const int stranger = f.protocol.open(QStringLiteral("10.0.0.3"), f.now);
    EXPECT_EQ(reasonOf(f.send(stranger, R"({"type":"press"})").reply),
              QStringLiteral("not_joined"));
}

TEST(PhoneProtocol, Limits)
{
    {
        SCOPED_TRACE("a message over 1 KB closes the connection");
        Fixture f;
        const int id = f.joined(1);
        const QByteArray big = R"({"type":"press","pad":")" + QByteArray(1024, 'x') + "\"}";
        EXPECT_TRUE(f.send(id, big).close);
        EXPECT_FALSE(f.send(id, QByteArray(R"({"type":"press"})").leftJustified(1024, ' ')).close);
    }
    {
        SCOPED_TRACE("20 messages a second pass, the 21st within the second closes");
        Fixture f;
        const int id = f.joined(1);
        f.now += 2;
        for (int i = 0; i < PhoneProtocol::kMaxMessagesPerSecond; ++i)
            EXPECT_FALSE(f.protocol.receive(id, R"({"type":"press"})", f.now + i * 0.049).close);
        EXPECT_TRUE(f.protocol.receive(id, R"({"type":"press"})", f.now + 0.99).close);
        // Spread over more than a second, as many as the phone likes.
        const int other = f.joined(2);
        f.now += 2;
        for (int i = 0; i < 3 * PhoneProtocol::kMaxMessagesPerSecond; ++i)
            EXPECT_FALSE(f.protocol.receive(other, R"({"type":"press"})", f.now + i * 0.051).close);
    }
    {
        SCOPED_TRACE("64 connections, not 65");
        Fixture f;
        std::vector<int> ids;
        for (int i = 0; i < PhoneProtocol::kMaxConnections; ++i)
            ids.push_back(f.protocol.open(QStringLiteral("10.0.1.%1").arg(i), f.now));
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0);
        EXPECT_EQ(f.protocol.open(QStringLiteral("10.0.2.1"), f.now), 0);
        f.protocol.closed(ids.back());
        EXPECT_NE(f.protocol.open(QStringLiteral("10.0.2.1"), f.now), 0);
    }
}

TEST(PhoneProtocol, WrongCodesBlockTheAddressForAMinute)
{
    Fixture f;
    const QString bad = QStringLiteral("10.0.0.66");
    const int id = f.protocol.open(bad, f.now);
    for (int i = 1; i <= PhoneProtocol::kWrongCodesAllowed; ++i) {
        const QByteArray reply = f.send(id, R"({"type":"join","code":"0000","station":1})").reply;
        EXPECT_EQ(reasonOf(reply), i < PhoneProtocol::kWrongCodesAllowed
                                       ? QStringLiteral("code")
                                       : QStringLiteral("blocked"));
    }
    // Now even the right code is refused from there (a token is not: see below).
    EXPECT_EQ(reasonOf(f.send(id, R"({"type":"join","code":"1234","station":1})").reply),
              QStringLiteral("blocked"));
    // Another address is not affected.
    EXPECT_EQ(f.protocol.stationOf(f.joined(2, QStringLiteral("10.0.0.67"))), 2);
    // A minute later the address may try again.
    f.now += PhoneProtocol::kBlockSeconds;
    const int again = f.protocol.open(bad, f.now);
    ASSERT_NE(again, 0);
    EXPECT_EQ(typeOf(f.send(again, R"({"type":"join","code":"1234","station":1})").reply),
              QStringLiteral("joined"));
}

TEST(PhoneProtocol, AReconnectWithTheTokenGetsTheStationBack)
{
    Fixture f;
    const int first = f.protocol.open(QStringLiteral("10.0.0.2"), f.now);
    const QByteArray joined =
        f.send(first, R"({"type":"join","code":"1234","station":7,"name":"A"})").reply;
    const QByteArray token = parse(joined).value(QStringLiteral("token")).toString().toLatin1();
    ASSERT_FALSE(token.isEmpty());
    // Gone: the station stays the token's, nobody else may take it.
    f.protocol.closed(first);
    const std::vector<int> free = f.protocol.freeStations();
    EXPECT_EQ(std::count(free.begin(), free.end(), 7), 0);
    const int thief = f.protocol.open(QStringLiteral("10.0.0.3"), f.now);
    EXPECT_EQ(reasonOf(f.send(thief, R"({"type":"join","code":"1234","station":7})").reply),
              QStringLiteral("taken"));
    const int back = f.protocol.open(QStringLiteral("10.0.0.4"), f.now);
    const PhoneProtocol::Result r =
        f.send(back, R"({"type":"join","code":"1234","token":")" + token + "\"}");
    EXPECT_EQ(parse(r.reply).value(QStringLiteral("station")).toInt(), 7);
    EXPECT_EQ(parse(r.reply).value(QStringLiteral("name")).toString(), QStringLiteral("A"));
    // A second connection with the same token replaces the first.
    const int twin = f.protocol.open(QStringLiteral("10.0.0.5"), f.now);
    const PhoneProtocol::Result t =
        f.send(twin, R"({"type":"join","code":"1234","token":")" + token + "\"}");
    EXPECT_EQ(t.drop, std::vector<int>{back});
    EXPECT_EQ(f.protocol.stationOf(twin), 7);
    f.protocol.closed(back); // the dropped connection goes: the station stays the twin's
    EXPECT_EQ(f.protocol.phones().front().id, twin);
    // The host frees the station: its phone waits, and the station is free.
    f.protocol.release(7);
    EXPECT_EQ(f.protocol.stationOf(twin), 0);
    EXPECT_EQ(f.protocol.freeStations().size(), size_t(PhoneProtocol::kStations));
}

TEST(PhoneProtocol, TheHostAssignsAWaitingPhone)
{
    Fixture f;
    const int taken = f.joined(4);
    const int waiting = f.joined(0);
    EXPECT_TRUE(f.protocol.assign(waiting, 4).isEmpty()); // taken
    EXPECT_TRUE(f.protocol.assign(taken, 5).isEmpty());   // already has one
    const QByteArray m = f.protocol.assign(waiting, 6);
    EXPECT_EQ(parse(m).value(QStringLiteral("station")).toInt(), 6);
    EXPECT_EQ(f.protocol.stationOf(waiting), 6);
    EXPECT_TRUE(f.send(waiting, R"({"type":"press"})").press);
}

TEST(PhoneProtocol, RoundTripsAreMeasuredHere)
{
    // A phone can hold its echoes back, never hurry them: the lowest recent round trip is
    // its network, and no press is credited more than the host's bound.
    struct Case {
        const char *name;
        std::vector<double> trips; // seconds, in order
        double bound;              // the round trip that flags a phone
        double credit;             // the credit bound
        double correction;         // expected
        bool slow;
    };
    const double byDefault = PhoneProtocol::kDefaultCredit;
    const std::vector<Case> cases = {
        {"none measured", {}, 0.150, byDefault, 0.0, false},
        {"steady 40 ms", {0.04, 0.04, 0.04}, 0.150, byDefault, 0.020, false},
        {"the three lowest, not the median",
         {0.05, 0.02, 0.09, 0.5, 0.5, 0.06},
         0.150,
         byDefault,
         (0.02 + 0.05 + 0.06) / 6,
         false},
        {"only the last sixteen count",
         {0.01, 0.01, 0.01, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08,
          0.08, 0.08, 0.08, 0.08},
         0.150,
         byDefault,
         0.040,
         false},
        {"above the bound: flagged", {0.16, 0.16, 0.16}, 0.150, 0.250, 0.080, true},
        {"a bound of its own", {0.16, 0.16, 0.16}, 0.200, 0.250, 0.080, false},
        {"echoes held 600 ms: the credit bound",
         {0.6, 0.6, 0.6},
         0.150,
         byDefault,
         byDefault,
         true},
        {"a credit bound of its own", {0.6, 0.6, 0.6}, 0.150, 0.030, 0.030, true},
        {"credit off", {0.04, 0.04, 0.04}, 0.150, 0.0, 0.0, false},
        {"never more than 250 ms", {0.9, 0.9, 0.9}, 0.150, 5.0, 0.250, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.protocol.setRoundTripBound(c.bound);
        f.protocol.setCreditBound(c.credit);
        const int id = f.joined(2);
        for (const double trip : c.trips)
            f.measure(id, trip, 1);
        const PhoneProtocol::Result press = f.send(id, R"({"type":"press"})");
        ASSERT_TRUE(press.press);
        EXPECT_NEAR(press.press->correction, c.correction, 1e-6);
        EXPECT_NEAR(f.protocol.maxCorrection(), c.correction, 1e-6);
        ASSERT_EQ(f.protocol.phones().size(), 1u);
        EXPECT_EQ(f.protocol.phones().front().slow, c.slow);
        EXPECT_FALSE(f.protocol.phones().front().anomaly); // alone: nothing to compare with
    }
}

TEST(PhoneProtocol, APhoneWhoseNetworkLooksWrongIsMarked)
{
    // Three honest phones (10, 20 and 30 ms round trips) and a fourth; the fourth's
    // credit is held to the honest phones' median (10 ms) when it is marked.
    struct Case {
        const char *name;
        std::vector<double> trips; // the fourth phone's round trips
        double transit;            // its messages' transit (< 0: its t0 is no clock)
        bool anomaly;
        double correction;
    };
    const std::vector<Case> cases = {
        {"like the others", {0.04, 0.045, 0.04, 0.05, 0.04, 0.04}, 0.02, false, 0.020},
        {"a slower network, still near", {0.09, 0.1, 0.09, 0.09, 0.1}, 0.045, false, 0.045},
        {"every echo held 600 ms", {0.6, 0.61, 0.6, 0.6, 0.6}, 0.003, true, 0.010},
        {"a link slow towards the phone alone", {0.205, 0.206, 0.205, 0.205}, 0.005, true, 0.010},
        {"echoes held by different amounts",
         {0.02, 0.3, 0.15, 0.45, 0.02, 0.25},
         0.005,
         true,
         0.010},
        {"varied, but its t0 says nothing",
         {0.02, 0.3, 0.15, 0.45, 0.02, 0.25},
         -1,
         false,
         (0.02 + 0.02 + 0.15) / 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.protocol.setCreditBound(0.060);
        const double honest[] = {0.010, 0.020, 0.030};
        for (int s = 1; s <= 3; ++s)
            f.measure(f.joined(s, QStringLiteral("10.0.0.%1").arg(s)), honest[s - 1], 6,
                      honest[s - 1] / 2);
        const int suspect = f.joined(4, QStringLiteral("10.0.0.4"));
        for (const double trip : c.trips)
            f.measure(suspect, trip, 1, c.transit);
        const PhoneProtocol::Result press = f.send(suspect, R"({"type":"press"})");
        ASSERT_TRUE(press.press);
        EXPECT_EQ(press.press->anomaly, c.anomaly);
        EXPECT_NEAR(press.press->correction, c.correction, 1e-6);
        int marked = 0;
        for (const PhoneProtocol::Phone &p : f.protocol.phones())
            marked += p.anomaly ? p.station : 0;
        EXPECT_EQ(marked, c.anomaly ? 4 : 0); // the honest phones are never marked
    }
}

TEST(PhoneProtocol, AReconnectKeepsItsRoundTrips)
{
    Fixture f;
    const int first = f.joined(3);
    const int other = f.joined(4, QStringLiteral("10.0.0.9"));
    f.measure(first, 0.080, 5);
    f.measure(other, 0.010, 5);
    const QByteArray token = f.protocol.phones().front().id == first ? QByteArray("t1") : "";
    ASSERT_EQ(token, QByteArray("t1"));
    f.protocol.closed(first);
    const int back = f.protocol.open(QStringLiteral("10.0.0.2"), f.now);
    ASSERT_EQ(typeOf(f.send(back, R"({"type":"join","code":"1234","token":"t1"})").reply),
              QStringLiteral("joined"));
    // Its first press after coming back is credited as before, not from nothing.
    const PhoneProtocol::Result press = f.send(back, R"({"type":"press"})");
    ASSERT_TRUE(press.press);
    EXPECT_NEAR(press.press->correction, 0.040, 1e-6);
    // A phone waiting for the host that leaves is forgotten with its history: a new phone
    // given the same token by chance would start afresh.
    const int waiting = f.joined(0, QStringLiteral("10.0.0.7"));
    f.measure(waiting, 0.05, 3);
    f.protocol.closed(waiting);
    const int again = f.protocol.open(QStringLiteral("10.0.0.7"), f.now);
    f.send(again, R"({"type":"join","code":"1234","station":8})");
    f.tokens = 2; // the next token is t3, the waiting phone's
    EXPECT_FALSE(f.protocol.phones().back().roundTrip);
}

TEST(PhoneProtocol, WrongCodesNeverBlockAToken)
{
    // A player's phone and a guesser share an address (one Wi-Fi with address sharing):
    // the guesser's wrong codes block codes from there, not the player's token.
    Fixture f;
    const QString shared = QStringLiteral("10.0.0.50");
    const int player = f.joined(6, shared);
    const int guesser = f.protocol.open(shared, f.now);
    for (int i = 0; i < PhoneProtocol::kWrongCodesAllowed; ++i)
        f.send(guesser, R"({"type":"join","code":"9999","station":1})");
    EXPECT_TRUE(f.protocol.blocked(shared, f.now));
    f.protocol.closed(player);
    const int back = f.protocol.open(shared, f.now);
    ASSERT_NE(back, 0);
    // With the token, whatever code the page still has.
    const PhoneProtocol::Result r = f.send(back, R"({"type":"join","code":"0000","token":"t1"})");
    EXPECT_EQ(typeOf(r.reply), QStringLiteral("joined"));
    EXPECT_EQ(f.protocol.stationOf(back), 6);
}

TEST(PhoneProtocol, GuessesFromManyAddresses)
{
    // Nine guesses from each of many addresses: no address is blocked, but the code grows
    // longer after a few wrong ones, and beyond a rate no code is tried at all.
    Fixture f;
    const QString first = f.protocol.code();
    int changes = 0, blockedReplies = 0, tried = 0;
    for (int a = 0; a < 20; ++a) {
        const int id = f.protocol.open(QStringLiteral("10.1.0.%1").arg(a), f.now);
        for (int g = 0; g < PhoneProtocol::kWrongCodesAllowed - 1; ++g) {
            f.now += 0.001;
            const PhoneProtocol::Result r = f.protocol.receive(
                id, R"({"type":"join","code":")" + QByteArray::number(a * 10 + g) + "\"}", f.now);
            changes += r.codeChanged;
            blockedReplies += reasonOf(r.reply) == QLatin1String("blocked");
            ++tried;
        }
    }
    EXPECT_NE(f.protocol.code(), first);
    EXPECT_EQ(f.protocol.code().size(), 6);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(blockedReplies, tried - PhoneProtocol::kWrongCodesPerMinute);
    // The right (new) code is refused too while the rate is over; a minute later it joins,
    // and the old code does not.
    const int late = f.protocol.open(QStringLiteral("10.2.0.1"), f.now);
    const QByteArray join = R"({"type":"join","code":")" + f.protocol.code().toLatin1() + "\"}";
    EXPECT_EQ(reasonOf(f.send(late, join).reply), QStringLiteral("blocked"));
    f.now += 61;
    EXPECT_EQ(reasonOf(f.send(late, R"({"type":"join","code":")" + first.toLatin1() + "\"}").reply),
              QStringLiteral("code"));
    EXPECT_EQ(typeOf(f.send(late, join).reply), QStringLiteral("joined"));
}

TEST(PhoneProtocol, ConnectionsThatDoNotJoin)
{
    Fixture f;
    {
        SCOPED_TRACE("one address keeps at most a few connections that have not joined");
        std::vector<int> ids;
        for (int i = 0; i < PhoneProtocol::kUnjoinedPerAddress; ++i) {
            EXPECT_EQ(f.protocol.crowdedOut(QStringLiteral("10.0.0.66")), 0);
            ids.push_back(f.protocol.open(QStringLiteral("10.0.0.66"), f.now));
        }
        EXPECT_EQ(f.protocol.crowdedOut(QStringLiteral("10.0.0.66")), ids.front());
        EXPECT_EQ(f.protocol.crowdedOut(QStringLiteral("10.0.0.67")), 0);
        f.send(ids[1], R"({"type":"join","code":"1234"})"); // joined: no longer counted
        EXPECT_EQ(f.protocol.crowdedOut(QStringLiteral("10.0.0.66")), 0);
    }
    {
        SCOPED_TRACE("the join deadline and the idle phone");
        Fixture g;
        const int silent = g.protocol.open(QStringLiteral("10.0.0.1"), g.now);
        const int phone = g.joined(1);
        g.now += 19;
        g.send(phone, R"({"type":"sync","t0":1})");
        EXPECT_TRUE(g.protocol.expired(g.now, 20, 30).empty());
        g.now += 1;
        EXPECT_EQ(g.protocol.expired(g.now, 20, 30), std::vector<int>{silent});
        g.now += 30;
        const std::vector<int> both = g.protocol.expired(g.now, 20, 30);
        EXPECT_EQ(both.size(), 2u);
    }
    {
        SCOPED_TRACE("a station whose phone is away keeps room for it");
        Fixture h;
        const int seated = h.joined(2);
        for (int i = 1; i < PhoneProtocol::kMaxConnections; ++i)
            ASSERT_NE(h.protocol.open(QStringLiteral("10.0.3.%1").arg(i), h.now), 0);
        EXPECT_EQ(h.protocol.open(QStringLiteral("10.0.4.1"), h.now), 0);
        h.protocol.closed(seated);
        const int back = h.protocol.open(QStringLiteral("10.0.0.2"), h.now);
        ASSERT_NE(back, 0);
        EXPECT_EQ(typeOf(h.send(back, R"({"type":"join","token":"t1"})").reply),
                  QStringLiteral("joined"));
    }
}

TEST(PhoneProtocol, AnEchoNotIssuedMeasuresNothing)
{
    Fixture f;
    const int id = f.joined(2);
    f.measure(id, 0.040, 3);
    const std::vector<QByteArray> forged = {
        R"({"type":"sync","t0":1,"echo":1})",        // never issued
        R"({"type":"sync","t0":1,"echo":"100000"})", // not a number
    };
    for (const QByteArray &m : forged)
        f.send(id, m);
    // An echo is used once: repeating the last one measures nothing more.
    const QByteArray reply = f.send(id, R"({"type":"sync","t0":1})").reply;
    const QByteArray echo =
        "{\"type\":\"sync\",\"t0\":2,\"echo\":" +
        QByteArray::number(parse(reply).value(QStringLiteral("ts")).toDouble(), 'f', 3) + "}";
    f.now += 0.040;
    f.protocol.receive(id, echo, f.now);
    for (int i = 0; i < 5; ++i) {
        f.now += 0.001;
        f.protocol.receive(id, echo, f.now);
    }
    EXPECT_NEAR(f.protocol.maxCorrection(), 0.020, 1e-6);
    ASSERT_TRUE(f.protocol.phones().front().roundTrip);
    EXPECT_NEAR(*f.protocol.phones().front().roundTrip, 0.040, 1e-6);
}

TEST(PressHold, ReleasesInTheOrderPressesWereMade)
{
    PressHold hold;
    hold.setWindow(0.050);
    // Arrival order differs from the order made (arrival less correction).
    hold.add(1, 10.030, 0.000); // made 10.030
    hold.add(2, 10.060, 0.045); // made 10.015
    hold.add(3, 10.020, 0.010); // made 10.010
    ASSERT_TRUE(hold.due());
    EXPECT_DOUBLE_EQ(*hold.due(), 10.060);
    EXPECT_TRUE(hold.release(10.059).empty());
    std::vector<int> order;
    for (const PressHold::Held &h : hold.release(10.066))
        order.push_back(h.station);
    EXPECT_EQ(order, (std::vector<int>{3, 2}));
    EXPECT_DOUBLE_EQ(*hold.due(), 10.080);
    for (const PressHold::Held &h : hold.releaseAll())
        order.push_back(h.station);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE(hold.due());
}
