#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The show journal: an append-only SQLite log of a live contest (data/show.sqlite).
// Every event is committed in its own transaction before append() returns, so a kill
// at any instant loses nothing already appended. One running copy writes a file: the
// journal holds an exclusive lock on it from open() until it closes.
//
// Nothing here stops the show: a journal that cannot be opened or written turns off,
// says why once (failed(), reason()), and every later append() returns 0.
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

    // Opens (creating if needed) and starts a new show row; false when the journal cannot
    // be used (then off; reason() in Chinese, failed() emitted once). A damaged file, or
    // one that is no journal, is renamed aside with the date in its name and a fresh
    // journal started: open() is true, and failed() still tells the host, once, where the
    // old file went. A file from a newer program or one another running copy holds is
    // left untouched, and the journal stays off.
    bool open();
    bool isOn() const { return m_db != nullptr; }
    qint64 showId() const { return m_showId; }
    // The show before this one when it has no clean end (nullopt otherwise); read at
    // open() before the new show starts.
    std::optional<qint64> unfinishedShow() const { return m_unfinished; }

    // Appends one event in its own transaction; returns its seq, or 0 when off or failed.
    // A failure turns the journal off and emits failed(reason) once; it never throws and
    // never blocks the show for long.
    qint64 append(const QString &kind, const QJsonObject &fields = {});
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

signals:
    void failed(const QString &reason);

private:
    enum class Trouble { None, NotDatabase, Damaged, NotJournal, Newer, Locked, Other };
    struct Attempt {
        Trouble trouble = Trouble::None;
        int code = 0;
    };
    Attempt tryOpen();
    void close();
    bool fail(const QString &reason);
    QString moveAside() const;
    QString shownName() const;

    QString m_file;
    std::function<qint64()> m_monotonicMs;
    Durability m_durability = Durability::PowerCut;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    qint64 m_showId = 0;
    // Crash tests: QUIZMARA_JOURNAL_KILL_AT=N kills the program with SIGKILL right after
    // its Nth event of the run is written; "-N" right before it is written.
    int m_killAt = 0;
    int m_appended = 0;
    std::optional<qint64> m_unfinished;
    QString m_reason;
};
