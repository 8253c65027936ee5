// A station's buzzer pressed on an open buzz-in to the winner painted on the question page,
// on a 1920 x 1080 page (offscreen). The "frames" counter is the time over one frame of a
// 60 Hz display (16.7 ms): below 1 the winner shows within a frame.
//   BM_KeyToWinnerShown   a key: the event sent to the page, to the page repainted (and its
//                         cue started)
//   BM_PadToWinnerShown   a game pad's button: one of SDL's virtual pads set, through the pad
//                         layer's own thread as a real pad's press goes, to the page repainted
//   bench_page_buzz
#include "app/mainscreen.h"
#include "app/padbuzzers.h"
#include "buzzers/gamepads.h"
#include "common/fonts.h"
#include "page/questionpage.h"
#include "show/buzzers.h"
#include "stage/contest.h"

#include "tests/bench/support/quiet_seams.h"
#include "tests/buzzers/virtualpad.h"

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
// A, B, X, Y, the shoulders and the d-pad: the buttons buzzer pads have. (Guide is left
// out: SDL does not pass it on from every pad.)
constexpr int kPadButtons[] = {0, 1, 2, 3, 9, 10, 11, 12, 13, 14};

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
    VirtualPad pad;
    QString padError; // empty once the pad is ready
    bool padTried = false;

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
    ~Setup() { pad.forget(); }

    // A virtual pad plugged in, its buttons taught to the stations (first use only).
    bool padReady()
    {
        if (padTried)
            return padError.isEmpty();
        padTried = true;
        PadBuzzers &pads = PadBuzzers::of(*contest);
        if (!pads.start()) {
            padError = QStringLiteral("SDL did not start");
            return false;
        }
        padError = pad.plug();
        const auto until = Steady::now() + std::chrono::seconds(10);
        while (padError.isEmpty() && pads.pads().pads().isEmpty() && Steady::now() < until)
            QCoreApplication::processEvents();
        if (padError.isEmpty() && pads.pads().pads().isEmpty())
            padError = QStringLiteral("the virtual pad was not listed");
        if (!padError.isEmpty())
            return false;
        const QString id = pads.pads().pads().first().id;
        for (int station = 1; station <= int(std::size(kPadButtons)); ++station)
            contest->show().buzzers().learnPadButton(station, {id, kPadButtons[station - 1]});
        return true;
    }
    // Arms the buzz-in and runs the count to "抢答中..." (not timed).
    void open()
    {
        page->armBuzzIn();
        clock.t += 3;
        for (int i = 0; i < 4; ++i)
            page->buzzTick();
        QCoreApplication::processEvents();
    }
    bool won() const { return page->statusLabel()->text().endsWith(QStringLiteral("成功")); }
};

// Holds the application itself, so it is made on first use and destroyed by main().
Setup &setup() { return sharedSetup<Setup>(); }

void BM_KeyToWinnerShown(benchmark::State &state)
{
    Setup &s = setup();
    QuestionPage &page = *s.page;
    double total = 0;
    int station = 0;
    for (auto _ : state) {
        // Open buzz-in (not timed): armed, then the count run through to "抢答中...".
        s.open();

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

void BM_PadToWinnerShown(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.padReady()) {
        state.SkipWithError(s.padError.toStdString().c_str());
        return;
    }
    double total = 0;
    int next = 0;
    for (auto _ : state) {
        s.open();
        // A pad's press is timed when the pad layer saw it: on this test clock that moment
        // lies a little before now, so the press comes a second after the opening.
        s.clock.t += 1;
        const int button = kPadButtons[next++ % std::size(kPadButtons)];
        const auto t0 = Steady::now();
        s.pad.set(button, true);
        const auto until = t0 + std::chrono::seconds(10);
        while (!s.won() && Steady::now() < until)
            QCoreApplication::processEvents();
        s.page->repaint();
        const auto t1 = Steady::now();
        if (!s.won()) {
            state.SkipWithError("the pad did not win");
            return;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        total += seconds;
        s.pad.set(button, false); // let go (not timed)
        const auto settle = Steady::now() + std::chrono::milliseconds(5);
        while (Steady::now() < settle)
            QCoreApplication::processEvents();
    }
    state.counters["frames"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_PadToWinnerShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv) { return bench::runThenTearDown(argc, argv); }
