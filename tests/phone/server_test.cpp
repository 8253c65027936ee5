// The real server on loopback: what it serves, and a crowd of phones and attackers at
// once. The phones run on a thread of their own, so that the program's thread does only
// the program's work; it must never be busy for more than a frame at a time.
#include "app/mainscreen.h"
#include "app/phonebuzzers.h"
#include "app/phonepanel.h"
#include "common/seams_qt.h"
#include "phone/server.h"
#include "show/question.h"
#include "stage/contest.h"
#include "tests/phone/phonetest.h"
#include "tests/phone/wsclient.h"
#include "tests/support/fakes.h"
#include "tests/support/wait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <ctime>
#include <mutex>

using namespace phonetest;

namespace
{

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

// Between seeing the buzz-in open and pressing, as people do, longer than any credit for a
// press's way back: a press sent at once, credited with round trips measured while the
// machine was busy, would be judged to come before the opening.
void reactAsPeopleDo()
{
    QTest::qWait(int(PhoneProtocol::kMaxCredit * 1000) + 50);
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
                ws->connectTo(url,
                              QHostAddress(from.isEmpty()
                                               ? QStringLiteral("127.0.1.%1").arg(index % 250 + 1)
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
    // These phones sync only at the start: on a loaded machine the attacks outlast the
    // idle deadline, which is not what is tested here.
    PhoneServer::Limits patient;
    patient.idleSeconds = 3600;
    patient.joinSeconds = 3600;
    Program program(patient);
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
    reactAsPeopleDo();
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

    // Wrong codes from the address of station 8's phone: the tenth blocks codes from there
    // for a minute, while the phones already in keep playing, and station 8's phone comes
    // back from there with its token.
    const QString shared = QStringLiteral("127.0.1.8");
    const int guesser = crowd.connect(program.ws(), 1, shared).front();
    WAIT_TRUE(crowd.client(guesser).open);
    for (int i = 0; i < PhoneProtocol::kWrongCodesAllowed; ++i)
        crowd.send(guesser, R"({"type":"join","code":")" + QByteArray::number(1000 + i) +
                                R"(","station":6})");
    WAIT_EQ(crowd.client(guesser).lastRefusal, QStringLiteral("blocked"));
    EXPECT_EQ(crowd.client(guesser).refusals, PhoneProtocol::kWrongCodesAllowed);
    crowd.send(guesser, joinMessage(6));
    WAIT_EQ(crowd.client(guesser).refusals, PhoneProtocol::kWrongCodesAllowed + 1);
    EXPECT_EQ(crowd.client(guesser).station, -1);
    const int late = crowd.connect(program.ws(), 1, shared).front();
    WAIT_TRUE(crowd.client(late).open);
    crowd.send(late, joinMessage(7));
    WAIT_EQ(crowd.client(late).lastRefusal, QStringLiteral("blocked"));
    const QByteArray eighth = crowd.client(stations[7]).token;
    crowd.close({stations[7]});
    WAIT_TRUE(crowd.client(stations[7]).closed);
    const int rejoined = crowd.connect(program.ws(), 1, shared).front();
    WAIT_TRUE(crowd.client(rejoined).open);
    crowd.send(rejoined, R"({"type":"join","code":"1234","token":")" + eighth + "\"}");
    WAIT_EQ(crowd.client(rejoined).station, 8);

    // The next buzz-in still works for the phones in, the returned one among them.
    program.open();
    WAIT_EQ(crowd.client(back).phase, QStringLiteral("open"));
    reactAsPeopleDo();
    crowd.send(back, R"({"type":"press"})");
    WAIT_EQ(crowd.client(back).result, QStringLiteral("won"));
    EXPECT_EQ(program.question->station(), 5);

    // Bounded: connections back to the phones, memory within reason, and the program's
    // thread never busy for more than a frame at a time.
    EXPECT_LE(server.tcpConnections(), PhoneServer::kMaxTcpConnections);
    EXPECT_LE(server.protocol()->openConnections(), 14); // the stations, the guesser, the late one
    const qint64 grownKb = residentKb() - rssBefore;
    std::printf("phone crowd: %d attacker messages; longest busy stretch %.1f ms of CPU; "
                "memory grew %lld KB\n",
                sent, busy.longestMs(), static_cast<long long>(grownKb));
    EXPECT_LT(grownKb, 64 * 1024);
    EXPECT_LT(busy.longestMs(), 1000.0 / 60.0);
}

namespace
{

// A raw TCP connection from `from` (a loopback address) to the program's port.
std::unique_ptr<QTcpSocket> rawConnection(quint16 port, const QString &from)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(from), 0);
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// One whole HTTP exchange on a raw socket: the answer as far as it came.
QByteArray httpExchange(quint16 port, const QByteArray &request, const QString &from)
{
    auto socket = rawConnection(port, from);
    QByteArray answer;
    QObject::connect(socket.get(), &QTcpSocket::connected,
                     [&socket, &request] { socket->write(request); });
    QObject::connect(socket.get(), &QTcpSocket::readyRead,
                     [&socket, &answer] { answer += socket->readAll(); });
    waitFor([&] {
        const qsizetype end = RequestHead::end(answer);
        if (end < 0)
            return false;
        const QByteArray head = answer.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        return request.startsWith("HEAD") || answer.size() >= end + length;
    });
    return answer;
}

QByteArray maskedFrame(quint8 first, const QByteArray &payload)
{
    QByteArray f = WebSocketFrames::encode(WebSocketFrames::Opcode(first & 0x0F), payload,
                                           TestWebSocket::mask(), first & 0x80);
    f[0] = char(first); // reserved bits as given
    return f;
}

} // namespace

TEST(PhoneServer, HeadOfThePage)
{
    Program program;
    ASSERT_TRUE(program.started);
    const QByteArray get = httpExchange(program.port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
                                        QStringLiteral("127.0.0.1"));
    const QByteArray head = httpExchange(program.port, "HEAD / HTTP/1.1\r\nHost: x\r\n\r\n",
                                         QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(get.startsWith("HTTP/1.1 200")) << get.left(40).constData();
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.left(40).constData();
    EXPECT_TRUE(head.toLower().contains("content-type: text/html"));
    // The headers without the page.
    EXPECT_EQ(head.size(), RequestHead::end(head));
    EXPECT_FALSE(head.contains("<html"));
    EXPECT_TRUE(get.contains("<html"));
}

TEST(PhoneServer, WebSocketFramingRules)
{
    Program program;
    ASSERT_TRUE(program.started);
    const QByteArray join = joinMessage(3);
    struct Case {
        const char *name;
        QByteArray bytes;    // sent once the connection is open
        quint16 closeStatus; // the server's close; 0: stays open
        QString reply;       // the type of the text the server answers; empty: none
        int pongs = 0;
    };
    const std::vector<Case> cases = {
        {"a masked text frame", maskedFrame(0x81, join), 0, "joined"},
        {"an unmasked text frame", WebSocketFrames::encode(WebSocketFrames::Text, join), 1002, ""},
        {"a binary frame", maskedFrame(0x82, "\x01\x02"), 1003, ""},
        {"a reserved bit", maskedFrame(0xC1, join), 1002, ""},
        {"a reserved opcode", maskedFrame(0x83, join), 1002, ""},
        {"a frame over 1 KB", maskedFrame(0x81, QByteArray(2000, ' ')), 1009, ""},
        {"text that is not UTF-8", maskedFrame(0x81, "{\"type\":\"\xc3\x28\"}"), 1007, ""},
        {"a ping", maskedFrame(0x89, "abc"), 0, "", 1},
        {"a ping in pieces", maskedFrame(0x09, "abc"), 1002, ""},
        {"a ping over 125 bytes", maskedFrame(0x89, QByteArray(126, 'p')), 1002, ""},
        {"a message in two frames",
         maskedFrame(0x01, join.left(10)) + maskedFrame(0x80, join.mid(10)), 0, "joined"},
        {"a continuation of nothing", maskedFrame(0x80, join), 1002, ""},
        {"a message inside another", maskedFrame(0x01, join.left(10)) + maskedFrame(0x81, join),
         1002, ""},
        {"two pieces over 1 KB together",
         maskedFrame(0x01, QByteArray(700, ' ')) + maskedFrame(0x80, QByteArray(700, ' ')), 1009,
         ""},
        {"a close", maskedFrame(0x88, QByteArray("\x03\xe8", 2)), 1000, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestWebSocket ws;
        QStringList replies;
        ws.onText = [&replies](const QByteArray &m) {
            replies << QJsonDocument::fromJson(m).object().value(QStringLiteral("type")).toString();
        };
        ws.connectTo(program.ws(), QHostAddress(QStringLiteral("127.0.0.5")));
        WAIT_TRUE(ws.open);
        WAIT_TRUE(replies.contains(QStringLiteral("stations")));
        ws.sendRaw(c.bytes);
        if (c.closeStatus) {
            WAIT_EQ(ws.closeStatus, c.closeStatus);
            if (c.closeStatus != 1000)
                ws.close(); // answered, as a client does: then the server ends it
            WAIT_TRUE(ws.closed);
        } else {
            if (!c.reply.isEmpty())
                WAIT_TRUE(replies.contains(c.reply));
            WAIT_EQ(ws.pongs, c.pongs);
            // Still open: a ping is answered.
            ws.sendRaw(maskedFrame(0x89, "more"));
            WAIT_EQ(ws.pongs, c.pongs + 1);
            EXPECT_FALSE(ws.closed);
            EXPECT_EQ(ws.closeStatus, 0);
        }
        // The station is free again for the next case.
        ws.abort();
        WAIT_EQ(program.phones->server().protocol()->openConnections(), 0);
        program.phones->server().release(3);
    }
    // An opening that is not one: refused with 400, and never upgraded.
    const QByteArray bad = httpExchange(program.port,
                                        "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
                                        "Connection: Upgrade\r\nSec-WebSocket-Version: 8\r\n"
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
                                        QStringLiteral("127.0.0.5"));
    EXPECT_TRUE(bad.startsWith("HTTP/1.1 400")) << bad.constData();
}

TEST(PhoneServer, IdleAndSlowConnectionsHoldNobodyOut)
{
    // Deadlines far off: only the per-address caps can let the new phone in.
    PhoneServer::Limits far;
    far.gate.headMs = 600000;
    far.joinSeconds = 600;
    Program program(far);
    ASSERT_TRUE(program.started);
    const QString attacker = QStringLiteral("127.0.0.2");
    PhoneGate *gate = program.phones->server().gate();
    std::vector<std::unique_ptr<QTcpSocket>> held;
    std::vector<QTcpSocket *> slow;
    // 130 connections that say nothing and 126 that send a byte of a request head now and
    // then, all from one address, opened ten at a time so that the program accepts every
    // one (a burst larger than the listen queue would leave some unaccepted).
    for (int i = 0; i < 256; i += 10) {
        const qint64 before = gate->accepted();
        const int n = std::min(10, 256 - i);
        for (int k = 0; k < n; ++k) {
            held.push_back(rawConnection(program.port, attacker));
            if (i + k >= 130)
                slow.push_back(held.back().get());
        }
        WAIT_EQ(gate->accepted(), before + n);
    }
    // As many WebSockets from there as the program takes phones, never joining.
    std::vector<std::unique_ptr<TestWebSocket>> silent;
    for (int i = 0; i < PhoneProtocol::kMaxConnections; ++i) {
        silent.push_back(std::make_unique<TestWebSocket>());
        silent.back()->connectTo(program.ws(), QHostAddress(attacker));
        WAIT_TRUE(silent.back()->open || silent.back()->closed);
    }
    QTimer drip;
    const QByteArray request = "GET / HTTP/1.1\r\nHost: x\r\n";
    int dripped = 0;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        for (QTcpSocket *s : slow)
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(request.mid(dripped % request.size(), 1));
        ++dripped;
    });
    drip.start(200);
    WAIT_TRUE(dripped >= 3);

    // A new phone from another address loads the page and joins (how long it took is
    // printed: the wait allows for a loaded machine).
    QElapsedTimer took;
    took.start();
    const QByteArray page = httpExchange(
        program.port, "GET /?code=1234 HTTP/1.1\r\nHost: x\r\n\r\n", QStringLiteral("127.0.0.3"));
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200")) << page.left(60).constData();
    EXPECT_TRUE(page.contains("id=\"buzz\""));
    TestWebSocket phone;
    int station = -1;
    phone.onText = [&](const QByteArray &m) {
        const QJsonObject o = QJsonDocument::fromJson(m).object();
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("stations"))
            phone.sendText(joinMessage(4));
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("joined"))
            station = o.value(QStringLiteral("station")).toInt();
    };
    phone.connectTo(program.ws(), QHostAddress(QStringLiteral("127.0.0.3")));
    WAIT_EQ(station, 4);
    std::printf("a new phone loaded the page and joined in %lld ms while one address held "
                "256 connections and %d WebSockets\n",
                static_cast<long long>(took.elapsed()), PhoneProtocol::kMaxConnections);
    // The attacker's address keeps no more than its share, however many it opened.
    EXPECT_GE(gate->accepted(), 256 + PhoneProtocol::kMaxConnections + 2);
    EXPECT_LE(gate->waiting(), PhoneGate::Limits{}.waitingPerAddress);
    EXPECT_LE(program.phones->server().protocol()->openConnections(),
              PhoneProtocol::kUnjoinedPerAddress + 1);
    // Each one more than its share ended the oldest (a close frame, then the connection).
    WAIT_EQ(std::count_if(silent.begin(), silent.end(),
                          [](const auto &ws) { return !ws->closed && !ws->closeStatus; }),
            PhoneProtocol::kUnjoinedPerAddress);
    drip.stop();
}

TEST(PhoneServer, DeadlinesEndWhatSaysNothing)
{
    PhoneServer::Limits quick;
    quick.gate.headMs = 300;
    quick.gate.pageIdleMs = 300;
    quick.joinSeconds = 0.5;
    quick.idleSeconds = 60;
    Program program(quick);
    ASSERT_TRUE(program.started);
    // A head that never ends, a page connection kept open, a WebSocket that never joins:
    // each is closed; a phone that joined stays.
    auto silent = rawConnection(program.port, QStringLiteral("127.0.0.2"));
    QObject::connect(silent.get(), &QTcpSocket::connected,
                     [&silent] { silent->write("GET / HT"); });
    auto kept = rawConnection(program.port, QStringLiteral("127.0.0.2"));
    QByteArray keptAnswer;
    QObject::connect(kept.get(), &QTcpSocket::connected,
                     [&kept] { kept->write("GET / HTTP/1.1\r\nHost: x\r\n\r\n"); });
    QObject::connect(kept.get(), &QTcpSocket::readyRead,
                     [&kept, &keptAnswer] { keptAnswer += kept->readAll(); });
    TestWebSocket lurker, phone;
    lurker.connectTo(program.ws(), QHostAddress(QStringLiteral("127.0.0.2")));
    phone.onOpen = [&phone] { phone.sendText(joinMessage(2)); };
    phone.connectTo(program.ws(), QHostAddress(QStringLiteral("127.0.0.3")));
    WAIT_TRUE(keptAnswer.startsWith("HTTP/1.1 200"));
    WAIT_TRUE(silent->state() == QAbstractSocket::UnconnectedState);
    WAIT_TRUE(kept->state() == QAbstractSocket::UnconnectedState);
    WAIT_TRUE(lurker.closed);
    EXPECT_FALSE(phone.closed);
    EXPECT_EQ(program.phones->server().protocol()->stationOf(
                  program.phones->server().protocol()->phones().front().id),
              2);
}

TEST(PhoneServer, GuessedCodesMakeTheJoinWindowShowALongerOne)
{
    Program program;
    ASSERT_TRUE(program.started);
    PhonePanel *panel = PhonePanel::showFor(*program.contest, program.phones->server());
    auto *code = panel->findChild<QLabel *>(QStringLiteral("phoneCode"));
    ASSERT_TRUE(code);
    EXPECT_TRUE(code->text().endsWith(QStringLiteral("1234")));
    // Wrong codes from many addresses, a few from each: none of them is blocked.
    std::vector<std::unique_ptr<TestWebSocket>> guessers;
    int answered = 0;
    for (int a = 0; a < PhoneProtocol::kWrongCodesBeforeLonger / 2; ++a) {
        guessers.push_back(std::make_unique<TestWebSocket>());
        TestWebSocket *g = guessers.back().get();
        g->onOpen = [g, a] {
            for (int i = 0; i < 2; ++i)
                g->sendText(R"({"type":"join","code":")" + QByteArray::number(5000 + 2 * a + i) +
                            "\"}");
        };
        g->onText = [&answered](const QByteArray &m) { answered += m.contains("refused"); };
        g->connectTo(program.ws(), QHostAddress(QStringLiteral("127.0.4.%1").arg(a + 1)));
    }
    WAIT_EQ(answered, PhoneProtocol::kWrongCodesBeforeLonger);
    const QString now = program.phones->server().code();
    EXPECT_EQ(now.size(), 6);
    WAIT_TRUE(code->text().endsWith(now));
    EXPECT_TRUE(program.phones->server().url().endsWith(QStringLiteral("?code=") + now));
    panel->close();
}

// A phone that lost the race reads who won as the question page says it: by the name the
// scores give the station, and by number where they give none.
TEST(PhoneServer, TheOtherPhonesReadTheWinnerByName)
{
    Program program;
    ASSERT_TRUE(program.started);
    program.question->setStationNamer(
        [](int station) { return station == 2 ? QStringLiteral("红队") : QString(); });
    struct Seat {
        int station;
        TestWebSocket ws;
        bool joined = false;
        QString decided; // the text of the last "won" or "foul" state
    };
    Seat seats[3] = {{1}, {2}, {3}};
    for (Seat &s : seats) {
        s.ws.onText = [&s](const QByteArray &m) {
            const QJsonObject o = QJsonDocument::fromJson(m).object();
            const QString type = o.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("stations") && !s.joined)
                s.ws.sendText(R"({"type":"join","code":"1234","station":)" +
                              QByteArray::number(s.station) + "}");
            else if (type == QLatin1String("joined"))
                s.joined = true;
            else if (type == QLatin1String("state") &&
                     o.value(QStringLiteral("phase")).toString() == QLatin1String("won"))
                s.decided = o.value(QStringLiteral("text")).toString();
        };
        s.ws.connectTo(program.ws(),
                       QHostAddress(QStringLiteral("127.0.5.%1").arg(s.station)));
    }
    WAIT_TRUE(seats[0].joined && seats[1].joined && seats[2].joined);
    struct Case {
        int winner;
        QString seen;
    };
    const Case cases[] = {{2, QStringLiteral("红队抢答成功")}, {3, QStringLiteral("3号台抢答成功")}};
    for (const Case &c : cases) {
        for (Seat &s : seats)
            s.decided.clear();
        program.open();
        seats[c.winner - 1].ws.sendText(R"({"type":"press","t0":0})");
        for (const Seat &s : seats)
            if (s.station != c.winner)
                WAIT_EQ(s.decided, c.seen);
        QTest::qWait(200); // under the phones' message rate
    }
}
