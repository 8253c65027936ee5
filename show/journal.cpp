#include "show/journal.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>

#include <chrono>
#include <iterator>

namespace
{

// Each step takes a journal from version i to i + 1 (0 is an empty file), in one
// transaction with the new user_version.
const char *const kMigrations[] = {
    R"(CREATE TABLE shows(
         id INTEGER PRIMARY KEY,
         started TEXT,                    -- ISO 8601 local time with offset
         ended TEXT NULL                  -- set by a clean end only
       );
       CREATE TABLE events(
         seq INTEGER PRIMARY KEY AUTOINCREMENT,
         show INTEGER NOT NULL REFERENCES shows(id),
         wall TEXT NOT NULL,              -- ISO 8601 local time with offset, milliseconds
         mono_ms INTEGER NOT NULL,        -- monotonic ms since program start
         kind TEXT NOT NULL,
         fields TEXT NOT NULL             -- JSON object
       );
       CREATE INDEX events_by_show ON events(show);)",
};
constexpr int kVersion = int(std::size(kMigrations));

// Another copy's lock is given this long to go before the file counts as in use.
constexpr int kBusyMs = 200;

// The open journals of this process by file, so that a reader can go through the
// connection that holds the file's lock (after its writer has caught up).
struct OpenJournal {
    Journal *journal = nullptr;
    sqlite3 *db = nullptr;
};
QHash<QString, OpenJournal> &openJournals()
{
    static QHash<QString, OpenJournal> journals;
    return journals;
}

QString wallNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool exec(sqlite3 *db, const char *sql, int *code = nullptr)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code)
        *code = rc;
    return rc == SQLITE_OK;
}

// A statement finalized on every way out.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // SQLITE_ROW, SQLITE_DONE or the error (a failed prepare included).
    int step()
    {
        if (m_rc == SQLITE_OK || m_rc == SQLITE_ROW)
            m_rc = sqlite3_step(m_stmt);
        return m_rc;
    }
    int rc() const { return m_rc; }
    sqlite3_stmt *get() const { return m_stmt; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    QString text(int column) const
    {
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
            sqlite3_column_bytes(m_stmt, column));
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

void bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The failure as the host reads it.
QString problem(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return Journal::tr("磁盘已满");
    case SQLITE_READONLY:
        return Journal::tr("文件只读");
    case SQLITE_CANTOPEN:
        return Journal::tr("无法创建或打开文件");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Journal::tr("没有权限");
    case SQLITE_IOERR:
        return Journal::tr("读写出错");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Journal::tr("正被另一个运行中的程序使用");
    case SQLITE_NOTADB:
        return Journal::tr("不是数据库文件");
    case SQLITE_CORRUPT:
        return Journal::tr("文件已损坏");
    default:
        return QString::fromUtf8(sqlite3_errstr(rc));
    }
}

QString shownName(const QString &file)
{
    const QFileInfo info(file);
    return info.absoluteDir().dirName() + u'/' + info.fileName();
}

QJsonObject parseObject(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// A connection for reading a journal file: the open journal's own when this process
// holds the file, otherwise a read-only one of its own.
class Reader
{
public:
    Reader(const QString &file, QString *error) : m_file(file), m_error(error)
    {
        const QString key = QFileInfo(file).canonicalFilePath();
        if (!key.isEmpty()) {
            const OpenJournal open = openJournals().value(key);
            if (open.journal) {
                open.journal->flush();
                m_db = open.db;
                return;
            }
        }
        if (key.isEmpty()) {
            setError(Journal::tr("无法读取比赛记录 %1：文件不存在。").arg(shownName(file)));
            return;
        }
        m_own = true;
        const int rc =
            sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            failed(rc);
            return;
        }
        sqlite3_busy_timeout(m_db, kBusyMs);
        Statement version(m_db, "PRAGMA user_version");
        if (version.step() != SQLITE_ROW) {
            failed(version.rc());
        } else if (version.integer(0) > kVersion) {
            setError(
                Journal::tr("无法读取比赛记录 %1：它由较新版本的程序写成。").arg(shownName(file)));
            close();
        } else if (version.integer(0) == 0) {
            // Empty, or not a journal: either way there is nothing to read.
            Statement tables(m_db, "SELECT count(*) FROM sqlite_master");
            if (tables.step() != SQLITE_ROW)
                failed(tables.rc());
            else if (tables.integer(0) != 0)
                setError(Journal::tr("无法读取比赛记录 %1：它不是本程序的比赛记录。")
                             .arg(shownName(file)));
            m_empty = true;
        }
    }
    ~Reader() { close(); }

    // Null when there is nothing to read (see the error).
    sqlite3 *db() const { return m_empty ? nullptr : m_db; }
    void failed(int rc)
    {
        setError(Journal::tr("无法读取比赛记录 %1：%2。").arg(shownName(m_file), problem(rc)));
        close();
    }

private:
    void setError(const QString &text)
    {
        if (m_error)
            *m_error = text;
    }
    void close()
    {
        if (m_own)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    QString m_file;
    QString *m_error;
    sqlite3 *m_db = nullptr;
    bool m_own = false;
    bool m_empty = false;
};

QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

Journal::Journal(const QString &file, std::function<qint64()> monotonicMs, QObject *parent)
    : QObject(parent), m_file(file), m_monotonicMs(std::move(monotonicMs))
{
}

Journal::~Journal()
{
    // Whatever is still held gets its last try; a destroy is not a clean end.
    close();
}

QString Journal::shownName() const
{
    return ::shownName(m_file);
}

bool Journal::open()
{
    if (m_db)
        return true;
    m_killAt = qEnvironmentVariableIntValue("QUIZMARA_JOURNAL_KILL_AT");
    m_showId = 0;
    m_heldElsewhere = false;
    m_unfinished.reset();
    const Attempt first = tryOpen();
    if (first.trouble == Trouble::None) {
        startWriter();
        return true;
    }
    close();

    QString what;
    switch (first.trouble) {
    case Trouble::NotDatabase:
        what = Journal::tr("不是数据库文件");
        break;
    case Trouble::Damaged:
        what = Journal::tr("已损坏");
        break;
    case Trouble::NotJournal:
        what = Journal::tr("是别的程序的数据库");
        break;
    case Trouble::Newer:
        return fail(Journal::tr("比赛记录 %1 由较新版本的程序写成，本程序不能续写；文件原样保留，"
                                "本场比赛不做记录。")
                        .arg(shownName()));
    case Trouble::Locked:
        m_heldElsewhere = true;
        return fail(Journal::tr("比赛记录 %1 正被另一个运行中的程序使用，本场比赛不做记录。")
                        .arg(shownName()));
    default:
        return fail(Journal::tr("比赛记录无法写入：%1 %2，本场比赛不做记录。")
                        .arg(shownName(), problem(first.code)));
    }

    // Never deleted, never written over: the file goes aside and a fresh journal starts.
    const QString aside = moveAside();
    if (aside.isEmpty())
        return fail(Journal::tr("比赛记录 %1 %2，且无法改名留存，本场比赛不做记录。")
                        .arg(shownName(), what));
    const Attempt fresh = tryOpen();
    if (fresh.trouble != Trouble::None) {
        close();
        return fail(Journal::tr("比赛记录 %1 %2，已改名为 %3 留存；新的记录也无法写入（%4），"
                                "本场比赛不做记录。")
                        .arg(shownName(), what, aside, problem(fresh.code)));
    }
    m_reason = Journal::tr("比赛记录 %1 %2，已改名为 %3 留存，本场比赛记入新建的记录。")
                   .arg(shownName(), what, aside);
    startWriter();
    emit failed(m_reason);
    return true;
}

Journal::Attempt Journal::tryOpen()
{
    const QFileInfo info(m_file);
    QDir().mkpath(info.absolutePath());
    // The writer thread commits while the interface thread may read (report, resume):
    // the connection serialises the two.
    int rc = sqlite3_open_v2(m_file.toUtf8().constData(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK)
        return {Trouble::Other, rc};
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyMs);
    // Until the file is known to be ours, closing must not fold a leftover write-ahead
    // log into it.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // The lock taken by the first write below is held until the journal closes: a second
    // copy of the program finds the file busy.
    exec(m_db, "PRAGMA locking_mode=EXCLUSIVE");

    const auto trouble = [](int code) {
        switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Attempt{Trouble::Locked, code};
        case SQLITE_NOTADB:
            return Attempt{Trouble::NotDatabase, code};
        case SQLITE_CORRUPT:
            return Attempt{Trouble::Damaged, code};
        default:
            return Attempt{Trouble::Other, code};
        }
    };

    int version = 0;
    {
        Statement stmt(m_db, "PRAGMA user_version");
        if (stmt.step() != SQLITE_ROW)
            return trouble(stmt.rc());
        version = int(stmt.integer(0));
    }
    if (version > kVersion)
        return {Trouble::Newer, 0};
    {
        Statement check(m_db, "PRAGMA quick_check");
        while (check.step() == SQLITE_ROW) {
            if (check.text(0) != QLatin1String("ok"))
                return {Trouble::Damaged, SQLITE_CORRUPT};
        }
        if (check.rc() != SQLITE_DONE)
            return trouble(check.rc());
    }
    {
        // Version 0 is an empty file; a later one has both tables.
        Statement tables(m_db, "SELECT count(*), count(CASE WHEN type = 'table' AND name IN "
                               "('shows', 'events') THEN 1 END) FROM sqlite_master");
        if (tables.step() != SQLITE_ROW)
            return trouble(tables.rc());
        if (version == 0 ? tables.integer(0) != 0 : tables.integer(1) != 2)
            return {Trouble::NotJournal, 0};
    }

    // Write-ahead logging: an append writes its own pages once, at the end of the log.
    // FULL waits for the disk at each commit, so a committed event survives a power cut.
    // That wait (a frame and more on a loaded disk, see bench_journal_append) is the
    // writer thread's, never the interface's. NORMAL is there for comparison.
    {
        Statement mode(m_db, "PRAGMA journal_mode=WAL");
        if (mode.step() != SQLITE_ROW)
            return trouble(mode.rc());
        if (mode.text(0) != QLatin1String("wal"))
            return {Trouble::Other, SQLITE_CANTOPEN};
    }
    exec(m_db, m_durability == Durability::PowerCut ? "PRAGMA synchronous=FULL"
                                                    : "PRAGMA synchronous=NORMAL");
    exec(m_db, "PRAGMA foreign_keys=ON");

    for (int from = version; from < kVersion; ++from) {
        const QByteArray bump = "PRAGMA user_version=" + QByteArray::number(from + 1);
        if (!exec(m_db, "BEGIN IMMEDIATE", &rc))
            return trouble(rc);
        if (!exec(m_db, kMigrations[from], &rc) || !exec(m_db, bump.constData(), &rc) ||
            !exec(m_db, "COMMIT", &rc)) {
            exec(m_db, "ROLLBACK");
            return trouble(rc);
        }
    }

    {
        Statement last(m_db, "SELECT id, ended FROM shows ORDER BY id DESC LIMIT 1");
        if (last.step() == SQLITE_ROW) {
            if (last.isNull(1))
                m_unfinished = last.integer(0);
        } else if (last.rc() != SQLITE_DONE) {
            return trouble(last.rc());
        }
    }
    {
        // The new show's row is the writer thread's first write: its commit waits for the
        // disk (and a fresh write-ahead log for its header and folder as well), which would
        // hold up the first screen. The lock already keeps every other copy out, so the id
        // the row gets is known now.
        Statement last(m_db, "SELECT coalesce(max(id), 0) + 1 FROM shows");
        if (last.step() != SQLITE_ROW)
            return trouble(last.rc());
        m_showId = last.integer(0);
        m_showStarted = wallNow();
        m_showRowDue = true;
    }
    {
        // Events get their numbers as they are appended, before they are written.
        Statement last(m_db,
                       "SELECT max(coalesce((SELECT max(seq) FROM events), 0), "
                       "coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'events'), 0))");
        if (last.step() != SQLITE_ROW)
            return trouble(last.rc());
        m_nextSeq = last.integer(0) + 1;
    }
    rc = sqlite3_prepare_v3(m_db,
                            "INSERT INTO events(seq, show, wall, mono_ms, kind, fields) "
                            "VALUES (?, ?, ?, ?, ?, ?)",
                            -1, SQLITE_PREPARE_PERSISTENT, &m_insert, nullptr);
    if (rc != SQLITE_OK)
        return trouble(rc);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    openJournals().insert(QFileInfo(m_file).canonicalFilePath(), {this, m_db});
    m_largestSize = QFileInfo(m_file).size();
    return {};
}

void Journal::close()
{
    stopWriter();
    if (!m_db)
        return;
    for (auto it = openJournals().begin(); it != openJournals().end(); ++it) {
        if (it.value().db == m_db) {
            openJournals().erase(it);
            break;
        }
    }
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool Journal::fail(const QString &reason)
{
    close();
    m_reason = reason;
    emit failed(reason);
    return false;
}

QString Journal::moveAside() const
{
    const QFileInfo info(m_file);
    QDir dir = info.absoluteDir();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = info.completeBaseName() + QStringLiteral("-损坏-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem + suffix;
    for (int n = 2; dir.exists(name) || dir.exists(name + QStringLiteral("-wal")); ++n)
        name = stem + u'-' + QString::number(n) + suffix;
    if (!dir.rename(info.fileName(), name))
        return {};
    // The write-ahead log belongs to the old file: left here, it would be replayed
    // into the fresh one.
    for (const QString side : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (dir.exists(info.fileName() + side))
            dir.rename(info.fileName() + side, name + side);
    }
    return name;
}

qint64 Journal::append(const QString &kind, const QJsonObject &fields)
{
    if (!m_db)
        return 0;
    Pending event{m_nextSeq, wallNow(), m_monotonicMs(), kind,
                  QJsonDocument(fields).toJson(QJsonDocument::Compact)};
    {
        std::lock_guard lock(m_mutex);
        if (m_dead)
            return 0;
        m_queue.push_back(std::move(event));
        // A writer held up by a failing write tries again with every new event.
        m_retry = true;
    }
    m_wake.notify_one();
    return m_nextSeq++;
}

bool Journal::flush()
{
    std::unique_lock lock(m_mutex);
    if (!m_writer.joinable())
        return m_queue.empty();
    m_idle.wait(lock, [this] {
        return m_dead || (!m_writing && ((m_queue.empty() && !m_showRowDue) || m_stalled));
    });
    return m_queue.empty() && !m_showRowDue && !m_dead;
}

int Journal::pending() const
{
    std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}

void Journal::startWriter()
{
    std::lock_guard lock(m_mutex);
    m_stop = false;
    m_dead = false;
    m_stalled = false;
    m_written = 0;
    m_writer = std::thread([this] { writerLoop(); });
}

void Journal::stopWriter()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_writer.joinable())
            return;
        m_stop = true;
        m_retry = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

void Journal::writerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const bool showRow = m_showRowDue;
        if (m_queue.empty() && !showRow) {
            m_idle.notify_all();
            if (m_stop)
                return;
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            continue;
        }
        Pending *event = showRow ? nullptr : &m_queue.front();
        m_writing = true;
        lock.unlock();
        // Written to a file that is gone (deleted, or renamed while open), events would
        // be lost at the end of the run.
        // Cut short or replaced in place, the file would lose the show at the next crash.
        int moved = 0;
        const bool gone =
            sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
            moved;
        const bool cut = !gone && truncated();
        const int rc = gone || cut ? SQLITE_OK : showRow ? writeShowRow() : write(*event);
        if (rc == SQLITE_DONE)
            m_largestSize = qMax(m_largestSize, QFileInfo(m_file).size());
        lock.lock();
        m_writing = false;
        if (gone || cut) {
            // The events stay queued; the interface thread moves the journal to a fresh
            // file and starts a writer there.
            m_stalled = true;
            m_idle.notify_all();
            QMetaObject::invokeMethod(
                this, [this] { restartInNewFile(); }, Qt::QueuedConnection);
            return;
        }
        if (rc == SQLITE_DONE && showRow) {
            m_showRowDue = false;
            if (m_stalled && m_queue.empty()) {
                m_stalled = false;
                const int held = m_heldSince;
                QMetaObject::invokeMethod(
                    this, [this, held] { resumed(held); }, Qt::QueuedConnection);
            }
            continue;
        }
        if (rc == SQLITE_DONE) {
            m_queue.pop_front();
            if (m_stalled) {
                ++m_heldSince;
                if (m_queue.empty()) {
                    m_stalled = false;
                    const int held = m_heldSince;
                    QMetaObject::invokeMethod(
                        this, [this, held] { resumed(held); }, Qt::QueuedConnection);
                }
            }
            continue;
        }
        if (!m_stalled) {
            m_stalled = true;
            m_heldSince = 0;
            const QString reason = problem(rc);
            QMetaObject::invokeMethod(
                this, [this, reason] { stalled(reason); }, Qt::QueuedConnection);
        }
        m_idle.notify_all();
        if (m_stop)
            return; // the last try at the end of the run failed too
        m_retry = false;
        m_wake.wait_for(lock, std::chrono::milliseconds(m_retryMs),
                        [this] { return m_stop || m_retry; });
    }
}

namespace
{

// Ends the program on the spot, as a crash or a power cut would: nothing is cleaned up.
[[noreturn]] void killNow()
{
#ifdef SIGKILL
    std::raise(SIGKILL);
#endif
    std::abort();
}

} // namespace

int Journal::insert(const Pending &event)
{
    sqlite3_bind_int64(m_insert, 1, event.seq);
    sqlite3_bind_int64(m_insert, 2, m_showId);
    bindText(m_insert, 3, event.wall);
    sqlite3_bind_int64(m_insert, 4, event.monoMs);
    bindText(m_insert, 5, event.kind);
    sqlite3_bind_text(m_insert, 6, event.json.constData(), int(event.json.size()),
                      SQLITE_TRANSIENT);
    const int rc = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    return rc;
}

int Journal::writeShowRow()
{
    Statement start(m_db, "INSERT INTO shows(id, started) VALUES (?, ?)");
    sqlite3_bind_int64(start.get(), 1, m_showId);
    bindText(start.get(), 2, m_showStarted);
    return start.step();
}

int Journal::write(Pending &event)
{
    if (!event.tried) {
        event.tried = true;
        ++m_written;
        if (m_killAt == -m_written)
            killNow();
    }
    const int rc = insert(event);
    if (rc == SQLITE_DONE && m_killAt == m_written)
        killNow();
    return rc;
}

void Journal::stalled(const QString &reason)
{
    m_reason = Journal::tr("比赛记录 %1 写入失败（%2）。之后的记录暂存在内存里，每隔几秒重试，"
                           "恢复后自动补写。")
                   .arg(shownName(), reason);
    emit failed(m_reason);
}

void Journal::resumed(int written)
{
    emit caughtUp(Journal::tr("比赛记录 %1 已恢复写入，暂存的 %2 条记录都已补写。")
                      .arg(shownName())
                      .arg(written));
}

void Journal::died(const QString &reason)
{
    fail(reason);
}

bool Journal::truncated() const
{
    const QFileInfo info(m_file);
    return !info.exists() || info.size() < m_largestSize;
}

void Journal::restartInNewFile()
{
    if (!m_db)
        return;
    stopWriter();
    std::deque<Pending> held;
    {
        std::lock_guard lock(m_mutex);
        held.swap(m_queue);
    }
    // Leave the write-ahead log as it is: folded into a cut file it would only hide the cut.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
    QString aside;
    if (QFileInfo::exists(m_file))
        aside = moveAside();
    const QString what =
        aside.isEmpty() ? Journal::tr("比赛记录 %1 在比赛中被删除或移走").arg(shownName())
                        : Journal::tr("比赛记录 %1 在比赛中被截短或替换，原文件已改名为 %2 留存")
                              .arg(shownName(), aside);
    if (QFileInfo::exists(m_file) || tryOpen().trouble != Trouble::None) {
        close();
        fail(what + Journal::tr("；新的记录无法建立，本场比赛此后不再记录。"));
        return;
    }
    for (Pending &event : held) {
        event.seq = m_nextSeq++;
        event.tried = false;
        m_queue.push_back(std::move(event));
    }
    m_largestSize = QFileInfo(m_file).size();
    startWriter();
    m_wake.notify_one();
    emit restarted();
    m_reason = what + Journal::tr("；本场比赛此后记入新建的记录。");
    emit failed(m_reason);
}

void Journal::endShow()
{
    if (!m_db)
        return;
    // What the writer still holds goes first, in order, on this thread.
    stopWriter();
    int rc = SQLITE_OK;
    if (m_showRowDue) {
        rc = writeShowRow();
        if (rc == SQLITE_DONE) {
            m_showRowDue = false;
            rc = SQLITE_OK;
        }
    }
    while (!m_showRowDue && !m_queue.empty()) {
        rc = insert(m_queue.front());
        if (rc != SQLITE_DONE)
            break;
        m_queue.pop_front();
    }
    const QString wall = wallNow();
    if (!m_showRowDue && m_queue.empty() && exec(m_db, "BEGIN IMMEDIATE", &rc)) {
        rc = insert({m_nextSeq, wall, m_monotonicMs(), QStringLiteral("show_ended"), "{}"});
        if (rc == SQLITE_DONE) {
            ++m_nextSeq;
            Statement end(m_db, "UPDATE shows SET ended = ? WHERE id = ?");
            bindText(end.get(), 1, wall);
            sqlite3_bind_int64(end.get(), 2, m_showId);
            rc = end.step();
        }
        if (rc == SQLITE_DONE)
            exec(m_db, "COMMIT", &rc);
        else
            exec(m_db, "ROLLBACK");
    }
    if (rc != SQLITE_OK) {
        m_queue.clear();
        fail(Journal::tr("比赛记录 %1 写入失败（%2），本场比赛的结束没有记下。")
                 .arg(shownName(), problem(rc)));
        return;
    }
    close();
}

namespace
{

// The events a query over the events table selects (every column, in order), bound by
// `bind`; nothing, with the reader's error, when the file cannot be read.
std::vector<Journal::Event> selectEvents(const QString &file, QString *error, const char *where,
                                         const std::function<void(sqlite3_stmt *)> &bind)
{
    std::vector<Journal::Event> events;
    Reader reader(file, error);
    if (!reader.db())
        return events;
    const QByteArray sql =
        QByteArray("SELECT seq, show, wall, mono_ms, kind, fields FROM events ") + where +
        " ORDER BY seq";
    Statement rows(reader.db(), sql.constData());
    bind(rows.get());
    while (rows.step() == SQLITE_ROW) {
        events.push_back({rows.integer(0), rows.integer(1), rows.text(2), rows.integer(3),
                          rows.text(4), parseObject(rows.text(5))});
    }
    if (rows.rc() != SQLITE_DONE) {
        reader.failed(rows.rc());
        events.clear();
    }
    return events;
}

} // namespace

std::vector<Journal::Event> Journal::readEvents(const QString &file, std::optional<qint64> show,
                                                QString *error)
{
    return selectEvents(file, error, show ? "WHERE show = ?" : "", [&show](sqlite3_stmt *stmt) {
        if (show)
            sqlite3_bind_int64(stmt, 1, *show);
    });
}

std::optional<qint64> Journal::lastShow(const QString &file, QString *error)
{
    Reader reader(file, error);
    if (!reader.db())
        return std::nullopt;
    Statement max(reader.db(), "SELECT max(id) FROM shows");
    if (max.step() != SQLITE_ROW) {
        reader.failed(max.rc());
        return std::nullopt;
    }
    if (max.isNull(0))
        return std::nullopt;
    return max.integer(0);
}

std::vector<Journal::ShowRow> Journal::shows(const QString &file, QString *error)
{
    std::vector<ShowRow> shows;
    Reader reader(file, error);
    if (!reader.db())
        return shows;
    Statement rows(reader.db(), "SELECT id, ended FROM shows ORDER BY id");
    while (rows.step() == SQLITE_ROW)
        shows.push_back({rows.integer(0), !rows.isNull(1)});
    if (rows.rc() != SQLITE_DONE) {
        reader.failed(rows.rc());
        shows.clear();
    }
    return shows;
}

std::vector<Journal::Event> Journal::readEventsOfKind(const QString &file, const QString &kind,
                                                      QString *error)
{
    return selectEvents(file, error, "WHERE kind = ?",
                        [&kind](sqlite3_stmt *stmt) { bindText(stmt, 1, kind); });
}

QByteArray Journal::eventsAsJsonLines(const std::vector<Event> &events)
{
    // Written by hand for the order of the columns; QJsonObject would sort the keys.
    QByteArray out;
    for (const Event &e : events) {
        out += "{\"seq\":" + QByteArray::number(e.seq) + ",\"show\":" + QByteArray::number(e.show) +
               ",\"wall\":" + jsonString(e.wall) + ",\"mono_ms\":" + QByteArray::number(e.monoMs) +
               ",\"kind\":" + jsonString(e.kind) +
               ",\"fields\":" + QJsonDocument(e.fields).toJson(QJsonDocument::Compact) + "}\n";
    }
    return out;
}
