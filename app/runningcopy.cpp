/*
 * Lets a second copy of the program call the running one's window to the front, and turns
 * termination signals into an orderly exit. Both copies derive the same local socket name from the
 * install folder; the second sends one short message, and the first runs its callback and then
 * hangs up, which the second waits for. A signal handler only writes a byte to a socket pair; a
 * notifier in the event loop reads it, sets the termination flag and leaves the loop. The end of a
 * desktop session sets the same flag.
 */
#include "app/runningcopy.h"

#include "common/prompter.h"
#include "stage/contest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace
{

const QByteArray kToFront = "to-front\n";

} // namespace

QString RunningCopy::meetingName(const QString &installRoot)
{
    // The canonical path resolves links and relative parts, so two spellings of one folder give
    // one name. Sixteen hex digits of the hash keep the name short however long the path is.
    const QByteArray folder = QDir(installRoot).canonicalPath().toUtf8();
    return QStringLiteral("quizmara-") +
           QString::fromLatin1(
               QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}

RunningCopy::RunningCopy(const QString &installRoot, std::function<void()> toFront, QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_toFront(std::move(toFront))
{
    const QString name = meetingName(installRoot);
    // Left behind by a copy that was killed: this copy holds the folder now.
    QLocalServer::removeServer(name);
    // Must come before listen(), which creates the socket with these rights: only the same user
    // can connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(name);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the loop takes them all.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kToFront.trimmed()) && m_toFront)
                    m_toFront();
                // Hanging up comes after the callback, so the second copy's wait normally ends
                // once the window has been raised.
                socket->disconnectFromServer();
            });
        }
    });
}

RunningCopy::~RunningCopy() = default;

// Uses blocking waits, so it needs no event loop; the three together take at most about three
// seconds.
bool RunningCopy::askToFront(const QString &installRoot)
{
    QLocalSocket socket;
    socket.connectToServer(meetingName(installRoot));
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kToFront);
    if (!socket.waitForBytesWritten(1000))
        return false;
    // The result is not checked: once the request is written, a slow running copy still counts as
    // reached.
    socket.waitForDisconnected(1000);
    return true;
}

int refuseSecondCopy(Contest &contest, const QString &installRoot)
{
    const bool fronted = RunningCopy::askToFront(installRoot);
    const QString text =
        QCoreApplication::translate("RunningCopy",
                                    "Quizmara 已经在使用安装文件夹 %1，不能再打开第二个。")
            .arg(QDir::toNativeSeparators(QDir(installRoot).absolutePath())) +
        (fronted ? QCoreApplication::translate("RunningCopy", "正在运行的窗口已切换到前面。")
                 : QString());
    std::fprintf(stderr, "quizmara: %s\n", qPrintable(text));
    // Without a screen nobody could close the box.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        contest.prompter().message(nullptr, text);
    return 3;
}

void bringToFront(QWidget &main)
{
    // Only the minimized bit is cleared, so a maximized or full-screen window comes back as it
    // was.
    main.setWindowState((main.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    main.raise();
    main.activateWindow();
    // The windows it owns stay above it (the question page over the board).
    for (QWidget *w : main.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isWindow() && w->isVisible())
            w->raise();
}

namespace
{

bool g_terminating = false;

} // namespace

bool terminationRequested()
{
    return g_terminating;
}

#ifndef Q_OS_WIN
namespace
{

int g_termination[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only a write is safe here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_termination[1], &byte, 1);
}

} // namespace

#endif

void quitCleanlyOnTermination()
{
#ifndef Q_OS_WIN
    // The descriptors stay at -1 until the pair exists, so a second call returns here and nothing
    // is installed twice.
    if (g_termination[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_termination) != 0)
        return;
    auto *notifier =
        new QSocketNotifier(g_termination[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        // Taking the byte out keeps the notifier from firing again for the same signal.
        [[maybe_unused]] const ssize_t n = ::read(g_termination[0], &byte, 1);
        // Straight out of the event loop: the close question is for the host's own close.
        g_terminating = true;
        QCoreApplication::exit(0);
    });
    struct sigaction action {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
#endif
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui,
                         [](QSessionManager &) {
                             g_terminating = true;
                             QCoreApplication::exit(0);
                         });
}
