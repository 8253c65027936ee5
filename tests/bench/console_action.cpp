// A control on the host's console until both windows show its effect: the audience's question
// page and the console, each painted once, on a 20 x 20 board at 1920 x 1080 (offscreen).
// "frames" is the time over one frame of a 60 Hz display (16.7 ms).
//   BM_ConsoleOpenTile   the console's "open tile N" to the page and the console painted
//   BM_ConsoleReveal     the console's "答案" to the page (answer line) and the console painted
//   BM_PreviewRefresh    one refresh of the console's live picture of the audience's screen
//                        (a 1920 x 1080 question page); "share" is the part of each second
//                        the interface thread spends on it at two refreshes a second
//   bench_console_action
#include "app/mainscreen.h"
#include "app/presenterconsole.h"
#include "app/textboard.h"
#include "app/tileclick.h"
#include "common/textfile.h"
#include "page/questionpage.h"
#include "setup/settingsscreen.h"
#include "show/boardstate.h"
#include "stage/contest.h"

#include "tests/bench/support/big_board.h"
#include "tests/bench/support/quiet_seams.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

namespace
{

using namespace bench;
constexpr double kFrameSeconds = 1.0 / 60.0;
using Steady = std::chrono::steady_clock;

struct Setup {
    QTemporaryDir dir;
    QuietSeams seams;
    std::unique_ptr<Contest> contest;
    PresenterConsole *console = nullptr;

    Setup()
    {
        makeInstallFolders(dir.path());
        writeBigBank(dir.path());
        contest = std::make_unique<Contest>(dir.path(),
                                            seams.as<Contest::Seams>());
        showBigBoard(*contest);
        TileClick::of(*contest).setAnimated(false);
        PresenterConsole::setOn(*contest, true, false);
        console = PresenterConsole::of(*contest);
        console->resize(1280, 800);
        QCoreApplication::processEvents();
    }

    // Closes the page and makes tile k unused again, outside the timing.
    void reset(int k)
    {
        closeQuestionPages(contest->mainScreen());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        contest->show().board().setCaption(k, QString::number(k));
    }
    // Both windows painted once.
    void paintBoth()
    {
        QPixmap page = TileClick::of(*contest).openPage()->grab();
        QPixmap host = console->grab();
        benchmark::DoNotOptimize(page);
        benchmark::DoNotOptimize(host);
    }
};

Setup &setup() { return sharedSetup<Setup>(); }

void BM_ConsoleOpenTile(benchmark::State &state)
{
    Setup &s = setup();
    double total = 0;
    int k = 0;
    for (auto _ : state) {
        k = k % 400 + 1;
        s.reset(k);
        const auto t0 = Steady::now();
        s.console->openTile(k);
        QuestionPage *page = TileClick::of(*s.contest).openPage();
        if (!page || !page->isVisible() ||
            !s.console->questionText().startsWith(QStringLiteral("第%1题").arg(k))) {
            state.SkipWithError("the console did not open the tile");
            break;
        }
        s.paintBoth();
        total += std::chrono::duration<double>(Steady::now() - t0).count();
    }
    state.counters["frames"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_ConsoleOpenTile)->Unit(benchmark::kMillisecond);

void BM_ConsoleReveal(benchmark::State &state)
{
    Setup &s = setup();
    double total = 0;
    int k = 0;
    for (auto _ : state) {
        k = k % 400 + 1;
        s.reset(k);
        s.console->openTile(k);
        s.paintBoth();
        const auto t0 = Steady::now();
        s.console->reveal();
        QuestionPage *page = TileClick::of(*s.contest).openPage();
        if (!page || !page->questionLabel()->text().contains(QStringLiteral("正确答案"))) {
            state.SkipWithError("the console's reveal did not reach the page");
            break;
        }
        s.paintBoth();
        total += std::chrono::duration<double>(Steady::now() - t0).count();
    }
    state.counters["frames"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_ConsoleReveal)->Unit(benchmark::kMillisecond);

void BM_PreviewRefresh(benchmark::State &state)
{
    Setup &s = setup();
    s.reset(1);
    s.console->openTile(1);
    QuestionPage *page = TileClick::of(*s.contest).openPage();
    if (!page) {
        state.SkipWithError("no page to show");
        return;
    }
    page->setGeometry(0, 0, 1920, 1080);
    QCoreApplication::processEvents();
    s.console->previewTimer()->stop();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        s.console->refreshPreview();
        total += std::chrono::duration<double>(Steady::now() - t0).count();
        benchmark::DoNotOptimize(s.console->previewImage());
    }
    const double perRefresh = total / double(state.iterations());
    state.counters["share"] = perRefresh * 1000.0 / s.console->previewTimer()->interval();
    state.counters["frames"] = perRefresh / kFrameSeconds;
}
BENCHMARK(BM_PreviewRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv);
}
