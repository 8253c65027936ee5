#include "page/questionpage.h"

#include "app/contest.h"
#include "app/mainscreen.h"
#include "page/mediaplayer.h"
#include "page/pagetext.h"
#include "questions/questiontable.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "sound/cueplayer.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

constexpr int kTwipsPerPixel = 15;
int px(int twips)
{
    return qRound(double(twips) / kTwipsPerPixel);
}
int tw(int pixels)
{
    return pixels * kTwipsPerPixel;
}
QRect pxRect(const QRect &t)
{
    return QRect(px(t.left()), px(t.top()), px(t.width()), px(t.height()));
}
QRect twRect(const QRect &p)
{
    return QRect(tw(p.left()), tw(p.top()), tw(p.width()), tw(p.height()));
}
QSize twSize(const QSize &p)
{
    return QSize(tw(p.width()), tw(p.height()));
}

const QString kStartCaption = QStringLiteral("开始计时");
const QString kTimeUp = QStringLiteral("时间到！");
const QString kOpen = QStringLiteral("抢答中...");
const QString kThree = QStringLiteral("③");
const QString kTwo = QStringLiteral("②");
const QString kOne = QStringLiteral("①");
const QString kFoul = QStringLiteral("犯规");
const QString kWon = QStringLiteral("成功");
const QString kHintBuzz =
    QStringLiteral("开始抢答后自动播放，背景上 左键=播放,右键=暂停,中键=重播");
const QString kHintMouse = QStringLiteral("鼠标在主背景上：左键=播放,右键=暂停,中键=重播");
const QString kStageThree = QStringLiteral("   ");
const QString kStageTwo = QStringLiteral("  ");
const QString kStageOne = QStringLiteral(" ");
const QString kStageOpen = QStringLiteral("抢答题");

QFont songti(int pointSize)
{
    QFont f(QStringLiteral("宋体"));
    f.setBold(true);
    f.setPointSize(pointSize);
    return f;
}

QPushButton *yellowButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(songti(24));
    b->setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgb(255, 255, 0); color: black;"
                       " border: 2px solid rgb(120, 100, 0); border-radius: 4px; }"
                       "QPushButton:focus { border: 3px solid rgb(200, 0, 0); }"));
    // Only Tab reaches a button: a presenter clicker's Space or Enter, or a click that left
    // the focus on "答案", must never reveal the answer to the room.
    b->setFocusPolicy(Qt::TabFocus);
    b->hide();
    return b;
}

QTimer *pageTimer(QObject *parent, const char *name)
{
    auto *t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setTimerType(Qt::PreciseTimer);
    return t;
}

} // namespace

QuestionPage::QuestionPage(Contest &contest, QWidget *owner)
    : QWidget(owner, Qt::Window), m_contest(contest),
      m_table([&contest] { return &BankBoard::of(contest).questionTable(); })
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("答题："));
    setAttribute(Qt::WA_DeleteOnClose);
    // The page itself holds the keyboard focus until the host tabs to a button.
    setFocusPolicy(Qt::StrongFocus);
    // Light grey base, covered by the background picture.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(pal);
    setAutoFillBackground(false);

    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setScaledContents(true);
    m_image1->hide();

    m_image2 = new QLabel(this);
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image2->setScaledContents(true);
    m_image2->hide();

    m_player = new QWidget(this);
    m_player->setObjectName(QStringLiteral("WindowsMediaPlayer1"));
    m_player->setFocusPolicy(Qt::StrongFocus);
    // Its own controls do not respond: clicks fall through to the page behind it.
    m_player->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_player->hide();
    playMedia = [this] {
        if (m_media)
            m_media->play();
    };
    pauseMedia = [this] {
        if (m_media)
            m_media->pause();
    };

    m_label1 = new QLabel(QStringLiteral(" "), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setWordWrap(true);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label1->setAttribute(Qt::WA_TranslucentBackground);
    m_label1->hide();

    m_label2 = new QLabel(kThree, this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setTextFormat(Qt::PlainText);
    m_label2->setFont(songti(150));
    m_label2->setAutoFillBackground(true);
    QPalette yellow = m_label2->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    yellow.setColor(QPalette::WindowText, QColor(192, 0, 0));
    m_label2->setPalette(yellow);
    m_label2->setToolTip(kStageThree);
    m_label2->adjustSize();
    m_label2->hide();

    m_command1 = yellowButton(this, "Command1", QStringLiteral("答案"));
    m_command2 = yellowButton(this, "Command2", kStartCaption);
    m_command3 = yellowButton(this, "Command3", QStringLiteral("关闭"));
    m_command4 = yellowButton(this, "Command4", QStringLiteral("准备抢答"));
    m_command4->setToolTip(QStringLiteral("可用电脑键盘F1至F12模拟抢答！"));
    // One size for all four, wide enough for the longest caption the countdown shows.
    const QFontMetrics fm(m_command1->font());
    const QSize buttonSize(fm.horizontalAdvance(QStringLiteral("准备抢答")) + 28, fm.height() + 18);
    for (QPushButton *b : {m_command1, m_command2, m_command3, m_command4}) {
        b->setFixedSize(buttonSize);
        b->installEventFilter(this);
    }
    m_player->installEventFilter(this);
    setTabOrder(m_command1, m_command2);
    setTabOrder(m_command2, m_command3);
    setTabOrder(m_command3, m_command4);
    setTabOrder(m_command4, m_player);

    connect(m_command1, &QPushButton::clicked, this, &QuestionPage::revealAnswer);
    connect(m_command2, &QPushButton::clicked, this, &QuestionPage::countdownClick);
    connect(m_command3, &QPushButton::clicked, this, &QuestionPage::closePage);
    connect(m_command4, &QPushButton::clicked, this, &QuestionPage::armBuzzIn);

    m_timer1 = pageTimer(this, "Timer1");
    m_timer2 = pageTimer(this, "Timer2");
    m_timer3 = pageTimer(this, "Timer3");
    m_timer4 = pageTimer(this, "Timer4");
    connect(m_timer1, &QTimer::timeout, this, &QuestionPage::countdownTick);
    connect(m_timer2, &QTimer::timeout, this, &QuestionPage::warningTick);
    connect(m_timer3, &QTimer::timeout, this, &QuestionPage::buzzTick);
    connect(m_timer4, &QTimer::timeout, this, &QuestionPage::repaintTick);

    // The main menu's sound effects and its stop work while the page covers the menu.
    const MainScreen &main = m_contest.mainScreen();
    if (QAction *stop = main.findChild<QAction *>(QStringLiteral("saet5")))
        addAction(stop);
    if (QMenu *effects = main.findChild<QMenu *>(QStringLiteral("sonde3")))
        addActions(effects->actions());

    // Load.
    SettingsScreen &settings = m_contest.settings();
    m_background = settings.questionPagePicture();
    m_image1->setPixmap(QPixmap::fromImage(m_background));
    m_label1->setFont(settings.questionFont());
    QPalette text = m_label1->palette();
    text.setColor(QPalette::WindowText, settings.questionFontColor());
    m_label1->setPalette(text);
    m_answerRevealed = false;
    m_timer4->start(300);

    // Start at the full screen size: where no window manager maximises the window (a bare
    // X server for screenshots), it still covers the screen.
    if (const QScreen *s = owner ? owner->screen() : QGuiApplication::primaryScreen())
        setGeometry(s->availableGeometry());
    setWindowState(Qt::WindowMaximized);
}

QuestionPage::~QuestionPage()
{
    if (m_media)
        m_media->stop();
}

void QuestionPage::setQuestionTableSource(TableSource source)
{
    m_table = std::move(source);
}

void QuestionPage::setQuestionText(const QString &text)
{
    m_label1->setText(text);
    fitQuestionText();
}

void QuestionPage::fitQuestionText()
{
    if (!m_laidOut || kind() != Kind::Text)
        return;
    const QFont chosen = m_contest.settings().questionFont();
    const QSize box = m_label1->size();
    const QString text = m_label1->text();
    auto fits = [&](const QFont &f) { return textFitsBox(f, box, text); };
    if (fits(chosen)) {
        m_label1->setFont(chosen); // the chosen size exactly, fractions included
        return;
    }
    QFont f = chosen;
    const int size = fittingPointSize(qMax(1, int(chosen.pointSizeF())), [&](int points) {
        f.setPointSize(points);
        return fits(f);
    });
    f.setPointSize(size);
    m_label1->setFont(f);
}

void QuestionPage::setMedia(const QString &path, int volume)
{
    m_mediaPath = path;
    m_mediaVolume = volume;
    if (!m_media) {
        m_media = m_contest.makeMediaPlayer ? m_contest.makeMediaPlayer() : makeQtMediaPlayer();
        if (!m_media)
            return;
        if (QWidget *view = m_media->display()) {
            auto *fill = new QVBoxLayout(m_player);
            fill->setContentsMargins(0, 0, 0, 0);
            fill->addWidget(view);
            // The focus stays on the player itself, whose key presses are buzzes.
            view->setFocusPolicy(Qt::NoFocus);
            for (QWidget *w : view->findChildren<QWidget *>())
                w->setFocusPolicy(Qt::NoFocus);
        }
    }
    m_media->setVolume(volume);
    m_media->setSource(path);
    m_media->stop();
}

QString QuestionPage::questionText() const
{
    return m_label1->text();
}

QString QuestionPage::buzzStage() const
{
    return m_label2->toolTip();
}

QuestionPage::Kind QuestionPage::kind() const
{
    if (!m_image2->isHidden())
        return Kind::Picture;
    if (!m_player->isHidden())
        return Kind::Media;
    return Kind::Text;
}

bool QuestionPage::mediaPlacement() const
{
    return !m_player->isHidden() || !m_image2->isHidden();
}

bool QuestionPage::statusShowsHint() const
{
    const QString c = m_label2->text();
    return c == kHintBuzz || c == kHintMouse;
}

void QuestionPage::paintBackground()
{
    update();
}

void QuestionPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_background.isNull())
        p.fillRect(rect(), QColor(224, 224, 224));
    else
        p.drawImage(rect(), m_background);
}

void QuestionPage::repaintTick()
{
    paintBackground();
    m_timer4->stop();
}

void QuestionPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_laidOut) {
        layoutPage();
        setFocus();
    }
}

void QuestionPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible() && m_laidOut)
        layoutPage();
}

void QuestionPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *e = static_cast<QWindowStateChangeEvent *>(event);
    const bool was = e->oldState() & Qt::WindowMinimized;
    const bool is = windowState() & Qt::WindowMinimized;
    if (was != is && m_laidOut) {
        // Minimising and restoring lay the page out again; the automatic countdown has
        // already started once for this question and does not start again.
        layoutPage();
    }
}

void QuestionPage::layoutPage()
{
    m_laidOut = true;
    paintBackground();

    PageGeometryInput in;
    in.outerWidth = tw(frameGeometry().width());
    in.outerHeight = tw(frameGeometry().height());
    in.clientHeight = tw(height());
    in.answerButton = twSize(m_command1->size());
    in.countdownButton = twSize(m_command2->size());
    in.closeButton = twSize(m_command3->size());
    in.buzzButton = twSize(m_command4->size());
    const QScreen *s = screen();
    in.screen = twSize(s ? s->geometry().size() : size());
    const PageGeometry g = pageGeometry(in);

    m_label1->setGeometry(pxRect(g.label1));
    m_label1->show();
    fitQuestionText();
    m_command3->setGeometry(pxRect(g.closeButton));
    m_command1->setGeometry(pxRect(g.answerButton));
    m_command2->setGeometry(pxRect(g.countdownButton));
    m_command4->setGeometry(pxRect(g.buzzButton));
    for (QPushButton *b : {m_command1, m_command2, m_command3, m_command4}) {
        b->show();
        b->raise();
    }

    SettingsScreen &settings = m_contest.settings();
    if (settings.autoCountdown() && m_autoCountdownDue)
        countdownClick();
    m_autoCountdownDue = false;
    if (!settings.keyboardBuzzIn())
        m_command4->hide();

    if (!m_player->isHidden()) {
        m_label2->setText(settings.keyboardBuzzIn() ? kHintBuzz : kHintMouse);
        QFont f = m_label2->font();
        f.setPointSize(12);
        m_label2->setFont(f);
        m_label2->adjustSize();
        const QRect player = twRect(m_player->geometry());
        m_label2->move(px(player.left()), px(player.top() - tw(m_label2->height()) - 100));
        m_label2->show();
        m_label2->raise();
    }
    m_player->setGeometry(pxRect(g.player));

    if (!(windowState() & Qt::WindowMaximized) && !(windowState() & Qt::WindowMinimized))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void QuestionPage::setStatus(const QString &caption, int pointSize)
{
    m_label2->setText(caption);
    QFont f = m_label2->font();
    f.setPointSize(pointSize);
    m_label2->setFont(f);
    m_label2->adjustSize();
}

void QuestionPage::placeStatus()
{
    const QSize label = twSize(m_label2->size());
    QPoint at;
    if (mediaPlacement())
        at = placedAbove(twRect(m_player->geometry()), label.height(), 100);
    else
        at = centredOn(twSize(frameGeometry().size()), label);
    m_label2->move(px(at.x()), px(at.y()));
    m_label2->raise();
}

void QuestionPage::placeStatusAboveCountdown()
{
    QFont f = m_label2->font();
    f.setPointSize(18);
    m_label2->setFont(f);
    m_label2->adjustSize();
    const QPoint at = placedAbove(twRect(m_command2->geometry()), tw(m_label2->height()), 50);
    m_label2->move(px(at.x()), px(at.y()));
}

void QuestionPage::revealAnswer()
{
    paintBackground();
    if (statusShowsHint())
        m_label2->hide();
    m_contest.cues().playCue(QStringLiteral("正确答案.wav"));
    if (!m_label2->isHidden())
        placeStatusAboveCountdown();

    const Kind k = kind();
    if (k == Kind::Picture || k == Kind::Media) {
        const QWidget *anchor = k == Kind::Picture ? static_cast<QWidget *>(m_image2) : m_player;
        m_label1->setText(QStringLiteral("正确答案：") + m_contest.state().answerText);
        m_label1->setWordWrap(false);
        QFont f = m_label1->font();
        f.setPointSize(24);
        m_label1->setFont(f);
        m_label1->adjustSize();
        const QPoint at = placedAbove(twRect(anchor->geometry()), tw(m_label1->height()), 100);
        m_label1->move(px(at.x()), px(at.y()));
        m_timer1->stop();
    } else if (!m_answerRevealed) {
        m_timer1->stop();
        m_answerRevealed = true;
        const QuestionTable *table = m_table ? m_table() : nullptr;
        const int row = m_contest.settings().rangeStart() + m_contest.state().openTileNumber - 2;
        if (!table || row < 0 || row >= table->rowCount())
            return; // the caption stays; later clicks only play the cue
        m_label1->setText(m_label1->text() + answerLine(table->cell(row, 5)));
        fitQuestionText();
    }
    paintBackground();
}

void QuestionPage::closePage()
{
    close();
}

void QuestionPage::replaceQuietly()
{
    m_quietClose = true;
    close();
}

void QuestionPage::stopAllTimers()
{
    for (QTimer *t : {m_timer1, m_timer2, m_timer3, m_timer4})
        t->stop();
}

void QuestionPage::closeEvent(QCloseEvent *event)
{
    // However the host closes the page (its button, the window's close box, Alt+F4), the
    // sound goes with it, and a click that follows at once must not open the tile behind.
    // A page the main screen replaces with the next question goes without a sound.
    if (isVisible() && !m_quietClose) {
        m_contest.cues().playCue(QStringLiteral("空白音效.wav"));
        m_contest.state().pageClosedAt = m_contest.clock().now();
    }
    stopAllTimers();
    if (m_media)
        m_media->stop();
    QWidget::closeEvent(event);
}

void QuestionPage::countdownClick()
{
    if (statusShowsHint())
        m_label2->hide();
    const bool statusShown = !m_label2->isHidden();
    const QString status = m_label2->text();
    if (statusShown && status.endsWith(kFoul)) {
        // After a foul the countdown cannot be started.
        m_timer1->stop();
        m_command2->setText(kStartCaption);
    } else {
        if (statusShown && status != kThree && status != kTwo && status != kOne && status != kOpen)
            placeStatusAboveCountdown();
        if (m_command2->text() == kStartCaption && !m_timer1->isActive()) {
            m_contest.state().countdownWarnArmed = CountdownWarnArmed::Armed;
            m_contest.state().countdownStart = m_contest.clock().now();
            m_timer1->start(25);
        } else {
            m_timer1->stop();
            m_command2->setText(kStartCaption);
            m_contest.cues().playCue(QStringLiteral("空白音效.wav"));
        }
    }
    paintBackground();
}

void QuestionPage::countdownTick()
{
    if (!m_timer1->isActive())
        return;
    SettingsScreen &settings = m_contest.settings();
    ContestState &state = m_contest.state();
    const int h = remainingHundredths(settings.answerSeconds(),
                                      m_contest.clock().now() - state.countdownStart);
    m_command2->setText(countdownText(h));
    if (state.countdownWarnArmed == CountdownWarnArmed::Armed && settings.countdownWarning() &&
        countdownWarningDue(h, settings.warningSeconds())) {
        state.countdownWarnArmed = CountdownWarnArmed::Fired;
        m_timer2->start(20);
    }
    if (countdownTimeUp(h)) {
        m_command2->setText(kTimeUp);
        m_timer1->stop();
        m_contest.cues().playCue(QStringLiteral("时间到.wav"));
    }
}

void QuestionPage::warningTick()
{
    m_contest.state().countdownWarnArmed = CountdownWarnArmed::Fired;
    // The loop only starts while the countdown still runs: a time-up, stop or reveal in
    // the 20 ms before this tick must not be followed by an endless warning.
    if (m_contest.settings().countdownWarning() && m_timer1->isActive())
        m_contest.cues().playCue(QStringLiteral("倒计时.wav"), true);
    m_timer2->stop();
}

void QuestionPage::armBuzzIn()
{
    paintBackground();
    const bool media = mediaPlacement();
    if (media)
        m_label1->setText(QString());
    setStatus(kThree, media ? 30 : 150);
    m_label2->show();
    m_label2->setToolTip(kStageThree);
    m_contest.state().buzzSequenceStart = m_contest.clock().now();
    placeStatus();
    m_timer3->start(50);
    paintBackground();
}

void QuestionPage::buzzTick()
{
    if (!m_timer3->isActive())
        return; // a foul ended the count
    const double e = m_contest.clock().now() - m_contest.state().buzzSequenceStart;
    const bool media = mediaPlacement();
    const QString stage = m_label2->toolTip();
    auto step = [&](const QString &next, const QString &caption, const char *cue) {
        m_label2->setToolTip(next);
        setStatus(caption, media ? 30 : 150);
        placeStatus();
        m_contest.cues().playCue(QString::fromUtf8(cue));
    };
    if (stage == kStageThree) {
        if (e > 0.15)
            step(kStageTwo, kThree, "3.wav");
    } else if (stage == kStageTwo) {
        if (e > 1.15)
            step(kStageOne, kTwo, "2.wav");
    } else if (stage == kStageOne) {
        if (e > 2.15)
            step(QString(), kOne, "1.wav");
    } else if (stage.isEmpty()) {
        if (e > 2.65) {
            m_label2->setToolTip(kStageOpen);
            m_contest.cues().playCue(QStringLiteral("start.wav"));
            setStatus(kOpen, media ? 30 : 100);
            placeStatus();
            if (media && m_contest.settings().keyboardBuzzIn() && playMedia)
                playMedia();
        }
    }
}

void QuestionPage::keyDown(int k)
{
    if (k == 75) {
        if (auto *lots = m_contest.mainScreen().findChild<QAction *>(QStringLiteral("chongjiag")))
            lots->trigger();
        return;
    }
    if (m_command4->isHidden() || m_label2->isHidden() || statusShowsHint() || k < 112 || k > 123)
        return;
    const int station = k - 111;
    const QString caption = m_label2->text();
    if (caption.endsWith(kFoul) || caption.endsWith(kWon))
        return;
    const bool media = mediaPlacement();
    if (caption == kOpen) {
        m_label2->setText(buzzWinText(station));
        if (m_command2->text() != kStartCaption)
            countdownClick();
        setStatus(m_label2->text(), media ? 30 : 70);
        placeStatus();
        m_contest.cues().playCue(QStringLiteral("抢答成功.wav"));
        if (media && pauseMedia)
            pauseMedia();
    } else {
        m_label2->setText(buzzFoulText(station));
        m_timer3->stop();
        if (m_command2->text() != kStartCaption)
            countdownClick();
        setStatus(m_label2->text(), media ? 30 : 70);
        placeStatus();
        if (m_contest.cues().soundOn()) {
            m_contest.cues().playCue(QStringLiteral("抢答犯规.wav"));
            if (media && pauseMedia)
                pauseMedia();
        }
    }
}

bool QuestionPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A held key repeats; only the press itself is a buzz.
        if (!key->isAutoRepeat()) {
            if (const int vk = virtualKeyCode(key->key())) {
                keyDown(vk);
                return true; // handled here; the page must not see it a second time
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuestionPage::keyPressEvent(QKeyEvent *event)
{
    // With no button focused the page gets the keys: only the buzz keys and K count.
    if (!event->isAutoRepeat()) {
        if (const int vk = virtualKeyCode(event->key()))
            keyDown(vk);
    }
    event->accept();
}

void QuestionPage::mouseReleaseEvent(QMouseEvent *event)
{
    // Over the background or Label1 (a label passes its mouse events on to the page), not
    // over the status label or the picture.
    QWidget *under = childAt(event->position().toPoint());
    if (!under || under == m_label1)
        mediaMouseUp(event->button());
    QWidget::mouseReleaseEvent(event);
}

void QuestionPage::mediaMouseUp(Qt::MouseButton button)
{
    if (m_player->isHidden() || !m_media)
        return;
    switch (button) {
    case Qt::LeftButton:
        m_media->play();
        break;
    case Qt::RightButton:
        m_media->pause();
        break;
    case Qt::MiddleButton:
        m_media->stop();
        m_media->play();
        break;
    default:
        break;
    }
}
