#include "stage/screens.h"

#include "common/textfile.h"
#include "show/settings.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace
{

// The name of the screen the audience sees (the projector).
const char *const kScreenFile = "data/audiencescreen.txt";

qint64 area(const ScreenFacts &s)
{
    return qint64(s.geometry.width()) * s.geometry.height();
}

QScreen *qtScreen(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

} // namespace

int pickAudienceScreen(const std::vector<ScreenFacts> &screens, const QString &chosenName)
{
    if (screens.size() < 2)
        return -1;
    if (!chosenName.isEmpty()) {
        for (size_t i = 0; i < screens.size(); ++i)
            if (screens[i].name == chosenName)
                return int(i);
    }
    // The largest, first among equals; the mouse's screen only when nothing else is left.
    int best = -1, fallback = -1;
    for (size_t i = 0; i < screens.size(); ++i) {
        const ScreenFacts &s = screens[i];
        if (s.primary)
            continue;
        if (s.underMouse) {
            if (fallback < 0 || area(s) > area(screens[fallback]))
                fallback = int(i);
            continue;
        }
        if (best < 0 || area(s) > area(screens[best]))
            best = int(i);
    }
    if (best >= 0)
        return best;
    if (fallback >= 0)
        return fallback;
    // No screen says it is the primary one: the largest that is not the first.
    best = 1;
    for (size_t i = 2; i < screens.size(); ++i)
        if (area(screens[i]) > area(screens[best]))
            best = int(i);
    return best;
}

int pickHostScreen(const std::vector<ScreenFacts> &screens, int audience)
{
    if (audience < 0)
        return screens.empty() ? -1 : 0;
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i].primary && int(i) != audience)
            return int(i);
    for (size_t i = 0; i < screens.size(); ++i)
        if (int(i) != audience)
            return int(i);
    return -1;
}

// --- The cover ---------------------------------------------------------------------------

CurtainCover::CurtainCover(Show &show, std::function<QImage()> background, QWidget *window)
    : QWidget(window), m_show(show), m_background(std::move(background))
{
    setObjectName(QStringLiteral("curtainCover"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

QString CurtainCover::title() const
{
    const QString bank = m_show.settings().currentBankName();
    return bank.isEmpty() ? tr("知识竞赛") : QFileInfo(bank).completeBaseName();
}

void CurtainCover::setCurtain(Curtain curtain)
{
    m_curtain = curtain;
    if (curtain == Curtain::Open) {
        hide();
        return;
    }
    setGeometry(parentWidget()->rect());
    show();
    raise();
    update();
}

void CurtainCover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_curtain != Curtain::Hold)
        return;
    const QImage background = m_background ? m_background() : QImage();
    if (!background.isNull())
        p.drawImage(rect(), background);
    QFont f = font();
    f.setPixelSize(qMax(24, height() / 9));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xff, 0xe1, 0x4d));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, title());
}

// --- The stage ---------------------------------------------------------------------------

Stage::Stage(Show &show, Prompter &prompter) : m_show(show), m_prompter(prompter)
{
    screens = &Stage::systemScreens;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        auto changed = [this] { QTimer::singleShot(0, this, &Stage::screensChanged); };
        auto watch = [this, changed](QScreen *s) {
            connect(s, &QScreen::geometryChanged, this, changed);
        };
        for (QScreen *s : QGuiApplication::screens())
            watch(s);
        connect(app, &QGuiApplication::screenAdded, this, [watch, changed](QScreen *s) {
            watch(s);
            changed();
        });
        connect(app, &QGuiApplication::screenRemoved, this, changed);
        connect(app, &QGuiApplication::primaryScreenChanged, this, changed);
    }
    connect(&m_show, &Show::curtainChanged, this, [this] {
        coverWindows();
        emit changed();
    });
}

Stage::~Stage()
{
    qDeleteAll(m_announcements);
}

std::vector<ScreenFacts> Stage::systemScreens()
{
    std::vector<ScreenFacts> out;
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QPoint mouse = QCursor::pos();
    for (QScreen *s : QGuiApplication::screens())
        out.push_back({s->name(), s->geometry(), s->availableGeometry(), s == primary,
                       s->geometry().contains(mouse)});
    return out;
}

void Stage::decideRoles()
{
    m_screens = screens ? screens() : std::vector<ScreenFacts>{};
    const auto saved = readSettingsFile(m_show.dir().path(QString::fromLatin1(kScreenFile)));
    m_audienceIndex = pickAudienceScreen(m_screens, saved ? saved->trimmed() : QString());
    m_hostIndex = pickHostScreen(m_screens, m_audienceIndex);
}

bool Stage::split() const
{
    return m_consoleOn && !m_lost && m_audienceIndex >= 0;
}

ScreenFacts Stage::audienceScreen() const
{
    return m_audienceIndex >= 0 ? m_screens[size_t(m_audienceIndex)] : ScreenFacts{};
}

ScreenFacts Stage::hostScreen() const
{
    return m_hostIndex >= 0 ? m_screens[size_t(m_hostIndex)] : ScreenFacts{};
}

QWidget *Stage::hostWindow() const
{
    return m_host ? m_host.data() : m_main.data();
}

void Stage::setMainWindow(QWidget *main)
{
    m_main = main;
    if (!entry(main)) {
        m_windows.insert(m_windows.begin(), Entry{main, View::Board, Qt::WindowMaximized});
        main->installEventFilter(this);
    }
}

Stage::Entry *Stage::entry(QWidget *window)
{
    for (Entry &e : m_windows)
        if (e.window == window)
            return &e;
    return nullptr;
}

QList<QWidget *> Stage::audienceWindows() const
{
    QList<QWidget *> out;
    for (const Entry &e : m_windows)
        if (e.window)
            out.append(e.window);
    return out;
}

QWidget *Stage::topAudienceWindow() const
{
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        if (it->window && (it->window->isVisible() || it->held))
            return it->window;
    return nullptr;
}

void Stage::setConsoleOn(bool on)
{
    if (on == m_consoleOn)
        return;
    m_consoleOn = on;
    m_lost = false;
    decideRoles();
    m_lastAudienceName = audienceScreen().name;
    {
        const QScopedValueRollback placing(m_placing, true);
        for (Entry &e : m_windows) {
            if (!e.window || !e.window->isVisible())
                continue;
            if (split())
                placeAudience(e);
            else
                placeSingle(e);
        }
    }
    emit changed();
}

void Stage::chooseAudienceScreen(const QString &name)
{
    writeTextFile(m_show.dir().path(QString::fromLatin1(kScreenFile)), name);
    screensChanged();
}

void Stage::swapRoles()
{
    if (m_hostIndex >= 0)
        chooseAudienceScreen(m_screens[size_t(m_hostIndex)].name);
}

void Stage::screensChanged()
{
    const ScreenFacts before = audienceScreen();
    const bool wasLost = m_lost;
    decideRoles();
    if (!m_consoleOn) {
        emit changed();
        return;
    }
    if (m_audienceIndex < 0) {
        // Down to one screen: the audience windows must not come over the host's console.
        m_lost = !m_lastAudienceName.isEmpty();
        if (m_lost && !wasLost) {
            for (Entry &e : m_windows) {
                if (e.window && e.window->isVisible()) {
                    e.held = true;
                    e.window->hide();
                }
            }
        }
        if (QWidget *host = m_host.data()) {
            host->raise();
            host->activateWindow();
        }
        emit changed();
        return;
    }
    m_lost = false;
    m_lastAudienceName = audienceScreen().name;
    // A panel appearing changes only the available area: no reason to move anything.
    const bool moved =
        before.name != audienceScreen().name || before.geometry != audienceScreen().geometry;
    const QScopedValueRollback placing(m_placing, true);
    for (Entry &e : m_windows) {
        if (!e.window)
            continue;
        if (e.held || (e.window->isVisible() && moved)) {
            e.held = false;
            placeAudience(e);
        }
    }
    if (QWidget *host = m_host.data(); host && (wasLost || moved))
        placeHost(host);
    emit changed();
}

void Stage::present(QWidget *window, Role role, View view, Qt::WindowState single)
{
    if (!window)
        return;
    if (role == Role::Host) {
        if (split() || (m_consoleOn && m_lost))
            placeHost(window);
        else {
            window->show();
            window->raise();
            window->activateWindow();
        }
        return;
    }
    Entry *e = entry(window);
    if (!e) {
        m_windows.push_back(Entry{window, view, single});
        e = &m_windows.back();
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, &Stage::forget);
    } else {
        e->view = view;
        e->single = single;
    }
    const QScopedValueRollback placing(m_placing, true);
    if (m_consoleOn && m_lost) {
        // Made while the audience's screen is gone: it waits with the others.
        e->held = true;
    } else if (split()) {
        placeAudience(*e);
    } else {
        placeSingle(*e);
    }
    toFront(window);
    coverWindows();
    emit changed();
}

void Stage::placeAudience(Entry &e)
{
    QWidget *w = e.window;
    const ScreenFacts target = audienceScreen();
    // No frame, no title, no menu of the window manager in front of the room; and the
    // keyboard stays with the host's console.
    const bool wasVisible = w->isVisible();
    const Qt::WindowFlags audienceFlags = Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if ((w->windowFlags() & audienceFlags) != audienceFlags) {
        // What the stage added, it takes away again when the split ends.
        w->setProperty("stageFlags", int(audienceFlags & ~w->windowFlags()));
        w->setWindowFlags(w->windowFlags() | audienceFlags);
    }
    // The menus are on the console.
    if (auto *mw = qobject_cast<QMainWindow *>(w); mw && mw->menuWidget())
        mw->menuWidget()->hide();
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    // A full-screen window goes over to another screen only as a normal window.
    if (w->isFullScreen() && w->geometry() != target.geometry)
        w->setWindowState(Qt::WindowNoState);
    w->setGeometry(target.geometry);
    if (QScreen *s = qtScreen(target.name); s && w->windowHandle())
        w->windowHandle()->setScreen(s);
    w->showFullScreen();
    if (wasVisible || w != m_main)
        w->raise();
    if (QWidget *host = m_host.data(); host && host->isVisible())
        host->activateWindow();
}

void Stage::placeSingle(Entry &e)
{
    QWidget *w = e.window;
    if (const int added = w->property("stageFlags").toInt()) {
        w->setProperty("stageFlags", QVariant());
        w->setWindowFlags(w->windowFlags() & ~Qt::WindowFlags(added));
    }
    if (auto *mw = qobject_cast<QMainWindow *>(w); mw && mw->menuWidget())
        mw->menuWidget()->show();
    w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    const QWidget *owner = m_main && w != m_main ? m_main.data() : nullptr;
    const QScreen *s = owner ? owner->screen() : w->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    switch (e.single) {
    case Qt::WindowFullScreen:
        if (s)
            w->setGeometry(s->geometry());
        w->showFullScreen();
        break;
    case Qt::WindowMaximized:
        // Fill the screen even where no window manager maximises the window (a bare X
        // server for screenshots).
        if (w->isFullScreen())
            w->setWindowState(Qt::WindowNoState);
        if (s)
            w->setGeometry(s->availableGeometry());
        w->showMaximized();
        break;
    default:
        w->show();
        w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    }
    w->raise();
    if (e.single != Qt::WindowNoState)
        w->activateWindow();
}

void Stage::placeHost(QWidget *window)
{
    const ScreenFacts host = hostScreen();
    const QRect avail = host.available.isValid() ? host.available : host.geometry;
    if (window == m_host) {
        if (window->isMaximized() && window->screen() && window->screen()->name() == host.name) {
            // Already where it belongs: touching it again only races the window manager.
            window->raise();
            window->activateWindow();
            return;
        }
        // The console fills the host's screen, its frame inside it: maximised by the
        // window manager, not stretched to the screen's edges.
        if (window->isMaximized() || window->isFullScreen())
            window->setWindowState(Qt::WindowNoState);
        const QSize size(qMin(window->width(), avail.width() * 9 / 10),
                         qMin(window->height(), avail.height() * 9 / 10));
        window->setGeometry(
            QRect(avail.center() - QPoint(size.width() / 2, size.height() / 2), size));
        if (QScreen *s = qtScreen(host.name); s && window->windowHandle())
            window->windowHandle()->setScreen(s);
        window->showMaximized();
    } else {
        if (avail.isValid() && !avail.contains(window->frameGeometry()))
            window->move(avail.center() - QPoint(window->width() / 2, window->height() / 2));
        window->show();
    }
    window->raise();
    window->activateWindow();
}

void Stage::coverWindows()
{
    const Curtain curtain = m_show.curtain();
    for (Entry &e : m_windows) {
        if (!e.window)
            continue;
        CurtainCover *cover = coverOf(e.window);
        if (!cover && curtain != Curtain::Open)
            cover = new CurtainCover(m_show, background, e.window);
        if (cover)
            cover->setCurtain(curtain);
    }
    // While it is down, whatever comes up inside an audience window later goes under it.
    const bool watch = curtain != Curtain::Open;
    if (watch != m_watchingApp) {
        m_watchingApp = watch;
        if (watch)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
}

CurtainCover *Stage::coverOf(QWidget *window) const
{
    return window ? window->findChild<CurtainCover *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void Stage::toFront(QWidget *window)
{
    if (window == m_main)
        return;
    auto it = std::find_if(m_windows.begin(), m_windows.end(),
                           [window](const Entry &e) { return e.window == window; });
    if (it == m_windows.end() || it + 1 == m_windows.end())
        return;
    Entry moved = *it;
    m_windows.erase(it);
    m_windows.push_back(moved);
}

void Stage::forget(QObject *window)
{
    m_windows.erase(
        std::remove_if(m_windows.begin(), m_windows.end(),
                       [window](const Entry &e) { return !e.window || e.window == window; }),
        m_windows.end());
    emit changed();
}

bool Stage::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (m_watchingApp &&
        (type == QEvent::ZOrderChange || type == QEvent::ChildAdded || type == QEvent::Show)) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && !qobject_cast<CurtainCover *>(w)) {
            QWidget *window = w->window();
            if (CurtainCover *cover = coverOf(window);
                cover && cover->isVisible() && w != window && cover->parentWidget() == window)
                cover->raise();
        }
    }
    if (auto *w = qobject_cast<QWidget *>(watched); w && w->isWindow() && entry(w)) {
        switch (type) {
        case QEvent::Resize:
            if (CurtainCover *cover = coverOf(w))
                cover->setGeometry(w->rect());
            break;
        case QEvent::Show:
            if (!m_placing)
                toFront(w);
            emit changed();
            break;
        case QEvent::Hide:
            emit changed();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

Stage::OnAir Stage::onAir() const
{
    if (m_consoleOn && m_lost)
        return OnAir::Lost;
    QWidget *top = topAudienceWindow();
    if (CurtainCover *cover = coverOf(top); cover && cover->isVisible())
        return cover->curtain() == Curtain::Hold ? OnAir::Hold : OnAir::Black;
    for (const Entry &e : m_windows) {
        if (e.window != top)
            continue;
        switch (e.view) {
        case View::Page:
            return OnAir::Page;
        case View::Lots:
            return OnAir::Lots;
        case View::Scores:
            return OnAir::Scores;
        case View::Phones:
            return OnAir::Phones;
        case View::Board:
            break;
        }
    }
    return OnAir::Board;
}

QImage Stage::preview(const QSize &size) const
{
    QWidget *top = topAudienceWindow();
    if (!top || (m_consoleOn && m_lost)) {
        QImage black(size, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    return top->grab().toImage().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void Stage::tellHost(const QString &text)
{
    m_prompter.message(hostWindow(), text);
}

void Stage::announceRoles(int ms)
{
    qDeleteAll(m_announcements);
    m_announcements.clear();
    if (m_audienceIndex < 0)
        return;
    for (int i : {m_audienceIndex, m_hostIndex}) {
        if (i < 0)
            continue;
        const ScreenFacts &s = m_screens[size_t(i)];
        auto *sign = new QLabel;
        sign->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowDoesNotAcceptFocus);
        sign->setAttribute(Qt::WA_ShowWithoutActivating);
        sign->setAttribute(Qt::WA_DeleteOnClose);
        sign->setObjectName(i == m_audienceIndex ? QStringLiteral("stageAudienceSign")
                                                 : QStringLiteral("stageHostSign"));
        sign->setAlignment(Qt::AlignCenter);
        sign->setText((i == m_audienceIndex ? tr("观众屏幕") : tr("主持人屏幕")) +
                      QLatin1Char('\n') +
                      tr("%1  %2×%3").arg(s.name).arg(s.geometry.width()).arg(s.geometry.height()));
        sign->setStyleSheet(QStringLiteral("background:#10306a; color:#ffe14d;"));
        QFont f = sign->font();
        f.setPixelSize(qMax(24, s.geometry.height() / 8));
        f.setBold(true);
        sign->setFont(f);
        const QRect g = s.geometry;
        sign->setGeometry(QRect(g.x() + g.width() / 8, g.y() + g.height() / 4, g.width() * 3 / 4,
                                g.height() / 2));
        if (QScreen *q = qtScreen(s.name)) {
            sign->winId();
            sign->windowHandle()->setScreen(q);
        }
        sign->show();
        sign->raise();
        m_announcements.append(sign);
        QTimer::singleShot(ms, sign, &QWidget::close);
    }
}

QList<QWidget *> Stage::announcements() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : m_announcements)
        if (w)
            out.append(w);
    return out;
}
