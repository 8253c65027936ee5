/*
 * Records the running show in a journal and uses the records of earlier shows to put back one that
 * broke off. start() opens the journal and, when that works, ties a recorder to the show; without
 * an open journal brokenShow() finds nothing and offerResume() returns false. offerResume() asks
 * the host, journals the decision and has putBack() restore scores, bank, question page, countdown
 * and buzz-in, in that order. The free functions at the end serve the command line and need only
 * the journal file.
 */
#include "app/showjournal.h"

#include "app/runningcopy.h"
#include "app/textboard.h"
#include "app/tileclick.h"
#include "common/installdir.h"
#include "common/state.h"
#include "common/textfile.h"
#include "show/journal.h"
#include "show/question.h"
#include "show/recorder.h"
#include "show/resume.h"
#include "show/scores.h"
#include "show/settings.h"
#include "show/settingsvalues.h"
#include "stage/contest.h"

#include <QCoreApplication>
#include <QJsonObject>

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
    // The time is taken once and copied into the lambda, so events are stamped in milliseconds
    // from this start: a clock reading 2.5 later than `start` gives 2500. The clock itself is held
    // by reference and must stay alive as long as the journal asks for the time.
    const double start = clock.now();
    m_journal = std::make_unique<Journal>(journalFile(m_contest.dir().root()), [&clock, start] {
        return qint64((clock.now() - start) * 1000.0);
    });
    // Told once the main window is up, never in the middle of start-up. A copy refused
    // because another one holds the folder says so itself, and only that.
    Journal *journal = m_journal.get();
    // Both connections are made before open(), since a signal sent during open() would reach
    // nobody if they came after it.
    QObject::connect(
        journal, &Journal::failed, &show,
        [&show, journal](const QString &reason) {
            if (!journal->heldByAnotherCopy())
                show.tell(reason);
        },
        Qt::QueuedConnection);
    QObject::connect(journal, &Journal::caughtUp, &show,
                     [&show](const QString &text) { show.tell(text); });
    // The journal object stays even when open() fails, so that heldByAnotherCopy() can still
    // answer; only the recorder and the show's link to the journal wait for success.
    if (m_journal->open()) {
        m_recorder = std::make_unique<ShowRecorder>(show, *m_journal);
        show.setJournal(m_journal.get());
    }
}

bool ShowJournal::heldByAnotherCopy() const
{
    return m_journal && m_journal->heldByAnotherCopy();
}

void ShowJournal::end()
{
    if (m_recorder)
        m_recorder->end();
}

namespace
{

// What the resume question says it puts back.
QString whatComesBack(const ResumePoint &point)
{
    return point.bank.isEmpty() ? QCoreApplication::translate("ShowJournal", "（恢复比分）")
           : point.tile
               ? QCoreApplication::translate("ShowJournal", "（恢复题库“%1”和第%2题的题目页）")
                     .arg(point.bank)
                     .arg(point.tile)
               : QCoreApplication::translate("ShowJournal", "（恢复题库“%1”的题板）")
                     .arg(point.bank);
}

// What declining throws away for good.
QString whatIsLost(const ResumePoint &point)
{
    // Only the parts that exist are named: a bank with no open tile (tile 0) and 3 score changes
    // give the board and “全部比分（3次记分）”, joined by “，以及”. The number counts score changes, not
    // points.
    QStringList parts;
    if (!point.bank.isEmpty())
        parts
            << (point.tile
                    ? QCoreApplication::translate("ShowJournal", "题库“%1”的题板和第%2题的题目页")
                          .arg(point.bank)
                          .arg(point.tile)
                    : QCoreApplication::translate("ShowJournal", "题库“%1”的题板").arg(point.bank));
    if (!point.scores.empty())
        parts << QCoreApplication::translate("ShowJournal", "全部比分（%1次记分）")
                     .arg(point.scores.size());
    return parts.join(QCoreApplication::translate("ShowJournal", "，以及"));
}

} // namespace

std::optional<qint64> ShowJournal::brokenShow() const
{
    if (!m_journal || !m_journal->isOn())
        return std::nullopt;
    const QString file = journalFile(m_contest.dir().root());
    std::vector<Journal::Event> resumes =
        Journal::readEventsOfKind(file, QStringLiteral("resume_started"));
    for (Journal::Event &e : Journal::readEventsOfKind(file, QStringLiteral("resume_decided")))
        resumes.push_back(std::move(e));
    // The callback reads a show's events only when it is asked about that show, and answers false
    // when they leave nothing to put back.
    return showToOffer(Journal::shows(file), resumes, m_journal->showId(), [&file](qint64 show) {
        return !resumePointOf(Journal::readEvents(file, show)).isEmpty();
    });
}

bool ShowJournal::offerResume(bool yes)
{
    const std::optional<qint64> from = brokenShow();
    if (!from)
        return false;
    const ResumePoint point =
        resumePointOf(Journal::readEvents(journalFile(m_contest.dir().root()), *from));
    const QJsonObject fromShow{{QStringLiteral("from_show"), *from}};
    if (!yes) {
        // Enter puts the show back; throwing it away takes a second, plain answer.
        Prompter &prompter = m_contest.prompter();
        bool resume = prompter.questionOkDefault(
            m_contest.mainWindow(),
            QCoreApplication::translate("ShowJournal",
                                        "上次比赛没有正常结束，是否恢复到中断时的状态？") +
                QLatin1Char('\n') + whatComesBack(point));
        // The program ending while the question is up (a logout) answers nothing: the
        // show stays on offer.
        if (terminationRequested())
            return false;
        // The second question is about discarding, so its answer is turned round: yes leaves
        // `resume` false, no makes it true after all.
        if (!resume)
            resume = !prompter.question(
                m_contest.mainWindow(),
                QCoreApplication::translate(
                    "ShowJournal",
                    "不恢复将永久丢弃上次比赛的%1，以后也不能再恢复。\n确定丢弃吗？（取消：恢复）")
                    .arg(whatIsLost(point)));
        // Checked again, as the program can also end during the second question; the answer would
        // otherwise be journalled as the host's decision.
        if (terminationRequested())
            return false;
        if (!resume) {
            QJsonObject declined = fromShow;
            declined.insert(QStringLiteral("resumed"), false);
            m_journal->append(QStringLiteral("resume_decided"), declined);
            return false;
        }
    }
    // Until the show has all of it back, a start that breaks off leaves the earlier show
    // to be offered again; no tile click comes in while the page is put back.
    m_journal->append(QStringLiteral("resume_started"), fromShow);
    ContestState &state = m_contest.state();
    state.tileClickBusy = TileClickBusy::Busy;
    const bool back = putBack(point, *from);
    state.tileClickBusy = TileClickBusy::Free;
    QJsonObject decided = fromShow;
    decided.insert(QStringLiteral("resumed"), true);
    // Written whatever putBack() returned: the host's choice is settled, and only the return value
    // tells whether the bank was accepted.
    m_journal->append(QStringLiteral("resume_decided"), decided);
    return back;
}

// False only when pickBank() refuses the bank. A tile that does not reopen, or has no open
// question afterwards, still gives true, with scores and board standing; no show_resumed event is
// written then.
bool ShowJournal::putBack(const ResumePoint &point, qint64 from)
{
    // The scores stand whatever becomes of the board.
    if (!point.scores.empty())
        m_contest.show().scores().restore(point.scores);
    if (point.bank.isEmpty())
        return true;
    if (!TextBoard::of(m_contest).pickBank(point.bank))
        return false;
    if (!point.tile)
        return true;
    TileClick &tiles = TileClick::of(m_contest);
    if (!tiles.reopen(point.tile))
        return true;
    OpenQuestion *question = m_contest.show().openQuestion();
    if (!question)
        return true;
    std::optional<int> hundredths = point.countdownHundredths;
    // Without a recorded remainder it is worked out from the time the countdown had run: with 30
    // answer seconds and 12340 ms gone, 3000 - 1234 leaves 1766 hundredths. It stops at 0, and a
    // negative running time means there is nothing to work from.
    if (!hundredths && point.countdownRunningMs >= 0)
        hundredths = int(qMax<qint64>(0, qint64(m_contest.show().settings().answerSeconds()) * 100 -
                                             point.countdownRunningMs / 10));
    const bool timeUp = point.timeUp || (hundredths && *hundredths <= 0);
    if (hundredths)
        question->restoreCountdown(*hundredths, timeUp);
    if (point.buzzStation)
        question->restoreBuzzResult(point.buzzStation);
    // This is the ordinary reveal, not a restore call, so the shown answer is left out of the
    // event below.
    if (point.answerShown)
        question->reveal();
    // What was put back without being done again: a second break finds it here.
    QJsonObject restored{{QStringLiteral("from_show"), from},
                         {QStringLiteral("tile"), point.tile},
                         {QStringLiteral("buzz"), point.buzzStation},
                         {QStringLiteral("time_up"), timeUp}};
    if (hundredths)
        restored.insert(QStringLiteral("remaining_hundredths"), *hundredths);
    m_journal->append(QStringLiteral("show_resumed"), restored);
    return true;
}

bool chooseShow(const QString &journalFile, const QString &show, bool all,
                std::optional<qint64> *chosen, QString *error)
{
    chosen->reset();
    if (all)
        return true;
    bool ok = false;
    // “12” gives show 12, without a look at whether the journal has it; an empty text or “abc” is
    // no number and gives the last show.
    const qint64 n = show.toLongLong(&ok);
    *chosen = ok ? std::optional<qint64>(n) : Journal::lastShow(journalFile, error);
    if (!*chosen && error->isEmpty())
        *error = QCoreApplication::translate("ShowJournal", "比赛记录里还没有比赛");
    return chosen->has_value();
}

int runJournalDumpCommand(const QString &installRoot, const QString &show, bool all)
{
    const QString file = journalFile(installRoot);
    QString error;
    std::optional<qint64> which;
    if (!chooseShow(file, show, all, &which, &error)) {
        std::fprintf(stderr, "quizmara: %s\n", qPrintable(error));
        return 2;
    }
    // An empty `which` stands for every show. Errors go to standard error, so standard output
    // carries only the JSON lines.
    const std::vector<Journal::Event> events = Journal::readEvents(file, which, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "quizmara: %s\n", qPrintable(error));
        return 2;
    }
    const QByteArray lines = Journal::eventsAsJsonLines(events);
    std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
    return 0;
}
