// Rebuilding a 20 x 20 text board and fitting its captions, as picking a bank does, on a
// 1920 x 1080 main screen (offscreen). The "frames" counter is the time over one frame of
// a 60 Hz display (16.7 ms): below 1 the board is ready within a frame.
//   bench_board_rebuild
#include "app/mainscreen.h"
#include "app/textboard.h"
#include "common/fonts.h"
#include "common/textfile.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "stage/contest.h"

#include "tests/bench/support/big_board.h"
#include "tests/bench/support/quiet_seams.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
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
        QString bank;
        for (int i = 1; i <= 400; ++i)
            bank += QStringLiteral("甲\t乙\t丙\t丁\t\tA\t第%1个问题？\r\n").arg(i);
        QFile f(dir.filePath(QStringLiteral("文字题/大题库.txt")));
        f.open(QIODevice::WriteOnly);
        f.write(encodeLegacyText(bank));
        f.close();
        // Every fourth tile used.
        QString marker;
        for (int k = 1; k <= 400; ++k)
            marker += (k % 4 == 0 ? QStringLiteral("×") : QString::number(k)) + QLatin1Char('|');
        writeTextFile(dir.filePath(QStringLiteral("文字题/大题库.txt.已答")), marker);

        contest = std::make_unique<Contest>(dir.path(),
                                            seams.as<Contest::Seams>());
        showBigBoard(*contest);
    }
};

Setup &setup() { return sharedSetup<Setup>(); }

void BM_RebuildAndFit(benchmark::State &state)
{
    BankBoard &board = BankBoard::of(*setup().contest);
    TextBoard &textBoard = TextBoard::of(*setup().contest);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        textBoard.rebuildBoard();
        textBoard.autoTileFontSize();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["frames"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_RebuildAndFit)->Unit(benchmark::kMillisecond);

// The same, with the window painted once afterwards: the board actually on screen.
void BM_RebuildFitAndPaint(benchmark::State &state)
{
    Setup &s = setup();
    BankBoard &board = BankBoard::of(*s.contest);
    TextBoard &textBoard = TextBoard::of(*s.contest);
    MainScreen &main = s.contest->mainScreen();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        textBoard.rebuildBoard();
        textBoard.autoTileFontSize();
        QPixmap shot = main.grab();
        benchmark::DoNotOptimize(shot);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["frames"] = total / double(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_RebuildFitAndPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return bench::runOffscreen(argc, argv); }
