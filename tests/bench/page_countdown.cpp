// The answer countdown on the real 25 ms window timer and the steady clock: how late
// "时间到！" comes after the answer time, the longest gap between two display updates, and
// how far the shown value ever is from the clock. Counters in milliseconds, and
// "late_frames", the lateness over one 60 Hz frame (16.7 ms).
//   bench_page_countdown
#include "app/mainscreen.h"
#include "common/fonts.h"
#include "common/seams_qt.h"
#include "page/pagetext.h"
#include "page/questionpage.h"
#include "setup/settingsscreen.h"
#include "stage/contest.h"

#include "tests/bench/support/quiet_seams.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

using namespace bench;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kAnswerSeconds = 3;


struct Setup {
    int argc = 1;
    char arg0[24] = "bench_page_countdown";
    char *argv[2] = {arg0, nullptr};
    std::unique_ptr<QApplication> app;
    QTemporaryDir dir;
    NoPrompter prompter;
    SteadyClock clock;
    FixedRandom random;
    NoShell shell;
    SilentWave wave;
    std::unique_ptr<Contest> contest;

    Setup()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        installFontSubstitutions();
        makeInstallFolders(dir.path());
        contest = std::make_unique<Contest>(dir.path(),
                                            Contest::Seams{prompter, clock, random, shell, wave});
        contest->settings()
            .findChild<QLineEdit *>(QStringLiteral("Text8"))
            ->setText(QString::number(kAnswerSeconds));
    }
};

// Holds the application itself, so it is made on first use and destroyed by main().
Setup &setup() { return sharedSetup<Setup>(); }

void BM_CountdownOnTheRealTimer(benchmark::State &state)
{
    Setup &s = setup();
    double late = 0, maxGap = 0, maxError = 0;
    for (auto _ : state) {
        auto *page = new QuestionPage(*s.contest, &s.contest->mainScreen());
        page->setGeometry(0, 0, 1920, 1080);
        page->show();
        QEventLoop loop;
        double lastTick = -1, endedAt = -1;
        // Runs after the page's own tick handler: compares what it showed with the clock.
        QObject::connect(page->countdownTimer(), &QTimer::timeout, page, [&] {
            const double now = s.clock.now();
            const double elapsed = now - s.contest->state().countdownStart;
            if (lastTick >= 0)
                maxGap = std::max(maxGap, now - lastTick);
            lastTick = now;
            const QString shown = page->countdownButton()->text();
            if (shown == QStringLiteral("时间到！")) {
                endedAt = elapsed;
                loop.quit();
                return;
            }
            // The shown value against the clock read after it (at most one hundredth and
            // the time this handler took).
            maxError = std::max(maxError, std::abs(shown.toDouble() - (kAnswerSeconds - elapsed)));
        });
        page->countdownClick();
        loop.exec();
        late += endedAt - kAnswerSeconds;
        page->closePage();
        QCoreApplication::processEvents();
    }
    const double n = double(state.iterations());
    state.counters["late_ms"] = 1000 * late / n;
    state.counters["late_frames"] = late / n / kFrameSeconds;
    state.counters["max_gap_ms"] = 1000 * maxGap;
    state.counters["max_shown_error_ms"] = 1000 * maxError;
}
BENCHMARK(BM_CountdownOnTheRealTimer)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return bench::runThenTearDown(argc, argv); }
