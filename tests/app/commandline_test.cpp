// The real program's command line: what runs without a display, and that --help and the
// manual page list the same options, every one the program accepts.
#include "common/textfile.h"
#include "tests/support/fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace
{

struct ProgramRun {
    bool crashed;
    int exit;
    QString out;
    QString err;
};

QString program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quizmara");
}

// The program as a user starts it in a terminal without a display: neither X nor Wayland,
// and no platform chosen.
ProgramRun runWithoutDisplay(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.start(program(), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {true, -1, QString(), QStringLiteral("timed out")};
    }
    return {p.exitStatus() != QProcess::NormalExit, p.exitCode(),
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

const QString kVersionLine = QStringLiteral("Quizmara " QUIZMARA_VERSION "\n");

} // namespace

// An install with a bank and a journal holding one show that the program itself played
// (offscreen); then every command that opens no window, run without a display.
TEST(CommandLine, CommandsRunWithoutADisplay)
{
    TestInstall install;
    QString bank;
    for (int i = 1; i <= 20; ++i)
        bank += QStringLiteral("甲\t乙\t\t\t\tA\t第%1道题？\r\n").arg(i);
    install.writeFile(QStringLiteral("文字题/常识.txt"), encodeLegacyText(bank));
    install.writeFile(QStringLiteral("坏.csv"),
                      encodeLegacyText(QStringLiteral("甲,乙,,,,D,问\r\n")));
    {
        QProcess played;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        played.setProcessEnvironment(env);
        played.start(program(),
                     {QStringLiteral("--home"), install.root(), QStringLiteral("--size"),
                      QStringLiteral("800x600"), QStringLiteral("--startup-delay"),
                      QStringLiteral("0"), QStringLiteral("--bank"), QStringLiteral("常识.txt"),
                      QStringLiteral("--open-tile"), QStringLiteral("2"),
                      QStringLiteral("--reveal"), QStringLiteral("--screenshot"),
                      install.path(QStringLiteral("x.png"))});
        ASSERT_TRUE(played.waitForFinished(60000));
        ASSERT_EQ(played.exitCode(), 0) << played.readAllStandardError().toStdString();
    }
    const QString root = install.root();
    const QString bankFile = install.path(QStringLiteral("文字题/常识.txt"));
    const QString bad = install.path(QStringLiteral("坏.csv"));
    const QString pdf = install.path(QStringLiteral("答案单.pdf"));
    const QString csv = install.path(QStringLiteral("report.csv"));
    const QString html = install.path(QStringLiteral("report.html"));

    const struct {
        QStringList args;
        int exit;
        // What the output must hold; the file written, if any, must start with `fileStart`.
        QString out, err, file;
        QByteArray fileStart;
    } cases[] = {
        {{"--help"}, 0, "--check-bank", {}, {}, {}},
        {{"-h"}, 0, "--version", {}, {}, {}},
        {{"--help-all"}, 0, "-platform", {}, {}, {}},
        {{"--version"}, 0, kVersionLine, {}, {}, {}},
        {{"-v"}, 0, kVersionLine, {}, {}, {}},
        {{"--home", root, "--check-bank", bankFile}, 0, "常识.txt", {}, {}, {}},
        // The "=" forms are the same options.
        {{"--home=" + root, "--check-bank=" + bad, "--json"}, 1, "\"problems\"", {}, {}, {}},
        {{"--answer-sheet", pdf, bankFile}, 0, {}, {}, pdf, "%PDF"},
        {{"--home", root, "--journal-dump"}, 0, "{\"", {}, {}, {}},
        {{"--home", root, "--report", csv}, 0, {}, {}, csv, "\xEF\xBB\xBF"}, // UTF-8 for Excel
        {{"--home=" + root, "--report=" + html, "--all"}, 0, {}, {}, html, "<"},
        // No window to open: a message, not an abort.
        {{"--no-such-option"}, 1, {}, "no-such-option", {}, {}},
        {{"--home", root, "--exit-when-ready"}, 1, {}, "DISPLAY", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ProgramRun run = runWithoutDisplay(c.args);
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        if (run.crashed)
            continue;
        EXPECT_EQ(run.exit, c.exit) << run.err.toStdString();
        if (c.out == kVersionLine)
            EXPECT_EQ(run.out, kVersionLine);
        else
            EXPECT_TRUE(run.out.contains(c.out)) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
        if (!c.file.isEmpty()) {
            QFile written(c.file);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            const QByteArray bytes = written.readAll();
            EXPECT_GT(bytes.size(), 16);
            EXPECT_TRUE(bytes.startsWith(c.fileStart)) << bytes.left(40).toStdString();
        }
    }
    // The journal's lines are JSON objects.
    const ProgramRun dump =
        runWithoutDisplay({QStringLiteral("--home"), root, QStringLiteral("--journal-dump")});
    const QString firstLine = dump.out.section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(QJsonDocument::fromJson(firstLine.toUtf8()).isObject()) << firstLine.toStdString();
}

#ifdef QUIZMARA_MAN_PAGE
namespace
{

// Option names ("help", "h") at the head of the lines of --help's option list.
QSet<QString> helpOptionNames(const QString &help)
{
    QSet<QString> names;
    static const QRegularExpression head(QStringLiteral("^  (-[^ ].*?)(  |$)"));
    static const QRegularExpression name(QStringLiteral("--?([A-Za-z?][A-Za-z0-9-]*)"));
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = head.match(line);
        if (!m.hasMatch())
            continue;
        for (auto it = name.globalMatch(m.captured(1)); it.hasNext();)
            names.insert(it.next().captured(1));
    }
    return names;
}

// Option names at the head of the items (.TP) of the manual page's OPTIONS section.
QSet<QString> manOptionNames(const QString &page)
{
    QSet<QString> names;
    static const QRegularExpression name(QStringLiteral("--?([A-Za-z?][A-Za-z0-9-]*)"));
    const QStringList lines = page.split(QLatin1Char('\n'));
    bool inOptions = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH ")))
            inOptions = lines[i] == QLatin1String(".SH OPTIONS");
        if (!inOptions || lines[i] != QLatin1String(".TP") || i + 1 == lines.size())
            continue;
        QString item = lines[i + 1];
        item.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
        item.replace(QLatin1String("\\-"), QLatin1String("-"));
        for (auto it = name.globalMatch(item); it.hasNext();)
            names.insert(it.next().captured(1));
    }
    return names;
}

// Whether the program takes --NAME: as an option with a value, or as one without.
bool accepted(const QString &name)
{
    const QString option = QStringLiteral("--") + name;
    return runWithoutDisplay({option + QStringLiteral("=1"), QStringLiteral("--version")}).exit ==
               0 ||
           runWithoutDisplay({option, QStringLiteral("--version")}).exit == 0;
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(CommandLine, HelpAndManualPageListEveryOptionTheProgramTakes)
{
    const ProgramRun help = runWithoutDisplay({QStringLiteral("--help")});
    ASSERT_EQ(help.exit, 0) << help.err.toStdString();
    const QString page = readText(QStringLiteral(QUIZMARA_MAN_PAGE));
    ASSERT_FALSE(page.isEmpty()) << QUIZMARA_MAN_PAGE;

    const QSet<QString> inHelp = helpOptionNames(help.out);
    const QSet<QString> inManual = manOptionNames(page);
    EXPECT_GE(inHelp.size(), 30);
    for (const QString &name : inHelp)
        EXPECT_TRUE(inManual.contains(name)) << "the manual page lacks --" << name.toStdString();
    for (const QString &name : inManual)
        EXPECT_TRUE(inHelp.contains(name)) << "--help lacks --" << name.toStdString();

    // What the program takes, tried on the program itself: every name either list gives,
    // every lower-case word quoted in its main source file (where options are declared) and
    // every --option the documentation mentions.
    QSet<QString> candidates = inHelp + inManual;
    const QString source = qEnvironmentVariable("QUIZMARA_SOURCE_DIR");
    static const QRegularExpression quoted(QStringLiteral("\"([a-z][a-z0-9-]+)\""));
    for (auto it = quoted.globalMatch(readText(source + QStringLiteral("/app/main.cpp")));
         it.hasNext();)
        candidates.insert(it.next().captured(1));
    static const QRegularExpression mentioned(QStringLiteral("(?<![\\w-])--([a-z][a-z0-9-]+)"));
    QStringList docs{source + QStringLiteral("/README.md")};
    for (const QString &doc :
         QDir(source + QStringLiteral("/docs")).entryList({QStringLiteral("*.md")}, QDir::Files))
        docs.append(source + QStringLiteral("/docs/") + doc);
    for (const QString &doc : docs)
        for (auto it = mentioned.globalMatch(readText(doc)); it.hasNext();)
            candidates.insert(it.next().captured(1));

    int takes = 0;
    for (const QString &name : candidates) {
        if (name.size() == 1 || !accepted(name)) {
            EXPECT_FALSE(inHelp.contains(name) && name.size() > 1)
                << "--help lists --" << name.toStdString() << ", which the program refuses";
            continue;
        }
        ++takes;
        EXPECT_TRUE(inHelp.contains(name)) << "--help lacks --" << name.toStdString();
        EXPECT_TRUE(inManual.contains(name)) << "the manual page lacks --" << name.toStdString();
    }
    EXPECT_GE(takes, 30);
}
#endif
