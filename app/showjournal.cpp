#include "app/showjournal.h"

#include "common/installdir.h"
#include "common/textfile.h"
#include "show/journal.h"
#include "show/recorder.h"
#include "show/settingsvalues.h"
#include "stage/contest.h"

#include <cstdio>

QString journalFile(const QString &installRoot)
{
    return InstallDir(installRoot).path(QStringLiteral("data/show.sqlite"));
}

ShowJournal::ShowJournal(Contest &contest) : m_contest(contest) {}

ShowJournal::~ShowJournal() = default;

void ShowJournal::start()
{
    // A host who wants no record writes 0 into data/journal.txt.
    if (const auto text =
            readSettingsFile(m_contest.dir().path(QStringLiteral("data/journal.txt"))))
        if (parseOnOff(*text) == false)
            return;
    Show &show = m_contest.show();
    Clock &clock = m_contest.clock();
    const double start = clock.now();
    m_journal = std::make_unique<Journal>(journalFile(m_contest.dir().root()), [&clock, start] {
        return qint64((clock.now() - start) * 1000.0);
    });
    // Told once the main window is up, never in the middle of start-up.
    QObject::connect(
        m_journal.get(), &Journal::failed, &show,
        [&show](const QString &reason) { show.tell(reason); }, Qt::QueuedConnection);
    if (m_journal->open())
        m_recorder = std::make_unique<ShowRecorder>(show, *m_journal);
}

void ShowJournal::end()
{
    if (m_recorder)
        m_recorder->end();
}

int runJournalDumpCommand(const QString &installRoot, const QString &show, bool all)
{
    const QString file = journalFile(installRoot);
    QString error;
    std::optional<qint64> which;
    if (!all) {
        bool ok = false;
        const qint64 n = show.toLongLong(&ok);
        which = ok ? std::optional<qint64>(n) : Journal::lastShow(file, &error);
        if (!which) {
            std::fprintf(
                stderr, "quizmara: %s\n",
                qPrintable(error.isEmpty() ? QStringLiteral("比赛记录里还没有比赛") : error));
            return 2;
        }
    }
    const std::vector<Journal::Event> events = Journal::readEvents(file, which, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "quizmara: %s\n", qPrintable(error));
        return 2;
    }
    const QByteArray lines = Journal::eventsAsJsonLines(events);
    std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
    return 0;
}
