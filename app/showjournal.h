#pragma once

#include <QString>

#include <memory>
#include <optional>

class Contest;
class Journal;
class ShowRecorder;
struct ResumePoint;

// The program's show journal (data/show.sqlite): opened at start unless data/journal.txt
// says "0", fed by the show's happenings, ended cleanly when the program ends normally.
class ShowJournal
{
public:
    explicit ShowJournal(Contest &contest);
    ~ShowJournal();
    ShowJournal(const ShowJournal &) = delete;
    ShowJournal &operator=(const ShowJournal &) = delete;

    // Opens the journal and starts a new show in it; nothing when it is turned off. A
    // journal that cannot be used tells the host once, after start-up, and stays off.
    void start();
    // The clean end of the show.
    void end();
    // When a show broke off (no clean end) and has not been put back or declined yet,
    // offers to put back where it stood: the bank and its board, the question page that
    // was open with its answer, countdown and buzz-in result, and the scores. `yes`
    // answers for the host (--resume). The host's decision is journalled; a start that
    // breaks off before deciding, or while putting the show back, offers it again next
    // time. True when it was put back.
    bool offerResume(bool yes);
    // The show offerResume() would offer.
    std::optional<qint64> brokenShow() const;

    Journal *journal() const { return m_journal.get(); }
    // Another running copy of the program holds this install folder's journal.
    bool heldByAnotherCopy() const;

private:
    bool putBack(const ResumePoint &point, qint64 from);

    Contest &m_contest;
    std::unique_ptr<Journal> m_journal;
    std::unique_ptr<ShowRecorder> m_recorder;
};

// The journal file of an install folder.
QString journalFile(const QString &installRoot);

// The show a command asks for: `show` when it is a number, else the journal's last one;
// nothing with `all`. False, with the reason, when the journal has no show to give.
bool chooseShow(const QString &journalFile, const QString &show, bool all,
                std::optional<qint64> *chosen, QString *error);

// --journal-dump: the events of one show (the last one unless `show` is given; every show
// with `all`) as JSON lines on standard output. Exit 0, or 2 when the file cannot be read.
int runJournalDumpCommand(const QString &installRoot, const QString &show, bool all);
