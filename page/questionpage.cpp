#include "page/questionpage.h"

#include "page/mediaplayer.h"
#include "page/pagetext.h"
#include "show/buzzers.h"
#include "page/scoreline.h"
#include "show/settings.h"
#include "stage/contest.h"
#include "stage/looks.h"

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

#include <algorithm>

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

// Label2's tooltip names the stage of the ③②① count, until a winner's margin takes it.
QString stageTip(OpenQuestion::Stage stage)
{
    switch (stage) {
    case OpenQuestion::Stage::Three:
        return QStringLiteral("   ");
    case OpenQuestion::Stage::Two:
        return QStringLiteral("  ");
    case OpenQuestion::Stage::One:
        return QStringLiteral(" ");
    case OpenQuestion::Stage::Opening:
        return QString();
    case OpenQuestion::Stage::Open:
        return QuestionPage::tr("抢答题");
    }
    return QString();
}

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
    : QWidget(owner, Qt::Window), m_contest(contest)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("答题："));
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

    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setTextFormat(Qt::PlainText);
    m_label2->setFont(songti(150));
    m_label2->setAutoFillBackground(true);
    QPalette yellow = m_label2->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    yellow.setColor(QPalette::WindowText, QColor(192, 0, 0));
    m_label2->setPalette(yellow);
    m_label2->hide();

    m_command1 = yellowButton(this, "Command1", tr("答案"));
    m_command2 = yellowButton(this, "Command2", QString());
    m_command3 = yellowButton(this, "Command3", tr("关闭"));
    m_command4 = yellowButton(this, "Command4", tr("准备抢答"));
    m_command4->setToolTip(tr("可用电脑键盘F1至F12模拟抢答！"));
    // One size for all four, wide enough for the longest caption the countdown shows.
    const QFontMetrics fm(m_command1->font());
    int widest = 0;
    for (const QString &caption :
         {m_command4->text(), OpenQuestion::tr("开始计时"), OpenQuestion::tr("时间到！")})
        widest = std::max(widest, fm.horizontalAdvance(caption));
    const QSize buttonSize(widest + 28, fm.height() + 18);
    for (QPushButton *b : {m_command1, m_command2, m_command3, m_command4}) {
        b->setFixedSize(buttonSize);
        b->installEventFilter(this);
    }
    // Under the fairer buzz-in rules: who pressed early or has answered, and the reopening.
    m_buzzNote = new QLabel(this);
    m_buzzNote->setObjectName(QStringLiteral("buzzNote"));
    m_buzzNote->setTextFormat(Qt::PlainText);
    m_buzzNote->setFont(songti(18));
    m_buzzNote->setAutoFillBackground(true);
    m_buzzNote->setPalette(yellow);
    m_buzzNote->hide();
    // The stage look's countdown, large in the page's top right corner.
    m_stageCountdown = new QLabel(this);
    m_stageCountdown->setObjectName(QStringLiteral("stageCountdown"));
    m_stageCountdown->setTextFormat(Qt::PlainText);
    m_stageCountdown->setAlignment(Qt::AlignCenter);
    m_stageCountdown->setFont(songti(72));
    m_stageCountdown->setAutoFillBackground(true);
    m_stageCountdown->setPalette(yellow);
    m_stageCountdown->hide();
    m_reopen = yellowButton(this, "reopenBuzzIn", tr("其他台重新抢答"));
    m_reopen->setFixedSize(fm.horizontalAdvance(m_reopen->text()) + 28, buttonSize.height());
    m_reopen->installEventFilter(this);
    connect(m_reopen, &QPushButton::clicked, this, &QuestionPage::reopenBuzzIn);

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
    addActions(m_contest.soundActions());

    // Load.
    ShowSettings &settings = m_contest.show().settings();
    m_question =
        new OpenQuestion(m_contest.clock(), m_contest.cues(), m_contest.state(), settings, this);
    m_question->setTableSource([&contest] { return &contest.show().bankTable(); });
    m_question->setEarlyPressRule(m_contest.show().buzzers().earlyPress());
    m_stageLook = m_contest.show().stageLook();
    m_contest.show().setOpenQuestion(m_question);
    connect(m_question, &OpenQuestion::questionChanged, this, &QuestionPage::showQuestionText);
    connect(m_question, &OpenQuestion::closeWanted, this, &QuestionPage::closePage);
    connect(m_question, &OpenQuestion::revealed, this, &QuestionPage::showRevealedAnswer);
    connect(m_question, &OpenQuestion::countdownChanged, this, &QuestionPage::showCountdown);
    connect(m_question, &OpenQuestion::warningDue, this, [this] { m_timer2->start(20); });
    connect(m_question, &OpenQuestion::statusChanged, this, &QuestionPage::showStatus);
    connect(m_question, &OpenQuestion::buzzArmed, this, [this] { m_timer3->start(50); });
    connect(m_question, &OpenQuestion::pressed, this, &QuestionPage::showStatusTip);
    connect(m_question, &OpenQuestion::buzzNoteChanged, this, &QuestionPage::showBuzzNote);
    connect(m_question, &OpenQuestion::playMediaWanted, this, [this] {
        if (playMedia) {
            playMedia();
            if (m_media)
                m_contest.show().noteMedia(m_mediaPath, true);
        }
    });
    connect(m_question, &OpenQuestion::pauseMediaWanted, this, [this] {
        if (pauseMedia) {
            pauseMedia();
            if (m_media)
                m_contest.show().noteMedia(m_mediaPath, false);
        }
    });
    showQuestionText();
    showCountdown();
    showStatus();
    // The question's kind follows Image2 and the player as the main screen shows them.
    m_image2->installEventFilter(this);

    m_background = ::questionPagePicture();
    m_image1->setPixmap(QPixmap::fromImage(m_background));
    m_label1->setFont(::questionFont(settings));
    QPalette text = m_label1->palette();
    text.setColor(QPalette::WindowText, ::questionFontColor(settings));
    m_label1->setPalette(text);
    m_timer4->start(300);

    // With scores on, the scoreboard line and its keys (after the buttons' own filters).
    m_scoreLine =
        ScoreLine::forPage(m_contest.show(), *m_question, this,
                           {this, m_command1, m_command2, m_command3, m_command4, m_player});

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
    m_question->setTableSource(std::move(source));
}

void QuestionPage::setQuestionText(const QString &text)
{
    m_question->setQuestionText(text);
}

void QuestionPage::showQuestionText()
{
    const bool highlight = m_stageLook && isTextQuestion() && m_question->answerRevealed();
    m_label1->setTextFormat(highlight ? Qt::RichText : Qt::PlainText);
    m_label1->setText(highlight ? stageAnswerHtml() : m_question->questionText());
    fitQuestionText();
}

QString QuestionPage::stageAnswerHtml() const
{
    // The correct options' letters marked, and the answer line in red.
    const QString answer = m_question->correctAnswer().toUpper();
    QStringList lines;
    for (const QString &line : m_question->questionText().split(QStringLiteral("\r\n"))) {
        const QChar letter = line.isEmpty() ? QChar() : line.front().toUpper();
        if (line.startsWith(answerLabel())) {
            lines << QStringLiteral("<span style=\"color:#c00000;\">%1</span>")
                         .arg(line.toHtmlEscaped());
        } else if (letter >= QLatin1Char('A') && letter <= QLatin1Char('E') && line.size() > 1 &&
                   !line[1].isLetterOrNumber() && answer.contains(letter)) {
            lines << QStringLiteral("<span style=\"background-color:#ffe14d; color:#c00000;\">"
                                    "%1</span>%2")
                         .arg(QString(line.front()).toHtmlEscaped(), line.mid(1).toHtmlEscaped());
        } else {
            lines << line.toHtmlEscaped();
        }
    }
    return lines.join(QStringLiteral("<br>"));
}

QString QuestionPage::stageFittedText() const
{
    // Fitted with the answer line from the start: the reveal then adds a line below and
    // nothing above it moves or wraps anew.
    if (m_question->answerRevealed() || !isTextQuestion())
        return m_question->questionText();
    return m_question->questionText() + answerLine(m_question->correctAnswer());
}

void QuestionPage::layoutStage()
{
    // The countdown in the top right corner; the question fills what is left above the
    // buttons, clear of both.
    const QFontMetrics fm(m_stageCountdown->font());
    // Wide enough for every caption it shows, "时间到！" as well as the time.
    int widest = 0;
    for (const QString &caption :
         {QStringLiteral("-00.00"), OpenQuestion::tr("时间到！"), OpenQuestion::tr("开始计时")})
        widest = qMax(widest, fm.horizontalAdvance(caption));
    const QSize box(widest + 40, fm.height() + 20);
    const int margin = 20;
    m_stageCountdown->setGeometry(width() - box.width() - margin, margin, box.width(),
                                  box.height());
    // Beside the countdown or below it: whichever holds the question larger.
    const QRect text = m_label1->geometry();
    // Room above the buttons for a station's win or foul, which then covers nothing.
    QFont banner = m_label2->font();
    banner.setPointSize(OpenQuestion::resultPointSize());
    m_stageBand = QFontMetrics(banner).height() + margin;
    const int bottom = m_command1->y() - margin - m_stageBand;
    const QRect beside(text.left(), text.top(),
                       qMax(1, m_stageCountdown->x() - margin - text.left()),
                       qMax(1, bottom - text.top()));
    const int below = m_stageCountdown->geometry().bottom() + margin;
    const QRect under(text.left(), below, text.width(), qMax(1, bottom - below));
    auto largest = [&](const QRect &r) {
        QFont f = ::questionFont(m_contest.show().settings());
        return fittingPointSize(200, [&](int points) {
            f.setPointSize(points);
            return textFitsBox(f, r.size(), stageFittedText());
        });
    };
    m_label1->setGeometry(largest(under) > largest(beside) ? under : beside);
    fitQuestionText();
    showCountdown();
}

void QuestionPage::fitQuestionText()
{
    if (!m_laidOut || !isTextQuestion())
        return;
    const QFont chosen = ::questionFont(m_contest.show().settings());
    const QSize box = m_label1->size();
    const QString text = m_stageLook ? stageFittedText() : m_label1->text();
    auto fits = [&](const QFont &f) { return textFitsBox(f, box, text); };
    if (m_stageLook) {
        // As large as the page holds (the chosen face, up to 200 points).
        QFont f = chosen;
        f.setPointSize(fittingPointSize(200, [&](int points) {
            f.setPointSize(points);
            return fits(f);
        }));
        m_label1->setFont(f);
        return;
    }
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
    return m_question->questionText();
}

bool QuestionPage::answerRevealed() const
{
    return m_question->answerRevealed();
}

QString QuestionPage::buzzStage() const
{
    return stageTip(m_question->stage());
}

OpenQuestion::Kind QuestionPage::shownKind() const
{
    if (!m_image2->isHidden())
        return OpenQuestion::Kind::Picture;
    if (!m_player->isHidden())
        return OpenQuestion::Kind::Media;
    return OpenQuestion::Kind::Text;
}

bool QuestionPage::isTextQuestion() const
{
    return m_question->kind() == OpenQuestion::Kind::Text;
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
    // The reopening stands left of "准备抢答", its note above that button.
    const QRect buzz = g.buzzButton;
    const QSize reopen = twSize(m_reopen->size());
    m_reopen->setGeometry(pxRect(
        QRect(buzz.left() - reopen.width() - 100, buzz.top(), reopen.width(), reopen.height())));
    showReopen();
    showBuzzNote();
    if (m_stageLook)
        layoutStage();

    // The automatic countdown and an audio-video question's playback hint.
    m_question->laidOut();
    if (!m_question->buzzKeysOn())
        m_command4->hide();
    m_player->setGeometry(pxRect(g.player));
    if (m_scoreLine)
        m_scoreLine->placeBelow(
            {m_label1, m_command1, m_command2, m_command3, m_command4, m_image2, m_player});

    if (!(windowState() & Qt::WindowMaximized) && !(windowState() & Qt::WindowMinimized))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void QuestionPage::showStatus()
{
    const OpenQuestion &q = *m_question;
    if (!q.buzzCounting())
        m_timer3->stop();
    m_label2->setText(q.statusText());
    QFont f = m_label2->font();
    f.setPointSize(q.statusPointSize());
    m_label2->setFont(f);
    m_label2->adjustSize();
    showStatusTip();
    showReopen();
    if (!q.statusShown()) {
        m_label2->hide();
        return;
    }
    m_label2->show();
    if (q.statusSpot() == OpenQuestion::StatusSpot::AboveCountdown) {
        const QPoint at = placedAbove(twRect(m_command2->geometry()), tw(m_label2->height()), 50);
        m_label2->move(px(at.x()), px(at.y()));
    } else {
        placeStatus();
    }
}

void QuestionPage::showReopen()
{
    const bool shown = m_laidOut && m_question->buzzKeysOn() &&
                       m_contest.show().buzzers().reopenWithout() && m_question->canReopen();
    m_reopen->setVisible(shown);
    if (shown)
        m_reopen->raise();
}

void QuestionPage::showBuzzNote()
{
    const QString note = m_question->buzzNote();
    if (note.isEmpty() || !m_laidOut) {
        m_buzzNote->hide();
        return;
    }
    m_buzzNote->setText(note);
    m_buzzNote->adjustSize();
    const QPoint at = placedAbove(twRect(m_command4->geometry()), tw(m_buzzNote->height()), 50);
    m_buzzNote->move(px(at.x()), px(at.y()));
    m_buzzNote->show();
    m_buzzNote->raise();
}

void QuestionPage::reopenBuzzIn()
{
    paintBackground();
    m_question->reopenBuzzIn();
    paintBackground();
}

void QuestionPage::showStatusTip()
{
    const OpenQuestion &q = *m_question;
    const std::optional<qint64> margin = q.winnerMargin();
    m_label2->setToolTip(margin ? buzzMarginText(q.station(), q.runnerUp(), *margin)
                                : stageTip(q.stage()));
}

void QuestionPage::placeStatus()
{
    const QSize label = twSize(m_label2->size());
    QPoint at;
    if (!isTextQuestion())
        at = placedAbove(twRect(m_player->geometry()), label.height(), 100);
    else if (m_stageLook && m_stageBand > 0)
        // In the band kept free above the buttons, clear of the question.
        at = QPoint((tw(width()) - label.width()) / 2,
                    tw(m_command1->y() - 20 - m_label2->height()));
    else
        at = centredOn(twSize(frameGeometry().size()), label);
    m_label2->move(px(at.x()), px(at.y()));
    m_label2->raise();
}

void QuestionPage::showCountdown()
{
    m_command2->setText(m_question->countdownCaption());
    if (m_stageLook && m_laidOut) {
        const OpenQuestion::Countdown phase = m_question->countdown();
        m_stageCountdown->setVisible(phase != OpenQuestion::Countdown::Idle);
        m_stageCountdown->setText(m_question->countdownCaption());
        // Red from the warning on, and once the time is up.
        const bool late = phase == OpenQuestion::Countdown::TimeUp ||
                          m_question->warning() == CountdownWarnArmed::Fired;
        QPalette p = m_stageCountdown->palette();
        p.setColor(QPalette::WindowText, late ? QColor(192, 0, 0) : QColor(0x10, 0x1c, 0x3c));
        m_stageCountdown->setPalette(p);
        m_stageCountdown->raise();
    }
    if (!m_question->countdownRunning())
        m_timer1->stop();
    else if (!m_timer1->isActive())
        m_timer1->start(25);
}

void QuestionPage::revealAnswer()
{
    paintBackground();
    m_question->reveal();
    paintBackground();
}

void QuestionPage::showRevealedAnswer()
{
    // A picture or audio-video question's answer stands on one line above the picture or
    // the player; a text question's is fitted into Label1 with the question.
    if (isTextQuestion())
        return;
    const QWidget *anchor = m_question->kind() == OpenQuestion::Kind::Picture
                                ? static_cast<QWidget *>(m_image2)
                                : m_player;
    m_label1->setWordWrap(false);
    QFont f = m_label1->font();
    f.setPointSize(24);
    m_label1->setFont(f);
    m_label1->adjustSize();
    const QPoint at = placedAbove(twRect(anchor->geometry()), tw(m_label1->height()), 100);
    m_label1->move(px(at.x()), px(at.y()));
}

void QuestionPage::closePage()
{
    close();
}

void QuestionPage::replaceQuietly()
{
    m_question->replaceQuietly();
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
    m_question->close(isVisible());
    stopAllTimers();
    if (m_media)
        m_media->stop();
    QWidget::closeEvent(event);
}

void QuestionPage::countdownClick()
{
    m_question->countdownClick();
    paintBackground();
}

void QuestionPage::countdownTick()
{
    m_question->countdownTick();
}

void QuestionPage::warningTick()
{
    m_question->warningTick();
    m_timer2->stop();
}

void QuestionPage::armBuzzIn()
{
    paintBackground();
    m_question->armBuzzIn();
    paintBackground();
}

void QuestionPage::buzzTick()
{
    m_question->buzzTick();
}

void QuestionPage::keyDown(int k)
{
    if (k == 75) {
        m_contest.show().requestLotDraw();
        return;
    }
    // F1 to F12: stations 1 to 12.
    if (k >= 112 && k <= 123)
        m_question->press(k - 111);
}

bool QuestionPage::buzzerKey(int qtKey)
{
    if (qtKey == Qt::Key_K) {
        m_contest.show().requestLotDraw();
        return true;
    }
    if (const int station = m_contest.show().buzzers().stationForKey(qtKey)) {
        m_question->press(station);
        return true;
    }
    // With the host's console on, B and H cover the audience's screen.
    if (m_contest.show().presenterConsole() && (qtKey == Qt::Key_B || qtKey == Qt::Key_H)) {
        m_contest.show().toggleCurtain(qtKey == Qt::Key_B ? Curtain::Black : Curtain::Hold);
        return true;
    }
    // F1 to F12 taught to no station still belong to the buzz-in, not to a button.
    return virtualKeyCode(qtKey) != 0;
}

bool QuestionPage::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        m_question && (watched == m_image2 || watched == m_player)) {
        m_question->setKind(shownKind());
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A held key repeats; only the press itself is a buzz. Handled keys stop here: the
        // page must not see them a second time.
        if (!key->isAutoRepeat() && buzzerKey(key->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QuestionPage::keyPressEvent(QKeyEvent *event)
{
    // With no button focused the page gets the keys: only the buzzer keys and K count.
    if (!event->isAutoRepeat())
        buzzerKey(event->key());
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
        m_contest.show().noteMedia(m_mediaPath, true);
        break;
    case Qt::RightButton:
        m_media->pause();
        m_contest.show().noteMedia(m_mediaPath, false);
        break;
    case Qt::MiddleButton:
        m_media->stop();
        m_media->play();
        m_contest.show().noteMedia(m_mediaPath, true);
        break;
    default:
        break;
    }
}
