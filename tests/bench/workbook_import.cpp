// Importing a workbook bank of 65,535 rows (the most a 97-2003 sheet holds) against the
// floor of tabulix alone reading it: CreateObject, LoadFromExcel and GetCellText on every
// cell of columns A to G. The "ratio" counter of each benchmark is its time over the
// floor's (the floor is measured once for that).
//   bench_workbook_import
// The workbook is written by tabulix itself into a temporary folder at the first run;
// libtabulix.so must sit beside this program (build/bin).
#include "app/mainscreen.h"
#include "common/fonts.h"
#include "questions/workbook.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "stage/contest.h"

#include "tests/bench/support/quiet_seams.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

using namespace bench;

constexpr int kRows = 65535;

struct Library {
    QLibrary lib{QCoreApplication::applicationDirPath() + QStringLiteral("/libtabulix.so")};
    template <typename F> F fn(const char *name) { return reinterpret_cast<F>(lib.resolve(name)); }
};

Library &library()
{
    static Library l;
    if (!l.lib.isLoaded() && !l.lib.load()) {
        std::fprintf(stderr, "libtabulix.so not found beside the benchmark\n");
        std::exit(1);
    }
    return l;
}

QByteArray legacy(const QString &s)
{
    return QStringEncoder("GB18030").encode(s);
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QByteArray &workbookPath()
{
    static const QByteArray path = [] {
        const QString p = folder().filePath(QStringLiteral("big.xls"));
        Library &l = library();
        l.fn<int32_t (*)()>("CreateObject")();
        auto set = l.fn<void (*)(int32_t, int32_t, const char *)>("SetCellText");
        for (int r = 0; r < kRows; ++r) {
            const QString n = QString::number(r + 1);
            set(0, r, legacy(QStringLiteral("北京") + n).constData());
            set(1, r, legacy(QStringLiteral("上海")).constData());
            set(2, r, legacy(QStringLiteral("广州")).constData());
            set(3, r, n.toLatin1().constData()); // a number cell
            set(5, r, "A");
            set(6, r,
                legacy(QStringLiteral("第") + n +
                       QStringLiteral("题：中华人民共和国的首都是哪座城市？"))
                    .constData());
        }
        const QByteArray bytes = legacy(p);
        l.fn<void (*)(const char *)>("SaveToExcel")(bytes.constData());
        return bytes;
    }();
    return path;
}

void tabulixAlone()
{
    Library &l = library();
    static auto create = l.fn<int32_t (*)()>("CreateObject");
    static auto load = l.fn<int32_t (*)(const char *)>("LoadFromExcel");
    static auto rows = l.fn<int32_t (*)(int32_t)>("GetRowCount");
    static auto cell = l.fn<const char *(*)(int32_t, int32_t)>("GetCellText");
    create();
    load(workbookPath().constData());
    const int n = rows(0);
    size_t total = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < 7; ++c)
            total += std::strlen(cell(c, r));
    benchmark::DoNotOptimize(total);
}

double floorSeconds()
{
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            tabulixAlone();
            best = std::min(
                best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

template <typename F> void timed(benchmark::State &state, F &&run)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ratio"] = total / double(state.iterations()) / floorSeconds();
}

void BM_TabulixAlone(benchmark::State &state)
{
    timed(state, tabulixAlone);
}
BENCHMARK(BM_TabulixAlone)->Unit(benchmark::kMillisecond);

QString pathText()
{
    return folder().filePath(QStringLiteral("big.xls"));
}

// The reader: the six calls, the decoding and the joined text, without a window.
void BM_ReadWorkbookBank(benchmark::State &state)
{
    workbookPath();
    timed(state, [] { benchmark::DoNotOptimize(readWorkbookBank(pathText(), {})); });
}
BENCHMARK(BM_ReadWorkbookBank)->Unit(benchmark::kMillisecond);

// The same comparison with the two runs interleaved, so that load from other programs
// on the machine weighs on both alike: "ratio" is the reader's time over tabulix's.
void BM_ReaderAgainstTabulixInterleaved(benchmark::State &state)
{
    workbookPath();
    double reader = 0, alone = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        tabulixAlone();
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readWorkbookBank(pathText(), {}));
        auto t2 = std::chrono::steady_clock::now();
        alone += std::chrono::duration<double>(t1 - t0).count();
        reader += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = reader / alone;
}
BENCHMARK(BM_ReaderAgainstTabulixInterleaved)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The reader with the status label set and the events run once per row, on a shown window.
void BM_ReadWithStatusPerRow(benchmark::State &state)
{
    workbookPath();
    QWidget window;
    auto *status = new QLabel(QStringLiteral("状态："), &window);
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    window.resize(600, 100);
    window.show();
    timed(state, [status] {
        benchmark::DoNotOptimize(readWorkbookBank(pathText(), [status](int r) {
            status->setText(QStringLiteral("状态：正在合并第：") + QString::number(r) +
                            QStringLiteral("行"));
            QCoreApplication::processEvents();
        }));
    });
}
BENCHMARK(BM_ReadWithStatusPerRow)->Unit(benchmark::kMillisecond);

// The cost of the event pass alone, once per row, with nothing to paint.
void BM_ReadWithEventPassPerRow(benchmark::State &state)
{
    workbookPath();
    timed(state, [] {
        benchmark::DoNotOptimize(
            readWorkbookBank(pathText(), [](int) { QCoreApplication::processEvents(); }));
    });
}
BENCHMARK(BM_ReadWithEventPassPerRow)->Unit(benchmark::kMillisecond);


// The whole bank import the host sees: the shown settings screen reloads the bank from
// its path field, with the status per row, the question table and the question list.
void BM_ReopenBankOnTheSettingsScreen(benchmark::State &state)
{
    workbookPath();
    QTemporaryDir dir;
    makeInstallFolders(dir.path());
    NoPrompter prompter;
    ZeroClock clock;
    FixedRandom random;
    NoShell shell;
    SilentWave wave;
    Contest contest(dir.path(), Contest::Seams{prompter, clock, random, shell, wave});
    SettingsScreen &s = contest.settings();
    s.findChild<QLineEdit *>(QStringLiteral("Text12"))->setText(pathText());
    s.findChild<QLineEdit *>(QStringLiteral("Text14"))->setText(QStringLiteral("big.xls"));
    s.show();
    BankBoard &board = BankBoard::of(contest);
    timed(state, [&] {
        if (!board.reopenBank())
            state.SkipWithError("the bank did not open");
    });
}
BENCHMARK(BM_ReopenBankOnTheSettingsScreen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return bench::runOffscreen(argc, argv); }
