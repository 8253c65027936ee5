// The cost of one show journal append on the calling thread: a buzz press written to a
// journal in a temp folder, one every 2 ms, while a 25 ms timer ticks as the page's
// countdown does. Counters in 60 Hz frames (16.67 ms): the median, the 99th percentile
// and the longest append, and how late the countdown's tick came at worst. Two cases:
// each commit waiting for the disk (synchronous=FULL) or only reaching the system's
// file cache (synchronous=NORMAL).
//   bench_journal_append
#include "show/journal.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{

constexpr double kFrameMs = 1000.0 / 60.0;

QCoreApplication &app()
{
    static int argc = 1;
    static char arg0[] = "bench_journal_append";
    static char *argv[] = {arg0, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

double percentile(std::vector<double> sorted, double p)
{
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

void BM_Append(benchmark::State &state, Journal::Durability durability)
{
    app();
    QTemporaryDir dir;
    QElapsedTimer sinceStart;
    sinceStart.start();
    Journal journal(dir.filePath(QStringLiteral("data/show.sqlite")),
                    [&] { return sinceStart.elapsed(); });
    journal.setDurability(durability);
    if (!journal.open()) {
        state.SkipWithError(journal.reason().toStdString().c_str());
        return;
    }

    // The page's countdown: how late each tick comes after the one before.
    QTimer countdown;
    countdown.setTimerType(Qt::PreciseTimer);
    countdown.setInterval(25);
    QElapsedTimer lastTick;
    double tickLateMs = 0;
    QObject::connect(&countdown, &QTimer::timeout, [&] {
        if (lastTick.isValid())
            tickLateMs = std::max(tickLateMs, double(lastTick.nsecsElapsed()) / 1e6 - 25);
        lastTick.start();
    });
    countdown.start();

    std::vector<double> ms;
    int press = 0;
    for (auto _ : state) {
        QEventLoop pause;
        QTimer::singleShot(2, &pause, &QEventLoop::quit);
        pause.exec();
        ++press;
        const QJsonObject buzz{
            {"station", press % 8 + 1},
            {"key", QStringLiteral("F%1").arg(press % 8 + 1)},
            {"order", 1},
            {"elapsed_ms", 1234 + press},
            {"countdown", 12.5},
            {"question", QJsonObject{{"tile", 17}, {"bank", QStringLiteral("文字题/第一轮.txt")}}}};
        const auto start = std::chrono::steady_clock::now();
        const qint64 seq = journal.append(QStringLiteral("buzz"), buzz);
        const auto end = std::chrono::steady_clock::now();
        if (seq == 0) {
            state.SkipWithError(journal.reason().toStdString().c_str());
            break;
        }
        const double elapsed = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1000);
    }
    if (ms.empty())
        return;
    state.counters["median_frames"] = percentile(ms, 0.5) / kFrameMs;
    state.counters["p99_frames"] = percentile(ms, 0.99) / kFrameMs;
    state.counters["max_frames"] = *std::max_element(ms.begin(), ms.end()) / kFrameMs;
    state.counters["tick_late_frames"] = tickLateMs / kFrameMs;
}
BENCHMARK_CAPTURE(BM_Append, full, Journal::Durability::PowerCut)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Append, normal, Journal::Durability::ProgramKill)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
