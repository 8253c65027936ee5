// Google Benchmark of the C interface's hot paths on a generated bank:
// loading, reading every cell text (again and again, and once after a load),
// writing every cell and saving.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <filesystem>
#include <string>

#include "tabulix.h"

namespace
{

std::string gb(const std::string &utf8)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    std::string out(utf8.size() * 2 + 4, '\0');
    char *ip = const_cast<char *>(utf8.data());
    char *op = out.data();
    size_t il = utf8.size(), ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

const int kRows = 20000;

std::string benchFile()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = (std::filesystem::temp_directory_path() / "tabulix-bench-bank.xls").string();
    CreateObject();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < 7; ++c) {
            std::string t = c == 5 ? "B"
                                   : gb("第" + std::to_string(r) + "题的选项" + std::to_string(c) +
                                        "：长江黄河珠江");
            SetCellText(c, r, t.c_str());
        }
    SaveToExcel(path.c_str());
    FreeObject();
    return path;
}

// Every cell text of the bank, in reading order; the count of non-empty ones.
size_t readEveryCell()
{
    size_t n = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < 7; ++c)
            n += GetCellText(c, r)[0] != 0;
    return n;
}

void BM_Load(benchmark::State &state)
{
    std::string path = benchFile();
    CreateObject();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadFromExcel(path.c_str()));
    FreeObject();
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_GetCellTextAll(benchmark::State &state)
{
    std::string path = benchFile();
    CreateObject();
    LoadFromExcel(path.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(readEveryCell());
    state.SetItemsProcessed(state.iterations() * kRows * 7);
    FreeObject();
}
BENCHMARK(BM_GetCellTextAll)->Unit(benchmark::kMillisecond);

// Every cell read once right after loading, as an import does: no text has
// been read before, so none is kept yet.
void BM_GetCellTextFirstRead(benchmark::State &state)
{
    std::string path = benchFile();
    CreateObject();
    for (auto _ : state) {
        state.PauseTiming();
        LoadFromExcel(path.c_str());
        state.ResumeTiming();
        benchmark::DoNotOptimize(readEveryCell());
    }
    state.SetItemsProcessed(state.iterations() * kRows * 7);
    FreeObject();
}
BENCHMARK(BM_GetCellTextFirstRead)->Unit(benchmark::kMillisecond);

void BM_SetCellTextAndSave(benchmark::State &state)
{
    std::string text = gb("中国共产党第一次全国代表大会召开于哪一年？");
    auto out = std::filesystem::temp_directory_path() / "tabulix-bench-out.xls";
    for (auto _ : state) {
        CreateObject();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < 7; ++c)
                SetCellText(c, r, text.c_str());
        SaveToExcel(out.c_str());
        FreeObject();
    }
    state.SetItemsProcessed(state.iterations() * kRows * 7);
}
BENCHMARK(BM_SetCellTextAndSave)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
