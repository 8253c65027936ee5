// Program start to KindPicker shown, against a bare Qt window started the same way.
// Both run as whole processes on the offscreen platform, alternately, in one run; the
// counter "ratio" is the program's total time over the bare window's.
//
//   bench_startup [--benchmark_min_time=...]   (QUIZMARA_BENCH_HOME: an install folder,
//                                              default: a fresh folder of empty subfolders)
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

std::string selfDir()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p(buf, n > 0 ? size_t(n) : 0);
    return p.substr(0, p.rfind('/'));
}

double runSeconds(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_StartupToKindPicker(benchmark::State &state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string dir = selfDir();
    QTemporaryDir tmp;
    std::string home;
    if (const char *h = std::getenv("QUIZMARA_BENCH_HOME")) {
        home = h;
    } else {
        for (const char *sub : {"data", "image", "sound", "文字题", "图片题", "音视频题", "自定义题"})
            QDir(tmp.path()).mkpath(QString::fromUtf8(sub));
        home = tmp.path().toStdString();
    }
    const std::vector<std::string> program = {dir + "/quizmara", "--home", home,
                                              "--startup-delay", "0", "--exit-when-ready"};
    const std::vector<std::string> bare = {dir + "/bench_bare_window"};
    double programTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        const double p = runSeconds(program);
        const double b = runSeconds(bare);
        if (p < 0 || b < 0) {
            state.SkipWithError("a process failed to start or exit cleanly");
            return;
        }
        programTotal += p;
        bareTotal += b;
        state.SetIterationTime(p);
    }
    state.counters["ratio"] = programTotal / bareTotal;
    state.counters["bare_ms"] = 1000 * bareTotal / double(state.iterations());
}
BENCHMARK(BM_StartupToKindPicker)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
