// The real server on loopback: what it serves, and a crowd of phones and attackers at
// once. The phones run on a thread of their own, so that the program's thread does only
// the program's work; it must never be busy for more than a frame at a time.
#include "app/mainscreen.h"
#include "app/phonebuzzers.h"
#include "common/seams_qt.h"
#include "phone/server.h"
#include "show/question.h"
#include "stage/contest.h"
#include "tests/support/fakes.h"
#include "tests/support/wait.h"
#include "tests/phone/wsclient.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <ctime>
#include <mutex>

namespace
{

constexpr int kWaitMs = 30000;

// Runs the program's events until `done`, at most kWaitMs.
bool waitFor(const std::function<bool()> &done)
{
    return waitUntil(done, kWaitMs);
}

#define WAIT_TRUE(cond) ASSERT_TRUE(waitFor([&] { return bool(cond); })) << #cond
#define WAIT_EQ(a, b) ASSERT_TRUE(waitFor([&] { return (a) == (b); })) << #a " never became " #b

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    return 0;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The longest stretch of work the program's thread did between two ticks of a 5 ms
// timer, in CPU time: what kept it from its events, whatever else the machine was doing.
class BusyWatch
{
public:
    BusyWatch()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = threadCpuSeconds();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_last = threadCpuSeconds();
        m_timer.start();
    }
    double longestMs() const { return m_longest * 1000.0; }

private:
    QTimer m_timer;
    double m_last = 0;
    double m_longest = 0;
};

// Phones and attackers, each a WebSocket client, on the crowd's own thread. Each client
// connects from an address of its own on loopback (127.0.1.x), as phones on a venue's
// network would, unless told where from.
class Crowd : public QObject
{
public:
    struct Client {
        TestWebSocket *ws = nullptr;
        bool open = false, closed = false;
        int station = -1; // joined as; -1 not joined
        QByteArray token;
        QString phase, result;
        int refusals = 0;
        QString lastRefusal;
        bool echoNext = false;
    };

    Crowd()
    {
        m_thread.start();
        moveToThread(&m_thread);
    }
    ~Crowd() override
    {
        run([this] {
            for (Client &c : m_clients)
                delete c.ws;
        });
        m_thread.quit();
        m_thread.wait();
    }

    // Runs f on the crowd's thread and waits for it.
    void run(const std::function<void()> &f)
    {
        QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
    }

    // n new clients connecting to `url` (from `from`, else each from its own address);
    // their indexes.
    std::vector<int> connect(const QUrl &url, int n, const QString &from = QString())
    {
        std::vector<int> added;
        run([&] {
            for (int i = 0; i < n; ++i) {
                const int index = int(m_clients.size());
                auto *ws = new TestWebSocket;
                {
                    std::lock_guard lock(m_mutex);
                    m_clients.push_back(Client{ws});
                }
                ws->onOpen = [this, index] {
                    std::lock_guard lock(m_mutex);
                    m_clients[size_t(index)].open = true;
                };
                ws->onClosed = [this, index] {
                    std::lock_guard lock(m_mutex);
                    m_clients[size_t(index)].closed = true;
                };
                ws->onText = [this, index](const QByteArray &m) { received(index, m); };
                ws->connectTo(url, QHostAddress(from.isEmpty() ? QStringLiteral("127.0.1.%1")
                                                                     .arg(index % 250 + 1)
                                                               : from));
                added.push_back(index);
            }
        });
        return added;
    }
    void send(int index, const QByteArray &message, int times = 1)
    {
        run([&] {
            for (int i = 0; i < times; ++i)
                m_clients[size_t(index)].ws->sendText(message);
        });
    }
    void sendEach(const std::vector<int> &indexes, const std::function<QByteArray(int)> &message)
    {
        run([&] {
            for (const int i : indexes)
                m_clients[size_t(i)].ws->sendText(message(i));
        });
    }
    void sendBinary(int index, const QByteArray &bytes)
    {
        run([&] { m_clients[size_t(index)].ws->sendBinary(bytes); });
    }
    void sync(const std::vector<int> &indexes)
    {
        run([&] {
            for (const int i : indexes) {
                std::lock_guard lock(m_mutex);
                m_clients[size_t(i)].echoNext = true;
                m_clients[size_t(i)].ws->sendText(R"({"type":"sync","t0":0})");
            }
        });
    }
    void close(const std::vector<int> &indexes)
    {
        run([&] {
            for (const int i : indexes)
                m_clients[size_t(i)].ws->close();
        });
    }
    // Runs f with the client's socket on the crowd's thread.
    void with(int index, const std::function<void(TestWebSocket &)> &f)
    {
        run([&] { f(*m_clients[size_t(index)].ws); });
    }
    Client client(int index)
    {
        std::lock_guard lock(m_mutex);
        return m_clients[size_t(index)];
    }
    int count(const std::vector<int> &indexes, const std::function<bool(const Client &)> &test)
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const int i : indexes)
            n += test(m_clients[size_t(i)]) ? 1 : 0;
        return n;
    }

private:
    void received(int index, const QByteArray &text)
    {
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        const QString type = o.value(QStringLiteral("type")).toString();
        std::lock_guard lock(m_mutex);
        Client &c = m_clients[size_t(index)];
        if (type == QLatin1String("joined")) {
            c.station = o.value(QStringLiteral("station")).toInt();
            c.token = o.value(QStringLiteral("token")).toString().toLatin1();
        } else if (type == QLatin1String("state")) {
            c.phase = o.value(QStringLiteral("phase")).toString();
            c.result = o.value(QStringLiteral("result")).toString();
        } else if (type == QLatin1String("refused")) {
            ++c.refusals;
            c.lastRefusal = o.value(QStringLiteral("reason")).toString();
        } else if (type == QLatin1String("sync") && c.echoNext) {
            c.echoNext = false;
            c.ws->sendText(QStringLiteral(R"({"type":"sync","t0":0,"echo":%1})")
                               .arg(o.value(QStringLiteral("ts")).toDouble(), 0, 'f', 3)
                               .toUtf8());
        }
    }

    QThread m_thread;
    std::mutex m_mutex;
    std::vector<Client> m_clients;
};

// The program's side: a contest on the real clock with phone buzzers on, and a question.
struct Program {
    Program()
    {
        contest = std::make_unique<Contest>(
            install.root(),
            Contest::Seams{install.prompter, clock, install.random, install.shell, install.wave});
        phones = &PhoneBuzzers::of(*contest);
        port = freePort();
        started = phones->start(port, QStringLiteral("1234"));
        question = std::make_unique<OpenQuestion>(contest->clock(), contest->cues(),
                                                  contest->state(), contest->show().settings());
        question->setQuestionText(QStringLiteral("题"));
        question->laidOut();
        contest->show().setOpenQuestion(question.get());
    }
    ~Program() { contest->show().setOpenQuestion(nullptr); }
    QUrl ws() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)); }
    QUrl http(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }
    // The buzz-in armed and open at once (the count's moments moved back).
    void open()
    {
        question->armBuzzIn();
        contest->state().buzzSequenceStart -= 3.0;
        for (int i = 0; i < 4; ++i)
            question->buzzTick();
    }

    TestInstall install;
    SteadyClock clock;
    std::unique_ptr<Contest> contest;
    PhoneBuzzers *phones = nullptr;
    quint16 port = 0;
    bool started = false;
    std::unique_ptr<OpenQuestion> question;
};

QByteArray joinMessage(int station)
{
    return R"({"type":"join","code":"1234","station":)" + QByteArray::number(station) + "}";
}

} // namespace

TEST(PhoneServer, ServesThePageAndNothingElse)
{
    Program program;
    ASSERT_TRUE(program.started);
    QNetworkAccessManager net;
    struct Case {
        QByteArray verb;
        QString path;
        int status; // 0: anything but 200
    };
    const std::vector<Case> cases = {
        {"GET", QStringLiteral("/"), 200},
        {"GET", QStringLiteral("/?code=1234"), 200},
        {"GET", QStringLiteral("/index.html"), 0},
        {"GET", QStringLiteral("/page.html"), 0},
        {"GET", QStringLiteral("/phone/page.html"), 0},
        {"GET", QStringLiteral("/../../etc/passwd"), 0},
        {"GET", QStringLiteral("/%2e%2e/data/phone.txt"), 0},
        {"GET", QStringLiteral("/ws"), 0},
        {"GET", QStringLiteral("/data/buzzers.txt"), 0},
        {"POST", QStringLiteral("/"), 0},
        {"PUT", QStringLiteral("/"), 0},
        {"DELETE", QStringLiteral("/"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.verb + " " + c.path.toUtf8()).toStdString());
        QNetworkRequest request(program.http(c.path));
        QNetworkReply *reply = net.sendCustomRequest(request, c.verb, QByteArray("x"));
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        QTimer::singleShot(kWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
        ASSERT_TRUE(reply->isFinished());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        if (c.status == 200) {
            EXPECT_EQ(status, 200);
            EXPECT_TRUE(reply->header(QNetworkRequest::ContentTypeHeader)
                            .toString()
                            .startsWith(QStringLiteral("text/html")));
            // One page that needs nothing from elsewhere: no scripts, styles or images fetched.
            EXPECT_TRUE(body.contains("id=\"buzz\""));
            for (const char *outside : {"src=", "href=", "@import", "url("})
                EXPECT_FALSE(body.contains(outside)) << outside;
            EXPECT_FALSE(body.contains("/*TEXTS*/"));
        } else {
            EXPECT_NE(status, 200);
            EXPECT_FALSE(body.contains("<html"));
        }
        delete reply;
    }
    // A WebSocket anywhere but /ws is closed at once, without a word.
    Crowd crowd;
    const int stray = crowd
                          .connect(program.http(QStringLiteral("/other"))
                                       .toString()
                                       .replace(QStringLiteral("http"), QStringLiteral("ws")),
                                   1)
                          .front();
    WAIT_TRUE(crowd.client(stray).closed);
    EXPECT_TRUE(crowd.client(stray).phase.isEmpty());
    // Stopped: the port is closed.
    program.phones->stop();
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, program.port);
    EXPECT_FALSE(probe.waitForConnected(2000));
}

TEST(PhoneServer, ACrowdAndItsAttackers)
{
    const qint64 rssBefore = residentKb();
    Program program;
    ASSERT_TRUE(program.started);
    PhoneServer &server = program.phones->server();
    BusyWatch busy;
    Crowd crowd;

    // 64 phones: twelve take the stations, the others wait for the host; a 65th is refused.
    const std::vector<int> all = crowd.connect(program.ws(), PhoneProtocol::kMaxConnections);
    WAIT_EQ(crowd.count(all, [](const Crowd::Client &c) { return c.open; }), int(all.size()));
    WAIT_EQ(server.protocol()->openConnections(), PhoneProtocol::kMaxConnections);
    const int extra = crowd.connect(program.ws(), 1).front();
    WAIT_TRUE(crowd.client(extra).closed);
    std::vector<int> stations(all.begin(), all.begin() + 12), waiting(all.begin() + 12, all.end());
    crowd.sendEach(all, [](int i) { return joinMessage(i < 12 ? i + 1 : 0); });
    WAIT_EQ(crowd.count(all, [](const Crowd::Client &c) { return c.station >= 0; }),
            int(all.size()));
    for (int i = 0; i < 3; ++i) {
        crowd.sync(stations);
        QTest::qWait(300);
    }
    WAIT_TRUE(program.phones->holding());

    // Every phone sees the buzz-in open; all of them press together.
    program.open();
    WAIT_EQ(crowd.count(all, [](const Crowd::Client &c) { return c.phase == "open"; }),
            int(all.size()));
    crowd.sendEach(all, [](int) { return QByteArray(R"({"type":"press"})"); });
    WAIT_EQ(program.question->presses().size(), size_t(12));
    WAIT_EQ(crowd.count(stations, [](const Crowd::Client &c) { return !c.result.isEmpty(); }), 12);
    WAIT_EQ(
        crowd.count(waiting, [](const Crowd::Client &c) { return c.lastRefusal == "no_station"; }),
        int(waiting.size()));
    // The right phone wins: the press judged earliest, and every phone is told so.
    const auto &presses = program.question->presses();
    const auto first =
        std::min_element(presses.begin(), presses.end(),
                         [](const auto &a, const auto &b) { return a.msFromOpen < b.msFromOpen; });
    int won = 0;
    for (const OpenQuestion::Press &p : presses) {
        won += p.outcome == OpenQuestion::Outcome::Won;
        const Crowd::Client c = crowd.client(stations[size_t(p.station - 1)]);
        if (p.outcome == OpenQuestion::Outcome::Won) {
            EXPECT_EQ(p.station, first->station);
            EXPECT_EQ(c.result, QStringLiteral("won"));
        } else {
            EXPECT_EQ(p.outcome, OpenQuestion::Outcome::TooLate);
            EXPECT_EQ(c.result, QStringLiteral("too_late"));
        }
        EXPECT_EQ(c.phase, QStringLiteral("won"));
        ASSERT_TRUE(p.arrivalMs);
    }
    EXPECT_EQ(won, 1);

    // The waiting phones leave; attackers take their places: 10,000 messages that are
    // malformed, of unknown types, oversized or binary, 25 each on 20 fresh connections
    // at a time.
    crowd.close(waiting);
    WAIT_EQ(server.protocol()->openConnections(), 12);
    const std::vector<QByteArray> junk = {
        "{",
        "[]",
        "null",
        R"({"type":"admin"})",
        R"({"type":"state","phase":"won"})",
        R"({"type":"press"})",
        R"({"type":"join","code":"1234","station":99})",
        R"({"type":"sync","t0":"x"})",
        "\xc3\x28 not utf-8",
        R"({"type":"press","pad":")" + QByteArray(1500, 'x') + "\"}",
    };
    int sent = 0;
    while (sent < 10000) {
        const std::vector<int> attackers = crowd.connect(program.ws(), 20);
        WAIT_EQ(crowd.count(attackers, [](const Crowd::Client &c) { return c.open || c.closed; }),
                int(attackers.size()));
        for (int round = 0; round < 25; ++round) {
            crowd.sendEach(attackers, [&](int i) { return junk[size_t(i + round) % junk.size()]; });
            sent += int(attackers.size());
        }
        crowd.sendBinary(attackers.front(), QByteArray(10, '\0'));
        crowd.close(attackers);
        WAIT_TRUE(crowd.count(attackers, [](const Crowd::Client &c) { return c.closed; }) ==
                  int(attackers.size()));
    }
    WAIT_EQ(server.protocol()->openConnections(), 12);

    // A flood from one phone: cut off after 20 messages in a second; its station waits for
    // it, and it comes back with its token.
    const int flooder = stations[4];
    crowd.send(flooder, R"({"type":"sync","t0":0})", 500);
    WAIT_TRUE(crowd.client(flooder).closed);
    EXPECT_EQ(server.protocol()->openConnections(), 11);
    const QByteArray token = crowd.client(flooder).token;
    const int back = crowd.connect(program.ws(), 1).front();
    WAIT_TRUE(crowd.client(back).open);
    crowd.send(back, R"({"type":"join","code":"1234","token":")" + token + "\"}");
    WAIT_EQ(crowd.client(back).station, 5);

    // Wrong codes: the tenth blocks the address (loopback: every later newcomer) for a minute,
    // while the phones already in keep playing.
    const int guesser = crowd.connect(program.ws(), 1).front();
    WAIT_TRUE(crowd.client(guesser).open);
    for (int i = 0; i < PhoneProtocol::kWrongCodesAllowed; ++i)
        crowd.send(guesser, R"({"type":"join","code":")" + QByteArray::number(1000 + i) +
                                R"(","station":6})");
    WAIT_EQ(crowd.client(guesser).lastRefusal, QStringLiteral("blocked"));
    EXPECT_EQ(crowd.client(guesser).refusals, PhoneProtocol::kWrongCodesAllowed);
    crowd.send(guesser, joinMessage(6));
    WAIT_EQ(crowd.client(guesser).refusals, PhoneProtocol::kWrongCodesAllowed + 1);
    EXPECT_EQ(crowd.client(guesser).station, -1);
    const int late = crowd.connect(program.ws(), 1).front();
    WAIT_TRUE(crowd.client(late).closed);

    // The next buzz-in still works for the phones in, the returned one among them.
    program.open();
    WAIT_EQ(crowd.client(back).phase, QStringLiteral("open"));
    crowd.send(back, R"({"type":"press"})");
    WAIT_EQ(crowd.client(back).result, QStringLiteral("won"));
    EXPECT_EQ(program.question->station(), 5);

    // Bounded: connections back to the phones, memory within reason, and the program's
    // thread never busy for more than a frame at a time.
    EXPECT_LE(server.tcpConnections(), PhoneServer::kMaxTcpConnections);
    EXPECT_LE(server.protocol()->openConnections(), 13);
    const qint64 grownKb = residentKb() - rssBefore;
    std::printf("phone crowd: %d attacker messages; longest busy stretch %.1f ms of CPU; "
                "memory grew %lld KB\n",
                sent, busy.longestMs(), static_cast<long long>(grownKb));
    EXPECT_LT(grownKb, 64 * 1024);
    EXPECT_LT(busy.longestMs(), 1000.0 / 60.0);
}
