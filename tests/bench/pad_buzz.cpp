// A game-pad buzzer's press on an open buzz-in to the winner painted on the question page,
// beside the same for a station's key, in one run on a 1920 x 1080 page (offscreen). The
// pad is one of SDL's virtual pads: its path runs through the pad layer's own thread as a
// real pad's does. "frames" is the time over one frame of a 60 Hz display (16.7 ms).
//   BM_KeyToWinnerShown   the key event sent to the page, to the page repainted
//   BM_PadToWinnerShown   the virtual button set, to the page repainted
//   bench_pad_buzz
#include "app/mainscreen.h"
#include "app/padbuzzers.h"
#include "buzzers/gamepads.h"
#include "common/fonts.h"
#include "common/seams_qt.h"
#include "page/questionpage.h"
#include "show/buzzers.h"
#include "stage/contest.h"

#include "tests/bench/support/quiet_seams.h"
#include "tests/buzzers/virtualpad.h"

#include <benchmark/benchmark.h>

#include <QApplication>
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
constexpr int kButtons[] = {0, 1, 2, 3, 9, 10, 11, 12, 13, 14};

struct Setup {
    int argc = 1;
    char arg0[16] = "bench_pad_buzz";
    char *argv[2] = {arg0, nullptr};
    std::unique_ptr<QApplication> app;
    QTemporaryDir dir;
    NoPrompter prompter;
    SteadyClock clock;
    FixedRandom random;
    NoShell shell;
    SilentWave wave;
    std::unique_ptr<Contest> contest;
    QuestionPage *page = nullptr;
    VirtualPad pad;
    QString error;
    std::vector<int> downs;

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
        PadBuzzers &pads = PadBuzzers::of(*contest);
        if (!pads.start()) {
            error = QStringLiteral("SDL did not start");
            return;
        }
        error = pad.plug();
        const auto until = Steady::now() + std::chrono::seconds(10);
        while (error.isEmpty() && pads.pads().pads().isEmpty() && Steady::now() < until)
            QCoreApplication::processEvents();
        if (pads.pads().pads().isEmpty()) {
            error = QStringLiteral("the virtual pad was not listed");
            return;
        }
        const QString id = pads.pads().pads().first().id;
        QObject::connect(&pads.pads(), &Gamepads::buttonDown,
                         [this](const QString &, int b, qint64) { downs.push_back(b); });
        for (int station = 1; station <= int(std::size(kButtons)); ++station)
            contest->show().buzzers().learnPadButton(station, {id, kButtons[station - 1]});
        QCoreApplication::processEvents();
    }
    ~Setup() { pad.forget(); }

    // Arms the buzz-in and runs the count to "抢答中..." (not timed).
    void open()
    {
        page->armBuzzIn();
        // The count reads the steady clock: move its start back instead of waiting.
        contest->state().buzzSequenceStart -= 3;
        for (int i = 0; i < 4; ++i)
            page->buzzTick();
        QCoreApplication::processEvents();
    }
    bool won() const { return page->statusLabel()->text().endsWith(QStringLiteral("成功")); }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void BM_KeyToWinnerShown(benchmark::State &state)
{
    Setup &s = setup();
    double total = 0;
    int station = 0;
    for (auto _ : state) {
        s.open();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1 + station++ % 12, Qt::NoModifier);
        const auto t0 = Steady::now();
        QCoreApplication::sendEvent(s.page->answerButton(), &press);
        s.page->repaint();
        const auto t1 = Steady::now();
        if (!s.won()) {
            state.SkipWithError("the key did not win");
            return;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["frames"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_KeyToWinnerShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_PadToWinnerShown(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toStdString().c_str());
        return;
    }
    double total = 0;
    int button = 0;
    for (auto _ : state) {
        s.open();
        const int b = kButtons[button++ % std::size(kButtons)];
        const auto t0 = Steady::now();
        s.downs.clear();
        s.pad.set(b, true);
        const auto until = t0 + std::chrono::seconds(10);
        while (!s.won() && Steady::now() < until)
            QCoreApplication::processEvents();
        s.page->repaint();
        const auto t1 = Steady::now();
        if (!s.won()) {
            QString seen;
            for (int d : s.downs)
                seen += QString::number(d) + QLatin1Char(' ');
            state.SkipWithError(("the pad did not win: " + s.page->statusLabel()->text() +
                                 " after " + QString::number(b) + ", downs " + seen)
                                    .toStdString()
                                    .c_str());
            return;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        total += seconds;
        s.pad.set(b, false); // let go (not timed)
        const auto settle = Steady::now() + std::chrono::milliseconds(5);
        while (Steady::now() < settle)
            QCoreApplication::processEvents();
    }
    state.counters["frames"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_PadToWinnerShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
