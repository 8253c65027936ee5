#include "setup/bankboard.h"

#include "app/contest.h"
#include "app/mainscreen.h"
#include "app/widgets.h"
#include "common/textfile.h"
#include "questions/bankcheck.h"
#include "questions/bankfile.h"
#include "questions/markers.h"
#include "questions/workbook.h"
#include "setup/board.h"
#include "setup/settingsscreen.h"
#include "setup/settingsvalues.h"
#include "setup/templatehelp.h"
#include "sound/cueplayer.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace
{

constexpr int kTwipsPerPixel = 15;
constexpr int kLastWalked = 401; // board operations walk tiles 0 to 401
const QString kUsedCaption = QStringLiteral("×");

int toPixels(double twips)
{
    return qRound(twips / kTwipsPerPixel);
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

BankBoard &BankBoard::of(Contest &contest)
{
    SettingsScreen &screen = contest.settings();
    if (auto *existing = screen.findChild<BankBoard *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new BankBoard(contest, screen);
}

BankBoard::BankBoard(Contest &contest, SettingsScreen &screen)
    : QObject(&screen), m_contest(contest), m_screen(screen)
{
    setObjectName(QStringLiteral("bankBoard"));
    connectControls();
}

BankBoard::~BankBoard()
{
    delete m_templateHelp.data();
}

void BankBoard::connectControls()
{
    auto find = [this](std::initializer_list<const char *> names) -> QPushButton * {
        for (const char *n : names) {
            if (auto *b = m_screen.findChild<QPushButton *>(QLatin1String(n)))
                return b;
        }
        return nullptr;
    };
    auto wire = [this](QPushButton *b, auto slot) {
        if (b)
            connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
    };
    wire(find({"Command2"}), &BankBoard::openBank);
    wire(find({"Command17"}), &BankBoard::addBankToFolder);
    wire(find({"Command18"}), &BankBoard::openBankFolder);
    wire(find({"buildBoardButton"}), &BankBoard::buildBoard);

    // Entry points that only code runs: hidden buttons, as the other screens expect.
    auto hidden = [this](const char *name, const QString &caption) {
        auto *b = m_screen.findChild<QPushButton *>(QLatin1String(name));
        if (!b) {
            b = new QPushButton(caption, &m_screen);
            b->setObjectName(QLatin1String(name));
        }
        b->hide();
        return b;
    };
    wire(hidden("Command20", QStringLiteral("打开自定")), &BankBoard::reopenBank);
    wire(hidden("Command22", QStringLiteral("可抽")), &BankBoard::saveBoardMarker);

    // A click on a question line shows its options and answer in the preview fields.
    if (QListWidget *list = questionList()) {
        connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem *item) {
            const int row = list->row(item);
            const std::pair<const char *, int> preview[] = {{"Text1", 0},  {"Text2", 1},
                                                            {"Text3", 2},  {"Text4", 3},
                                                            {"Text10", 4}, {"Text5", 5}};
            for (const auto &[name, column] : preview) {
                if (QLineEdit *f = field(name))
                    f->setText(m_table.cell(row, column));
            }
        });
    }
    if (auto *help = m_screen.findChild<QAction *>(QStringLiteral("ticme")))
        connect(help, &QAction::triggered, this, &BankBoard::showTemplateHelp);
}

QLineEdit *BankBoard::field(const char *name) const
{
    return m_screen.findChild<QLineEdit *>(QLatin1String(name));
}

QListWidget *BankBoard::questionList() const
{
    return m_screen.findChild<QListWidget *>(QStringLiteral("List1"));
}

void BankBoard::setStatus(const QString &text)
{
    if (auto *status = m_screen.findChild<QLabel *>(QStringLiteral("Label15")))
        status->setText(text);
}

void BankBoard::playOpenCue()
{
    // The main screen's hidden "胜" button is the one way every screen plays this cue.
    if (auto *b = m_contest.mainScreen().findChild<QPushButton *>(QStringLiteral("Command4")))
        b->click();
    else
        m_contest.cues().playCue(QStringLiteral("打开.wav"));
}

int BankBoard::boardTiles() const
{
    const qint64 n = qint64(m_screen.boardColumns()) * qint64(m_screen.boardRows());
    return int(qMin<qint64>(n, 1 << 30));
}

bool BankBoard::refuseUnlessPlainName(const QString &name)
{
    if (isPlainBankName(name))
        return true;
    m_contest.prompter().message(&m_screen, bankNameRefusedText());
    return false;
}

// ---- banks ------------------------------------------------------------------------

std::optional<QString> BankBoard::loadBankFile(const QString &path, bool *unreadable)
{
    QLabel *status = m_screen.findChild<QLabel *>(QStringLiteral("Label15"));
    const BankFileRead read = readBankFile(path, [status](int row) {
        // One update and one event pass per row: the window stays alive on long banks.
        if (status)
            status->setText(QStringLiteral("状态：正在合并第：") + QString::number(row) +
                            QStringLiteral("行"));
        QCoreApplication::processEvents();
    });
    if (unreadable)
        *unreadable = read.unreadableWorkbook;
    if (read.text)
        setStatus(QStringLiteral("状态：题库打开"));
    return read.text;
}

bool BankBoard::fillQuestionTable(const QString &text)
{
    if (text.isEmpty()) {
        m_contest.prompter().message(&m_screen, bankEmptyText());
        return false;
    }
    m_table = buildQuestionTable(text);
    if (QListWidget *list = questionList()) {
        list->clear();
        list->addItems(questionListEntries(m_table));
    }
    warnOfBankErrors();
    return true;
}

bool BankBoard::openBank()
{
    Prompter &prompter = m_contest.prompter();
    const QString path = prompter.openFile(
        &m_screen, QString(), QString(),
        QStringLiteral("题库(*.xls;*.xlsx;*.xlsm;*.txt;*.csv)|") + bankFilePatterns());
    if (path.isEmpty()) {
        prompter.message(&m_screen, bankOpenErrorText());
        return false;
    }
    // On any failure the fields go back to the bank that is really loaded, so that "添加"
    // never copies the file that failed into the bank folder.
    QLineEdit *source = field("Text12");
    QLineEdit *name = field("Text14");
    const QString loadedSource = source ? source->text() : QString();
    const QString loadedName = name ? name->text() : QString();
    auto restore = [&] {
        if (source)
            source->setText(loadedSource);
        if (name)
            name->setText(loadedName);
    };
    if (source)
        source->setText(path);
    if (name)
        name->setText(QFileInfo(path).fileName());
    bool unreadable = false;
    const std::optional<QString> text = loadBankFile(path, &unreadable);
    if (!text) {
        restore();
        prompter.message(&m_screen, bankOpenErrorText());
        return false;
    }
    if (unreadable) {
        restore();
        reportUnreadable(path);
        return false;
    }
    if (!fillQuestionTable(*text)) {
        restore();
        return false;
    }
    return true;
}

void BankBoard::reportUnreadable(const QString &path)
{
    // A file that is gone is an open error; one that is there is not a workbook we can read.
    m_contest.prompter().message(&m_screen, QFileInfo::exists(path)
                                                ? workbookUnreadableText(QFileInfo(path).fileName())
                                                : bankOpenErrorText());
}

bool BankBoard::reopenBank()
{
    Prompter &prompter = m_contest.prompter();
    bool unreadable = false;
    const std::optional<QString> text = loadBankFile(m_screen.bankSourcePath(), &unreadable);
    if (!text) {
        prompter.message(&m_screen, bankOpenErrorText());
        return false;
    }
    if (unreadable) {
        reportUnreadable(m_screen.bankSourcePath());
        return false;
    }
    if (text->isEmpty()) {
        prompter.message(&m_screen, bankEmptyText());
        return false;
    }
    // A text without any line end is a single row: not reloaded, silently.
    if (!text->contains(QLatin1Char('\n')))
        return false;
    fillQuestionTable(*text);
    const QString name = m_screen.currentBankName().trimmed();
    if (name.size() < 4) {
        prompter.message(&m_screen, bankOpenErrorText());
        return false;
    }
    m_screen.setWindowTitle(QStringLiteral("Quizmara  -  ") + bankTitle(name));
    playOpenCue();
    return true;
}

bool BankBoard::importBank()
{
    const QString name = m_screen.currentBankName();
    const QString dest = m_contest.dir().path(QStringLiteral("文字题/") + name);
    if (QFileInfo::exists(dest) &&
        !m_contest.prompter().question(&m_screen,
                                       QStringLiteral("“") + name +
                                           QStringLiteral("”已经存在，是否替换这个题库？")))
        return false;
    // Byte for byte, through a temporary file: a failed copy never leaves half a bank.
    // A bank chosen from the folder itself is already in place; copying it over itself
    // would only risk it.
    const QString source = m_screen.bankSourcePath();
    if (!sameFile(source, dest)) {
        QFile in(source);
        if (in.open(QIODevice::ReadOnly))
            writeFileAtomic(dest, in.readAll());
    }
    m_contest.mainScreen().fillBankMenu();
    return true;
}

bool BankBoard::addBankToFolder()
{
    const QString name = m_screen.currentBankName();
    if (name.trimmed().size() <= 4) {
        m_contest.prompter().message(&m_screen,
                                     QStringLiteral("文件名不能少于4个字母 或 没有选择文件！"));
        return false;
    }
    if (!refuseUnlessPlainName(name))
        return false;
    return importBank();
}

void BankBoard::openBankFolder()
{
    m_contest.prompter().message(
        &m_screen,
        QStringLiteral(
            "确定后，打开安装目录下的“文字题”文件夹，可进行：删除、添加、修改，等操作。"));
    m_contest.shell().openFolder(m_contest.dir().path(QStringLiteral("文字题")));
}

// ---- board ------------------------------------------------------------------------

void BankBoard::hideOtherViews()
{
    MainScreen &main = m_contest.mainScreen();
    for (ButtonArray *a :
         {&main.bankButtons(), &main.pictureTiles(), &main.mediaTiles(), &main.customTiles()})
        a->hideRange(0, kLastWalked);
    for (int i = 0; i < 4; ++i) {
        if (PictureButton *p = main.kindPicture(i))
            p->hide();
    }
}

void BankBoard::giveTilesUnansweredPicture()
{
    ButtonArray &tiles = m_contest.mainScreen().textTiles();
    const QImage picture = m_screen.unansweredPicture();
    const int made = qMin(boardTiles(), kLastWalked);
    // Tiles not made yet are made with the template's picture; only the board's own
    // tiles need making now.
    for (int i = 1; i <= kLastWalked; ++i) {
        TileButton *t = i <= made ? tiles.at(i) : tiles.existing(i);
        // Setting the same picture again would only throw away the tile's scaled copy.
        if (t && t->picture().cacheKey() != picture.cacheKey())
            t->setPicture(picture);
    }
}

bool BankBoard::checkBoard(const QString &emptyListMessage)
{
    Prompter &prompter = m_contest.prompter();
    QListWidget *list = questionList();
    if (!list || list->count() == 0) {
        prompter.message(&m_screen, emptyListMessage);
        return false;
    }
    if (m_screen.rangeStart() <= 0) {
        prompter.message(&m_screen, QStringLiteral("请填写“题库有效记录”"));
        return false;
    }
    if (boardTiles() > kMaxBoardTiles) {
        prompter.message(&m_screen, QStringLiteral("最多只能有400个答题板"));
        return false;
    }
    return true;
}

void BankBoard::writeBoardSettings()
{
    auto text = [this](const char *name) {
        QLineEdit *f = field(name);
        return f ? f->text() : QString();
    };
    // Each file on its own: a failed write does not stop the board. A file that already
    // holds its value is left alone: every write is synced to disk, and picking banks
    // one after another would otherwise wait for eight syncs each time.
    const std::pair<const char *, QString> files[] = {
        {"daozhi.txt", text("Text13")},
        {"check1.txt", formatOnOff(m_screen.countdownWarning())},
        {"check2.txt", formatOnOff(m_screen.autoCountdown())},
        {"chang.txt", text("Text6")},
        {"kuan.txt", text("Text7")},
        {"youxiao.txt", text("Text11")},
        {"zhong.txt", text("Text8")},
        {"dao.txt", text("Text9")},
    };
    for (const auto &[file, value] : files) {
        const QString path = m_contest.dir().path(QStringLiteral("data/") + QLatin1String(file));
        QFile current(path);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == encodeLegacyText(value))
            continue;
        current.close();
        m_screen.writeSetting(QLatin1String(file), value);
    }
}

void BankBoard::layOut(bool withVisibility)
{
    MainScreen &main = m_contest.mainScreen();
    ButtonArray &tiles = main.textTiles();
    const int columns = m_screen.boardColumns();
    const int rows = m_screen.boardRows();
    const int n = qMin(boardTiles(), kLastWalked);
    const qint64 rangeCount = qint64(m_screen.rangeEnd()) - m_screen.rangeStart() + 1;

    if (withVisibility) {
        for (int i = 0; i <= kLastWalked; ++i) {
            if (TileButton *t = tiles.existing(i)) {
                t->hide();
                t->setEnabled(true);
            }
        }
    }
    const BoardGeometry g =
        layoutBoardGeometry(main.scaleWidth(), main.scaleHeight(), columns, rows);
    const int w = toPixels(g.tileWidth);
    const int h = toPixels(g.tileHeight);
    tiles.templateButton()->resize(w, h);
    if (columns <= 0 || rows <= 0)
        return;
    for (int k = 1; k <= n; ++k) {
        TileButton *t = tiles.at(k);
        t->setGeometry(toPixels(g.left(k)), toPixels(g.top(k)), w, h);
        if (withVisibility) {
            t->setText(k <= rangeCount ? QString::number(k) : kUsedCaption);
            t->show();
        }
    }
}

bool BankBoard::buildBoard()
{
    Prompter &prompter = m_contest.prompter();
    MainScreen &main = m_contest.mainScreen();
    hideOtherViews();
    if (m_screen.boardColumns() <= 0)
        if (QLineEdit *f = field("Text6"))
            f->setText(QStringLiteral("1"));
    if (m_screen.boardRows() <= 0)
        if (QLineEdit *f = field("Text7"))
            f->setText(QStringLiteral("1"));

    if (m_screen.rangeEnd() < m_screen.rangeStart()) {
        prompter.message(&m_screen, QStringLiteral("题目范围  出错！"));
        return false;
    }
    if (!checkBoard(QStringLiteral("请先打开题库,或你选择的题库为“空”")))
        return false;
    const QString name = m_screen.currentBankName();
    if (name.trimmed().size() <= 4) {
        prompter.message(&m_screen, QStringLiteral("文件名不能少于4个字母"));
        return false;
    }
    if (!refuseUnlessPlainName(name))
        return false;

    if (!importBank())
        return false;
    giveTilesUnansweredPicture();
    m_screen.saveSettings();
    layOut(true);
    saveBoardMarker();
    main.setWindowTitle(QStringLiteral("Quizmara  -  ") + name.trimmed());
    autoTileFontSize();
    const qint64 n = boardTiles();
    const qint64 rangeCount = qint64(m_screen.rangeEnd()) - m_screen.rangeStart() + 1;
    if (n > rangeCount) {
        prompter.message(&m_screen, QStringLiteral("题目范围个数小于题板个数，另有 ") +
                                        QString::number(n - rangeCount) +
                                        QStringLiteral("个题板没有题目！并显示为“×”。"));
    }
    reportEmptyTiles();
    playOpenCue();
    return true;
}

bool BankBoard::rebuildBoard()
{
    hideOtherViews();
    giveTilesUnansweredPicture();
    if (!checkBoard(QStringLiteral("打开失败！选择的题库文件里没有题目！")))
        return false;
    writeBoardSettings();
    layOut(true);

    const QString name = m_screen.currentBankName().trimmed();
    if (!isPlainBankName(name))
        return true;
    const std::optional<QString> marker = readTextFile(boardMarkerPath(m_contest.dir(), name));
    if (!marker)
        return true;
    ButtonArray &tiles = m_contest.mainScreen().textTiles();
    const QImage answered = m_screen.answeredPicture();
    for (int tile : usedTilesInMarker(*marker)) {
        if (tile > kLastWalked)
            break;
        if (TileButton *t = tiles.existing(tile)) {
            t->setText(kUsedCaption);
            t->setPicture(answered);
        }
    }
    return true;
}

bool BankBoard::resetBoard()
{
    giveTilesUnansweredPicture();
    if (!checkBoard(QStringLiteral("请先打开题库,或你选择的题库为“空”")))
        return false;
    writeBoardSettings();
    layOut(true);
    const QString name = m_screen.currentBankName();
    if (!refuseUnlessPlainName(name))
        return false;
    const QString marker = boardMarkerPath(m_contest.dir(), name);
    if (QFileInfo(marker).isFile())
        QFile::remove(marker);
    return true;
}

void BankBoard::layoutBoard()
{
    QListWidget *list = questionList();
    if (!list || list->count() == 0 || m_screen.rangeStart() <= 0 || boardTiles() > kMaxBoardTiles)
        return;
    layOut(false);
}

bool BankBoard::autoTileFontSize()
{
    MainScreen &main = m_contest.mainScreen();
    ButtonArray &tiles = main.textTiles();
    auto *sizing = main.findChild<QLabel *>(QStringLiteral("Label2"));
    if (!sizing)
        return false;
    // The fitted size is used whether or not it can be kept: a read-only folder must not
    // leave the board's numbers at the 5-point starting size.
    bool saved = true;
    auto giveTiles = [&](int points) {
        QFont f = tiles.templateButton()->font();
        f.setPointSize(points);
        tiles.setFont(f, kLastWalked);
        saved = m_screen.writeSetting(QStringLiteral("FontSize.txt"), formatSize(float(points)));
        layoutBoard();
    };
    // The sizing label measures in its own face, whatever the tiles use.
    auto measure = [sizing](int points) -> std::optional<double> {
        QFont f(QStringLiteral("宋体"));
        f.setPointSize(points);
        sizing->setFont(f);
        sizing->adjustSize();
        return double(sizing->height()) * kTwipsPerPixel;
    };
    measure(5);
    giveTiles(5);
    const double tileHeight = double(tiles.templateButton()->height()) * kTwipsPerPixel;
    const std::optional<int> points = fitTileFontSize(measure, tileHeight);
    if (!points)
        return false;
    giveTiles(*points);
    return saved;
}

bool BankBoard::tileHasQuestion(int n) const
{
    const qint64 row = qint64(m_screen.rangeStart()) + n - 2;
    return row >= 0 && row < m_table.rowCount() && !trimSpaces(m_table.cell(int(row), 6)).isEmpty();
}

void BankBoard::reportEmptyTiles()
{
    ButtonArray &tiles = m_contest.mainScreen().textTiles();
    if (!tiles.firstShowing())
        return;
    const int n = qMin(boardTiles(), kLastWalked);
    int empty = 0;
    for (int k = 1; k <= n; ++k) {
        const TileButton *t = tiles.existing(k);
        if (t && t->text() != kUsedCaption && !tileHasQuestion(k))
            ++empty;
    }
    const QString key = m_screen.currentBankName().trimmed() + QLatin1Char('|') +
                        QString::number(n) + QLatin1Char('|') +
                        QString::number(m_screen.rangeStart());
    if (empty == 0 || key == m_emptyTilesReported)
        return;
    m_emptyTilesReported = key;
    m_contest.prompter().message(&m_screen, emptyTilesText(empty));
}

void BankBoard::warnOfBankErrors()
{
    // Each bank file is checked once a run: picking it again says nothing new.
    const QString source = m_screen.bankSourcePath();
    if (m_banksChecked.contains(source))
        return;
    m_banksChecked.insert(source);
    const BankProblem *first = nullptr;
    int errors = 0;
    const std::vector<BankProblem> problems = checkQuestionTable(m_table);
    for (const BankProblem &p : problems) {
        if (!p.error)
            continue;
        if (!first)
            first = &p;
        ++errors;
    }
    if (first)
        m_contest.prompter().message(&m_screen, bankErrorsText(errors, *first));
}

QString bankErrorsText(int errors, const BankProblem &first)
{
    return QStringLiteral("提示：这个题库有 ") + QString::number(errors) +
           QStringLiteral(" 处错误，例如第") + QString::number(first.row) + QStringLiteral("行：") +
           first.message + QStringLiteral("。可用“文字题”菜单中的“检查题库”查看全部。");
}

QString emptyTilesText(int count)
{
    return QStringLiteral("提示：题库的题目少于题板个数，有 ") + QString::number(count) +
           QStringLiteral(" 个题板没有题目，随机选题不会选到它们。");
}

void BankBoard::saveBoardMarker()
{
    const QString name = m_screen.currentBankName().trimmed();
    if (!refuseUnlessPlainName(name))
        return;
    ButtonArray &tiles = m_contest.mainScreen().textTiles();
    const int n = boardTiles();
    // Tiles beyond the array do not exist: nothing is written.
    if (n >= ButtonArray::Size)
        return;
    QStringList captions;
    captions.reserve(n);
    for (int i = 1; i <= n; ++i) {
        // A tile not made yet would be a copy of the template.
        const TileButton *t = tiles.existing(i);
        captions.append(t ? t->text() : tiles.templateButton()->text());
    }
    const QString marker = boardMarkerPath(m_contest.dir(), name);
    m_contest.markerWritten(writeTextFile(marker, boardMarkerText(captions)), marker);
}

bool BankBoard::pickBank(const QString &fileName)
{
    const QString name = fileName.trimmed();
    if (name.size() <= 4) {
        m_contest.prompter().message(&m_screen, QStringLiteral("文件名不能少于4个字母"));
        return false;
    }
    // The name comes from the command line too: it must stay inside 文字题.
    if (!refuseUnlessPlainName(name))
        return false;
    if (QLineEdit *source = field("Text12"))
        source->setText(m_contest.dir().path(QStringLiteral("文字题/") + name));
    if (QLineEdit *bank = field("Text14"))
        bank->setText(name);
    if (QListWidget *list = questionList())
        list->clear();
    reopenBank();
    rebuildBoard();
    autoTileFontSize();
    reportEmptyTiles();
    m_contest.checkMarkerFolder(m_contest.dir().path(QStringLiteral("文字题")));
    m_contest.mainScreen().setWindowTitle(QStringLiteral("Quizmara  -  ") + bankTitle(name));
    return true;
}

void BankBoard::showTemplateHelp()
{
    MainScreen &main = m_contest.mainScreen();
    if (!m_templateHelp)
        m_templateHelp = new TemplateHelpScreen(&main);
    m_templateHelp->show();
    m_templateHelp->raise();
    m_templateHelp->activateWindow();
}
