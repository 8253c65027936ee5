#include "app/bankcheck_ui.h"
#include "app/banklist.h"
#include "app/commandline.h"
#include "app/fileboards.h"
#include "app/mainscreen.h"
#include "app/padbuzzers.h"
#include "app/pagedemo.h"
#include "app/phonebuzzers.h"
#include "app/phonepanel.h"
#include "app/presenterconsole.h"
#include "app/randompick.h"
#include "app/reportfile.h"
#include "app/runningcopy.h"
#include "app/scoreboard.h"
#include "app/showjournal.h"
#include "app/textboard.h"
#include "app/tileclick.h"
#include "app/translations.h"
#include "common/cuelog.h"
#include "common/fonts.h"
#include "common/installdir.h"
#include "common/language.h"
#include "common/seams_qt.h"
#include "page/questionpage.h"
#include "phone/server.h"
#include "setup/bankboard.h"
#include "setup/rollcallscreen.h"
#include "setup/settingsscreen.h"
#include "stage/contest.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

// Arms the page's buzz-in once `stations` stations have a phone, once.
void armWhenPhonesJoin(PhoneBuzzers &phones, QuestionPage *page, int stations)
{
    auto armed = std::make_shared<bool>(false);
    QObject::connect(
        &phones.server(), &PhoneServer::rosterChanged, page, [&phones, page, stations, armed] {
            const PhoneProtocol *protocol = phones.server().protocol();
            if (*armed || !protocol)
                return;
            const auto joined = protocol->phones();
            if (std::count_if(joined.begin(), joined.end(),
                              [](const auto &p) { return p.station > 0; }) >= stations) {
                *armed = true;
                page->armBuzzIn();
            }
        });
}

// Whether the default platform plugin finds a display to open windows on. Without one, and
// without a platform named (QT_QPA_PLATFORM, -platform, -display), Qt aborts the program.
bool displayAvailable()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

bool platformNamed(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "-platform") || !std::strcmp(argv[i], "-display"))
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quizmara: quiz contests on a projector"));

    // The option table. --help lists these options in this order and the manual page's
    // OPTIONS section is printed from the same table (--man-options), so an option added
    // here is documented in both: declare it, then put it into one of the groups below.
    const QCommandLineOption help = parser.addHelpOption(); // also --help-all
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption home(
        QStringLiteral("home"),
        QStringLiteral("The install folder (default: QUIZMARA_HOME, else the program's folder "
                       "when the program may write there, else ~/.local/share/Quizmara)."),
        QStringLiteral("DIR"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save the window as a PNG once start-up has finished (or the view chosen "
                       "by the view options is open), then quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption size(
        QStringLiteral("size"),
        QStringLiteral("Window size WIDTHxHEIGHT instead of maximised (screenshots)."),
        QStringLiteral("WxH"));
    const QCommandLineOption resume(
        QStringLiteral("resume"),
        QStringLiteral("When the last show broke off, put it back without asking."));
    const QCommandLineOption delay(
        QStringLiteral("startup-delay"),
        QStringLiteral("Milliseconds before the first view shows (default 500; start-up timing)."),
        QStringLiteral("MS"));
    const QCommandLineOption exitReady(
        QStringLiteral("exit-when-ready"),
        QStringLiteral("Quit as soon as the first view shows (start-up timing)."));

    const QCommandLineOption checkBank(
        QStringLiteral("check-bank"),
        QStringLiteral("Read a bank file exactly as the program opens it, list its problems "
                       "(errors and warnings) and exit: 0 no errors, 1 errors, 2 not readable "
                       "as a bank. On a folder of picture or audio-video questions, check every "
                       "question's answer file."),
        QStringLiteral("FILE|FOLDER"));
    const QCommandLineOption checkJson(
        QStringLiteral("json"),
        QStringLiteral("With --check-bank: print one UTF-8 JSON object instead of the report."));
    const QCommandLineOption answerSheet(
        QStringLiteral("answer-sheet"),
        QStringLiteral("Write the host's answer sheet (number, question, options, answer) of "
                       "the bank file given as argument to this PDF and exit."),
        QStringLiteral("PDF"));
    const QCommandLineOption journalDump(
        QStringLiteral("journal-dump"),
        QStringLiteral("Print the events of the show journal (data/show.sqlite) as JSON lines "
                       "and exit: the last show, or --show N, or --all. Exits 2 when the "
                       "journal cannot be read."));
    const QCommandLineOption journalShow(
        QStringLiteral("show"),
        QStringLiteral("With --journal-dump or --report: the show's number."), QStringLiteral("N"));
    const QCommandLineOption journalAll(
        QStringLiteral("all"), QStringLiteral("With --journal-dump or --report: every show."));
    const QCommandLineOption report(
        QStringLiteral("report"),
        QStringLiteral("Write the contest report of the show journal to FILE as HTML, PDF or "
                       "CSV, chosen by the extension (.html, .pdf, .csv), and exit: the last "
                       "show, or --show N, or --all. Exits 2 when the journal cannot be read or "
                       "the extension is unknown."),
        QStringLiteral("FILE"));
    const QCommandLineOption manOptions(
        QStringLiteral("man-options"),
        QStringLiteral("Print this list of options as manual-page text and exit (the build "
                       "makes the manual page with it)."));

    const QCommandLineOption presenter(
        QStringLiteral("presenter"),
        QStringLiteral("Start with the host's console (主持人控制台) on."));
    const QCommandLineOption consoleShot(
        QStringLiteral("console-screenshot"),
        QStringLiteral("With --screenshot: also save the host's console as a PNG."),
        QStringLiteral("FILE"));
    const QCommandLineOption stageLook(
        QStringLiteral("stage-look"),
        QStringLiteral("The question page's stage look for this run."));

    const QCommandLineOption phoneBuzzers(
        QStringLiteral("phone-buzzers"),
        QStringLiteral("Phone buzzers on for this run: phones on the network join the page "
                       "the program serves (see --phone-port, --phone-code)."));
    const QCommandLineOption phonePort(
        QStringLiteral("phone-port"),
        QStringLiteral("With --phone-buzzers: the port (default: the setting, 8765)."),
        QStringLiteral("P"));
    const QCommandLineOption phoneCode(
        QStringLiteral("phone-code"),
        QStringLiteral("With --phone-buzzers: the four-digit join code (default: random)."),
        QStringLiteral("NNNN"));
    const QCommandLineOption phoneArm(
        QStringLiteral("phone-arm"),
        QStringLiteral("With --phone-buzzers and --open-tile: arm the buzz-in on that page once N "
                       "stations have a phone (browser tests)."),
        QStringLiteral("N"));

    const QCommandLineOption scoresDemo(
        QStringLiteral("scores-demo"),
        QStringLiteral("Scores on for this run, with sample stations, teams and points (nothing "
                       "saved); --view scores shows the scoreboard."));

    const QCommandLineOption bank(
        QStringLiteral("bank"),
        QStringLiteral("Once started, pick this bank of 文字题 (file name with extension) and "
                       "show its board."),
        QStringLiteral("NAME"));
    const QCommandLineOption openTile(
        QStringLiteral("open-tile"),
        QStringLiteral("Once started (with --bank), click tile N and show its question page (the "
                       "tile is marked used, as by the host)."),
        QStringLiteral("N"));
    const QCommandLineOption reveal(QStringLiteral("reveal"),
                                    QStringLiteral("On that page, reveal the answer."));
    const QCommandLineOption countdown(
        QStringLiteral("countdown"),
        QStringLiteral("On that page, a countdown started SECONDS ago."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption buzz(
        QStringLiteral("buzz"),
        QStringLiteral("On that page, station N won the buzz-in (negative: fouled)."),
        QStringLiteral("N"));
    const QCommandLineOption pageDemo(
        QStringLiteral("page-demo"),
        QStringLiteral("Once started, show a question page with a sample question (with "
                       "--reveal, --countdown and --buzz as above)."));
    const QCommandLineOption pickTicks(
        QStringLiteral("pick-ticks"),
        QStringLiteral("Once started (with --bank), start the random pick and run N of its ticks "
                       "(odd N: a tile lit)."),
        QStringLiteral("N"));
    const QCommandLineOption view(
        QStringLiteral("view"),
        QStringLiteral("Once started, show a view: banks (the bank list); pictures, media or "
                       "custom (a file board); scores (the scoreboard); buzzers (the buzzer "
                       "check); phones (the phones' join window, with --phone-buzzers)."),
        QStringLiteral("VIEW"));
    const QCommandLineOption openFile(
        QStringLiteral("open-file"),
        QStringLiteral("With --view pictures or media, click tile N of that board."),
        QStringLiteral("N"));
    const QCommandLineOption playMs(
        QStringLiteral("play-ms"),
        QStringLiteral("With --view media --open-file N, play the medium for MS milliseconds; "
                       "the screenshot then shows the whole screen, video included."),
        QStringLiteral("MS"));
    const QCommandLineOption settingsView(
        QStringLiteral("settings"),
        QStringLiteral("Once started (after --bank, if given), show the settings screen."));

    const QList<OptionSection> optionTable{
        {QString(), {help, version, home, screenshot, size, resume, delay, exitReady}},
        {QStringLiteral("Commands (no window, no display needed)"),
         {checkBank, checkJson, answerSheet, journalDump, journalShow, journalAll, report,
          manOptions}},
        {QStringLiteral("Host's console"), {presenter, consoleShot, stageLook}},
        {QStringLiteral("Phone buzzers"), {phoneBuzzers, phonePort, phoneCode, phoneArm}},
        {QStringLiteral("Scores"), {scoresDemo}},
        {QStringLiteral("View options (mainly for screenshots)"),
         {bank, openTile, reveal, countdown, buzz, pageDemo, pickTicks, view, openFile, playMs,
          settingsView}},
    };
    addOptionTable(parser, optionTable);
    // Only --answer-sheet takes it, so the usage line shows it as optional.
    parser.addPositionalArgument(QStringLiteral("bank"),
                                 QStringLiteral("With --answer-sheet: the bank file."),
                                 QStringLiteral("[bank]"));

    // The arguments are read once before Qt starts, so that what opens no window starts
    // without a display. The values are read again from the application's arguments, which
    // Qt has cleared of its own options (-platform, -style, ...).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool parsed = parser.parse(arguments);
    const bool helpAll = parsed && parser.isSet(QStringLiteral("help-all"));
    if (parsed && !helpAll &&
        (parser.isSet(help) || parser.isSet(version) || parser.isSet(manOptions))) {
        // Texts only: not even a platform plugin is loaded.
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Quizmara"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QUIZMARA_VERSION));
        if (parser.isSet(manOptions)) {
            std::fputs(manPageOptions(optionTable).toUtf8().constData(), stdout);
            return 0;
        }
        parser.process(core); // prints the help or the version and exits
        return 0;
    }
    // The bank check, the answer sheet and the journal's commands open no window either, and
    // the workbook library reports on standard error instead of in a message box. Where no
    // window can open, they run on the offscreen platform, and so do --help-all (which lists
    // the platform's options) and arguments that do not parse (which get their error).
    const bool command = parsed && (parser.isSet(checkBank) || parser.isSet(answerSheet) ||
                                    parser.isSet(journalDump) || parser.isSet(report));
    if (command)
        qputenv("TABULIX_MESSAGES", "stderr");
    if (!displayAvailable()) {
        const bool named = platformNamed(argc, argv);
        if (command || helpAll || (!parsed && !named)) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (!named) {
            std::fprintf(stderr, "quizmara: no display to show the window on (DISPLAY and "
                                 "WAYLAND_DISPLAY are unset); --check-bank, --answer-sheet, "
                                 "--journal-dump and --report work without one\n");
            return 1;
        }
    }
    QApplication app(argc, argv);
    // No organisation name: the user's data folder is then exactly ~/.local/share/Quizmara.
    QApplication::setApplicationName(QStringLiteral("Quizmara"));
    QApplication::setApplicationVersion(QStringLiteral(QUIZMARA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quizmara.Quizmara"));
    installFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    parser.process(app);

    if (parser.isSet(answerSheet)) {
        if (parser.positionalArguments().size() != 1) {
            std::fprintf(stderr, "quizmara: --answer-sheet needs one bank file\n");
            return 2;
        }
        return runAnswerSheetCommand(parser.positionalArguments().front(),
                                     parser.value(answerSheet));
    }

    const QString programFolder = QCoreApplication::applicationDirPath();
    const InstallFolderChoice place =
        chooseInstallFolder({parser.value(home), qEnvironmentVariable("QUIZMARA_HOME"),
                             programFolder, programFolderWritable(programFolder),
                             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)});
    const QString root = place.root;
    const QString shared = sharedDataFolder(programFolder);
    if (place.userFolder) {
        for (const QString &problem : layOutUserFolder(root, shared))
            std::fprintf(stderr, "quizmara: %s\n", qPrintable(problem));
    }
    if (!QDir(root).exists()) {
        std::fprintf(stderr, "quizmara: install folder %s does not exist\n", qPrintable(root));
        return 2;
    }

    // The interface language: the host's choice ("English / 中文"), else the system's.
    const Language language = chooseLanguage(root);
    if (!installLanguage(language))
        std::fprintf(stderr, "quizmara: the English translation is missing; staying in Chinese\n");
    if (currentLanguage() == Language::Chinese)
        installQtTranslations();

    if (parser.isSet(journalDump))
        return runJournalDumpCommand(root, parser.value(journalShow), parser.isSet(journalAll));
    if (parser.isSet(report))
        return runReportCommand(root, parser.value(report), parser.value(journalShow),
                                parser.isSet(journalAll));

    QtPrompter prompter;
    SteadyClock clock;
    TimeSeededRandom random;
    DesktopShell shell;
    QtWavePlayer qtWave;
    // QUIZMARA_CUE_LOG names a file that gets one line per cue played (end-to-end tests).
    std::unique_ptr<CueLogWavePlayer> cueLog;
    if (const QString log = qEnvironmentVariable("QUIZMARA_CUE_LOG"); !log.isEmpty())
        cueLog = std::make_unique<CueLogWavePlayer>(qtWave, log);
    WavePlayer &wave = cueLog ? static_cast<WavePlayer &>(*cueLog) : qtWave;
    Contest contest(root, Contest::Seams{prompter, clock, random, shell, wave});
    if (parser.isSet(checkBank))
        return runBankCheckCommand(contest, parser.value(checkBank), parser.isSet(checkJson));
    MainScreen &main = contest.mainScreen();
    // Installed: the sample questions ship read-only and are copied in on request.
    if (!shared.isEmpty())
        main.addSampleQuestionsItem(shared + QStringLiteral("/demo"));

    if (parser.isSet(delay))
        main.setStartupDelay(qMax(0, parser.value(delay).toInt()));

    ShowJournal journal(contest);
    journal.start();
    // A second copy on the same folder would write over the first one's used tiles.
    if (journal.heldByAnotherCopy())
        return refuseSecondCopy(contest, root);
    RunningCopy runningCopy(root, [&main] { bringToFront(main); });
    quitCleanlyOnTermination();
    if (parser.isSet(scoresDemo))
        startScoresDemo(contest.show());

    const QString shotFile = parser.value(screenshot);
    QObject::connect(&main, &MainScreen::startupFinished, &app, [&] {
        if (parser.isSet(exitReady)) {
            QCoreApplication::exit(0);
            return;
        }
        QWidget *shown = &main;
        if (parser.isSet(stageLook))
            contest.show().setStageLook(true, false);
        PadBuzzers::startIfTaught(contest);
        if (parser.isSet(phoneBuzzers)) {
            if (PhoneBuzzers::of(contest).start(parser.value(phonePort).toInt(),
                                                parser.value(phoneCode))) {
                std::printf("phone buzzers: %s\n",
                            qPrintable(PhoneBuzzers::of(contest).server().url()));
                std::fflush(stdout);
            }
        } else {
            PhoneBuzzers::startIfOn(contest);
        }
        if (parser.isSet(presenter) || parser.isSet(consoleShot) ||
            PresenterConsole::savedOn(contest))
            PresenterConsole::setOn(contest, true, false);
        // A screenshot run asks nothing: it puts the last show back only with --resume.
        if ((shotFile.isEmpty() || parser.isSet(resume)) &&
            journal.offerResume(parser.isSet(resume)))
            if (QuestionPage *page = TileClick::of(contest).openPage())
                shown = page;
        if (parser.isSet(bank))
            TextBoard::of(contest).pickBank(parser.value(bank));
        if (parser.isSet(pickTicks)) {
            RandomPick &pick = RandomPick::of(contest);
            pick.start();
            // The ticks run here rather than on the clock, so the picture is repeatable.
            pick.timer()->stop();
            const int ticks = parser.value(pickTicks).toInt();
            for (int i = 0; i < ticks && pick.running(); ++i)
                pick.tick();
        }
        if (parser.isSet(view)) {
            const QString v = parser.value(view);
            if (v == QLatin1String("banks")) {
                BankList::of(contest).showBankList();
            } else if (v == QLatin1String("buzzers")) {
                main.findChild<QAction *>(QStringLiteral("qiangdaqijiance"))->trigger();
                shown = main.rollCallScreen();
            } else if (v == QLatin1String("phones") &&
                       PhoneBuzzers::of(contest).server().running()) {
                shown = PhonePanel::showFor(contest, PhoneBuzzers::of(contest).server());
                if (parser.isSet(size))
                    shown->resize(main.size());
            } else if (v == QLatin1String("scores")) {
                shown = Scoreboard::showFor(contest);
                if (parser.isSet(size))
                    shown->resize(main.size());
            } else {
                const FileKind kind = v == QLatin1String("media")    ? FileKind::Media
                                      : v == QLatin1String("custom") ? FileKind::Custom
                                                                     : FileKind::Picture;
                FileBoards &boards = FileBoards::of(contest);
                boards.showBoard(kind);
                if (parser.isSet(openFile)) {
                    boards.tileClicked(kind, parser.value(openFile).toInt());
                    if (QuestionPage *page = boards.lastPage()) {
                        shown = page;
                        if (parser.isSet(reveal))
                            page->revealAnswer();
                        if (parser.isSet(playMs))
                            page->mediaMouseUp(Qt::LeftButton);
                    }
                }
            }
        }
        if (parser.isSet(openTile)) {
            // The host's click on the tile: the turn-over, the filled page, the mark.
            TileClick &tiles = TileClick::of(contest);
            tiles.click(parser.value(openTile).toInt());
            if (QuestionPage *page = tiles.openPage()) {
                shown = page;
                if (parser.isSet(countdown)) {
                    if (!page->countdownTimer()->isActive())
                        page->countdownClick();
                    contest.state().countdownStart -= parser.value(countdown).toDouble();
                    page->countdownTick();
                }
                if (const int station = parser.value(buzz).toInt()) {
                    page->armBuzzIn();
                    if (station > 0) {
                        contest.state().buzzSequenceStart -= 3.0;
                        for (int i = 0; i < 4; ++i)
                            page->buzzTick();
                    }
                    page->keyDown(111 + qAbs(station));
                }
                if (parser.isSet(reveal))
                    page->revealAnswer();
                if (parser.isSet(phoneArm))
                    armWhenPhonesJoin(PhoneBuzzers::of(contest), page,
                                      parser.value(phoneArm).toInt());
            }
        } else if (parser.isSet(pageDemo)) {
            PageDemo demo;
            demo.tile = parser.value(openTile).toInt();
            demo.reveal = parser.isSet(reveal);
            if (parser.isSet(countdown))
                demo.countdownElapsed = parser.value(countdown).toDouble();
            demo.buzzStation = parser.value(buzz).toInt();
            shown = showDemoPage(contest, demo);
        }
        if (parser.isSet(settingsView)) {
            SettingsScreen &settings = contest.settings();
            settings.show();
            shown = &settings;
        }
        if (shotFile.isEmpty())
            return;
        // Let the view paint once before grabbing it. A playing video lives in a window of
        // its own, which only a grab of the screen shows.
        const int playing = parser.isSet(playMs) ? qMax(0, parser.value(playMs).toInt()) : -1;
        QTimer::singleShot(200 + qMax(0, playing), &app, [&, shown, playing] {
            const QPixmap shot = playing >= 0 && shown->screen()
                                     ? shown->screen()->grabWindow(0)
                                     : shown->grab();
            bool ok = shot.save(shotFile, "PNG");
            std::printf("%s\n", qPrintable(shotFile));
            if (PresenterConsole *console = PresenterConsole::of(contest);
                console && parser.isSet(consoleShot)) {
                ok = console->grab().save(parser.value(consoleShot), "PNG") && ok;
                std::printf("%s\n", qPrintable(parser.value(consoleShot)));
            }
            std::fflush(stdout);
            QCoreApplication::exit(ok ? 0 : 1);
        });
    });

    contest.start();
    if (parser.isSet(size)) {
        const QStringList wh = parser.value(size).split(QLatin1Char('x'));
        if (wh.size() == 2) {
            main.showNormal();
            main.resize(wh[0].toInt(), wh[1].toInt());
        }
    }
    const int status = app.exec();
    // The program ends normally: the show ends cleanly in its journal.
    journal.end();
    return status;
}
