#include "app/presenterconsole.h"

#include "app/mainscreen.h"
#include "app/tileclick.h"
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
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace
{

const char *const kSwitchFile = "data/presenter.txt";
// The name of the screen the audience sees (the projector).
const char *const kScreenFile = "data/audiencescreen.txt";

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

QString pressOrder(const std::vector<OpenQuestion::Press> &presses)
{
    QString order;
    for (const OpenQuestion::Press &p : presses) {
        if (p.outcome == OpenQuestion::Outcome::Ignored)
            continue;
        const QString press = QCoreApplication::translate("PresenterConsole", "%1号台 %2 毫秒")
                                  .arg(p.station)
                                  .arg(p.msFromOpen);
        order = order.isEmpty()
                    ? press
                    : QCoreApplication::translate("PresenterConsole", "%1，%2").arg(order, press);
    }
    return order;
}

} // namespace

// --- The curtain ------------------------------------------------------------------------

AudienceCurtain::AudienceCurtain(Contest &contest)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_contest(contest)
{
    setObjectName(QStringLiteral("audienceCurtain"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

QString AudienceCurtain::title() const
{
    const QString bank = m_contest.show().settings().currentBankName();
    return bank.isEmpty() ? tr("知识竞赛") : QFileInfo(bank).completeBaseName();
}

void AudienceCurtain::cover(Curtain curtain, const QRect &screenGeometry)
{
    m_curtain = curtain;
    if (curtain == Curtain::Open) {
        hide();
        return;
    }
    setGeometry(screenGeometry);
    show();
    raise();
    update();
    repaint();
}

void AudienceCurtain::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_curtain != Curtain::Hold)
        return;
    const QImage background = m_contest.settings().backgroundPicture();
    if (!background.isNull())
        p.drawImage(rect(), background);
    QFont f = font();
    f.setPixelSize(qMax(24, height() / 9));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xff, 0xe1, 0x4d));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, title());
}

// --- The console --------------------------------------------------------------------------

PresenterConsole::PresenterConsole(Contest &contest, MainScreen &main)
    : QWidget(&main, Qt::Window), m_contest(contest), m_main(main),
      m_curtain(new AudienceCurtain(contest))
{
    setObjectName(QStringLiteral("presenterConsole"));
    setWindowTitle(tr("主持人控制台"));
    setFocusPolicy(Qt::StrongFocus);

    m_questionLabel = textLabel(this, "consoleQuestion", 14);
    m_answerLabel = textLabel(this, "consoleAnswer", 18, true);
    QPalette red = m_answerLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xc0, 0, 0));
    m_answerLabel->setPalette(red);
    m_nextLabel = textLabel(this, "consoleNext", 11);
    m_countdownLabel = textLabel(this, "consoleCountdown", 44, true);
    m_buzzLabel = textLabel(this, "consoleBuzz", 14, true);
    m_cueLabel = textLabel(this, "consoleCue", 11);
    m_curtainLabel = textLabel(this, "consoleCurtain", 12, true);
    m_typedLabel = textLabel(this, "consoleTyped", 12);
    m_scoresLabel = textLabel(this, "consoleScores", 12);

    auto *left = new QVBoxLayout;
    left->addWidget(m_questionLabel, 3);
    left->addWidget(m_answerLabel);
    left->addWidget(m_nextLabel, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(m_countdownLabel);
    right->addWidget(m_buzzLabel);
    m_boardGrid = new QGridLayout;
    m_boardGrid->setSpacing(2);
    right->addLayout(m_boardGrid);
    right->addWidget(m_scoresLabel);
    right->addWidget(m_cueLabel);
    right->addWidget(m_curtainLabel);
    right->addWidget(m_typedLabel);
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
    for (QAction *a : m_contest.soundActions())
        effects->addAction(a);
    menuItems->addWidget(effects);
    menuItems->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(controls);
    layout->addLayout(menuItems);

    Show &show = m_contest.show();
    connect(&show, &Show::questionOpened, this, [this](OpenQuestion *q) {
        watch(q);
        refresh();
    });
    connect(&show, &Show::curtainRequested, this,
            [this](int which) { toggleCurtain(which == 1 ? Curtain::Black : Curtain::Hold); });
    connect(&show, &Show::bankChanged, this, &PresenterConsole::rebuildBoard);
    connect(&show.scores(), &Scores::changed, this, &PresenterConsole::refresh);
    connect(&show.scores(), &Scores::restored, this, &PresenterConsole::refresh);
    connect(&show.scores(), &Scores::setupChanged, this, &PresenterConsole::refresh);
    connect(&show.board(), &BoardState::captionChanged, this, &PresenterConsole::refresh);
    connect(&show.cues(), &CuePlayer::cuePlayed, this, [this](const QString &file, bool looped) {
        m_lastCue = looped ? tr("%1（循环）").arg(file) : file;
        refresh();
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
    show.setPresenterConsole(true);
    m_contest.prompter().dialogParent = [this](QWidget *) { return this; };
    watch(show.openQuestion());
    rebuildBoard();
    resize(1000, 700);
}

PresenterConsole::~PresenterConsole()
{
    m_contest.show().setPresenterConsole(false);
    m_contest.prompter().dialogParent = nullptr;
    delete m_curtain;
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
    PresenterConsole *console = of(contest);
    if (on && !console) {
        console = new PresenterConsole(contest, contest.mainScreen());
        console->show();
        console->placeWindows();
    } else if (!on && console) {
        console->setCurtain(Curtain::Open);
        const bool wasFullScreen = console->m_audienceFullScreen;
        delete console;
        if (wasFullScreen)
            contest.mainScreen().showMaximized();
    }
}

QScreen *PresenterConsole::audienceScreen() const
{
    const auto saved = readSettingsFile(m_contest.dir().path(QString::fromLatin1(kScreenFile)));
    for (QScreen *s : QGuiApplication::screens()) {
        if (saved && s->name() == saved->trimmed())
            return s;
    }
    return m_main.screen();
}

void PresenterConsole::chooseAudienceScreen(int index)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size())
        return;
    writeTextFile(m_contest.dir().path(QString::fromLatin1(kScreenFile)), screens[index]->name());
    placeWindows();
}

void PresenterConsole::placeWindows()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *audience = audienceScreen();
    {
        const QSignalBlocker quiet(m_screens);
        m_screens->clear();
        for (int i = 0; i < screens.size(); ++i) {
            const QRect g = screens[i]->geometry();
            m_screens->addItem(
                tr("观众屏幕：%1 %2×%3").arg(screens[i]->name()).arg(g.width()).arg(g.height()));
            if (screens[i] == audience)
                m_screens->setCurrentIndex(i);
        }
    }
    // With one screen nothing moves: the console is a window the host places.
    if (screens.size() < 2 || !audience)
        return;
    // The audience's window full screen on its screen, the console on another.
    m_main.setGeometry(audience->geometry());
    m_main.showFullScreen();
    m_audienceFullScreen = true;
    for (QScreen *s : screens) {
        if (s != audience) {
            setGeometry(s->availableGeometry());
            break;
        }
    }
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

QuestionPage *PresenterConsole::page() const
{
    return m_question ? qobject_cast<QuestionPage *>(m_question->parent()) : nullptr;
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
    const QString order = pressOrder(m_question->presses());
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
    return m_curtain->curtain();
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
    const Curtain c = curtain();
    m_curtainLabel->setText(c == Curtain::Black  ? tr("观众屏幕：黑屏")
                            : c == Curtain::Hold ? tr("观众屏幕：定格")
                                                 : tr("观众屏幕：正常"));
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
    TileClick::of(m_contest).click(n);
    activateWindow();
}

void PresenterConsole::reveal()
{
    if (QuestionPage *p = page())
        p->revealAnswer();
}

void PresenterConsole::armBuzzIn()
{
    if (QuestionPage *p = page(); p && !p->buzzButton()->isHidden())
        p->armBuzzIn();
}

void PresenterConsole::countdownClick()
{
    if (QuestionPage *p = page())
        p->countdownClick();
}

void PresenterConsole::closePage()
{
    if (QuestionPage *p = page())
        p->closePage();
}

void PresenterConsole::setCurtain(Curtain curtain)
{
    QScreen *screen = audienceScreen();
    m_curtain->cover(curtain, screen ? screen->geometry() : m_main.frameGeometry());
    refresh();
}

void PresenterConsole::toggleCurtain(Curtain curtain)
{
    setCurtain(this->curtain() == curtain ? Curtain::Open : curtain);
}

void PresenterConsole::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    const int key = event->key();
    // A buzzer box plugged into the host's laptop types into whichever window is active:
    // its keys buzz from here as on the page.
    if (m_contest.show().buzzers().stationForKey(key)) {
        if (QuestionPage *p = page())
            p->buzzerKey(key);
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
    // Closing the console's window turns it off, as the menu item does.
    event->ignore();
    QMetaObject::invokeMethod(
        this, [contest = &m_contest] { PresenterConsole::setOn(*contest, false); },
        Qt::QueuedConnection);
}
