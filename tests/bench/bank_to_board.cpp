// One whole process for the speed table: a bank picked onto the text board of a
// 1920 x 1080 main screen (offscreen), as the host picks it from 文字题, then exit. Its
// wall time and peak memory are measured from outside (tests/bench/speed-table.sh).
//   bench_bank_to_board BANK_FILE
// The bank is linked into a fresh install folder; prints the rows the board read.
#include "app/mainscreen.h"
#include "app/textboard.h"
#include "show/show.h"
#include "stage/contest.h"

#include "tests/bench/support/shown_contest.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_bank_to_board BANK_FILE\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutions();
    const QFileInfo bank(QString::fromLocal8Bit(argv[1]));
    int rows = 0;
    {
        const QString name = bank.fileName();
        bench::ShownContest shown([&](const QString &folder) {
            return QFile::link(bank.absoluteFilePath(),
                               folder + QStringLiteral("/文字题/") + name);
        });
        if (!shown.contest)
            return 2;
        Contest &contest = *shown.contest;
        if (!TextBoard::of(contest).pickBank(name))
            return 1;
        QCoreApplication::processEvents();
        rows = contest.show().bankTable().rowCount();
    }
    std::printf("rows=%d\n", rows);
    return rows > 0 ? 0 : 1;
}
