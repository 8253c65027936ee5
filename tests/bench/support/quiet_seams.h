// Seams for benchmarks: no dialogs, no sound, fixed time and numbers, and a fresh
// install folder with the standard subfolders.
#pragma once

#include "common/prompter.h"
#include "common/seams.h"

#include "common/fonts.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <QString>

#include <functional>
#include <vector>

namespace bench {

class NoPrompter : public Prompter {
public:
    void message(QWidget *, const QString &) override {}
    bool question(QWidget *, const QString &) override { return true; }
    QString openFile(QWidget *, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    std::optional<FontChoice> chooseFont(QWidget *, const FontChoice &, bool, bool) override
    {
        return std::nullopt;
    }
};

class ZeroClock : public Clock {
public:
    double now() const override { return 0; }
};

class FixedRandom : public Random {
public:
    double next() override { return 0.5; }
    void reseed() override {}
};

class NoShell : public Shell {
public:
    bool openDocument(const QString &) override { return true; }
    bool openFolder(const QString &) override { return true; }
    bool openUrl(const QString &) override { return true; }
};

class SilentWave : public WavePlayer {
public:
    void play(const QString &, bool) override {}
    void stop() override {}
};

// The five quiet seams together, for a contest's set-up: `Contest(folder,
// seams.as<Contest::Seams>())`.
struct QuietSeams {
    NoPrompter prompter;
    ZeroClock clock;
    FixedRandom random;
    NoShell shell;
    SilentWave wave;

    template <class Seams> Seams as() { return Seams{prompter, clock, random, shell, wave}; }
};

inline void makeInstallFolders(const QString &root)
{
    for (const char *sub : {"data", "image", "sound", "文字题", "图片题", "音视频题", "自定义题"})
        QDir(root).mkpath(QString::fromUtf8(sub));
}

// Set-ups made on first use and destroyed, newest first, by tearDownSetups().
inline std::vector<std::function<void()>> &setupsToTearDown()
{
    static std::vector<std::function<void()>> pending;
    return pending;
}

inline void tearDownSetups()
{
    auto &pending = setupsToTearDown();
    while (!pending.empty()) {
        const std::function<void()> destroy = std::move(pending.back());
        pending.pop_back();
        destroy();
    }
}

// The one T of a benchmark program, shared by its benchmarks. Unlike a function-local
// static it is destroyed by runOffscreen while the application still stands: its widgets
// cannot outlive QApplication, and its temporary folder is removed.
template <class T> T &sharedSetup()
{
    static T *made = nullptr;
    if (!made) {
        made = new T;
        setupsToTearDown().push_back([] {
            delete made;
            made = nullptr;
        });
    }
    return *made;
}

// Runs the benchmarks, then destroys the shared set-ups before main() returns: after it,
// Qt's own statics may already be gone.
inline int runThenTearDown(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tearDownSetups();
    return 0;
}

// main() of a widget benchmark: an offscreen application with the program's fonts.
inline int runOffscreen(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutions();
    return runThenTearDown(argc, argv);
}

} // namespace bench
