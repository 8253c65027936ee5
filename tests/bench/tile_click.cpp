// A click on a text tile until its question page is shown, without the turn-over (whose
// frames are paced by the repaints), on a 20 x 20 board at 1920 x 1080 (offscreen). The
// click includes writing the board's marker. The "frames" counter is the time over one
// frame of a 60 Hz display (16.7 ms): below 1 the page is up within a frame.
//   bench_tile_click
#include "app/mainscreen.h"
#include "app/textboard.h"
#include "app/tileclick.h"
#include "app/widgets.h"
#include "common/fonts.h"
#include "common/textfile.h"
#include "page/questionpage.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "show/boardstate.h"
#include "stage/contest.h"

#include "tests/bench/support/big_board.h"
#include "tests/bench/support/quiet_seams.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <chrono>

namespace
{

using namespace bench;

constexpr double kFrameSeconds = 1.0 / 60.0;

struct Setup {
    QTemporaryDir dir;
    QuietSeams seams;
    std::unique_ptr<Contest> contest;

    Setup()
    {
        makeInstallFolders(dir.path());
        writeBigBank(dir.path());
        contest = std::make_unique<Contest>(dir.path(),
                                            seams.as<Contest::Seams>());
        showBigBoard(*contest);
    }

    // Closes the page and makes tile k unused again, outside the timing.
    void reset(int k)
    {
        closeQuestionPages(contest->mainScreen());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        contest->show().board().setCaption(k, QString::number(k));
    }
};

Setup &setup() { return sharedSetup<Setup>(); }

template <bool Paint> void clickToPage(benchmark::State &state)
{
    Setup &s = setup();
    TileClick &tiles = TileClick::of(*s.contest);
    tiles.setAnimated(false);
    double total = 0;
    int k = 0;
    for (auto _ : state) {
        k = k % 400 + 1;
        s.reset(k);
        const auto t0 = std::chrono::steady_clock::now();
        tiles.click(k);
        QuestionPage *page = tiles.openPage();
        if (!page || !page->isVisible()) {
            state.SkipWithError("the page did not open");
            break;
        }
        if (Paint) {
            QPixmap shot = page->grab();
            benchmark::DoNotOptimize(shot);
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["frames"] = total / double(state.iterations()) / kFrameSeconds;
}

// Until the page is shown (laid out, not yet painted).
void BM_TileClickToPageShown(benchmark::State &state)
{
    clickToPage<false>(state);
}
BENCHMARK(BM_TileClickToPageShown)->Unit(benchmark::kMillisecond);

// The same, with the page painted once: the question actually on screen.
void BM_TileClickToPagePainted(benchmark::State &state)
{
    clickToPage<true>(state);
}
BENCHMARK(BM_TileClickToPagePainted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return bench::runOffscreen(argc, argv); }
