// Phones whose networks the test controls, against the program's phone buzzers on real
// loopback sockets: each phone talks to the program through a relay of its own that holds
// the bytes of each direction for that direction's delay plus a random jitter (in order,
// as TCP keeps them). The phones do what the page does (a sync every so often, each reply
// echoed at once, a press when told), except where a phone cheats by holding its echoes
// back. Who wins is read from the program's own buzz-in.
#include "setup/rollcallscreen.h"
#include "show/buzzers.h"
#include "tests/phone/phonetest.h"
#include "tests/phone/wsclient.h"

#include <QAction>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <random>

using namespace phonetest;

namespace
{

// One direction of a relay: bytes written out after their delay, in the order they came.
class Pipe : public QObject
{
public:
    Pipe(double delay, double jitter, unsigned seed, QObject *parent)
        : QObject(parent), m_delay(delay), m_jitter(jitter), m_rng(seed)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Pipe::deliver);
        m_clock.start();
    }
    void setOut(QTcpSocket *out) { m_out = out; }
    void push(const QByteArray &bytes)
    {
        const double now = seconds();
        const double due = std::max(
            m_last, now + m_delay + std::uniform_real_distribution<double>(0.0, m_jitter)(m_rng));
        m_last = due;
        m_queue.push_back({due, bytes});
        if (m_queue.size() == 1)
            arm();
    }

private:
    double seconds() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    void arm()
    {
        if (!m_queue.empty())
            m_timer.start(std::max(0, int(std::ceil((m_queue.front().first - seconds()) * 1000))));
    }
    void deliver()
    {
        const double now = seconds();
        while (!m_queue.empty() && m_queue.front().first <= now + 0.0005 && m_out &&
               m_out->state() == QAbstractSocket::ConnectedState) {
            m_out->write(m_queue.front().second);
            m_out->flush();
            m_queue.pop_front();
        }
        if (!m_queue.empty())
            arm();
    }

    double m_delay, m_jitter;
    std::mt19937 m_rng;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QTcpSocket *m_out = nullptr;
    std::deque<std::pair<double, QByteArray>> m_queue;
    double m_last = 0;
};

// A relay for one phone: listens on loopback, and passes its one connection on to the
// program from an address of its own.
class Relay : public QObject
{
public:
    Relay(quint16 target, const QString &from, double up, double down, double jitter, unsigned seed)
        : m_up(up, jitter, seed, this), m_down(down, jitter, seed + 1, this)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this, target, from] {
            QTcpSocket *phone = m_server.nextPendingConnection();
            auto *program = new QTcpSocket(this);
            program->bind(QHostAddress(from), 0);
            m_down.setOut(phone);
            connect(program, &QTcpSocket::connected, this, [this, program, phone] {
                m_up.setOut(program);
                // What the phone sent while the relay was connecting.
                if (phone->bytesAvailable())
                    m_up.push(phone->readAll());
            });
            connect(phone, &QTcpSocket::readyRead, this, [this, phone] {
                if (m_upReady())
                    m_up.push(phone->readAll());
            });
            connect(program, &QTcpSocket::readyRead, this,
                    [this, program] { m_down.push(program->readAll()); });
            m_program = program;
            program->connectToHost(QHostAddress::LocalHost, target);
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    bool m_upReady() const
    {
        return m_program && m_program->state() == QAbstractSocket::ConnectedState;
    }
    QTcpServer m_server;
    Pipe m_up, m_down;
    QPointer<QTcpSocket> m_program;
};

// A phone as the page behaves, on the venue's thread.
class Phone : public QObject
{
public:
    Phone(int station, double holdEchoes) : m_station(station), m_hold(holdEchoes)
    {
        m_clock.start();
        m_ws.onText = [this](const QByteArray &m) { received(m); };
        m_sync.setInterval(500);
        connect(&m_sync, &QTimer::timeout, this, [this] {
            if (m_joined) {
                m_echoNext = true;
                send(R"({"type":"sync","t0":)" + now() + "}");
            }
        });
    }
    void open(quint16 port)
    {
        m_ws.connectTo(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        m_sync.start();
    }
    // Presses now; the moment it did so, on the test's steady clock.
    void press()
    {
        std::lock_guard lock(m_mutex);
        m_pressedNs = steadyNs();
        send(R"({"type":"press","t0":)" + now() + "}");
    }
    static qint64 steadyNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    qint64 pressedNs()
    {
        std::lock_guard lock(m_mutex);
        return m_pressedNs;
    }
    QString phase()
    {
        std::lock_guard lock(m_mutex);
        return m_phase;
    }
    void forgetPhase()
    {
        std::lock_guard lock(m_mutex);
        m_phase.clear();
    }
    bool joined() const { return m_joined; }
    int station() const { return m_station; }

private:
    QByteArray now() const
    {
        return QByteArray::number(double(m_clock.nsecsElapsed()) / 1e6, 'f', 3);
    }
    void send(const QByteArray &m) { m_ws.sendText(m); }
    void received(const QByteArray &m)
    {
        const QJsonObject o = QJsonDocument::fromJson(m).object();
        const QString type = o.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("stations") && !m_joined) {
            send(R"({"type":"join","code":"1234","station":)" + QByteArray::number(m_station) +
                 "}");
        } else if (type == QLatin1String("joined")) {
            m_joined = true;
        } else if (type == QLatin1String("state")) {
            std::lock_guard lock(m_mutex);
            m_phase = o.value(QStringLiteral("phase")).toString();
        } else if (type == QLatin1String("sync") && m_echoNext) {
            m_echoNext = false;
            const QByteArray ts =
                QByteArray::number(o.value(QStringLiteral("ts")).toDouble(), 'f', 3);
            auto echo = [this, ts] {
                send(R"({"type":"sync","t0":)" + now() + R"(,"echo":)" + ts + "}");
            };
            if (m_hold > 0)
                QTimer::singleShot(int(m_hold * 1000), Qt::PreciseTimer, this, echo);
            else
                echo();
        }
    }

    int m_station;
    double m_hold;
    TestWebSocket m_ws;
    QTimer m_sync;
    QElapsedTimer m_clock;
    std::atomic<bool> m_joined{false};
    bool m_echoNext = false;
    std::mutex m_mutex;
    QString m_phase;
    qint64 m_pressedNs = 0;
};

struct PhoneSpec {
    int station;
    double up, down, jitter; // seconds
    double holdEchoes = 0;
};

// The venue: relays and phones on a thread of their own.
class Venue : public QObject
{
public:
    Venue(quint16 programPort, const std::vector<PhoneSpec> &specs)
    {
        m_thread.start();
        moveToThread(&m_thread);
        run([&] {
            unsigned seed = 11;
            for (const PhoneSpec &s : specs) {
                auto *relay = new Relay(programPort, QStringLiteral("127.0.3.%1").arg(s.station),
                                        s.up, s.down, s.jitter, seed += 2);
                relay->setParent(this);
                auto *phone = new Phone(s.station, s.holdEchoes);
                phone->setParent(this);
                phone->open(relay->port());
                m_phones.push_back(phone);
            }
        });
    }
    ~Venue() override
    {
        run([this] { qDeleteAll(children()); });
        m_thread.quit();
        m_thread.wait();
    }
    void run(const std::function<void()> &f)
    {
        QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
    }
    Phone &phone(size_t i) { return *m_phones[i]; }
    size_t size() const { return m_phones.size(); }
    // `first` presses now, `second` `gap` seconds later.
    void pressApart(size_t first, size_t second, double gap)
    {
        run([&] {
            Phone *a = m_phones[first], *b = m_phones[second];
            QTimer::singleShot(0, Qt::PreciseTimer, a, [a] { a->press(); });
            QTimer::singleShot(int(std::lround(gap * 1000)), Qt::PreciseTimer, b,
                               [b] { b->press(); });
        });
    }

private:
    QThread m_thread;
    std::vector<Phone *> m_phones;
};

int winnerOf(const OpenQuestion &q)
{
    for (const OpenQuestion::Press &p : q.presses())
        if (p.outcome == OpenQuestion::Outcome::Won)
            return p.station;
    return 0;
}

struct Rounds {
    int rounds = 0, trueFirstWon = 0, marked = 0;
    std::vector<int> winners;
};

// `rounds` buzz-ins: in each, the phones press `gap(round)` apart, phone `first(round)`
// first. The phones sync for a few seconds before.
Rounds play(Program &program, Venue &venue, int rounds, const std::function<size_t(int)> &first,
            const std::function<double(int)> &gap)
{
    Rounds out;
    EXPECT_TRUE(waitFor([&] {
        for (size_t i = 0; i < venue.size(); ++i)
            if (!venue.phone(i).joined())
                return false;
        return true;
    }));
    QTest::qWait(4000); // every phone's recent round trips measured
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < venue.size(); ++i)
            venue.phone(i).forgetPhase();
        program.open();
        if (!waitFor([&] {
                for (size_t i = 0; i < venue.size(); ++i)
                    if (venue.phone(i).phase() != QLatin1String("open"))
                        return false;
                return true;
            })) {
            ADD_FAILURE() << "round " << r << ": a phone never saw the buzz-in open";
            return out;
        }
        const size_t a = first(r), b = 1 - a;
        venue.pressApart(a, b, gap(r));
        if (!waitFor([&] { return program.question->presses().size() >= 2; })) {
            ADD_FAILURE() << "round " << r << ": the presses were not judged";
            return out;
        }
        const int won = winnerOf(*program.question);
        // The true first: the press that left its phone first.
        const qint64 at[2] = {venue.phone(0).pressedNs(), venue.phone(1).pressedNs()};
        const int trueFirst = at[0] < at[1] ? 0 : 1;
        ++out.rounds;
        out.winners.push_back(won);
        out.trueFirstWon += won == venue.phone(size_t(trueFirst)).station();
        for (const OpenQuestion::Press &p : program.question->presses())
            out.marked += p.networkAnomaly;
        QTest::qWait(150); // under the phones' message rate
    }
    return out;
}

} // namespace

TEST(PhoneRelay, HonestPhonesOnDifferentNetworks)
{
    // 5 ms and 40 ms each way, up to 2 ms of jitter; presses 5 ms apart, each phone first
    // in turn.
    Program program;
    ASSERT_TRUE(program.started);
    Venue venue(program.port, {{1, 0.005, 0.005, 0.002}, {2, 0.040, 0.040, 0.002}});
    const Rounds r = play(
        program, venue, 20, [](int round) { return size_t(round % 2); }, [](int) { return 0.005; });
    ASSERT_EQ(r.rounds, 20);
    std::printf("relay, honest phones 5 and 40 ms: the true first won %d of %d\n", r.trueFirstWon,
                r.rounds);
    EXPECT_GE(r.trueFirstWon, 19);
    EXPECT_EQ(r.marked, 0);
}

TEST(PhoneRelay, APhoneHoldingItsEchoesLoses)
{
    // The cheat holds every echo 600 ms and presses 30 ms after the honest phone.
    Program program;
    ASSERT_TRUE(program.started);
    Venue venue(program.port, {{1, 0.005, 0.005, 0.001}, {2, 0.005, 0.005, 0.001, 0.600}});
    const Rounds r = play(
        program, venue, 20, [](int) { return size_t(0); }, [](int) { return 0.030; });
    ASSERT_EQ(r.rounds, 20);
    EXPECT_EQ(std::count(r.winners.begin(), r.winners.end(), 1), 20);
    // Its presses are marked, in the buzz-in's record (the journal and the console).
    EXPECT_EQ(r.marked, 20);
    const auto phones = program.phones->server().protocol()->phones();
    EXPECT_TRUE(phones[1].anomaly);
    EXPECT_FALSE(phones[0].anomaly);
    // The buzzer check marks it under its station.
    program.contest->mainScreen()
        .findChild<QAction *>(QStringLiteral("qiangdaqijiance"))
        ->trigger();
    RollCallScreen *check = program.contest->mainScreen().rollCallScreen();
    ASSERT_TRUE(check);
    auto stationText = [check](int n) {
        return check->findChild<QLabel *>(QStringLiteral("station%1").arg(n))->text();
    };
    WAIT_TRUE(stationText(2).contains(QStringLiteral("网络异常")));
    EXPECT_TRUE(check->phoneSlow(2));
    EXPECT_TRUE(stationText(1).contains(QStringLiteral("手机")));
    EXPECT_FALSE(stationText(1).contains(QStringLiteral("网络异常")));
    check->close();
    // Every press, keys too, waits no longer than the credit bound and a little, however
    // slow a phone makes itself look; with the credit off, only the little.
    EXPECT_LE(program.phones->hold().window(), 0.060 + PhoneBuzzers::kSlack + 1e-9);
    program.contest->show().buzzers().setPhoneCreditMs(0);
    EXPECT_NEAR(program.phones->hold().window(), PhoneBuzzers::kSlack, 1e-9);
}

TEST(PhoneRelay, ALinkSlowTowardsThePhoneGainsNoMoreThanTheBound)
{
    // 200 ms towards the phone, 5 ms from it: it presses more than the credit bound
    // (60 ms) after the honest phone, and never wins.
    Program program;
    ASSERT_TRUE(program.started);
    Venue venue(program.port, {{1, 0.005, 0.005, 0.001}, {2, 0.005, 0.200, 0.001}});
    const double lates[] = {0.065, 0.080, 0.120, 0.070};
    const Rounds r = play(
        program, venue, 20, [](int) { return size_t(0); },
        [&lates](int round) { return lates[round % 4]; });
    ASSERT_EQ(r.rounds, 20);
    EXPECT_EQ(std::count(r.winners.begin(), r.winners.end(), 1), 20);
}
