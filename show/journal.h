#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The show journal: an append-only SQLite log of a live contest (data/show.sqlite).
// append() hands the event to a writer thread and returns at once: the interface thread
// never waits for the disk. The writer commits the events in order, each in its own
// transaction, so a kill at any instant leaves a journal that ends at some event. One
// running copy writes a file: the journal holds an exclusive lock on it from open()
// until it closes.
//
// Nothing here stops the show. A write that fails (a full disk) is kept in memory and
// tried again with the next event and every few seconds; the host hears once that the
// journal has stopped (failed()) and once that it has caught up (caughtUp()). A journal
// that cannot be opened, or whose file went away, turns off and says why once.
class Journal : public QObject
{
    Q_OBJECT
public:
    // `monotonicMs` gives milliseconds since program start (the caller passes the Clock
    // seam: [&clock]{ return qint64(clock.now()*1000); } minus the start).
    Journal(const QString &file, std::function<qint64()> monotonicMs, QObject *parent = nullptr);
    // Closes the database; does NOT end the show (a crash and a destroy look the same
    // unless endShow() ran).
    ~Journal() override;

    // How far a committed event is safe. Survives a power cut: each commit waits for the
    // disk (synchronous=FULL, the default). Survives a kill of the program: each commit
    // reaches the system's file cache only (synchronous=NORMAL). Set before open().
    enum class Durability { PowerCut, ProgramKill };
    void setDurability(Durability durability) { m_durability = durability; }

    // Opens (creating if needed) and starts a new show, whose row the writer thread puts in
    // before its first event (open() commits nothing but a new file's tables); false when
    // the journal cannot be used (then off; reason() in Chinese, failed() emitted once). A
    // damaged file, or one that is no journal, is renamed aside with the date in its name
    // and a fresh journal started: open() is true, and failed() still tells the host, once,
    // where the old file went. A file from a newer program or one another running copy
    // holds is left untouched, and the journal stays off.
    bool open();
    bool isOn() const { return m_db != nullptr; }
    // open() found the file held by another running copy of the program.
    bool heldByAnotherCopy() const { return m_heldElsewhere; }
    qint64 showId() const { return m_showId; }
    // The show before this one when it has no clean end (nullopt otherwise); read at
    // open() before the new show starts.
    std::optional<qint64> unfinishedShow() const { return m_unfinished; }

    // Queues one event for its own transaction; returns its seq, or 0 when off. Never
    // waits for the disk.
    qint64 append(const QString &kind, const QJsonObject &fields = {});
    // Waits until every event appended so far is committed, or the writer is held up by a
    // failing write (then false).
    bool flush();
    // Events appended but not yet committed (held in memory while writes fail).
    int pending() const;
    // How often a failing write is tried again without a new event.
    void setRetryInterval(int ms) { m_retryMs = ms; }
    // The clean end: an event "show_ended" and shows.ended set, in one transaction. The
    // journal closes (off, without failed()); open() again starts another show.
    void endShow();
    QString reason() const { return m_reason; }

    struct Event {
        qint64 seq;
        qint64 show;
        QString wall;
        qint64 monoMs;
        QString kind;
        QJsonObject fields;
    };
    // Reading a journal file without opening it for writing (dump, resume, report). All
    // shows' events when `show` is empty; `lastShow()` is the highest show id. Error text
    // (Chinese) in *error when the file cannot be read. A file this process's open
    // journal holds is read through that journal (same thread only); one another running
    // copy holds cannot be read.
    static std::vector<Event> readEvents(const QString &file, std::optional<qint64> show,
                                         QString *error = nullptr);
    static std::optional<qint64> lastShow(const QString &file, QString *error = nullptr);
    // One JSON object per event and line (seq, show, wall, mono_ms, kind, fields), for
    // --journal-dump.
    static QByteArray eventsAsJsonLines(const std::vector<Event> &events);

    // Every show in the file, oldest first: its id and whether it has its clean end.
    struct ShowRow {
        qint64 id;
        bool ended;
    };
    static std::vector<ShowRow> shows(const QString &file, QString *error = nullptr);
    // The events of one kind, of every show, in order.
    static std::vector<Event> readEventsOfKind(const QString &file, const QString &kind,
                                               QString *error = nullptr);

signals:
    // The journal stopped writing (or could not start, or turned off): the reason, once
    // per stop.
    void failed(const QString &reason);
    // After failed(): every event held in memory is written after all.
    void caughtUp(const QString &text);
    // The file was cut short or replaced while the show ran: it is kept aside and the show
    // goes on in a fresh file at the same place, after the events still held. Whoever
    // feeds the journal writes what the show stands at into it (failed() tells the host).
    void restarted();

private:
    enum class Trouble { None, NotDatabase, Damaged, NotJournal, Newer, Locked, Other };
    struct Attempt {
        Trouble trouble = Trouble::None;
        int code = 0;
    };
    struct Pending {
        qint64 seq;
        QString wall;
        qint64 monoMs;
        QString kind;
        QByteArray json;
        bool tried = false;
    };
    Attempt tryOpen();
    void close();
    void startWriter();
    void stopWriter();
    void writerLoop();
    // One event's transaction; SQLITE_DONE when it is in.
    int write(Pending &event);
    int insert(const Pending &event);
    // The show's own row, written before its first event.
    int writeShowRow();
    // Writer thread to interface thread.
    void stalled(const QString &reason);
    void resumed(int written);
    void died(const QString &reason);
    // The file under the journal was cut short (or replaced by a shorter one).
    bool truncated() const;
    void restartInNewFile();
    bool fail(const QString &reason);
    QString moveAside() const;
    QString shownName() const;

    QString m_file;
    std::function<qint64()> m_monotonicMs;
    Durability m_durability = Durability::PowerCut;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    qint64 m_showId = 0;
    qint64 m_nextSeq = 1;
    // Crash tests: QUIZMARA_JOURNAL_KILL_AT=N kills the program with SIGKILL right after
    // its Nth event of the run is written; "-N" right before it is written.
    int m_killAt = 0;
    int m_written = 0; // writer thread only
    int m_retryMs = 3000;
    bool m_heldElsewhere = false;
    qint64 m_largestSize = 0; // writer thread only: the file never shrinks by itself

    // Shared with the writer thread, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Pending> m_queue;
    bool m_showRowDue = false; // the show's row is not written yet
    QString m_showStarted;
    bool m_writing = false;
    bool m_stalled = false;
    bool m_retry = false;
    bool m_stop = false;
    bool m_dead = false;
    int m_heldSince = 0; // events held when the writer stalled
    std::thread m_writer;
    std::optional<qint64> m_unfinished;
    QString m_reason;
};
