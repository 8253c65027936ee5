#include "questions/bankfile.h"
#include "tests/app/tile_fixture.h"
#include "tests/support/wait.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace
{

using namespace tiles;

// The page text of a row: the question (the last field keeps the one space the bank
// filler leaves), then the options present, one per line, empty ones dropped.
QString pageTextOfRow(int row)
{
    return QStringLiteral("第%1个问题？ \r\n甲%1\r\n乙%1\r\n丁%1\r\n").arg(row + 1);
}

// Records the widths a widget takes.
class WidthRecorder : public QObject
{
public:
    std::vector<int> widths;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            widths.push_back(static_cast<QWidget *>(o)->width());
        return false;
    }
};

} // namespace

TEST(TileClick, OpensTheRowOfTheTileOnAFreshPageAndMarksTheTile)
{
    for (const int rangeStart : {1, 4}) {
        SCOPED_TRACE(rangeStart);
        BoardInstall b(rangeStart);
        const QRect before = b.tile(2)->geometry();
        const QFont font = b.tile(2)->font();
        WidthRecorder widths;
        b.tile(2)->installEventFilter(&widths);

        b.click(2);

        ASSERT_EQ(b.pages().size(), 1);
        QuestionPage *page = b.pages().front();
        // Tile 2 stands for row RangeStart + 2 - 2.
        EXPECT_EQ(page->questionText(), pageTextOfRow(rangeStart));
        EXPECT_EQ(page->windowTitle(), QStringLiteral("第2答题："));
        EXPECT_EQ(page->answerButton()->text(), QStringLiteral("答案"));
        EXPECT_EQ(page->parentWidget(), &b.main());
        EXPECT_EQ(b.state().openTileNumber, 2);
        EXPECT_EQ(b.state().countdownWarnArmed, CountdownWarnArmed::Armed);
        EXPECT_EQ(b.state().tileClickBusy, TileClickBusy::Free);
        EXPECT_EQ(b.tile(2)->text(), kUsed);
        EXPECT_TRUE(b.answeredLook(2));
        EXPECT_FALSE(b.answeredLook(1));
        // Turned over around its centre to a sliver and back to where it was.
        ASSERT_GE(widths.widths.size(), 10u);
        const int narrowest = *std::min_element(widths.widths.begin(), widths.widths.end());
        EXPECT_GT(narrowest, 0);
        EXPECT_LT(narrowest, before.width() / 8 + 1);
        EXPECT_EQ(b.tile(2)->geometry(), before);
        EXPECT_EQ(b.tile(2)->font(), font);
        EXPECT_EQ(b.install.wave.played(), QStringList{QStringLiteral("开题.wav")});
        QStringList expected = numbered(1, 20);
        for (int k = 20 - rangeStart + 2; k <= 20; ++k)
            expected[k - 1] = kUsed; // beyond the range
        expected[1] = kUsed;
        EXPECT_EQ(b.marker(), expected.join(QLatin1Char('|')) + QLatin1Char('|'));
    }
}

TEST(TileClick, OutcomesOfTheChecks)
{
    const QString surprise = QStringLiteral("惊讶.wav");
    const QString tooMany =
        QStringLiteral("参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。");
    struct Case {
        const char *name;
        std::function<void(BoardInstall &)> before; // runs after tile 1 was opened
        int tile;
        bool pageStays;  // tile 1's page is still open afterwards
        QString cue;     // the only cue played by the click ("" for none)
        QString caption; // the clicked tile's caption afterwards
        bool markerSaved;
        QString message;
    };
    const Case cases[] = {
        {"answered", [](BoardInstall &) {}, 1, false, surprise, kUsed, true, {}},
        {"no question", [](BoardInstall &) {}, 4, false, surprise, kUsed, true, {}},
        {"beyond the bank", [](BoardInstall &) {}, 15, false, surprise, kUsed, true, {}},
        {"tiles too small",
         [](BoardInstall &b) { b.tile(1)->resize(13, 60); },
         2,
         false,
         surprise,
         QStringLiteral("2"),
         true,
         {}},
        {"board hidden",
         [](BoardInstall &b) { b.main().showKindPicker(); },
         2,
         false,
         surprise,
         QStringLiteral("2"),
         true,
         {}},
        {"another click busy",
         [](BoardInstall &b) { b.state().tileClickBusy = TileClickBusy::Busy; },
         2,
         true,
         {},
         QStringLiteral("2"),
         true,
         {}},
        {"pick running",
         [](BoardInstall &b) { b.state().pickState = PickState::Running; },
         2,
         false,
         {},
         QStringLiteral("2"),
         true,
         {}},
        {"settings loading",
         [](BoardInstall &b) { b.state().settingsLoading = SettingsLoading::Loading; },
         2,
         false,
         {},
         QStringLiteral("2"),
         true,
         {}},
        {"more than 400 tiles",
         [](BoardInstall &b) {
             b.set("Text6", QStringLiteral("20"));
             b.set("Text7", QStringLiteral("21"));
         },
         2,
         true,
         {},
         QStringLiteral("2"),
         false,
         tooMany},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoardInstall b;
        b.click(1);
        ASSERT_EQ(b.pages().size(), 1);
        QuestionPage *first = b.pages().front();
        c.before(b);
        b.install.wave.calls.clear();
        QFile::remove(b.install.path(QStringLiteral("文字题/常识竞赛.txt.已答")));

        b.click(c.tile);

        EXPECT_EQ(b.pages(), c.pageStays ? QList<QuestionPage *>{first} : QList<QuestionPage *>{});
        EXPECT_EQ(b.install.wave.played(), c.cue.isEmpty() ? QStringList{} : QStringList{c.cue});
        EXPECT_EQ(b.tile(c.tile)->text(), c.caption);
        EXPECT_EQ(b.answeredLook(c.tile), c.tile == 1) << "only an opened tile turns over";
        EXPECT_EQ(b.markerExists(), c.markerSaved);
        if (c.markerSaved)
            EXPECT_EQ(b.marker().split(QLatin1Char('|')).at(c.tile - 1), c.caption);
        EXPECT_EQ(b.install.prompter.messages,
                  c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(b.state().openTileNumber, 1);
    }
}

TEST(TileClick, ASecondClickDuringTheTurnOverLeavesThePageBeingFilledAlone)
{
    for (const int second : {3, 2}) { // another tile; the second half of a double click
        SCOPED_TRACE(second);
        BoardInstall b;
        bool ran = false;
        TileClickBusy busyThen = TileClickBusy::Idle;
        QList<QuestionPage *> filledThen;
        // Delivered by the first frame of the turn-over.
        QTimer::singleShot(0, &b.main(), [&] {
            ran = true;
            busyThen = b.state().tileClickBusy;
            filledThen = b.main().findChildren<QuestionPage *>();
            b.click(second);
        });

        b.click(2);

        ASSERT_TRUE(ran);
        EXPECT_EQ(busyThen, TileClickBusy::Busy);
        ASSERT_EQ(filledThen.size(), 1);
        ASSERT_EQ(b.pages(), QList<QuestionPage *>{filledThen.front()});
        EXPECT_EQ(b.pages().front()->questionText(), pageTextOfRow(1));
        EXPECT_EQ(b.state().openTileNumber, 2);
        EXPECT_EQ(b.tile(2)->text(), kUsed);
        EXPECT_EQ(b.tile(3)->text(), QStringLiteral("3"));
        EXPECT_EQ(b.install.wave.played(), QStringList{QStringLiteral("开题.wav")});
        // After the turn-over the same tile is used.
        b.click(2);
        EXPECT_EQ(b.install.wave.played().last(), QStringLiteral("惊讶.wav"));
    }
}

TEST(TileClick, UsedTilesStayMarkedAfterARestart)
{
    BoardInstall b;
    b.click(2);
    b.click(5);
    b.click(4); // no question: marked as well
    QStringList expected = numbered(1, 20);
    expected[1] = expected[3] = expected[4] = kUsed;
    ASSERT_EQ(b.captions(), expected);

    b.install.restartContest();
    b.start();
    b.pick();
    EXPECT_EQ(b.captions(), expected);
    // A tile found empty comes back with the used picture as well.
    for (int k = 1; k <= 20; ++k)
        EXPECT_EQ(b.answeredLook(k), k == 2 || k == 4 || k == 5) << "tile " << k;
    b.click(5);
    EXPECT_TRUE(b.pages().isEmpty());
    EXPECT_EQ(b.install.wave.played(), QStringList{QStringLiteral("惊讶.wav")});
}

TEST(TileClick, AClickRightAfterThePageClosedIsTheSecondHalfOfADoubleClick)
{
    BoardInstall b;
    b.click(1);
    ASSERT_EQ(b.pages().size(), 1);
    const QString marker = b.marker();

    // The second click of a double click on "关闭" lands on the tile behind the button.
    QTest::mouseClick(b.pages().front()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(b.pages().isEmpty());
    b.install.wave.calls.clear();
    QTest::mouseClick(b.tile(7), Qt::LeftButton);
    EXPECT_TRUE(b.pages().isEmpty());
    EXPECT_EQ(b.tile(7)->text(), QStringLiteral("7"));
    EXPECT_EQ(b.marker(), marker);
    EXPECT_TRUE(b.install.wave.calls.empty());

    // Just inside the double-click time it is still ignored; after it, a click opens.
    const double interval = QApplication::doubleClickInterval() / 1000.0;
    b.install.clock.t += interval * 0.9;
    QTest::mouseClick(b.tile(7), Qt::LeftButton);
    EXPECT_TRUE(b.pages().isEmpty());
    b.install.clock.t += interval * 0.2;
    QTest::mouseClick(b.tile(7), Qt::LeftButton);
    ASSERT_EQ(b.pages().size(), 1);
    EXPECT_EQ(b.tile(7)->text(), kUsed);

    // A page the board replaces is not a host's close: the next click is not held back.
    b.click(8);
    EXPECT_EQ(b.tile(8)->text(), kUsed);
}

TEST(BoardSetup, EmptyTilesAreToldOnceForEachBankAndBoard)
{
    BoardInstall b; // 12 rows, row 4 without a question, a 5 x 4 board: 9 empty tiles
    b.pick();
    EXPECT_TRUE(b.install.prompter.messages.isEmpty()); // told already, when first picked
    b.set("Text6", QStringLiteral("4"));
    b.set("Text7", QStringLiteral("3"));
    b.set("Text13", QStringLiteral("12"));
    EXPECT_TRUE(TextBoard::of(b.install.contest()).pickBank(kBank));
    EXPECT_EQ(b.install.prompter.messages, QStringList{emptyTilesText(1)});

    TestInstall first;
    first.writeFile(QStringLiteral("文字题/") + kBank, encodeLegacyText(bankText()));
    first.contest().mainScreen().resize(1024, 768);
    first.contest().mainScreen().show();
    EXPECT_TRUE(TextBoard::of(first.contest()).pickBank(kBank));
    // Row 4 has no question: the bank's error is told first, then the empty tiles.
    ASSERT_EQ(first.prompter.messages.size(), 2);
    EXPECT_TRUE(first.prompter.messages[0].contains(QStringLiteral("1 处错误，例如第4行")))
        << first.prompter.messages[0].toStdString();
    EXPECT_EQ(first.prompter.messages[1], emptyTilesText(9));
}

TEST(BoardSetup, FittedCaptionsAreUsedEvenWhenTheSizeCannotBeSaved)
{
    TestInstall install;
    // A folder where FontSize.txt should be: the size cannot be written.
    ASSERT_TRUE(QDir().mkpath(install.path(QStringLiteral("data/FontSize.txt"))));
    install.writeFile(QStringLiteral("文字题/") + kBank, encodeLegacyText(bankText()));
    MainScreen &main = install.contest().mainScreen();
    main.resize(1024, 768);
    main.show();
    ASSERT_TRUE(TextBoard::of(install.contest()).pickBank(kBank));
    EXPECT_GT(main.textTiles().existing(1)->font().pointSize(), 12);
    EXPECT_EQ(main.textTiles().existing(1)->font().pointSize(),
              main.textTiles().existing(20)->font().pointSize());
}

TEST(BoardSetup, ABankNameFromOutsideTheBankFolderIsRefused)
{
    TestInstall install;
    install.writeFile(QStringLiteral("x.txt"), encodeLegacyText(bankText()));
    install.writeFile(QStringLiteral("文字题/") + kBank, encodeLegacyText(bankText()));
    MainScreen &main = install.contest().mainScreen();
    main.resize(1024, 768);
    main.show();
    BankBoard &board = BankBoard::of(install.contest());
    TextBoard &textBoard = TextBoard::of(install.contest());
    for (const QString name : {QStringLiteral("../x.txt"), QStringLiteral("..\\x.txt"),
                               install.path(QStringLiteral("x.txt"))}) {
        install.prompter.messages.clear();
        EXPECT_FALSE(textBoard.pickBank(name)) << name.toStdString();
        EXPECT_EQ(install.prompter.messages, QStringList{bankNameRefusedText()});
        EXPECT_TRUE(board.questionTable().isEmpty());
        EXPECT_FALSE(main.textTiles().firstShowing());
    }
}

// A name the folder holds but whose marker (the name and ".已答") it cannot: refused when
// the bank is chosen, saying why, instead of a board whose used tiles are never kept. A
// name just short enough opens and keeps its marks.
TEST(BoardSetup, ABankNameTooLongForItsMarkerIsRefusedWithTheReason)
{
    const struct {
        int chars; // 3 bytes each, and ".txt"
        bool opens;
    } cases[] = {{73, true}, {74, false}, {82, false}}; // 82: a 250-byte name
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chars);
        TestInstall install;
        const QString name = QString(c.chars, u'题') + QStringLiteral(".txt");
        ASSERT_LE(QFile::encodeName(name).size(), 255); // the bank file itself can exist
        install.writeFile(QStringLiteral("文字题/") + name, encodeLegacyText(bankText()));
        ASSERT_TRUE(install.exists(QStringLiteral("文字题/") + name));
        MainScreen &main = install.contest().mainScreen();
        main.resize(1024, 768);
        main.show();
        EXPECT_EQ(TextBoard::of(install.contest()).pickBank(name), c.opens);
        EXPECT_EQ(main.textTiles().firstShowing(), c.opens);
        if (c.opens) {
            main.textTiles().at(2)->click();
            EXPECT_TRUE(install.exists(QStringLiteral("文字题/") + name + QStringLiteral(".已答")));
        } else {
            ASSERT_EQ(install.prompter.messages.size(), 1);
            EXPECT_TRUE(install.prompter.messages[0].startsWith(QStringLiteral("题库文件名太长")));
            EXPECT_FALSE(install.prompter.messages[0].contains(QStringLiteral("只读")));
        }
    }
}

TEST(BankCheckMenu, TheReportWindowAndTheAnswerSheet)
{
    BoardInstall b;
    b.main().findChild<QAction *>(QStringLiteral("jianchatiku"))->trigger();
    QDialog *window = nullptr;
    ASSERT_SOON((window = b.main().findChild<QDialog *>(QStringLiteral("bankCheckWindow"))) &&
                    window->isVisible(),
                30000);
    const QString report = window->findChild<QPlainTextEdit *>()->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("【错误】第4行：没有题目"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("共 11 道题"))) << report.toStdString();

    b.main().findChild<QAction *>(QStringLiteral("daandan"))->trigger();
    const QString pdf = b.install.path(QStringLiteral("文字题/常识竞赛-答案单.pdf"));
    EXPECT_TRUE(
        b.install.readFile(QStringLiteral("文字题/常识竞赛-答案单.pdf")).startsWith("%PDF"));
    EXPECT_EQ(b.install.shell.documents, QStringList{pdf});
    // Not a bank: the bank list and menu leave it out.
    EXPECT_FALSE(b.install.contest()
                     .dir()
                     .listFiles(QStringLiteral("文字题"), bankFilePatterns())
                     .contains(QStringLiteral("常识竞赛-答案单.pdf")));
}

TEST(BankCheckCommand, ExitCodesAndJsonFromTheRealProgram)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/quizmara");
    ASSERT_TRUE(QFileInfo::exists(program));
    TestInstall install;
    install.writeFile(QStringLiteral("好.txt"),
                      encodeLegacyText(QStringLiteral("甲\t乙\t\t\t\tA\t问一\r\n")));
    install.writeFile(QStringLiteral("坏.csv"),
                      encodeLegacyText(QStringLiteral("甲,乙,,,,D,问一\r\n")));
    install.writeFile(QStringLiteral("图.txt"),
                      QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    const struct {
        const char *file;
        int exit;
        const char *kind;
    } cases[] = {{"好.txt", 0, "text"}, {"坏.csv", 1, "csv"}, {"图.txt", 2, "text"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY")); // no display needed
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(program, {QStringLiteral("--home"), install.root(), QStringLiteral("--check-bank"),
                          install.path(QString::fromUtf8(c.file)), QStringLiteral("--json")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.exit) << p.readAllStandardError().toStdString();
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        EXPECT_EQ(o.value(QStringLiteral("kind")).toString(), QLatin1String(c.kind));
        EXPECT_EQ(o.value(QStringLiteral("problems")).toArray().isEmpty(), c.exit == 0);
    }
    // The report for a person, and the answer sheet.
    QProcess p;
    p.start(program, {QStringLiteral("--home"), install.root(), QStringLiteral("--check-bank"),
                      install.path(QStringLiteral("坏.csv"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_TRUE(
        QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("D不是这道题的选项")));
    const QString pdf = install.path(QStringLiteral("答案单.pdf"));
    p.start(program,
            {QStringLiteral("--answer-sheet"), pdf, install.path(QStringLiteral("好.txt"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(install.readFile(QStringLiteral("答案单.pdf")).startsWith("%PDF"));
}

TEST(BankList, XlsxAndCsvBanksAreListedAndOpenAsTheirBoards)
{
    TestInstall install;
    QString source = qEnvironmentVariable("QUIZMARA_SOURCE_DIR");
    QFile xlsx(source + QStringLiteral("/tests/fixtures/xlsx/bank-zh.xlsx"));
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    install.writeFile(QStringLiteral("文字题/决赛.xlsx"), xlsx.readAll());
    install.writeFile(QStringLiteral("文字题/复赛.csv"),
                      encodeLegacyText(QStringLiteral("北京,\"上海,浦东\",,,,A,首都是？\r\n")));
    MainScreen &main = install.contest().mainScreen();
    main.resize(1024, 768);
    main.show();
    EXPECT_EQ(main.bankMenuItem(0)->text(), QStringLiteral("决赛.xlsx"));
    EXPECT_EQ(main.bankMenuItem(1)->text(), QStringLiteral("复赛.csv"));

    BankBoard &board = BankBoard::of(install.contest());
    TextBoard &textBoard = TextBoard::of(install.contest());
    ASSERT_TRUE(textBoard.pickBank(QStringLiteral("决赛.xlsx")));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara  -  决赛"));
    EXPECT_GE(board.questionTable().rowCount(), 31);
    EXPECT_TRUE(main.textTiles().firstShowing());

    ASSERT_TRUE(textBoard.pickBank(QStringLiteral("复赛.csv")));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara  -  复赛"));
    EXPECT_EQ(board.questionTable().cell(0, 1).trimmed(), QStringLiteral("上海,浦东"));
    EXPECT_EQ(board.questionTable().cell(0, 6).trimmed(), QStringLiteral("首都是？"));
}
