// The show journal as the interface thread sees it: a buzz press appended every 2 ms,
// 1,000 of them, while a 25 ms timer ticks as the page's countdown does. Counters in 60 Hz
// frames (16.67 ms): the median, the 99th percentile and the longest append as seen by
// the interface thread, and how late the countdown's tick came at worst.
//   queued: append() hands the event to the writer thread (what the program does);
//   wait:   append() and then wait for its commit (the interface thread waiting for the
//           disk, as the journal did before it had a writer thread).
// Each with the disk idle and with the disk loaded: a second thread writes a large file
// beside the journal and syncs it all the time, so every commit's sync waits behind it.
// Every commit waits for the disk (synchronous=FULL) in all four.
//   tests/bench/journal-append.sh   (pinned, rounds interleaved)
#include "show/journal.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

enum class Mode { Queued, WaitForCommit };

// Keeps the disk under `folder` busy: 8 MB written and synced, again and again.
class DiskLoad
{
public:
    explicit DiskLoad(const QString &folder)
        : m_path((folder + QStringLiteral("/load.bin")).toStdString())
    {
        m_thread = std::thread([this] {
            std::vector<char> block(1 << 20, 'x');
            while (!m_stop) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0)
                    return;
                for (int i = 0; i < 8 && !m_stop; ++i)
                    if (::write(fd, block.data(), block.size()) < 0)
                        break;
                ::fsync(fd);
                ::close(fd);
            }
        });
    }
    ~DiskLoad()
    {
        m_stop = true;
        m_thread.join();
        std::remove(m_path.c_str());
    }

private:
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_Append(benchmark::State &state, Mode mode, bool loaded)
{
    app();
    QTemporaryDir dir;
    QElapsedTimer sinceStart;
    sinceStart.start();
    Journal journal(dir.filePath(QStringLiteral("data/show.sqlite")),
                    [&] { return sinceStart.elapsed(); });
    journal.setDurability(Journal::Durability::PowerCut);
    if (!journal.open()) {
        state.SkipWithError(journal.reason().toStdString().c_str());
        return;
    }
    std::unique_ptr<DiskLoad> load;
    if (loaded)
        load = std::make_unique<DiskLoad>(dir.path());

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
        if (mode == Mode::WaitForCommit)
            journal.flush();
        const auto end = std::chrono::steady_clock::now();
        if (seq == 0) {
            state.SkipWithError(journal.reason().toStdString().c_str());
            break;
        }
        const double elapsed = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1000);
    }
    countdown.stop();
    journal.flush();
    if (ms.empty())
        return;
    state.counters["median_frames"] = percentile(ms, 0.5) / kFrameMs;
    state.counters["p99_frames"] = percentile(ms, 0.99) / kFrameMs;
    state.counters["max_frames"] = *std::max_element(ms.begin(), ms.end()) / kFrameMs;
    state.counters["tick_late_frames"] = tickLateMs / kFrameMs;
}
BENCHMARK_CAPTURE(BM_Append, queued_idle, Mode::Queued, false)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Append, wait_idle, Mode::WaitForCommit, false)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Append, queued_loaded, Mode::Queued, true)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Append, wait_loaded, Mode::WaitForCommit, true)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
