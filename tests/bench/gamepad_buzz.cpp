// Game-pad buzzers through SDL's virtual pads (no hardware needed).
//   BM_PressToUi        a button set on a virtual pad to its buttonDown running on the UI
//                       thread; "seen_ms" of it until SDL's thread took the press in (the
//                       press's atNs), "post_ms" from there to the UI thread.
//   BM_IdleCpu/pads:N   CPU time of the whole process over wall time while the UI thread
//                       idles, with N virtual pads connected ("cpu_percent" of one core).
//   BM_StopWithPad      stop() with a pad connected, until it returns.
//   bench_gamepad_buzz
#include "buzzers/gamepads.h"

#include "tests/buzzers/virtualpad.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <ctime>
#include <memory>
#include <vector>

namespace
{

struct App {
    int argc = 1;
    char arg0[20] = "bench_gamepad_buzz";
    char *argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
};

void ensureApp()
{
    static App app;
}

// Runs the UI thread's events until `done` or 10 s.
template <typename Done> bool runUntil(Done done)
{
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start(1);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// A started Gamepads with `count` virtual pads listed.
struct Rig {
    Gamepads gamepads;
    std::vector<std::unique_ptr<VirtualPad>> pads;
    QString error;

    explicit Rig(int count)
    {
        ensureApp();
        if (!gamepads.start(&error))
            return;
        for (int i = 0; i < count; ++i) {
            pads.push_back(std::make_unique<VirtualPad>());
            error = pads.back()->plug();
            if (!error.isEmpty())
                return;
        }
        if (!runUntil([&] { return gamepads.pads().size() >= count; }))
            error = QStringLiteral("the virtual pads were not listed");
    }
    // SDL goes down with the Gamepads, and its virtual pads with it.
    ~Rig()
    {
        gamepads.stop();
        for (auto &pad : pads)
            pad->forget();
    }
};

void BM_PressToUi(benchmark::State &state)
{
    Rig rig(1);
    if (!rig.error.isEmpty()) {
        state.SkipWithError(rig.error.toStdString().c_str());
        return;
    }
    VirtualPad &pad = *rig.pads.front();
    QEventLoop loop;
    qint64 atNs = 0, uiNs = 0;
    int ups = 0;
    QObject::connect(&rig.gamepads, &Gamepads::buttonDown, &loop,
                     [&](const QString &, int, qint64 at) {
                         uiNs = Gamepads::nowNs();
                         atNs = at;
                         loop.quit();
                     });
    QObject::connect(&rig.gamepads, &Gamepads::buttonUp, &loop, [&] {
        ++ups;
        loop.quit();
    });
    QTimer guard; // against a press that never arrives
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    double seen = 0, posted = 0;
    for (auto _ : state) {
        uiNs = 0;
        const qint64 t0 = Gamepads::nowNs();
        pad.set(SDL_CONTROLLER_BUTTON_A, true);
        guard.start(10000);
        loop.exec();
        guard.stop();
        if (!uiNs) {
            state.SkipWithError("no buttonDown");
            return;
        }
        state.SetIterationTime(double(uiNs - t0) / 1e9);
        seen += double(atNs - t0);
        posted += double(uiNs - atNs);

        // Let go (not timed).
        const int upsBefore = ups;
        pad.set(SDL_CONTROLLER_BUTTON_A, false);
        if (!runUntil([&] { return ups > upsBefore; })) {
            state.SkipWithError("no buttonUp");
            return;
        }
    }
    state.counters["seen_ms"] = seen / double(state.iterations()) / 1e6;
    state.counters["post_ms"] = posted / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_PressToUi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_IdleCpu(benchmark::State &state)
{
    Rig rig(int(state.range(0)));
    if (!rig.error.isEmpty()) {
        state.SkipWithError(rig.error.toStdString().c_str());
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const qint64 w0 = Gamepads::nowNs();
        const double c0 = cpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += cpuSeconds() - c0;
        wall += double(Gamepads::nowNs() - w0) / 1e9;
    }
    state.counters["cpu_percent"] = 100 * cpu / wall;
}
BENCHMARK(BM_IdleCpu)
    ->ArgName("pads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

void BM_StopWithPad(benchmark::State &state)
{
    for (auto _ : state) {
        Rig rig(1);
        if (!rig.error.isEmpty()) {
            state.SkipWithError(rig.error.toStdString().c_str());
            return;
        }
        const qint64 t0 = Gamepads::nowNs();
        rig.gamepads.stop();
        state.SetIterationTime(double(Gamepads::nowNs() - t0) / 1e9);
    }
}
BENCHMARK(BM_StopWithPad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
