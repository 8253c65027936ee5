// Phone buzzers over real loopback sockets, with the network's delay put in by the phones:
// two phones whose every message takes 5 ms and 80 ms each way sync for a while, then
// press at the same instant; the program's PhoneServer measures their round trips and
// its PressHold judges the presses at the moments they were made.
//   BM_TieError   "error_ms": how far apart the two presses were judged (0 is perfect),
//                 mean over the iterations; "worst_ms" the largest.
//   bench_phone_fairness
#include "common/seams_qt.h"
#include "phone/presshold.h"
#include "phone/server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <cmath>
#include <map>

namespace
{

struct App {
    int argc = 1;
    char arg0[24] = "bench_phone_fairness";
    char *argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
};

// Runs the program's events until `done` or 10 s.
template <typename Done> bool runUntil(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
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
            m_ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            connect(m_ws, &QWebSocket::textMessageReceived, this, [this](const QString &m) {
                QTimer::singleShot(m_delay, Qt::PreciseTimer, this, [this, m] { seen(m); });
            });
            connect(m_ws, &QWebSocket::connected, this, [this, station] {
                send(QStringLiteral(R"({"type":"join","code":"1234","station":%1})").arg(station));
            });
            m_ws->open(url);
        });
    }
    void sync()
    {
        QMetaObject::invokeMethod(this, [this] {
            m_echo = true;
            send(QStringLiteral(R"({"type":"sync","t0":0})"));
        });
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
                           [this, m] { m_ws->sendTextMessage(m); });
    }
    void seen(const QString &m)
    {
        const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("sync") && m_echo) {
            m_echo = false;
            send(QStringLiteral(R"({"type":"sync","t0":0,"echo":%1})")
                     .arg(o.value(QStringLiteral("ts")).toDouble(), 0, 'f', 3));
        }
    }

    int m_delay;
    QWebSocket *m_ws = nullptr;
    bool m_echo = false;
};

void BM_TieError(benchmark::State &state)
{
    static App app;
    SteadyClock clock;
    PhoneServer server(clock);
    if (!server.start(QStringLiteral("127.0.0.1"), 0, QStringLiteral("1234"), 0.150)) {
        state.SkipWithError("no port");
        return;
    }
    std::map<int, double> made;
    PressHold hold;
    QObject::connect(&server, &PhoneServer::pressed,
                     [&](int station, double at, double correction) {
                         hold.setWindow(server.protocol()->maxCorrection() + 0.010);
                         hold.add(station, at, correction);
                     });
    QThread thread;
    thread.start();
    SlowPhone fast(thread, 0.005), slow(thread, 0.080);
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
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_TieError)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
