#include "app/presenterconsole.h"

#include "app/listview.h"

#include "app/mainscreen.h"
#include "app/phonepanel.h"
#include "app/scoreboard.h"
#include "app/textboard.h"
#include "app/tileclick.h"
#include "app/widgets.h"
#include "common/pictures.h"
#include "common/textfile.h"
#include "page/pagetext.h"
#include "page/questionpage.h"
#include "questions/questiontable.h"
#include "setup/settingsscreen.h"
#include "show/boardstate.h"
#include "show/buzzers.h"
#include "show/cueplayer.h"
#include "show/question.h"
#include "show/scores.h"
#include "show/settings.h"
#include "stage/contest.h"
#include "stage/screens.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace
{

const char *const kSwitchFile = "data/presenter.txt";

QLabel *textLabel(QWidget *parent, const char *name, int points, bool bold = false)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f = l->font();
    f.setPointSize(points);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// The question of tile n, as the page shows it.
QString tileQuestion(Contest &contest, int n)
{
    const qint64 row = contest.show().tileRow(n);
    return row < 0 || row > INT_MAX ? QString() : rowPageText(contest.show().bankTable(), int(row));
}

QString pressOrder(const OpenQuestion &question)
{
    QString order;
    for (const OpenQuestion::Press &p : question.presses()) {
        if (p.outcome == OpenQuestion::Outcome::Ignored)
            continue;
        QString press = QCoreApplication::translate("PresenterConsole", "%1 %2 毫秒")
                            .arg(question.stationName(p.station))
                            .arg(p.msFromOpen);
        if (p.networkAnomaly)
            press = QCoreApplication::translate("PresenterConsole", "%1（网络异常）").arg(press);
        order = order.isEmpty()
                    ? press
                    : QCoreApplication::translate("PresenterConsole", "%1，%2").arg(order, press);
    }
    return order;
}

} // namespace

// --- The console --------------------------------------------------------------------------

PresenterConsole::PresenterConsole(Contest &contest, MainScreen &main)
    : QWidget(&main, Qt::Window), m_contest(contest), m_main(main)
{
    setObjectName(QStringLiteral("presenterConsole"));
    setWindowTitle(tr("主持人控制台"));
    setFocusPolicy(Qt::StrongFocus);

    // Read from a podium: the question and its answer large, the state larger still.
    m_questionLabel = textLabel(this, "consoleQuestion", 22);
    m_answerLabel = textLabel(this, "consoleAnswer", 26, true);
    QPalette red = m_answerLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xc0, 0, 0));
    m_answerLabel->setPalette(red);
    m_nextLabel = textLabel(this, "consoleNext", 13);
    m_countdownLabel = textLabel(this, "consoleCountdown", 40, true);
    // One line, never squeezed under the picture beside it.
    m_countdownLabel->setWordWrap(false);
    m_countdownLabel->setMinimumHeight(m_countdownLabel->fontMetrics().height());
    m_buzzLabel = textLabel(this, "consoleBuzz", 18, true);
    m_cueLabel = textLabel(this, "consoleCue", 12);
    m_onAirLabel = textLabel(this, "consoleCurtain", 20, true);
    m_typedLabel = textLabel(this, "consoleTyped", 14);
    m_noteLabel = textLabel(this, "consoleTileNote", 14, true);
    m_scoresLabel = textLabel(this, "consoleScores", 14);
    m_banner = textLabel(this, "consoleBanner", 26, true);
    m_banner->setAlignment(Qt::AlignCenter);
    m_banner->setAutoFillBackground(true);
    QPalette banner = m_banner->palette();
    banner.setColor(QPalette::Window, QColor(0xc0, 0, 0));
    banner.setColor(QPalette::WindowText, Qt::white);
    m_banner->setPalette(banner);
    m_banner->setText(tr("观众屏幕已断开"));
    m_banner->hide();
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("consolePreview"));
    m_preview->setFixedSize(256, 144);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background:black; border:2px solid #808080;"));

    // After the console is turned on with two screens: is the split the right way round?
    m_rolesBar = new QWidget(this);
    m_rolesBar->setObjectName(QStringLiteral("consoleRoles"));
    auto *rolesLayout = new QHBoxLayout(m_rolesBar);
    m_rolesLabel = textLabel(m_rolesBar, "consoleRolesText", 16, true);
    rolesLayout->addWidget(m_rolesLabel, 1);
    auto *confirm = new QPushButton(tr("确认"), m_rolesBar);
    confirm->setObjectName(QStringLiteral("consoleRolesConfirm"));
    confirm->setFocusPolicy(Qt::NoFocus);
    connect(confirm, &QPushButton::clicked, m_rolesBar, &QWidget::hide);
    auto *swap = new QPushButton(tr("交换屏幕"), m_rolesBar);
    swap->setObjectName(QStringLiteral("consoleRolesSwap"));
    swap->setFocusPolicy(Qt::NoFocus);
    connect(swap, &QPushButton::clicked, this, [this] {
        m_contest.stage().swapRoles();
        m_contest.stage().announceRoles();
    });
    rolesLayout->addWidget(confirm);
    rolesLayout->addWidget(swap);
    m_rolesBar->hide();

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("consolePicture"));
    m_picture->setFixedSize(320, 200);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->hide();
    m_fileBoard = textLabel(this, "consoleFileBoard", 13);
    m_fileBoard->hide();

    auto *left = new QVBoxLayout;
    left->addWidget(m_questionLabel, 3);
    left->addWidget(m_picture);
    left->addWidget(m_answerLabel);
    left->addWidget(m_nextLabel, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(m_onAirLabel);
    right->addWidget(m_preview);
    right->addWidget(m_countdownLabel);
    right->addWidget(m_buzzLabel);
    m_boardGrid = new QGridLayout;
    m_boardGrid->setSpacing(2);
    right->addLayout(m_boardGrid);
    right->addWidget(m_fileBoard);
    right->addWidget(m_scoresLabel);
    right->addWidget(m_cueLabel);
    right->addWidget(m_typedLabel);
    right->addWidget(m_noteLabel);
    right->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 3);
    top->addLayout(right, 2);

    auto *controls = new QHBoxLayout;
    controls->addWidget(button("consoleReveal", tr("答案 (A)"), &PresenterConsole::reveal));
    controls->addWidget(button("consoleArm", tr("准备抢答 (Q)"), &PresenterConsole::armBuzzIn));
    controls->addWidget(
        button("consoleCountdownButton", tr("计时 (T)"), &PresenterConsole::countdownClick));
    controls->addWidget(button("consoleClose", tr("关闭题目 (C)"), &PresenterConsole::closePage));
    QPushButton *black = button("consoleBlackout", tr("黑屏 (B)"), nullptr);
    connect(black, &QPushButton::clicked, this, [this] { toggleCurtain(Curtain::Black); });
    controls->addWidget(black);
    QPushButton *hold = button("consoleHold", tr("定格 (H)"), nullptr);
    connect(hold, &QPushButton::clicked, this, [this] { toggleCurtain(Curtain::Hold); });
    controls->addWidget(hold);

    // The points of the buzz-in's winner, while scores are on.
    m_scoreButtons = new QWidget(this);
    auto *scoreRow = new QHBoxLayout(m_scoreButtons);
    scoreRow->setContentsMargins(0, 0, 0, 0);
    for (auto [name, caption, key] :
         {std::tuple{"consoleAward", tr("加分 (+)"), int(Qt::Key_Plus)},
          {"consoleDeduct", tr("扣分 (-)"), int(Qt::Key_Minus)},
          {"consoleUndo", tr("撤销 (Ctrl+Z)"), int(Qt::ControlModifier | Qt::Key_Z)}}) {
        QPushButton *b = button(name, caption, nullptr);
        connect(b, &QPushButton::clicked, this, [this, key = key] { scoreKey(key); });
        scoreRow->addWidget(b);
    }
    controls->addWidget(m_scoreButtons);

    // The jobs of a show besides the questions: banks, the other boards, the scoreboard,
    // the phones' join window, the report, the settings.
    m_banks = new QListWidget(this);
    m_banks->setObjectName(QStringLiteral("consoleBanks"));
    m_banks->setFocusPolicy(Qt::NoFocus);
    m_banks->setMaximumHeight(110);
    connect(m_banks, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { chooseBank(item->text()); });
    right->insertWidget(right->count() - 1, m_banks);
    auto *jobs = new QHBoxLayout;
    auto job = [&](const char *objectName, const QString &caption, std::function<void()> run) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(objectName));
        b->setFocusPolicy(Qt::NoFocus);
        b->setText(QString(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
        connect(b, &QToolButton::clicked, this, std::move(run));
        jobs->addWidget(b);
    };
    job("consolePictures", tr("看图答题"), [this] { triggerMain("picte"); });
    job("consoleMedia", tr("听看答题"), [this] { triggerMain("SAMK"); });
    job("consoleCustom", tr("自定义题目"), [this] { triggerMain("sjhiu"); });
    job("consoleScoreboard", tr("比分 开/关"), [this] { toggleScoreboard(); });
    job("consolePhones", tr("手机加入 开/关"), [this] { togglePhoneWindow(); });
    job("consoleReport", tr("比赛报告"), [this] { triggerMain("bisaibaogao"); });
    job("consoleSettings", tr("参数设置"), [this] { triggerMain("scdtb"); });
    jobs->addStretch(1);

    // The main menu's own items: the sound effects, the stop, the mute, the pick, the lots.
    auto *menuItems = new QHBoxLayout;
    auto addItem = [&](const char *name, const char *objectName, const QString &caption) {
        auto *a = m_main.findChild<QAction *>(QLatin1String(name));
        if (!a)
            return;
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(objectName));
        b->setFocusPolicy(Qt::NoFocus);
        b->setText(caption);
        connect(b, &QToolButton::clicked, a, &QAction::trigger);
        menuItems->addWidget(b);
    };
    addItem("saet5", "consoleStopSound", tr("停止声音 (S)"));
    addItem("jingying", "consoleMute", tr("静音 (M)"));
    addItem("RNDS", "consolePick", tr("随机选题 (R)"));
    addItem("chongjiag", "consoleLots", tr("抽签 (K)"));
    auto *stage = new QCheckBox(tr("舞台样式"), this);
    stage->setObjectName(QStringLiteral("consoleStageLook"));
    stage->setFocusPolicy(Qt::NoFocus);
    stage->setToolTip(
        tr("题目页：题目放到最大，角上大号倒计时，揭晓时标出正确选项（下一题起生效）"));
    stage->setChecked(m_contest.show().stageLook());
    connect(stage, &QCheckBox::toggled, this,
            [this](bool on) { m_contest.show().setStageLook(on, true); });
    menuItems->addWidget(stage);
    m_screens = new QComboBox(this);
    m_screens->setObjectName(QStringLiteral("consoleAudienceScreen"));
    m_screens->setFocusPolicy(Qt::NoFocus);
    connect(m_screens, &QComboBox::activated, this, &PresenterConsole::chooseAudienceScreen);
    menuItems->addWidget(m_screens);
    auto *effects = new QToolButton(this);
    effects->setObjectName(QStringLiteral("consoleEffects"));
    effects->setFocusPolicy(Qt::NoFocus);
    effects->setText(tr("即时音效"));
    effects->setPopupMode(QToolButton::InstantPopup);
    effects->setToolButtonStyle(Qt::ToolButtonTextOnly);
    effects->setMinimumWidth(effects->sizeHint().width() + 16);
    for (QAction *a : m_contest.soundActions())
        effects->addAction(a);
    menuItems->addWidget(effects);
    menuItems->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    // The main screen's menus, here: the audience's windows show none while the console is on.
    if (QMenuBar *mainMenus = m_main.menuBar()) {
        auto *menus = new QMenuBar(this);
        menus->setObjectName(QStringLiteral("consoleMenus"));
        for (QAction *a : mainMenus->actions())
            menus->addAction(a);
        layout->setMenuBar(menus);
    }
    layout->addWidget(m_banner);
    layout->addWidget(m_rolesBar);
    layout->addLayout(top, 1);
    layout->addLayout(controls);
    layout->addLayout(menuItems);
    layout->addLayout(jobs);

    Show &show = m_contest.show();
    connect(&show, &Show::questionOpened, this, [this](OpenQuestion *q) {
        watch(q);
        refresh();
    });
    connect(&show, &Show::curtainChanged, this, &PresenterConsole::refresh);
    connect(&show, &Show::tileOpened, this,
            [this](const QString &kind, int number, int, const QString &question) {
                m_openKind = kind;
                m_openNumber = number;
                m_openName = question;
                refresh();
            });
    connect(&show, &Show::bankChanged, this, &PresenterConsole::rebuildBoard);
    connect(&show, &Show::bankFolderChanged, this, &PresenterConsole::refreshBanks);
    connect(&show.scores(), &Scores::changed, this, &PresenterConsole::refresh);
    connect(&show.scores(), &Scores::restored, this, &PresenterConsole::refresh);
    connect(&show.scores(), &Scores::setupChanged, this, &PresenterConsole::refresh);
    connect(&show.board(), &BoardState::captionChanged, this, &PresenterConsole::refresh);
    connect(&show.cues(), &CuePlayer::cuePlayed, this, [this](const QString &file, bool looped) {
        m_lastCue = looped ? tr("%1（循环）").arg(file) : file;
        refresh();
    });
    Stage &screens = m_contest.stage();
    connect(&screens, &Stage::changed, this, [this] {
        refreshScreens();
        refresh();
        // The picture follows at once, once per turn of the event loop.
        if (!m_previewDue) {
            m_previewDue = true;
            QTimer::singleShot(0, this, &PresenterConsole::refreshPreview);
        }
    });
    // B and H work on the main screen as well while the console is on.
    for (auto [key, which] : {std::pair{Qt::Key_B, Curtain::Black}, {Qt::Key_H, Curtain::Hold}}) {
        auto *a = new QAction(this);
        a->setShortcut(QKeySequence(key));
        a->setShortcutContext(Qt::WindowShortcut);
        // Clang before 16 cannot capture a structured binding: copy it.
        const Curtain curtain = which;
        connect(a, &QAction::triggered, this, [this, curtain] { toggleCurtain(curtain); });
        m_main.addAction(a);
    }
    // What the audience sees, twice a second.
    m_previewTimer = new QTimer(this);
    m_previewTimer->setInterval(500);
    connect(m_previewTimer, &QTimer::timeout, this, &PresenterConsole::refreshPreview);
    m_previewTimer->start();

    show.setPresenterConsole(true);
    m_contest.prompter().dialogParent = [this](QWidget *) { return this; };
    watch(show.openQuestion());
    rebuildBoard();
    refreshScreens();
    refreshBanks();
    resize(1000, 700);
}

PresenterConsole::~PresenterConsole()
{
    m_contest.show().setPresenterConsole(false);
    m_contest.prompter().dialogParent = nullptr;
}

PresenterConsole *PresenterConsole::of(Contest &contest)
{
    return contest.mainScreen().findChild<PresenterConsole *>(QString(),
                                                              Qt::FindDirectChildrenOnly);
}

bool PresenterConsole::savedOn(Contest &contest)
{
    const auto text = readSettingsFile(contest.dir().path(QString::fromLatin1(kSwitchFile)));
    return text && text->trimmed() == QLatin1String("1");
}

void PresenterConsole::setOn(Contest &contest, bool on, bool remember)
{
    if (remember)
        writeTextFile(contest.dir().path(QString::fromLatin1(kSwitchFile)),
                      on ? QStringLiteral("1") : QStringLiteral("0"));
    if (auto *item =
            contest.mainScreen().findChild<QAction *>(QStringLiteral("zhuchirenkongzhitai"))) {
        const QSignalBlocker quiet(item);
        item->setChecked(on);
    }
    Stage &stage = contest.stage();
    PresenterConsole *console = of(contest);
    if (on && !console) {
        console = new PresenterConsole(contest, contest.mainScreen());
        stage.setHostWindow(console);
        stage.setConsoleOn(true);
        stage.present(console, Stage::Role::Host);
        if (stage.split()) {
            stage.announceRoles();
            console->m_rolesBar->show();
        }
        console->refresh();
        console->refreshPreview();
    } else if (!on && console) {
        contest.show().setCurtain(Curtain::Open);
        stage.setHostWindow(nullptr);
        delete console;
        stage.setConsoleOn(false);
    }
}

void PresenterConsole::chooseAudienceScreen(int index)
{
    if (index < 0 || index >= m_screens->count())
        return;
    m_contest.stage().chooseAudienceScreen(m_screens->itemData(index).toString());
}

void PresenterConsole::refreshScreens()
{
    Stage &stage = m_contest.stage();
    const std::vector<ScreenFacts> screens =
        stage.screens ? stage.screens() : std::vector<ScreenFacts>{};
    const QString audience = stage.audienceScreen().name;
    {
        const QSignalBlocker quiet(m_screens);
        m_screens->clear();
        for (const ScreenFacts &s : screens) {
            m_screens->addItem(tr("观众屏幕：%1 %2×%3")
                                   .arg(s.name)
                                   .arg(s.geometry.width())
                                   .arg(s.geometry.height()),
                               s.name);
            if (s.name == audience)
                m_screens->setCurrentIndex(m_screens->count() - 1);
        }
    }
    const ScreenFacts host = stage.hostScreen();
    const ScreenFacts shown = stage.audienceScreen();
    m_rolesLabel->setText(tr("观众屏幕：%1 %2×%3；主持人屏幕：%4。对吗？")
                              .arg(shown.name)
                              .arg(shown.geometry.width())
                              .arg(shown.geometry.height())
                              .arg(host.name));
    m_banner->setVisible(stage.audienceLost());
    if (stage.audienceLost())
        m_rolesBar->hide();
}

bool PresenterConsole::bannerShown() const
{
    return !m_banner->isHidden();
}

bool PresenterConsole::rolesQuestionShown() const
{
    return !m_rolesBar->isHidden();
}

QImage PresenterConsole::previewImage() const
{
    return m_preview->pixmap().toImage();
}

QImage PresenterConsole::questionPicture() const
{
    return m_picture->isHidden() ? QImage() : m_picture->pixmap().toImage();
}

QString PresenterConsole::fileBoardText() const
{
    return m_fileBoard->isHidden() ? QString() : m_fileBoard->text();
}

void PresenterConsole::refreshBoardKind()
{
    // The board the audience has, whatever its kind.
    QStringList captions;
    ButtonArray *boards[] = {&m_main.pictureTiles(), &m_main.mediaTiles(), &m_main.customTiles()};
    const QString titles[] = {tr("看图答题"), tr("听看答题"), tr("自定义题目")};
    QString title;
    for (int b = 0; b < 3 && captions.isEmpty(); ++b) {
        if (!boards[b]->firstShowing())
            continue;
        title = titles[b];
        for (int k = 1; k < ButtonArray::Size; ++k) {
            const TileButton *t = boards[b]->existing(k);
            if (!t || t->isHidden())
                break;
            // The whole name: the audience's tile may show it cut short.
            const QString name = fullCaption(t);
            captions << (t->isEnabled() ? name : tr("%1（已用）").arg(name));
        }
    }
    const bool files = !captions.isEmpty();
    m_fileBoard->setText(files ? title + QLatin1Char('\n') + captions.join(QStringLiteral("  "))
                               : QString());
    m_fileBoard->setVisible(files);
    for (QLabel *tile : m_tiles)
        tile->setVisible(!files);
}

void PresenterConsole::refreshPreview()
{
    m_previewDue = false;
    refreshBoardKind();
    m_preview->setPixmap(QPixmap::fromImage(m_contest.stage().preview(m_preview->size())));
    m_onAirLabel->setText(onAirText());
}

QString PresenterConsole::onAirText() const
{
    switch (m_contest.stage().onAir()) {
    case Stage::OnAir::Page:
        return tr("观众看到：题目页");
    case Stage::OnAir::Black:
        return tr("观众看到：黑屏");
    case Stage::OnAir::Hold:
        return tr("观众看到：定格");
    case Stage::OnAir::Lost:
        return tr("观众看到：已断开");
    case Stage::OnAir::Lots:
        return tr("观众看到：抽签");
    case Stage::OnAir::Scores:
        return tr("观众看到：比分");
    case Stage::OnAir::Phones:
        return tr("观众看到：手机加入");
    case Stage::OnAir::Board:
        break;
    }
    return tr("观众看到：题板");
}

QPushButton *PresenterConsole::button(const char *name, const QString &caption,
                                      void (PresenterConsole::*slot)())
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->setFocusPolicy(Qt::NoFocus);
    if (slot)
        connect(b, &QPushButton::clicked, this, slot);
    return b;
}

void PresenterConsole::watch(OpenQuestion *question)
{
    if (m_question)
        disconnect(m_question, nullptr, this, nullptr);
    m_question = question;
    if (!question)
        return;
    for (auto signal : {&OpenQuestion::questionChanged, &OpenQuestion::countdownChanged,
                        &OpenQuestion::statusChanged, &OpenQuestion::buzzNoteChanged})
        connect(question, signal, this, &PresenterConsole::refresh);
    connect(question, &OpenQuestion::pressed, this, &PresenterConsole::refresh);
    connect(question, &OpenQuestion::closed, this, [this] {
        m_question = nullptr;
        refresh();
    });
}

void PresenterConsole::rebuildBoard()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const ShowSettings &settings = m_contest.show().settings();
    const int columns = qBound(1, settings.boardColumns(), 30);
    const int count =
        qBound(0, settings.boardColumns() * settings.boardRows(), BoardState::Size - 1);
    for (int n = 1; n <= count; ++n) {
        auto *tile = new QLabel(this);
        tile->setObjectName(QStringLiteral("consoleTile%1").arg(n));
        tile->setAlignment(Qt::AlignCenter);
        tile->setMinimumSize(26, 20);
        m_boardGrid->addWidget(tile, (n - 1) / columns, (n - 1) % columns);
        m_tiles.append(tile);
    }
    refresh();
}

QString PresenterConsole::tileCaption(int n) const
{
    return n >= 1 && n <= m_tiles.size() ? m_tiles[n - 1]->text() : QString();
}

QString PresenterConsole::questionText() const
{
    if (!m_question)
        return tr("（没有打开的题目）");
    // A picture or an audio-video question: its tile on its own board, and its file.
    if (m_question->kind() == OpenQuestion::Kind::Picture)
        return tr("第%1题（图片）：").arg(m_openNumber) + QLatin1Char('\n') + m_openName;
    if (m_question->kind() == OpenQuestion::Kind::Media)
        return tr("第%1题（音视频）：").arg(m_openNumber) + QLatin1Char('\n') + m_openName;
    QString text = tileQuestion(m_contest, m_question->tileNumber());
    if (m_question->kind() != OpenQuestion::Kind::Text || text.isEmpty())
        text = m_question->questionText();
    return tr("第%1题：").arg(m_question->tileNumber()) + QLatin1Char('\n') +
           QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString PresenterConsole::answerText() const
{
    if (!m_question)
        return QString();
    const QString answer = m_question->correctAnswer();
    const bool shown =
        m_question->answerRevealed() || m_question->questionText().contains(answerLabel());
    return (shown ? tr("正确答案：%1（观众已看到）") : tr("正确答案：%1（观众看不到）"))
        .arg(answer);
}

QString PresenterConsole::nextText() const
{
    Show &show = m_contest.show();
    const int count = int(m_tiles.size());
    const int from = m_question ? m_question->tileNumber() + 1 : 1;
    for (int n = from; n <= count; ++n) {
        if (!show.board().isUsed(n) && show.tileHasQuestion(n))
            return tr("下一题（第%1题）：%2")
                .arg(QString::number(n),
                     tileQuestion(m_contest, n)
                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    return tr("下一题：没有了");
}

QString PresenterConsole::countdownText() const
{
    return m_question ? m_question->countdownCaption() : QString();
}

QString PresenterConsole::buzzText() const
{
    if (!m_question || !m_question->statusShown() ||
        m_question->status() == OpenQuestion::Status::Hint)
        return QString();
    QString text = m_question->statusText();
    if (const auto margin = m_question->winnerMargin())
        text += QLatin1Char('\n') +
                buzzMarginText(m_question->station(), m_question->runnerUp(), *margin);
    const QString order = pressOrder(*m_question);
    if (!order.isEmpty())
        text += QLatin1Char('\n') + tr("按键顺序：%1").arg(order);
    const QString note = m_question->buzzNote();
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    return text;
}

QString PresenterConsole::lastCueText() const
{
    return m_lastCue.isEmpty() ? QString() : tr("最近音效：%1").arg(m_lastCue);
}

QString PresenterConsole::scoresText() const
{
    Scores &scores = m_contest.show().scores();
    if (!scores.enabled())
        return QString();
    QStringList lines;
    for (int station : scores.rankedStations())
        lines << tr("%1  %2分").arg(scores.setup().stationName(station)).arg(scores.total(station));
    return tr("比分：") + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

Curtain PresenterConsole::curtain() const
{
    return m_contest.show().curtain();
}

void PresenterConsole::refresh()
{
    m_questionLabel->setText(questionText());
    m_answerLabel->setText(answerText());
    m_nextLabel->setText(nextText());
    m_countdownLabel->setText(countdownText());
    m_buzzLabel->setText(buzzText());
    m_cueLabel->setText(lastCueText());
    m_scoresLabel->setText(scoresText());
    m_scoresLabel->setVisible(!m_scoresLabel->text().isEmpty());
    m_typedLabel->setText(tr("打开第几题：%1").arg(m_typed));
    m_scoreButtons->setVisible(m_contest.show().scores().enabled());
    // The open picture question's picture, small, beside its answer.
    const bool picture = m_question && m_question->kind() == OpenQuestion::Kind::Picture &&
                         m_openKind == QLatin1String("picture");
    if (picture && m_pictureName != m_openName) {
        m_pictureName = m_openName;
        const QImage image = loadPictureByContent(
            m_contest.dir().path(QStringLiteral("图片题/") + m_openName + QStringLiteral(".bmp")));
        m_picture->setPixmap(QPixmap::fromImage(
            image.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    if (!picture)
        m_pictureName.clear();
    m_picture->setVisible(picture && !m_picture->pixmap().isNull());
    refreshBoardKind();
    m_noteLabel->setText(m_tileNote);
    m_noteLabel->setVisible(!m_tileNote.isEmpty());
    m_onAirLabel->setText(onAirText());
    // Only the tiles whose state changed are restyled: a style sheet costs.
    const BoardState &board = m_contest.show().board();
    for (int n = 1; n <= m_tiles.size(); ++n) {
        QLabel *tile = m_tiles[n - 1];
        const bool used = board.isUsed(n);
        if (tile->property("used").isValid() && tile->property("used").toBool() == used)
            continue;
        tile->setProperty("used", used);
        tile->setText(used ? BoardState::usedCaption() : QString::number(n));
        tile->setStyleSheet(used ? QStringLiteral("background:#909090; color:white;")
                                 : QStringLiteral("background:#ffe14d; color:black;"));
    }
}

void PresenterConsole::openTile(int n)
{
    // A tile the board cannot open is the host's slip: say why here, and let the hall
    // hear nothing of it.
    Show &show = m_contest.show();
    m_tileNote.clear();
    if (n < 1 || n > m_tiles.size())
        m_tileNote = tr("第%1题不在题板上").arg(n);
    else if (!m_main.textTiles().firstShowing())
        m_tileNote = tr("题板没有显示，不能打开第%1题").arg(n);
    else if (show.board().isUsed(n))
        m_tileNote = tr("第%1题已经用过").arg(n);
    else if (!show.tileHasQuestion(n))
        m_tileNote = tr("第%1题没有题目").arg(n);
    if (m_tileNote.isEmpty())
        TileClick::of(m_contest).click(n);
    refresh();
}

void PresenterConsole::reveal()
{
    if (m_question)
        m_question->reveal();
}

void PresenterConsole::armBuzzIn()
{
    if (m_question && m_question->buzzKeysOn())
        m_question->armBuzzIn();
}

void PresenterConsole::countdownClick()
{
    if (m_question)
        m_question->countdownClick();
}

void PresenterConsole::closePage()
{
    if (m_question)
        m_question->requestClose();
}

bool PresenterConsole::scoreKey(int keyCombination)
{
    Show &show = m_contest.show();
    Scores &scores = show.scores();
    if (!scores.enabled())
        return false;
    switch (scoreKeyFor(keyCombination)) {
    case ScoreKey::Award:
        if (m_question)
            scores.awardWinner(*m_question, &show.bankTable());
        return true;
    case ScoreKey::Deduct:
        if (m_question)
            scores.deductWinner(*m_question, &show.bankTable());
        return true;
    case ScoreKey::Undo:
        scores.undo();
        return true;
    case ScoreKey::None:
        break;
    }
    return false;
}

QStringList PresenterConsole::bankNames() const
{
    QStringList names;
    for (int i = 0; i < m_banks->count(); ++i)
        names << m_banks->item(i)->text();
    return names;
}

void PresenterConsole::refreshBanks()
{
    const QStringList files =
        m_main.findChild<FolderListing *>(QStringLiteral("File1"))->refresh(m_contest.dir());
    m_banks->clear();
    m_banks->addItems(files);
    const QString current = m_contest.show().settings().currentBankName();
    for (int i = 0; i < m_banks->count(); ++i)
        if (m_banks->item(i)->text().compare(current, Qt::CaseInsensitive) == 0)
            m_banks->setCurrentRow(i);
}

void PresenterConsole::chooseBank(const QString &fileName)
{
    TextBoard::of(m_contest).pickBank(fileName);
    refreshBanks();
    refresh();
}

void PresenterConsole::triggerMain(const char *name)
{
    if (auto *a = m_main.findChild<QAction *>(QLatin1String(name)))
        a->trigger();
}

void PresenterConsole::toggleScoreboard()
{
    if (auto *board = m_main.findChild<Scoreboard *>(); board && board->isVisible())
        board->close();
    else if (m_contest.show().scores().enabled())
        Scoreboard::showFor(m_contest);
}

void PresenterConsole::togglePhoneWindow()
{
    if (PhonePanel *panel = PhonePanel::of(m_contest); panel && panel->isVisible())
        panel->close();
    else
        triggerMain("phonePanel");
}

void PresenterConsole::setCurtain(Curtain curtain)
{
    m_contest.show().setCurtain(curtain);
}

void PresenterConsole::toggleCurtain(Curtain curtain)
{
    m_contest.show().toggleCurtain(curtain);
}

bool PresenterConsole::event(QEvent *event)
{
    // Ctrl+Z is also the menu's stop of the sound; with scores on it takes a score back,
    // as on the page.
    if (event->type() == QEvent::ShortcutOverride && m_contest.show().scores().enabled()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (scoreKeyFor(key->keyCombination().toCombined()) != ScoreKey::None) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void PresenterConsole::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    if (scoreKey(event->keyCombination().toCombined()))
        return;
    const int key = event->key();
    // A buzzer box plugged into the host's laptop types into whichever window is active:
    // its keys buzz from here as on the page.
    if (const int station = m_contest.show().buzzers().stationForKey(key)) {
        if (m_question)
            m_question->press(station);
        return;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        if (m_typed.size() < 3)
            m_typed += QChar(key);
        refresh();
        return;
    }
    auto trigger = [this](const char *name) {
        if (auto *a = m_main.findChild<QAction *>(QLatin1String(name)))
            a->trigger();
    };
    switch (key) {
    case Qt::Key_Backspace:
        m_typed.chop(1);
        refresh();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_typed.isEmpty())
            openTile(m_typed.toInt());
        m_typed.clear();
        refresh();
        break;
    case Qt::Key_A:
        reveal();
        break;
    case Qt::Key_Q:
        armBuzzIn();
        break;
    case Qt::Key_T:
        countdownClick();
        break;
    case Qt::Key_C:
    case Qt::Key_Escape:
        closePage();
        break;
    case Qt::Key_B:
        toggleCurtain(Curtain::Black);
        break;
    case Qt::Key_H:
        toggleCurtain(Curtain::Hold);
        break;
    case Qt::Key_S:
        trigger("saet5");
        break;
    case Qt::Key_M:
        trigger("jingying");
        break;
    case Qt::Key_R:
        trigger("RNDS");
        break;
    case Qt::Key_K:
        trigger("chongjiag");
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PresenterConsole::closeEvent(QCloseEvent *event)
{
    // The program is ending (the close question was answered OK): the console goes with
    // it, and stays on for the next start.
    if (m_contest.show().closing()) {
        event->accept();
        return;
    }
    // Closing the console's window turns it off, as the menu item does.
    event->ignore();
    QMetaObject::invokeMethod(
        this, [contest = &m_contest] { PresenterConsole::setOn(*contest, false); },
        Qt::QueuedConnection);
}
