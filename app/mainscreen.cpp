#include "app/mainscreen.h"

#include "app/textboard.h"

#include "app/bankcheck_ui.h"
#include "app/banklist.h"
#include "app/fileboards.h"
#include "app/padbuzzers.h"
#include "app/presenterconsole.h"
#include "app/reportfile.h"
#include "app/scoreboard.h"
#include "app/scoresdialog.h"
#include "app/tileclick.h"
#include "common/artwork.h"
#include "common/pictures.h"
#include "common/installdir.h"
#include "common/language.h"
#include "common/textfile.h"
#include "lots/lotdrawscreen.h"
#include "questions/bankfile.h"
#include "setup/bankboard.h"
#include "setup/rollcallscreen.h"
#include "setup/settingsscreen.h"
#include "setup/settingsvalues.h"
#include "show/boardstate.h"
#include "show/scores.h"
#include "sound/cueplayer.h"
#include "stage/contest.h"
#include "stage/screens.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kLastWalked = 401; // operations walk elements 0 to 401

const QString kTextFolder = QStringLiteral("文字题");
const QString kPictureFolder = QStringLiteral("图片题");
const QString kMediaFolder = QStringLiteral("音视频题");
const QString kCustomFolder = QStringLiteral("自定义题");
const QString kBankPatterns = bankFilePatterns();
const QString kPicturePatterns = QStringLiteral("*.bmp");
const QString kMediaPatterns = QStringLiteral("*.mp3;*.wav;*.avi;*.mpeg");

// Paints the background picture stretched over the whole client area.
class Canvas : public QWidget {
public:
    explicit Canvas(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void setPicture(const QImage &picture)
    {
        if (!m_renderer && m_picture.cacheKey() == picture.cacheKey())
            return; // the same picture again (every resize sets it): keep its scaled copy
        m_renderer = nullptr;
        m_drawn = QImage();
        m_picture = picture;
        m_scaled = QPixmap();
        update();
    }
    // A built-in picture, drawn at the size shown rather than stretched.
    void setRenderer(std::function<QImage(const QSize &)> renderer)
    {
        if (m_renderer)
            return;
        m_renderer = std::move(renderer);
        m_drawn = QImage();
        m_picture = QImage();
        m_scaled = QPixmap();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_renderer) {
            // Drawn as it comes: a pixmap made of it would be one more copy of the window.
            if (m_drawn.size() != size())
                m_drawn = m_renderer(size());
            p.drawImage(0, 0, m_drawn);
            return;
        }
        if (m_picture.isNull()) {
            p.fillRect(rect(), QColor(0x10, 0x1c, 0x3c));
            return;
        }
        if (m_scaled.size() != size())
            m_scaled = QPixmap::fromImage(m_picture.scaled(size(), Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation));
        p.drawPixmap(0, 0, m_scaled);
    }

private:
    QImage m_picture;
    std::function<QImage(const QSize &)> m_renderer;
    QImage m_drawn; // the renderer's picture at the current size
    QPixmap m_scaled;
};

} // namespace

FolderListing::FolderListing(QObject *parent, const QString &name, const QString &folder,
                             const QString &patterns)
    : QObject(parent), m_folder(folder), m_patterns(patterns)
{
    setObjectName(name);
}

// The reference returned is to m_files itself, so the next refresh changes the list under a caller
// that still holds it.
const QStringList &FolderListing::refresh(const InstallDir &dir)
{
    m_files = dir.listFiles(m_folder, m_patterns);
    return m_files;
}

MainScreen::MainScreen(Contest &contest) : m_contest(contest)
{
    setObjectName(QStringLiteral("Form3"));
    auto *canvas = new Canvas(this);
    m_canvas = canvas;
    setCentralWidget(canvas);
    resize(1024, 768);

    // Button arrays; elements beyond the template are made when first used.
    m_command1 = std::make_unique<ButtonArray>(canvas, QStringLiteral("Command1"), QStringLiteral("1"));
    m_command2 =
        std::make_unique<ButtonArray>(canvas, QStringLiteral("Command2"), tr("请选择题目类型"));
    m_command6 = std::make_unique<ButtonArray>(canvas, QStringLiteral("Command6"), tr("看图答题"));
    m_command7 = std::make_unique<ButtonArray>(canvas, QStringLiteral("Command7"), tr("听看答题"));
    m_command8 =
        std::make_unique<ButtonArray>(canvas, QStringLiteral("Command8"), tr("自定义题目"));
    QFont tileFont(QStringLiteral("宋体"));
    tileFont.setPointSizeF(42);
    m_command1->setFont(tileFont);
    // The text tiles draw the board as the show holds it; a tile made later takes its
    // caption and state from there too.
    BoardState &board = m_contest.show().board();
    m_command1->onCreate = [&board](int n, TileButton *b) {
        b->setText(board.caption(n));
        b->setEnabled(!board.isLit(n));
    };
    connect(&board, &BoardState::captionChanged, this, [this](int n, const QString &caption) {
        if (TileButton *t = m_command1->existing(n))
            t->setText(caption);
    });
    connect(&board, &BoardState::litChanged, this, [this](int n, bool lit) {
        if (TileButton *t = m_command1->existing(n))
            t->setEnabled(!lit);
    });

    const Artwork kinds[4] = {Artwork::KindText, Artwork::KindPicture, Artwork::KindMedia,
                              Artwork::KindCustom};
    for (int i = 0; i < 4; ++i) {
        m_kind[i] = new PictureButton(canvas);
        m_kind[i]->setObjectName(QStringLiteral("Image2"));
        m_kind[i]->setProperty("index", i);
        // Drawn at the size shown when first painted: sharp, and nothing drawn twice.
        const Artwork kind = kinds[i];
        m_kind[i]->setRenderer([this, kind](const QSize &size) {
            return cachedArtwork(kind, size, artworkCacheFolder());
        });
        m_kind[i]->hide();
        connect(m_kind[i], &PictureButton::released, this, [this, i] { kindPickerClicked(i); });
    }

    m_label1 = new QLabel(tr("加载数据中。。。"), canvas);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setStyleSheet(QStringLiteral("color: #ffe14d; font-size: 28px; font-weight: bold;"));
    m_label1->move(40, 40);
    // Not measured here: the first resize hides it before anything is painted, and
    // measuring loads its bold face, which the first screen does not need. Qt sizes it
    // to its caption when it is first shown.
    auto makeSizingLabel = [canvas](const char *name, const QString &caption) {
        auto *l = new QLabel(caption, canvas);
        l->setObjectName(QString::fromLatin1(name));
        l->hide();
        return l;
    };
    m_label2 = makeSizingLabel("Label2", QStringLiteral("158"));
    m_label3 = makeSizingLabel("Label3", QStringLiteral("159"));
    m_label4 = makeSizingLabel("Label4", QStringLiteral("159"));

    m_file1 = new FolderListing(this, QStringLiteral("File1"), kTextFolder, kBankPatterns);
    m_file2 = new FolderListing(this, QStringLiteral("File2"), kPictureFolder, kPicturePatterns);
    m_file3 = new FolderListing(this, QStringLiteral("File3"), kMediaFolder, kMediaPatterns);
    m_file4 = new FolderListing(this, QStringLiteral("File4"), kCustomFolder, QString());
    m_list1 = new QListWidget(canvas);
    m_list1->setObjectName(QStringLiteral("List1"));
    m_list1->hide();

    // Hidden buttons that other screens run to play one fixed cue.
    auto makeCueButton = [this, canvas](const char *name, const QString &caption,
                                        std::function<void()> action) {
        auto *b = new QPushButton(caption, canvas);
        b->setObjectName(QString::fromLatin1(name));
        b->hide();
        connect(b, &QPushButton::clicked, this, std::move(action));
        return b;
    };
    CuePlayer &cues = m_contest.cues();
    m_command4 =
        makeCueButton("Command4", tr("胜"), [&cues] { cues.playCue(QStringLiteral("打开.wav")); });
    m_command5 =
        makeCueButton("Command5", tr("败"), [&cues] { cues.playCue(QStringLiteral("惊讶.wav")); });
    m_command9 =
        makeCueButton("Command9", tr("东"), [&cues] { cues.playCue(QStringLiteral("dong.wav")); });
    m_command10 = makeCueButton("Command10", tr("停音"), [&cues] { cues.stopSound(); });

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(500);
    connect(m_timer1, &QTimer::timeout, this, &MainScreen::startupTick);
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));

    buildMenus();
    // The bank list and the file boards connect their menu items and buttons.
    new BankList(m_contest, *this);
    new FileBoards(m_contest, *this);

    // Start-up, in order: the random generator, the bank menu, the tile font, the mute
    // caption, the caption.
    m_contest.random().reseed();
    fillBankMenu();
    restoreTileFont();
    m_contest.cues().restoreMuteCaption();
    setWindowTitle(QStringLiteral("Quizmara V3.3"));

    // Text tile clicks, the random pick and the initialisation menus.
    installBoardCommands(m_contest, *this);
    installBankCheckCommands(m_contest, *this);
}

MainScreen::~MainScreen() = default;

void MainScreen::buildMenus()
{
    QMenuBar *bar = menuBar();
    // A caption's "&" is shown ("Audio & video questions"), not taken for a shortcut's mark.
    auto shown = [](QString caption) {
        return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    };
    auto menu = [shown](QMenu *parentMenu, QMenuBar *parentBar, const char *name,
                        const QString &caption) {
        QMenu *m =
            parentMenu ? parentMenu->addMenu(shown(caption)) : parentBar->addMenu(shown(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [this, shown](QMenu *m, const char *name, const QString &caption,
                              const char *shortcut, std::function<void()> action) {
        QAction *a = m->addAction(shown(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        if (action)
            connect(a, &QAction::triggered, this, std::move(action));
        return a;
    };

    QMenu *wen = menu(nullptr, bar, "wen", tr("菜单"));
    item(wen, "SHUDE", tr("主画面"), "Ctrl+T", [this] { showKindPicker(); });
    wen->addSeparator();
    item(wen, "scdtb", tr("参数设置 | 文字题库加载"), nullptr, [this] { showSettingsScreen(); });
    item(wen, "qiangdaqijiance", tr("抢答器检测"), nullptr, [this] { showRollCall(); });
    QAction *console = item(wen, "zhuchirenkongzhitai", tr("主持人控制台"), nullptr, nullptr);
    console->setCheckable(true);
    connect(console, &QAction::toggled, this,
            [this](bool on) { PresenterConsole::setOn(m_contest, on); });
    QMenu *wenpzi = menu(wen, nullptr, "wenpzi", tr("文字题"));
    m_bankMenu = menu(wenpzi, nullptr, "TIKU", tr("直接选择题库"));
    QAction *none = item(m_bankMenu, "wuke", tr("无"), nullptr, nullptr);
    none->setProperty("index", 0);
    m_wuke.append(none);
    wenpzi->addSeparator();
    item(wenpzi, "shuzjku", tr("文字题库列表"), "Ctrl+W", nullptr);
    item(wen, "fuwei", tr("初始化“当前文字题库”"), nullptr, nullptr);
    wen->addSeparator();
    QMenu *tutu = menu(wen, nullptr, "tutu", tr("图片题"));
    item(tutu, "rensub", tr("备注说明"), nullptr, nullptr);
    tutu->addSeparator();
    item(tutu, "picte", tr("图片题列表"), "Ctrl+P", nullptr);
    item(tutu, "fomrntd", tr("初始化图片题"), nullptr, nullptr);
    QMenu *mtvs = menu(wen, nullptr, "MTVS", tr("音视频题"));
    item(mtvs, "dfedddd", tr("备注说明"), nullptr, nullptr);
    mtvs->addSeparator();
    item(mtvs, "SAMK", tr("音视频题列表"), "Ctrl+M", nullptr);
    item(mtvs, "PPPUD", tr("初始化音视频题"), nullptr, nullptr);
    QMenu *zdinyi = menu(wen, nullptr, "zdinyi", tr("自定义题"));
    item(zdinyi, "atuot", tr("说明"), nullptr, nullptr);
    zdinyi->addSeparator();
    item(zdinyi, "sjhiu", tr("自定义填列表"), nullptr, nullptr);
    item(zdinyi, "chudwei", tr("初始化自定义填"), nullptr, nullptr);
    wen->addSeparator();
    item(wen, "faall", tr("初始化所有题目(不可恢复)"), nullptr, nullptr);
    m_mainMenu = wen;
    m_sampleAnchor = wen->addSeparator();
    item(wen, "bisaibaogao", tr("比赛报告"), nullptr,
         [this] { writeCurrentShowReport(m_contest, this); });
    item(wen, "jifen", tr("记分"), nullptr, [this] {
        // Over the host's console while it is on, never on the audience's screen.
        auto *dialog = new ScoresDialog(m_contest, m_contest.prompter().dialogParentFor(this));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    // The scoreboard only with scores on.
    Scores &scores = m_contest.show().scores();
    QAction *board =
        item(wen, "bifen", tr("比分"), nullptr, [this] { Scoreboard::showFor(m_contest); });
    board->setVisible(scores.enabled());
    connect(&scores, &Scores::setupChanged, board,
            [board, &scores] { board->setVisible(scores.enabled()); });
    CuePlayer &cues = m_contest.cues();
    QAction *stop = item(wen, "saet5", tr("暂停播放"), "Ctrl+Z", [&cues] { cues.stopSound(); });
    QMenu *sonde3 = menu(wen, nullptr, "sonde3", tr("即时音效"));
    buildSoundEffectMenu(sonde3, cues);
    m_contest.setSoundActions(QList<QAction *>{stop} + sonde3->actions());
    // The caption is the mute state itself (the cue player compares and saves it), so it
    // stays as it is in either language.
    QAction *mute = item(wen, "jingying", QStringLiteral("静音"), nullptr, [&cues] { cues.toggleMute(); });
    bindMuteAction(cues, mute);
    wen->addSeparator();
    item(wen, "guangfang", tr("官方网站"), nullptr,
         [this] { openSite(m_contest.homePageAddress()); });
    // The same words in both languages, so the host finds the way back.
    item(wen, "yingwenzhongwen", QStringLiteral("English / 中文"), nullptr,
         [this] { switchLanguage(); });
    item(wen, "gusb", tr("关闭"), nullptr, [this] { requestClose(); });

    QMenu *chti = menu(nullptr, bar, "chti", tr("随机选择"));
    item(chti, "RNDS", tr("文字题随机选题"), "Ctrl+R", nullptr);
    QAction *lots = item(chti, "chongjiag", tr("抽签"), "Ctrl+K", [this] { showLotDrawScreen(); });
    // K on a question page asks for the lot drawing as the menu item does.
    connect(&m_contest.show(), &Show::lotDrawRequested, lots, &QAction::trigger);
}

void MainScreen::switchLanguage()
{
    // Every screen is built in the language chosen at start, so the change waits for the
    // next start rather than leaving half the windows in the old language.
    // Chosen twice before a restart: back to what it was.
    const QString folder = m_contest.dir().root();
    // A saved choice counts before the running language. With Chinese running and nothing saved,
    // the first call saves English; a second call finds English pending and saves Chinese again.
    const Language pending = savedLanguage(folder).value_or(currentLanguage());
    const Language next = pending == Language::English ? Language::Chinese : Language::English;
    // On failure only the error is shown; returning here keeps the host from also being told that
    // the next start will use the other language.
    if (!saveLanguage(folder, next)) {
        m_contest.prompter().message(this, tr("无法保存语言设置：%1")
                                               .arg(QDir::toNativeSeparators(
                                                   folder + QStringLiteral("/data/language.txt"))));
        return;
    }
    m_contest.prompter().message(this, next == Language::English
                                           ? tr("下次启动时界面将使用英文（English）。")
                                           : tr("下次启动时界面将使用中文。"));
}

void MainScreen::addSampleQuestionsItem(const QString &sampleFolder)
{
    // A second call adds nothing, so the entry keeps the sample folder given by the first.
    if (findChild<QAction *>(QStringLiteral("zairushilitiku")))
        return;
    // insertAction does not take ownership, so the menu is made the parent here and deletes the
    // action with itself.
    QAction *a = new QAction(tr("载入示例题库"), m_mainMenu);
    a->setObjectName(QStringLiteral("zairushilitiku"));
    m_mainMenu->insertAction(m_sampleAnchor, a);
    connect(a, &QAction::triggered, this,
            [this, sampleFolder] { loadSampleQuestions(sampleFolder); });
}

QStringList MainScreen::loadSampleQuestions(const QString &sampleFolder)
{
    QStringList failed;
    const QStringList added = copyMissingFiles(sampleFolder, m_contest.dir().root(), &failed);
    // The message has two independent parts. Files added and files failed are both listed, with a
    // blank line between; the "nothing to add" text appears only when both lists are empty, so a
    // total failure is never reported as complete.
    QString text;
    if (!added.isEmpty())
        text = tr("已载入示例题：\n") + added.join(QLatin1Char('\n'));
    else if (failed.isEmpty())
        text = tr("示例题都已在安装目录中，没有添加文件。");
    if (!failed.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + tr("无法复制：\n") +
                failed.join(QLatin1Char('\n'));
    // The copied files may include text banks, so the menu is brought up to date before the host
    // is told.
    fillBankMenu();
    m_contest.prompter().message(this, text);
    return added;
}

void MainScreen::fillBankMenu()
{
    const QStringList &files = m_file1->refresh(m_contest.dir());
    // k counts files from 1 while m_wuke counts from 0. Starting with one entry and three files, k
    // = 1 reuses the entry and k = 2 and 3 each append one; a later call with the same three files
    // appends none.
    for (int k = 1; k <= files.size(); ++k) {
        if (k > 1 && k - 1 >= m_wuke.size()) {
            QAction *a = m_bankMenu->addAction(QString());
            a->setObjectName(QStringLiteral("wuke"));
            // Read before the append, so the index equals the position the entry is about to take.
            // The entries share one object name, and this property tells them apart.
            a->setProperty("index", int(m_wuke.size()));
            m_wuke.append(a);
        }
        // Item k - 1 shows file k: "无" is replaced by the first bank.
        m_wuke[k - 1]->setText(files[k - 1]);
        m_wuke[k - 1]->setVisible(true);
    }
}

void MainScreen::restoreTileFont()
{
    // Each file only when it exists; the design font stays otherwise.
    const InstallDir &dir = m_contest.dir();
    QFont f = m_command1->templateButton()->font();
    if (auto name = readSettingsFile(dir.path(QStringLiteral("data/fontname.txt"))))
        f.setFamily(name->trimmed());
    // Two tests in a row: the file must exist and its text must parse, or the slant stays as it
    // was. Weight below works the same way.
    if (auto italic = readSettingsFile(dir.path(QStringLiteral("data/FontItalic.txt"))))
        if (auto v = parseBoolean(*italic))
            f.setItalic(*v);
    // Qt accepts only point sizes above zero, so a file with 0, a negative number or unreadable
    // text leaves the size unchanged.
    if (auto size = readSettingsFile(dir.path(QStringLiteral("data/FontSize.txt"))))
        if (auto v = parseSize(*size); v && *v > 0)
            f.setPointSizeF(*v);
    if (auto bold = readSettingsFile(dir.path(QStringLiteral("data/FontBold.txt"))))
        if (auto v = parseBoolean(*bold))
            f.setBold(*v);
    m_command1->setFont(f, ButtonArray::Size - 1);
}

// May be called before startUp, since start() there uses whatever interval the timer holds.
void MainScreen::setStartupDelay(int ms) { m_timer1->setInterval(ms); }

void MainScreen::startUp()
{
    // Maximised where it starts (filling the screen even where no window manager maximises
    // it), or full screen on the audience's screen while the console is on.
    m_contest.stage().present(this, Stage::Role::Audience, Stage::View::Board);
    m_timer1->start();
}

void MainScreen::startupTick()
{
    m_contest.cues().playCue(QStringLiteral("打开.wav"));
    showKindPicker();
    // The timer is not single-shot, and left running it would reopen the picker over whatever view
    // the host had chosen. Stopping it before the signal also means that a listener finds start-up
    // finished.
    m_timer1->stop();
    emit startupFinished();
}

// A canvas 1024 pixels wide gives 15360.
int MainScreen::scaleWidth() const { return m_canvas->width() * kTwipsPerPixel; }
int MainScreen::scaleHeight() const { return m_canvas->height() * kTwipsPerPixel; }

void MainScreen::showKindPicker()
{
    // The arrays are hidden over their whole range, or resizeEvent would still find the former
    // view showing and lay it out again beside the picker.
    for (ButtonArray *a : {m_command1.get(), m_command2.get(), m_command6.get(), m_command7.get(),
                           m_command8.get()})
        a->hideRange(0, kLastWalked);
    int h = scaleHeight() / 6;
    if (h < 0)
        h = 300;
    // Keeps the pictures 3.5 times as wide as high. The product is taken in 64 bits, as it could
    // exceed an int before the division.
    const int w = int(qint64(h) * 5250 / 1500);
    // Centred on the outer width of the window, as the pictures always were.
    const int windowWidth = frameGeometry().width() * kTwipsPerPixel;
    const int left = (windowWidth - w) / 2;
    // The height is split into six rows: one free above, four pictures, one free below. A canvas
    // 720 pixels high is 10800 twips, so h is 1800 and w 6300: pictures of 420x120 pixels with
    // tops at 120, 240, 360 and 480. In a window 1280 pixels wide, left is 6450 twips, or 430
    // pixels.
    for (int i = 0; i < 4; ++i) {
        const int top = (i + 1) * h;
        m_kind[i]->setGeometry(left / kTwipsPerPixel, top / kTwipsPerPixel, w / kTwipsPerPixel,
                               h / kTwipsPerPixel);
        m_kind[i]->show();
    }
    setWindowTitle(tr("Quizmara  -  主画面"));
}

// showKindPicker shows the four pictures together, so the first one speaks for all. isHidden reads
// the picture's own state and does not turn true merely because the window itself is not on
// screen.
bool MainScreen::kindPickerShowing() const { return !m_kind[0]->isHidden(); }

void MainScreen::kindPickerClicked(int picture)
{
    FolderListing *listing[4] = {m_file1, m_file2, m_file3, m_file4};
    // Must come before the array is indexed, since the function is public and takes any number.
    if (picture < 0 || picture > 3)
        return;
    // Listed afresh on each click, so files added while the program runs count at once. With an
    // empty folder the cue sounds and the picker stays open.
    if (listing[picture]->refresh(m_contest.dir()).isEmpty()) {
        m_command5->click();
        return;
    }
    // The file boards count without the text kind, hence the minus one: picture 2, media, becomes
    // FileKind(1).
    if (picture == 0)
        BankList::of(m_contest).showBankList();
    else
        FileBoards::of(m_contest).showBoard(FileKind(picture - 1));
}

void MainScreen::setLoadingLabelVisible(bool visible)
{
    m_label1->setVisible(visible);
    // The label was made before other children of the canvas, which would otherwise cover it.
    if (visible)
        m_label1->raise();
}

QString MainScreen::artworkCacheFolder() const
{
    return m_contest.dir().path(QStringLiteral("data/artwork-cache"));
}

QImage MainScreen::backgroundPicture()
{
    if (m_contest.hasSettings()) {
        const QImage picture = m_contest.settings().backgroundPicture();
        return picture.cacheKey() == builtinPicture(Artwork::MainBackground).cacheKey()
                   ? QImage()
                   : picture;
    }
    // Until the settings screen is made (not at start: it is costly to build), the host's
    // picture file is read here as that screen reads it.
    // No file, no picture: asking the reader would load every image-format plugin first.
    if (!m_startBackgroundRead) {
        const QString file = m_contest.dir().path(QStringLiteral("image/主背景图.jpg"));
        if (QFileInfo::exists(file))
            m_startBackground = loadPictureByContent(file);
        m_startBackgroundRead = true;
    }
    return m_startBackground;
}

void MainScreen::updateBackground()
{
    auto *canvas = static_cast<Canvas *>(m_canvas);
    const QImage picture = backgroundPicture();
    // The built-in picture is drawn at the window's size, once per size and kept.
    if (picture.isNull()) {
        const QString folder = artworkCacheFolder();
        canvas->setRenderer([folder](const QSize &size) {
            return cachedArtwork(Artwork::MainBackground, size, folder);
        });
    } else {
        canvas->setPicture(picture);
    }
}

void MainScreen::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The first resize reads every settings file, without making the settings screen.
    if (!m_contest.show().settingsLoaded()) {
        m_contest.show().settings();
        setLoadingLabelVisible(false);
    }
    updateBackground();
    if (m_command1->firstShowing())
        TextBoard::of(m_contest).layoutBoard();
    if (m_command2->firstShowing())
        BankList::of(m_contest).showBankList();
    if (m_command6->firstShowing())
        FileBoards::of(m_contest).showBoard(FileKind::Picture);
    if (m_command7->firstShowing())
        FileBoards::of(m_contest).showBoard(FileKind::Media);
    if (m_command8->firstShowing())
        FileBoards::of(m_contest).showBoard(FileKind::Custom);
    if (kindPickerShowing())
        showKindPicker();
}

bool MainScreen::confirmClose()
{
    if (!m_contest.prompter().question(this, tr("是否关闭软件")))
        return false;
    // Set before anything is closed, so that a close event reaching this window from here on is
    // accepted without asking a second time.
    m_closing = true;
    m_contest.show().setClosing();
    // Ends the program at once: nothing further is saved.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // This window is left out because the caller sees to it: requestClose calls close() next,
        // and closeEvent accepts the event it is handling.
        if (w != this)
            w->close();
    }
    // quit() returns here; the program ends once control is back in the event loop, so the callers
    // still finish their work.
    QCoreApplication::quit();
    return true;
}

bool MainScreen::requestClose()
{
    if (!confirmClose())
        return false;
    // Leads to closeEvent, which finds m_closing set and accepts without a question.
    close();
    return true;
}

void MainScreen::closeEvent(QCloseEvent *event)
{
    // When the host closes the window directly, m_closing is still false and the question is asked
    // here. A refusal ignores the event and the window stays open.
    if (m_closing || confirmClose())
        event->accept();
    else
        event->ignore();
}

void MainScreen::openSite(const QString &address)
{
    if (!m_contest.shell().openUrl(address))
        m_contest.cues().playCue(QStringLiteral("惊讶.wav"));
}

void MainScreen::showSettingsScreen()
{
    SettingsScreen &s = m_contest.settings();
    // With the host's console on, the settings open on its screen, not the audience's.
    m_contest.stage().present(&s, Stage::Role::Host);
    if (s.windowHandle() && windowHandle())
        s.windowHandle()->setTransientParent(windowHandle());
}

RollCallScreen *MainScreen::rollCallScreen() const
{
    // Null once the check has been closed and deleted, because m_rollCall is a QPointer.
    // PadBuzzers relies on that to decide where a button press goes.
    return m_rollCall;
}

void MainScreen::showRollCall()
{
    if (!m_rollCall) {
        m_rollCall = new RollCallScreen(m_contest.show().buzzers(), m_contest.clock(),
                                        m_contest.prompter().dialogParentFor(this));
        m_rollCall->setAttribute(Qt::WA_DeleteOnClose);
    }
    // The pads are listened to from now on, so that their buttons can be taught.
    PadBuzzers::of(m_contest).start();
    m_contest.stage().present(m_rollCall, Stage::Role::Host);
}

void MainScreen::showLotDrawScreen()
{
    // A closed lot window is gone: each opening starts from its design state and the
    // saved settings, not from the last number drawn.
    if (!m_lotDraw) {
        m_lotDraw = new LotDrawScreen(m_contest, this);
        m_lotDraw->setAttribute(Qt::WA_DeleteOnClose);
    }
    // The room watches the draw: on the audience's screen while the console is on.
    m_contest.stage().present(m_lotDraw, Stage::Role::Audience, Stage::View::Lots,
                              Qt::WindowNoState);
}
