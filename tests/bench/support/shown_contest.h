// A contest in a fresh install folder with the quiet seams, its main screen shown at
// 1920 x 1080: where the whole-process benchmarks start. `prepare` fills the folder
// before the contest opens it.
#pragma once

#include "app/mainscreen.h"
#include "stage/contest.h"

#include "tests/bench/support/quiet_seams.h"

#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace bench {

struct ShownContest {
    explicit ShownContest(const std::function<bool(const QString &folder)> &prepare = {})
    {
        makeInstallFolders(dir.path());
        if (prepare && !prepare(dir.path()))
            return;
        contest.emplace(dir.path(), seams.as<Contest::Seams>());
        MainScreen &main = contest->mainScreen();
        main.resize(1920, 1080);
        main.show();
    }

    QTemporaryDir dir;
    QuietSeams seams;
    std::optional<Contest> contest; // empty when `prepare` failed
};

} // namespace bench
