#include "show/journal.h"

#include "tests/support/fakes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A raw connection for what the program itself never does to its journal.
std::shared_ptr<sqlite3> rawOpen(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    return {db, sqlite3_close};
}

void rawExec(const std::shared_ptr<sqlite3> &db, const char *sql)
{
    ASSERT_EQ(sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

// A journal file below a throw-away install folder, its program start at 1000 s on a
// manual clock, as the show passes it.
class JournalTest : public ::testing::Test
{
protected:
    std::unique_ptr<Journal> make()
    {
        return std::make_unique<Journal>(file,
                                         [this] { return qint64(clock.now() * 1000) - 1000000; });
    }
    // A journal of `count` events (buzz presses) written and closed, one show.
    void writeJournal(int count)
    {
        auto journal = make();
        ASSERT_TRUE(journal->open());
        for (int i = 0; i < count; ++i)
            journal->append(QStringLiteral("buzz"),
                            {{"station", i % 8}, {"text", QStringLiteral("第%1次抢答").arg(i)}});
    }
    QStringList asideFiles() const
    {
        return QDir(QFileInfo(file).absolutePath())
            .entryList({QStringLiteral("show-损坏-*.sqlite")}, QDir::Files);
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("data/show.sqlite"));
    ManualClock clock;
};

struct Appended {
    QString kind;
    QJsonObject fields;
    double clockAt;
};

const std::vector<Appended> &appendedCases()
{
    static const std::vector<Appended> cases = {
        {QStringLiteral("question_opened"),
         {{"tile", 7}, {"text", QStringLiteral("长城有多长？")}},
         1012.5},
        {QStringLiteral("buzz"), {{"station", 3}, {"at", 1.25}, {"first", true}}, 1013.0},
        {QStringLiteral("settings"),
         {{"nested", QJsonObject{{"list", QJsonArray{1, "二", QJsonValue()}}}}},
         1013.001},
        {QStringLiteral("quote\"and\\slash"), {{"line", "a\nb\t\"c\""}}, 1013.5},
        {QStringLiteral("no_fields"), {}, 1400.0},
    };
    return cases;
}

TEST_F(JournalTest, AppendedEventsReadBackInOrderWithEveryColumn)
{
    auto journal = make();
    ASSERT_TRUE(journal->open());
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    std::vector<qint64> seqs;
    for (const Appended &c : appendedCases()) {
        clock.t = c.clockAt;
        seqs.push_back(journal->append(c.kind, c.fields));
    }
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QRegularExpression iso(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
    // While the journal holds the file, and after it let go.
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        if (!open)
            journal.reset();
        QString error;
        const auto events = Journal::readEvents(file, 1, &error);
        EXPECT_EQ(error, QString());
        ASSERT_EQ(events.size(), appendedCases().size());
        for (size_t i = 0; i < events.size(); ++i) {
            const Appended &c = appendedCases()[i];
            const Journal::Event &e = events[i];
            EXPECT_EQ(e.seq, seqs[i]);
            EXPECT_EQ(e.seq, i == 0 ? 1 : events[i - 1].seq + 1);
            EXPECT_EQ(e.show, 1);
            EXPECT_TRUE(iso.match(e.wall).hasMatch()) << e.wall.toStdString();
            const QDateTime wall = QDateTime::fromString(e.wall, Qt::ISODateWithMs);
            EXPECT_TRUE(before <= wall && wall <= after) << e.wall.toStdString();
            EXPECT_EQ(e.monoMs, qint64(c.clockAt * 1000) - 1000000);
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_EQ(e.fields, c.fields);
        }
        EXPECT_EQ(Journal::lastShow(file), 1);
    }
}

TEST_F(JournalTest, JsonLinesHoldOneEventEach)
{
    writeJournal(0);
    {
        auto journal = make();
        ASSERT_TRUE(journal->open());
        for (const Appended &c : appendedCases())
            journal->append(c.kind, c.fields);
    }
    const auto events = Journal::readEvents(file, std::nullopt);
    ASSERT_EQ(events.size(), appendedCases().size());
    const QList<QByteArray> lines = Journal::eventsAsJsonLines(events).split('\n');
    ASSERT_EQ(lines.size(), qsizetype(events.size()) + 1);
    EXPECT_EQ(lines.last(), QByteArray());
    for (size_t i = 0; i < events.size(); ++i) {
        const QByteArray &line = lines[qsizetype(i)];
        EXPECT_TRUE(line.startsWith("{\"seq\":")) << line.toStdString();
        QJsonParseError parse;
        const QJsonObject o = QJsonDocument::fromJson(line, &parse).object();
        ASSERT_EQ(parse.error, QJsonParseError::NoError) << line.toStdString();
        const Journal::Event &e = events[i];
        EXPECT_EQ(o, (QJsonObject{{"seq", e.seq},
                                  {"show", 2},
                                  {"wall", e.wall},
                                  {"mono_ms", e.monoMs},
                                  {"kind", appendedCases()[i].kind},
                                  {"fields", appendedCases()[i].fields}}));
    }
}

// How the first of two shows finishes, and what the second finds at its open.
TEST_F(JournalTest, AShowWithoutACleanEndIsTheNextOnesUnfinishedShow)
{
    enum class End { Clean, Destroyed, Killed };
    const struct {
        const char *name;
        End end;
    } cases[] = {{"endShow", End::Clean}, {"destroyed", End::Destroyed}, {"killed", End::Killed}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath(QStringLiteral("data"))).removeRecursively();
        const auto firstShow = [&] {
            auto first = make();
            if (!first->open() || first->showId() != 1 || first->unfinishedShow())
                return false;
            for (int i = 0; i < 3; ++i)
                first->append(QStringLiteral("buzz"), {{"station", i}});
            if (c.end == End::Clean) {
                first->endShow();
                if (first->isOn() || first->append(QStringLiteral("late")) != 0)
                    return false;
            }
            if (c.end == End::Killed) {
                // Safe once the writer has committed them (a moment after append()).
                first->flush();
                raise(SIGKILL);
            }
            return true;
        };
        if (c.end == End::Killed) {
            const pid_t pid = fork();
            if (pid == 0) {
                firstShow();
                _exit(1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            ASSERT_TRUE(firstShow());
        }

        QStringList kinds;
        for (const auto &e : Journal::readEvents(file, 1))
            kinds << e.kind;
        EXPECT_EQ(kinds, (QStringList{"buzz", "buzz", "buzz"} +
                          (c.end == End::Clean ? QStringList{"show_ended"} : QStringList())));

        auto second = make();
        ASSERT_TRUE(second->open());
        EXPECT_EQ(second->showId(), 2);
        EXPECT_EQ(second->unfinishedShow(),
                  c.end == End::Clean ? std::nullopt : std::optional<qint64>(1));
        EXPECT_EQ(Journal::lastShow(file), 2);
        EXPECT_GT(second->append(QStringLiteral("buzz")), 3);
        EXPECT_EQ(Journal::readEvents(file, 2).size(), 1u);
    }
}

// A file the journal cannot use: the show goes on, the host is told once, and the file's
// bytes are kept, renamed aside (and a fresh journal started) or left untouched.
TEST_F(JournalTest, AnUnusableFileIsKeptAndReportedOnce)
{
    using Holder = std::shared_ptr<void>;
    const auto realJournal = [this](int events) {
        writeJournal(events);
        return bytesOf(file);
    };
    const auto none = [] { return Holder(); };
    const struct {
        const char *name;
        std::function<void()> lay;
        // What holds the file while the journal opens.
        std::function<Holder()> hold;
        bool movedAside;
        const char *reasonHas;
    } cases[] = {
        {"text file", [&] { writeBytes(file, "第一轮 甲队 30分\r\n"); }, none, true,
         "不是数据库文件"},
        {"truncated header", [&] { writeBytes(file, realJournal(3).left(60)); }, none, true,
         "show-损坏-"},
        {"random bytes in the middle",
         [&] {
             QByteArray bytes = realJournal(400);
             const int page = 4096, pages = int(bytes.size() / page);
             QRandomGenerator random(7);
             for (int i = page * (pages / 2); i < page * (pages / 2 + 1); ++i)
                 bytes[i] = char(random.bounded(256));
             writeBytes(file, bytes);
         },
         none, true, "已损坏"},
        {"another program's database",
         [&] { rawExec(rawOpen(file), "CREATE TABLE scores(team TEXT, points INTEGER)"); }, none,
         true, "别的程序的数据库"},
        {"newer version",
         [&] {
             realJournal(3);
             rawExec(rawOpen(file), "PRAGMA user_version=99");
         },
         none, false, "较新版本"},
        {"held by another copy", [&] { realJournal(3); },
         [&] {
             auto other = make();
             other->open();
             return Holder(std::move(other));
         },
         false, "另一个运行中"},
        {"in a write transaction", [&] { realJournal(3); },
         [&] {
             auto db = rawOpen(file);
             rawExec(db, "BEGIN IMMEDIATE");
             rawExec(db, "INSERT INTO shows(started) VALUES ('x')");
             return Holder(db);
         },
         false, "另一个运行中"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath(QStringLiteral("data"))).removeRecursively();
        c.lay();
        // Read before anything holds the file: closing another handle on it drops its locks.
        const QByteArray original = bytesOf(file);
        const Holder holder = c.hold();
        ASSERT_FALSE(original.isEmpty());

        auto journal = make();
        QSignalSpy failed(journal.get(), &Journal::failed);
        EXPECT_EQ(journal->open(), c.movedAside);
        EXPECT_EQ(journal->isOn(), c.movedAside);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), journal->reason());
        EXPECT_TRUE(journal->reason().contains(QString::fromUtf8(c.reasonHas)))
            << journal->reason().toStdString();
        EXPECT_TRUE(journal->reason().contains(QStringLiteral("data/show.sqlite")));

        const QStringList aside = asideFiles();
        if (c.movedAside) {
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(journal->reason().contains(aside.first()))
                << journal->reason().toStdString();
            EXPECT_EQ(bytesOf(QFileInfo(file).dir().filePath(aside.first())), original);
            EXPECT_EQ(journal->showId(), 1);
            EXPECT_EQ(journal->unfinishedShow(), std::nullopt);
            EXPECT_EQ(journal->append(QStringLiteral("buzz")), 1);
        } else {
            EXPECT_EQ(aside, QStringList());
            EXPECT_EQ(bytesOf(file), original);
            EXPECT_EQ(journal->append(QStringLiteral("buzz")), 0);
        }
        EXPECT_EQ(failed.count(), 1);
    }
}

// A journal that can no longer write turns off and says so once; the caller goes on.
// The file pulled from under the running journal (deleted, cut short in place, replaced):
// the host is told once, what was there is kept aside, and the show goes on into a fresh
// journal at the same place with every event from the next one on.
TEST_F(JournalTest, AFileCutOrReplacedWhileRunningIsKeptAsideAndTheShowGoesOnInANewOne)
{
    const struct {
        const char *name;
        std::function<void()> fault;
        bool keptAside; // a file was there to keep
        const char *reasonHas;
    } cases[] = {
        {"folder removed", [&] { QDir(dir.filePath(QStringLiteral("data"))).removeRecursively(); },
         false, "删除或移走"},
        {"cut short in place",
         [&] {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.resize(0));
         },
         true, "截短或替换"},
        {"replaced by a shorter file",
         [&] {
             // Written in place, as an editor or a copy over it does.
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("not a journal");
         },
         true, "截短或替换"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath(QStringLiteral("data"))).removeRecursively();
        auto journal = make();
        QSignalSpy failed(journal.get(), &Journal::failed);
        QSignalSpy restarted(journal.get(), &Journal::restarted);
        ASSERT_TRUE(journal->open());
        for (int i = 1; i <= 40; ++i)
            journal->append(QStringLiteral("score"),
                            {{"station", i}, {"pad", QString(500, u'分')}});
        ASSERT_TRUE(journal->flush());
        // The log folded into the file, as a long show does on its own.
        journal->endShow();
        ASSERT_TRUE(journal->open());
        journal->append(QStringLiteral("score"), {{"station", 41}});
        ASSERT_TRUE(journal->flush());

        c.fault();
        journal->append(QStringLiteral("score"), {{"station", 42}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return restarted.count() == 1; }, 10000));
        journal->append(QStringLiteral("score"), {{"station", 43}});
        ASSERT_TRUE(journal->flush());
        QCoreApplication::processEvents();
        EXPECT_TRUE(journal->isOn());
        ASSERT_EQ(failed.count(), 1);
        EXPECT_TRUE(journal->reason().contains(QString::fromUtf8(c.reasonHas)))
            << journal->reason().toStdString();
        EXPECT_EQ(asideFiles().size(), c.keptAside ? 1 : 0);
        journal->endShow();

        std::vector<qint64> stations;
        for (const auto &e : Journal::readEvents(file, std::nullopt))
            if (e.kind == QLatin1String("score"))
                stations.push_back(e.fields.value("station").toInteger());
        EXPECT_EQ(stations, (std::vector<qint64>{42, 43}));
    }
}

namespace
{

// The file may grow no further: what a full disk does, and root cannot ignore it.
void limitFileSize(rlim_t size)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = size;
    setrlimit(RLIMIT_FSIZE, &limit);
}

void liftFileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
}

} // namespace

// A write that fails (the disk full) stops nothing: the events wait in memory, the host
// is told once, and once there is room again every one of them is written, in order,
// without another event to push them (the writer tries again on its own).
TEST_F(JournalTest, EventsHeldWhileTheDiskIsFullAreWrittenOnceThereIsRoom)
{
    auto journal = make();
    journal->setRetryInterval(50);
    QSignalSpy failed(journal.get(), &Journal::failed);
    QSignalSpy caughtUp(journal.get(), &Journal::caughtUp);
    ASSERT_TRUE(journal->open());
    ASSERT_EQ(journal->append(QStringLiteral("buzz"), {{"station", 1}}), 1);
    ASSERT_TRUE(journal->flush());

    limitFileSize(rlim_t(QFileInfo(file + QStringLiteral("-wal")).size()));
    std::vector<qint64> seqs;
    for (int i = 2; i <= 21; ++i) {
        // Big enough that each one needs pages of its own.
        seqs.push_back(journal->append(QStringLiteral("score"),
                                       {{"station", i}, {"pad", QString(3000, u'分')}}));
    }
    const bool flushed = journal->flush();
    const int held = journal->pending();
    QCoreApplication::processEvents();
    const qsizetype failedWhileFull = failed.count();
    liftFileSizeLimit();

    EXPECT_FALSE(flushed);
    EXPECT_GT(held, 0);
    EXPECT_EQ(failedWhileFull, 1);
    EXPECT_TRUE(journal->isOn());
    for (size_t i = 0; i < seqs.size(); ++i)
        EXPECT_EQ(seqs[i], qint64(i) + 2);
    EXPECT_TRUE(journal->reason().contains(QStringLiteral("写入失败")))
        << journal->reason().toStdString();

    // No new event: the writer's own retry catches up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return caughtUp.count() == 1; }, 10000));
    EXPECT_EQ(journal->pending(), 0);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(caughtUp.at(0).at(0).toString().contains(QString::number(held)))
        << caughtUp.at(0).at(0).toString().toStdString();
    journal->append(QStringLiteral("buzz"), {{"station", 22}});
    journal->endShow();

    std::vector<qint64> stations;
    qint64 lastSeq = 0;
    for (const auto &e : Journal::readEvents(file, 1)) {
        EXPECT_EQ(e.seq, lastSeq + 1);
        lastSeq = e.seq;
        if (e.kind != QLatin1String("show_ended"))
            stations.push_back(e.fields.value("station").toInteger());
    }
    ASSERT_EQ(stations.size(), 22u);
    for (size_t i = 0; i < stations.size(); ++i)
        EXPECT_EQ(stations[i], qint64(i) + 1);
    EXPECT_EQ(Journal::shows(file).back().ended, true);
}

} // namespace
