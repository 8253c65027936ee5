// Building the question table from a bank of 65,535 rows (the most a 97-2003 sheet holds),
// against the floor of reading and decoding the same file. Run both and compare:
//   bench_bank_table
// BM_ReadDecode is the floor; the "ratio" counter of the other benchmarks is their time
// over the floor's (the floor is measured once more inside them for that).
#include "common/textfile.h"
#include "questions/questiontable.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>

namespace
{

constexpr int kRows = 65535;

const QString &bankPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("big.txt"));
        QString text;
        text.reserve(kRows * 80);
        for (int i = 1; i <= kRows; ++i) {
            text += QStringLiteral("A、北京%1\tB、上海\tC、广州\tD、南京\t\tA\t第%"
                                   "1题：中华人民共和国的首都是哪座城市？")
                        .arg(i);
            if (i < kRows)
                text += QStringLiteral("\r\n");
        }
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(encodeLegacyText(text));
        return p;
    }();
    return path;
}

QString readDecode()
{
    QFile f(bankPath());
    f.open(QIODevice::ReadOnly);
    return decodeLegacyText(f.readAll());
}

double floorSeconds()
{
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(readDecode());
            best = std::min(
                best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

void BM_ReadDecode(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readDecode());
}
BENCHMARK(BM_ReadDecode)->Unit(benchmark::kMillisecond);

// The table alone, from the decoded text.
void BM_BuildQuestionTable(benchmark::State &state)
{
    const QString text = readDecode();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QuestionTable t = buildQuestionTable(text);
        benchmark::DoNotOptimize(t);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ratio"] = total / double(state.iterations()) / floorSeconds();
}
BENCHMARK(BM_BuildQuestionTable)->Unit(benchmark::kMillisecond);

// The whole text load as the settings screen runs it: read, decode, table and the
// question list's lines.
void BM_ReadDecodeTableAndList(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QuestionTable t = buildQuestionTable(readDecode());
        QStringList lines = questionListEntries(t);
        benchmark::DoNotOptimize(lines);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ratio"] = total / double(state.iterations()) / floorSeconds();
}
BENCHMARK(BM_ReadDecodeTableAndList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
