// Phone buzzers over real loopback sockets, with the network's delay put in by the phones:
// two phones whose every message takes 5 ms and 40 ms each way sync for a while, then
// press at the same instant; the program's PhoneServer measures their round trips and
// its PressHold judges the presses at the moments they were made.
//   BM_TieError        "error_ms": how far apart the two presses were judged (0 is perfect),
//                      mean over the iterations; "worst_ms" the largest.
//   BM_PressToResult   64 connections (12 stations, 52 phones waiting for the host), all
//                      syncing as the page does: a station's press, from the moment its
//                      phone sends it, to the result on the page (the buzz-in won:
//                      "page_ms") and on that phone (its "won" state read: "phone_ms"),
//                      medians over the iterations. The program's phone buzzers as they
//                      run (PhoneBuzzers, its hold, a real OpenQuestion).
//   bench_phone_fairness
#include "app/mainscreen.h"
#include "app/phonebuzzers.h"
#include "common/seams_qt.h"
#include "phone/presshold.h"
#include "phone/server.h"
#include "show/question.h"
#include "stage/contest.h"

#include "tests/bench/support/quiet_seams.h"
#include "tests/phone/wsclient.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace
{

using Steady = std::chrono::steady_clock;

// Runs the program's events until `done` or `ms`.
template <typename Done> bool runUntil(Done done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A phone on its own thread whose messages take `delay` each way.
class SlowPhone : public QObject
{
public:
    SlowPhone(QThread &thread, double delay) : m_delay(int(std::lround(delay * 1000)))
    {
        moveToThread(&thread);
    }
    void open(const QUrl &url, int station)
    {
        QMetaObject::invokeMethod(this, [this, url, station] {
            m_ws = new TestWebSocket;
            m_ws->onText = [this](const QByteArray &m) {
                QTimer::singleShot(m_delay, Qt::PreciseTimer, this, [this, m] { seen(m); });
            };
            m_ws->onOpen = [this, station] {
                send(QStringLiteral(R"({"type":"join","code":"1234","station":%1})").arg(station));
            };
            m_ws->connectTo(url);
        });
    }
    void sync()
    {
        QMetaObject::invokeMethod(this, [this] {
            m_echo = true;
            send(QStringLiteral(R"({"type":"sync","t0":0})"));
        });
    }
    void close()
    {
        QMetaObject::invokeMethod(
            this, [this] { delete std::exchange(m_ws, nullptr); }, Qt::BlockingQueuedConnection);
    }
    // Presses at the moment this runs on the phone's thread (its delay still to come).
    void press()
    {
        QMetaObject::invokeMethod(this, [this] { send(QStringLiteral(R"({"type":"press"})")); });
    }

private:
    void send(const QString &m)
    {
        QTimer::singleShot(m_delay, Qt::PreciseTimer, this,
                           [this, m] { m_ws->sendText(m.toUtf8()); });
    }
    void seen(const QByteArray &m)
    {
        const QJsonObject o = QJsonDocument::fromJson(m).object();
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("sync") && m_echo) {
            m_echo = false;
            send(QStringLiteral(R"({"type":"sync","t0":0,"echo":%1})")
                     .arg(o.value(QStringLiteral("ts")).toDouble(), 0, 'f', 3));
        }
    }

    int m_delay;
    TestWebSocket *m_ws = nullptr; // deleted with the phone's thread's end
    bool m_echo = false;
};

void BM_TieError(benchmark::State &state)
{
    SteadyClock clock;
    PhoneServer server(clock);
    if (!server.start(QStringLiteral("127.0.0.1"), 0, QStringLiteral("1234"), 0.150)) {
        state.SkipWithError("no port");
        return;
    }
    std::map<int, double> made;
    PressHold hold;
    QObject::connect(&server, &PhoneServer::pressed,
                     [&](int station, double at, double correction, bool) {
                         hold.setWindow(server.protocol()->maxCorrection() + 0.010);
                         hold.add(station, at, correction);
                     });
    QThread thread;
    thread.start();
    SlowPhone fast(thread, 0.005), slow(thread, 0.040);
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port()));
    fast.open(url, 1);
    slow.open(url, 2);
    runUntil([&] { return server.protocol()->freeStations().size() == 10; });
    for (int i = 0; i < 9; ++i) {
        fast.sync();
        slow.sync();
        const double until = clock.now() + 0.3;
        runUntil([&] { return clock.now() > until; });
    }
    double worst = 0, sum = 0;
    int n = 0;
    for (auto _ : state) {
        made.clear();
        // Both presses leave the phones' thread in one go: the same instant.
        QMetaObject::invokeMethod(&fast, [&] {
            fast.press();
            slow.press();
        });
        runUntil([&] {
            for (const PressHold::Held &h : hold.release(clock.now()))
                made.emplace(h.station, h.madeAt());
            return made.size() == 2;
        });
        if (made.size() != 2) {
            state.SkipWithError("a press was lost");
            break;
        }
        const double error = std::abs(made[1] - made[2]) * 1000.0;
        worst = std::max(worst, error);
        sum += error;
        ++n;
        const double until = clock.now() + 0.1; // under the message rate limit
        runUntil([&] { return clock.now() > until; });
    }
    state.counters["error_ms"] = n ? sum / n : 0;
    state.counters["worst_ms"] = worst;
    fast.close();
    slow.close();
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_TieError)->Iterations(40)->Unit(benchmark::kMillisecond);

// The crowd for BM_PressToResult, on a thread of its own: phones that join, sync once a
// second and echo at once, as the page does.
class Crowd : public QObject
{
public:
    explicit Crowd(QThread &thread) { moveToThread(&thread); }
    void open(const QUrl &url, int n)
    {
        QMetaObject::invokeMethod(
            this,
            [this, url, n] {
                for (int i = 0; i < n; ++i) {
                    auto *ws = new TestWebSocket;
                    m_ws.push_back(ws);
                    const int station = i < 12 ? i + 1 : 0;
                    ws->onOpen = [ws, station] {
                        ws->sendText(R"({"type":"join","code":"1234","station":)" +
                                     QByteArray::number(station) + "}");
                    };
                    ws->onText = [this, ws, i](const QByteArray &m) { seen(ws, i, m); };
                    ws->connectTo(url, QHostAddress(QStringLiteral("127.0.5.%1").arg(i + 1)));
                }
                auto *sync = new QTimer(this);
                connect(sync, &QTimer::timeout, this, [this] {
                    for (TestWebSocket *ws : m_ws)
                        ws->sendText(R"({"type":"sync","t0":0})");
                });
                sync->start(1000);
            },
            Qt::BlockingQueuedConnection);
    }
    void close()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                qDeleteAll(m_ws);
                m_ws.clear();
                qDeleteAll(findChildren<QTimer *>()); // stopped on their own thread
            },
            Qt::BlockingQueuedConnection);
    }
    // Station 1's phone presses now.
    void press()
    {
        QMetaObject::invokeMethod(this, [this] {
            {
                std::lock_guard lock(m_mutex);
                m_pressed = Steady::now();
                m_won.reset();
            }
            m_ws.front()->sendText(R"({"type":"press"})");
        });
    }
    int phasesOpen() const { return m_open; }
    void forgetPhases() { m_open = 0; }
    std::optional<Steady::time_point> won()
    {
        std::lock_guard lock(m_mutex);
        return m_won;
    }
    Steady::time_point pressed()
    {
        std::lock_guard lock(m_mutex);
        return m_pressed;
    }

private:
    void seen(TestWebSocket *ws, int index, const QByteArray &m)
    {
        const QJsonObject o = QJsonDocument::fromJson(m).object();
        const QString type = o.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("sync")) {
            // The reply to a sync is echoed at once; the reply to the echo is not.
            if (m_echoing.insert(index).second) {
                ws->sendText(QStringLiteral(R"({"type":"sync","t0":0,"echo":%1})")
                                 .arg(o.value(QStringLiteral("ts")).toDouble(), 0, 'f', 3)
                                 .toUtf8());
            } else {
                m_echoing.erase(index);
            }
        } else if (type == QLatin1String("state")) {
            if (o.value(QStringLiteral("phase")).toString() == QLatin1String("open"))
                ++m_open;
            if (index == 0 &&
                o.value(QStringLiteral("result")).toString() == QLatin1String("won")) {
                std::lock_guard lock(m_mutex);
                if (!m_won)
                    m_won = Steady::now();
            }
        }
    }

    std::vector<TestWebSocket *> m_ws;
    std::set<int> m_echoing;
    std::atomic<int> m_open{0};
    std::mutex m_mutex;
    Steady::time_point m_pressed;
    std::optional<Steady::time_point> m_won;
};

void BM_PressToResult(benchmark::State &state)
{
    using namespace bench;
    QTemporaryDir dir;
    makeInstallFolders(dir.path());
    NoPrompter prompter;
    SteadyClock clock;
    FixedRandom random;
    NoShell shell;
    SilentWave wave;
    Contest contest(dir.path(), Contest::Seams{prompter, clock, random, shell, wave});
    PhoneBuzzers &phones = PhoneBuzzers::of(contest);
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    if (!phones.start(port, QStringLiteral("1234"))) {
        state.SkipWithError("no port");
        return;
    }
    OpenQuestion question(contest.clock(), contest.cues(), contest.state(),
                          contest.show().settings());
    question.setQuestionText(QStringLiteral("题"));
    question.laidOut();
    contest.show().setOpenQuestion(&question);
    std::optional<Steady::time_point> decided;
    QObject::connect(&question, &OpenQuestion::pressed,
                     [&](int, qint64, OpenQuestion::Outcome outcome) {
                         if (outcome == OpenQuestion::Outcome::Won && !decided)
                             decided = Steady::now();
                     });
    QThread thread;
    thread.start();
    Crowd crowd(thread);
    crowd.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)),
               PhoneProtocol::kMaxConnections);
    const bool joined = runUntil([&] {
        const PhoneProtocol *p = phones.server().protocol();
        return p && p->freeStations().empty() &&
               int(p->phones().size()) == PhoneProtocol::kMaxConnections;
    });
    if (!joined) {
        const std::string why = QStringLiteral("%1 of the phones joined")
                                    .arg(phones.server().protocol()->phones().size())
                                    .toStdString();
        state.SkipWithError(why.c_str());
        crowd.close();
        thread.quit();
        thread.wait();
        return;
    }
    runUntil([&] { return false; }, 3000); // round trips measured
    std::vector<double> pageMs, phoneMs;
    for (auto _ : state) {
        crowd.forgetPhases();
        decided.reset();
        question.armBuzzIn();
        contest.state().buzzSequenceStart -= 3.0;
        for (int i = 0; i < 4; ++i)
            question.buzzTick();
        if (!runUntil([&] { return crowd.phasesOpen() >= PhoneProtocol::kMaxConnections; })) {
            state.SkipWithError("the phones did not see the buzz-in open");
            break;
        }
        crowd.press();
        if (!runUntil([&] { return decided && crowd.won(); })) {
            state.SkipWithError("no result");
            break;
        }
        const Steady::time_point pressed = crowd.pressed();
        pageMs.push_back(std::chrono::duration<double, std::milli>(*decided - pressed).count());
        phoneMs.push_back(
            std::chrono::duration<double, std::milli>(*crowd.won() - pressed).count());
    }
    auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["page_ms"] = median(pageMs);
    state.counters["phone_ms"] = median(phoneMs);
    state.counters["hold_ms"] = phones.hold().window() * 1000.0;
    contest.show().setOpenQuestion(nullptr);
    crowd.close();
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_PressToResult)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv);
}
