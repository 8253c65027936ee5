// What the import's per-row rule costs by itself: for every row of a 1,048,576-row sheet,
// one status update (the settings screen's Label15, with the import's own text) and one
// event pass, with no workbook read at all. The floor under which no bank of that many
// rows reaches the board. Each part alone and both together, rounds interleaved.
//   bench_row_pass [ROWS] [ROUNDS] [rule|shown]
// Run pinned (taskset -c N): prints the median seconds of each. With "rule" only both
// together are run: a whole process to set beside the bank to the board (same start-up).
// With "shown" the settings screen is on screen, as when the host opens a bank there, and
// the rule runs twice: with the label repainted every row, and once a frame as the
// import does it (run it under X: QT_QPA_PLATFORM=xcb, to count the window system in).
#include "common/seams_qt.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "stage/contest.h"

#include "tests/bench/support/shown_contest.h"

#include <QCoreApplication>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutions();
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1048576;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const bool ruleOnly = argc > 3 && std::strcmp(argv[3], "rule") == 0;
    const bool onScreen = argc > 3 && std::strcmp(argv[3], "shown") == 0;
    {
        bench::ShownContest shown;
        Contest &contest = *shown.contest;
        QLabel *status = contest.settings().findChild<QLabel *>(QStringLiteral("Label15"));
        if (!status)
            return 1;
        // The line as the import builds it.
        const RowStatusText progress(
            QCoreApplication::translate("BankBoard", "状态：正在合并第：%1行"));
        if (onScreen) {
            contest.settings().show();
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        const SteadyClock clock;
        struct Part {
            const char *name;
            bool text, pass, paced;
            std::vector<double> seconds;
        } parts[] = {{"status update", true, false, false, {}},
                     {"event pass", false, true, false, {}},
                     {"every row painted", true, true, false, {}},
                     {"both (the rule)", true, true, true, {}}};
        for (int round = 0; round < rounds; ++round) {
            for (Part &p : parts) {
                const bool wanted = p.paced || (onScreen ? p.text && p.pass : !ruleOnly && !(p.text && p.pass));
                if (!wanted)
                    continue;
                const auto start = std::chrono::steady_clock::now();
                if (p.paced) {
                    // As the import does it.
                    FramePacedLabel paced(status, clock);
                    for (int r = 0; r < rows; ++r) {
                        paced.setText(progress(r));
                        QCoreApplication::processEvents();
                        paced.passDone();
                    }
                } else {
                    for (int r = 0; r < rows; ++r) {
                        if (p.text)
                            status->setText(progress(r));
                        if (p.pass)
                            QCoreApplication::processEvents();
                    }
                }
                p.seconds.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count());
            }
        }
        for (Part &p : parts) {
            if (p.seconds.empty())
                continue;
            std::sort(p.seconds.begin(), p.seconds.end());
            std::printf("%-18s %d rows: median %.3f s (%.0f ns a row)\n", p.name, rows,
                        p.seconds[p.seconds.size() / 2],
                        p.seconds[p.seconds.size() / 2] * 1e9 / rows);
        }
    }
    return 0;
}
