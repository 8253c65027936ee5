// A station's key press on an open buzz-in to the winner painted on the question page and
// its cue started, on a 1920 x 1080 page (offscreen). The "frames" counter is the time over
// one frame of a 60 Hz display (16.7 ms): below 1 the winner shows within a frame.
//   bench_page_buzz
#include "app/mainscreen.h"
#include "common/fonts.h"
#include "page/questionpage.h"
#include "stage/contest.h"

#include "tests/bench/support/quiet_seams.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace
{

using namespace bench;

using Steady = std::chrono::steady_clock;
constexpr double kFrameSeconds = 1.0 / 60.0;

class SettableClock : public Clock
{
public:
    double now() const override { return t; }
    double t = 1000;
};
// Notes when the last cue was started.
class TimingWave : public WavePlayer
{
public:
    void play(const QString &path, bool) override
    {
        last = path;
        startedAt = Steady::now();
    }
    void stop() override {}
    QString last;
    Steady::time_point startedAt;
};

struct Setup {
    int argc = 1;
    char arg0[16] = "bench_page_buzz";
    char *argv[2] = {arg0, nullptr};
    std::unique_ptr<QApplication> app;
    QTemporaryDir dir;
    NoPrompter prompter;
    SettableClock clock;
    FixedRandom random;
    NoShell shell;
    TimingWave wave;
    std::unique_ptr<Contest> contest;
    QuestionPage *page = nullptr;

    Setup()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        installFontSubstitutions();
        makeInstallFolders(dir.path());
        contest = std::make_unique<Contest>(dir.path(),
                                            Contest::Seams{prompter, clock, random, shell, wave});
        page = new QuestionPage(*contest, &contest->mainScreen());
        page->setQuestionText(
            QStringLiteral("下列哪一项是正确的？\r\nA．甲\r\nB．乙\r\nC．丙\r\nD．丁"));
        page->setGeometry(0, 0, 1920, 1080);
        page->show();
        QCoreApplication::processEvents();
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void BM_KeyToWinnerShown(benchmark::State &state)
{
    Setup &s = setup();
    QuestionPage &page = *s.page;
    double total = 0;
    int station = 0;
    for (auto _ : state) {
        // Open buzz-in (not timed): armed, then the count run through to "抢答中...".
        page.armBuzzIn();
        s.clock.t += 3;
        for (int i = 0; i < 4; ++i)
            page.buzzTick();
        QCoreApplication::processEvents();

        const int key = Qt::Key_F1 + station++ % 12;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        const auto t0 = Steady::now();
        QCoreApplication::sendEvent(page.answerButton(), &press);
        page.repaint(); // the winner's message painted over the page
        const auto t1 = Steady::now();
        if (!page.statusLabel()->text().endsWith(QStringLiteral("成功")) ||
            !s.wave.last.endsWith(QStringLiteral("抢答成功.wav")) || s.wave.startedAt < t0) {
            state.SkipWithError("the key did not win");
            return;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["frames"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_KeyToWinnerShown)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
