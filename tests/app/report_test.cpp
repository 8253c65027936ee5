#include "app/reportfile.h"
#include "app/showjournal.h"
#include "common/textfile.h"
#include "show/report.h"
#include "tests/app/tile_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tiles;

namespace
{

struct ProgramRun {
    int exit;
    QString out;
    QString err;
};

ProgramRun runProgram(const QStringList &args)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/quizmara");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Two shows played by the real program on a 20-question bank: tile 3 won by F5 with
// its answer shown, then tile 2 run out of time.
struct PlayedInstall {
    PlayedInstall()
    {
        QString bank;
        for (int i = 1; i <= 20; ++i)
            bank += QStringLiteral("\t\t\t\t\t答案%1\t第%1道题目？\r\n").arg(i);
        install.writeFile(QStringLiteral("文字题/常识.txt"), encodeLegacyText(bank));
        install.writeFile(QStringLiteral("data/dao13.txt"), "1"); // buzz-in by keyboard
        const QStringList common{
            QStringLiteral("--home"),          install.root(),
            QStringLiteral("--size"),          QStringLiteral("800x600"),
            QStringLiteral("--startup-delay"), QStringLiteral("0"),
            QStringLiteral("--bank"),          QStringLiteral("常识.txt"),
            QStringLiteral("--screenshot"),    install.path(QStringLiteral("x.png"))};
        for (const QStringList &page : {QStringList{"--open-tile", "3", "--buzz", "5", "--reveal"},
                                        QStringList{"--open-tile", "2", "--countdown", "20"}}) {
            const ProgramRun run = runProgram(common + page);
            EXPECT_EQ(run.exit, 0) << run.err.toStdString();
        }
    }
    TestInstall install;
};

} // namespace

TEST(ReportCommand, HtmlCsvAndPdfOfTheJournalFromTheRealProgram)
{
    PlayedInstall played;
    TestInstall &install = played.install;
    auto report = [&](const QString &file, QStringList more = {}) {
        return runProgram(QStringList{QStringLiteral("--home"), install.root(),
                                      QStringLiteral("--report"), install.path(file)} +
                          more);
    };

    const struct {
        const char *file;
        QStringList more;
        int exit;
        QStringList has;
        QStringList lacks;
    } cases[] = {
        // The last show only, unless told.
        {"last.html",
         {},
         0,
         {"第 2 场比赛", "第2道题目？", "答案2", "时间到"},
         {"第 1 场比赛", "第3道题目？"}},
        {"one.html",
         {"--show", "1"},
         0,
         {"第 1 场比赛", "第3道题目？", "答案3", "<td>F5</td>"},
         {"第 2 场比赛"}},
        {"all.csv",
         {"--all"},
         0,
         {"show,tile,kind,question,answer,answer_shown,winner,margin_ms,fouls,countdown\r\n",
          "1,3,text,第3道题目？,答案3,1,F5,,,", "2,2,text,第2道题目？,答案2,0,,,,时间到\r\n"},
         {}},
        {"x.txt", {}, 2, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = report(QString::fromUtf8(c.file), c.more);
        EXPECT_EQ(run.exit, c.exit) << run.err.toStdString();
        const QByteArray bytes = install.readFile(QString::fromUtf8(c.file));
        if (c.exit != 0) {
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_TRUE(run.err.contains(QStringLiteral("不支持的报告格式")))
                << run.err.toStdString();
            continue;
        }
        if (QString::fromUtf8(c.file).endsWith(QLatin1String(".csv")))
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes);
        for (const QString &s : c.has)
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        for (const QString &s : c.lacks)
            EXPECT_FALSE(text.contains(s)) << s.toStdString();
    }

    // No journal in the folder: nothing to read.
    TestInstall empty;
    const ProgramRun none =
        runProgram({QStringLiteral("--home"), empty.root(), QStringLiteral("--report"),
                    empty.path(QStringLiteral("r.html"))});
    EXPECT_EQ(none.exit, 2);
    EXPECT_FALSE(none.err.isEmpty());

    // The PDF: pages with the report's text in them.
    const ProgramRun pdf = report(QStringLiteral("all.pdf"), {QStringLiteral("--all")});
    ASSERT_EQ(pdf.exit, 0) << pdf.err.toStdString();
    ASSERT_TRUE(install.readFile(QStringLiteral("all.pdf")).startsWith("%PDF"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) {
        std::printf("pdftotext (poppler-utils) is not installed: the PDF's text is not checked\n");
        return;
    }
    QProcess p;
    p.start(pdftotext, {install.path(QStringLiteral("all.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char *s : {"比赛报告", "第 1 场比赛", "第3道题目？", "答案3", "时间到"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}

TEST(ReportMenu, TheRunningShowAsAPdfOpenedForTheHost)
{
    BoardInstall b;
    ShowJournal journal(b.install.contest());
    journal.start();
    b.click(3);
    QAction *item = b.main().findChild<QAction *>(QStringLiteral("bisaibaogao"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_EQ(b.install.shell.documents.size(), 1)
        << b.install.prompter.messages.join(u'\n').toStdString();
    const QString pdf = b.install.shell.documents.front();
    EXPECT_EQ(QFileInfo(pdf).absolutePath(), QFileInfo(b.install.root()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(pdf).fileName().startsWith(QStringLiteral("比赛报告-")));
    EXPECT_TRUE(b.install.readFile(QFileInfo(pdf).fileName()).startsWith("%PDF"));
    EXPECT_TRUE(b.install.prompter.messages.isEmpty());
    journal.end();

    // With the journal turned off there is no show to report on.
    BoardInstall off;
    off.install.writeFile(QStringLiteral("data/journal.txt"), "0");
    ShowJournal none(off.install.contest());
    none.start();
    off.main().findChild<QAction *>(QStringLiteral("bisaibaogao"))->trigger();
    EXPECT_TRUE(off.install.shell.documents.isEmpty());
    EXPECT_EQ(off.install.prompter.messages.size(), 1);
}

// Options that carry their own letters keep them (no "A、A．心脏"), and on the PDF's page
// the question has the room to read as one line.
TEST(ReportFile, OptionLettersOnceAndTheQuestionHasRoomOnThePage)
{
    const QString question = QStringLiteral("人体中负责泵血的器官是哪个？");
    ShowReport report;
    report.show = 1;
    report.started = QStringLiteral("2027-01-02 10:00:00");
    ReportQuestion q;
    q.kind = QStringLiteral("text");
    q.tile = 1;
    q.question = question;
    q.options = {QStringLiteral("A．心脏"), QStringLiteral("b) 肝"), QStringLiteral("脑"),
                 QStringLiteral("Ｄ、肺"), QStringLiteral("E")};
    // The other columns full, as a real show fills them.
    q.answer = QStringLiteral("A．心脏（心脏是人体的血泵，位于胸腔中部偏左）");
    q.answerShown = true;
    q.winner = 5;
    q.runnerUp = 7;
    q.marginMs = 14;
    q.fouls = {2, 3, 4, 11};
    q.countdown = ReportQuestion::Countdown::TimeUp;
    q.points = {{5, 10}, {7, -5}};
    report.scored = true;
    report.scoreSetup.enabled = true;
    report.scoreSetup.names[4] = QStringLiteral("红队");
    report.questions.push_back(q);
    const QString html = reportHtml({report});
    // The scores named station 5: so is its win; the others keep their keys.
    EXPECT_TRUE(html.contains(QStringLiteral("红队（领先 F7 14 毫秒）"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("F2 犯规")));
    EXPECT_TRUE(QString::fromUtf8(reportCsv({report})).contains(QStringLiteral(",红队,14,")));
    for (const char *s : {"A．心脏", "b) 肝", "C、脑", "Ｄ、肺", "E、E"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(s))) << s << "\n" << html.toStdString();
    for (const char *s : {"A、A", "B、b", "D、Ｄ"})
        EXPECT_FALSE(html.contains(QString::fromUtf8(s))) << s;

    TestInstall install;
    const QString pdf = install.path(QStringLiteral("r.pdf"));
    ASSERT_TRUE(printHtmlToPdf(html, pdf, QStringLiteral("比赛报告"), 12, 10));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: the PDF's text is not checked";
    QProcess p;
    p.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(question)) << text.toStdString();
}
