/*
 * Sorts freshly accepted connections by their request head. A socket starts in m_waiting, where
 * each readyRead peeks at it until the head is whole; then it is refused, emitted through
 * webSocket(), or moved to m_pages and queued as a pending connection. Either list goes through
 * makeRoom() before an entry is added. One timer ends the entries past their time and stops once
 * both lists are empty.
 */
#include "phone/gate.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

PhoneGate::PhoneGate(const Limits &limits, QObject *parent)
    : QTcpServer(parent), m_limits(limits), m_sweep(new QTimer(this))
{
    // A fifth of the shorter limit: with both at 5000 ms the sweep runs every 1000 ms, so an entry
    // outstays its limit by about that much. The floor of 50 ms keeps tiny limits from making the
    // timer spin.
    m_sweep->setInterval(std::max(50, std::min(limits.headMs, limits.pageIdleMs) / 5));
    // A room of phones reconnecting at once (the Wi-Fi came back) is more than the usual
    // queue of 50 unaccepted connections.
    setListenBacklogSize(256);
    connect(m_sweep, &QTimer::timeout, this, &PhoneGate::sweep);
}

PhoneGate::~PhoneGate()
{
    // The lists are destroyed before the base class deletes its child sockets, so the slots that
    // look entries up are cut off while the lists still exist.
    for (Entries *entries : {&m_waiting, &m_pages})
        for (Entry &e : *entries)
            if (e.socket)
                e.socket->disconnect(this);
}

void PhoneGate::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++m_accepted;
    const QString address = socket->peerAddress().toString();
    // Room is made before the new entry goes in, so the newcomer is never the one closed.
    makeRoom(m_waiting, address, m_limits.waitingPerAddress, m_limits.waiting);
    Entry e{socket, address, {}};
    e.since.start();
    m_waiting.push_back(e);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
    // If the peer leaves early the socket deletes itself; its entry then holds a null pointer
    // until makeRoom() or sweep() removes it.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (!m_sweep->isActive())
        m_sweep->start();
}

PhoneGate::Entries::iterator PhoneGate::find(Entries &entries, QTcpSocket *socket)
{
    return std::find_if(entries.begin(), entries.end(),
                        [socket](const Entry &e) { return e.socket == socket; });
}

void PhoneGate::makeRoom(Entries &entries, const QString &address, int perAddress, int all)
{
    entries.remove_if([](const Entry &e) { return e.socket.isNull(); });
    // A page connection is the HTTP server's: ended here, deleted there.
    const bool ours = &entries == &m_waiting;
    // Entries are appended, so the first match is the address's oldest. For pages that means first
    // handed over, not longest idle: traffic restarts `since` but does not move the entry.
    auto oldestOf = [&entries](const QString &a) {
        return std::find_if(entries.begin(), entries.end(),
                            [&a](const Entry &e) { return e.address == a; });
    };
    auto close = [this, &entries, ours](Entries::iterator it) {
        QTcpSocket *s = it->socket;
        entries.erase(it);
        s->disconnect(this);
        s->abort();
        if (ours)
            s->deleteLater();
    };
    const auto mine = std::count_if(entries.begin(), entries.end(),
                                    [&address](const Entry &e) { return e.address == address; });
    // With a cap of 8, an address's ninth connection closes its first. The total does not grow
    // then, so the overall cap need not be looked at.
    if (mine >= perAddress) {
        close(oldestOf(address));
        return;
    }
    if (int(entries.size()) < all)
        return;
    // The list is full: the address holding the most pays, not the newcomer. If one address holds
    // 7 of 64 and the others fewer, the oldest of those 7 goes.
    QHash<QString, int> counts;
    for (const Entry &e : entries)
        ++counts[e.address];
    const auto most = std::max_element(counts.begin(), counts.end());
    close(oldestOf(most.key()));
}

void PhoneGate::readHead(QTcpSocket *socket)
{
    const auto it = find(m_waiting, socket);
    if (it == m_waiting.end())
        return;
    // Peeked, not read: a page request goes to the HTTP server as it came.
    const QByteArray bytes = socket->peek(m_limits.headBytes + 4);
    const qsizetype end = RequestHead::end(bytes);
    if (end < 0) {
        // Up to 4 bytes more than the limit are peeked, so a size above it with no end found means
        // the head is too long. Anything shorter waits for more bytes or for the sweep.
        if (bytes.size() > m_limits.headBytes) {
            m_waiting.erase(it);
            refuse(socket, "431 Request Header Fields Too Large");
        }
        return;
    }
    const std::optional<RequestHead> head = RequestHead::parse(bytes.left(end));
    if (!head) {
        m_waiting.erase(it);
        refuse(socket, "400 Bad Request");
        return;
    }
    if (!head->wantsWebSocket()) {
        toHttp(it);
        return;
    }
    m_waiting.erase(it);
    socket->disconnect(this);
    // The receiver of webSocket() will own the socket, so it must no longer delete itself.
    // refuse() puts this connection back for a wrong path.
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (head->path() != "/ws") {
        refuse(socket, "404 Not Found");
        return;
    }
    // Takes exactly the head; bytes that came after it stay in the socket for the receiver.
    socket->read(end);
    emit webSocket(socket, *head);
}

void PhoneGate::refuse(QTcpSocket *socket, const QByteArray &status)
{
    socket->disconnect(this);
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    // A peer that does not read its answer is not waited for.
    QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater, Qt::UniqueConnection);
}

void PhoneGate::toHttp(Entries::iterator it)
{
    QTcpSocket *socket = it->socket;
    const QString address = it->address;
    m_waiting.erase(it);
    // readHead() must not run again on bytes that now belong to the HTTP server.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    makeRoom(m_pages, address, m_limits.pagesPerAddress, m_limits.pages);
    Entry e{socket, address, {}};
    e.since.start();
    m_pages.push_back(e);
    // Traffic either way keeps a page connection; the HTTP server deletes it when it ends.
    auto touched = [this, socket] {
        const auto at = find(m_pages, socket);
        if (at != m_pages.end())
            at->since.start();
    };
    connect(socket, &QTcpSocket::readyRead, this, touched);
    connect(socket, &QTcpSocket::bytesWritten, this, touched);
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
    emit newConnection();
    // What has been read into the socket already was only peeked at here: the HTTP
    // server is told it is there, as it would be of bytes arriving now.
    if (socket->bytesAvailable())
        QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
}

void PhoneGate::sweep()
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        // `since` is not restarted by arriving bytes here, so the deadline covers the whole head:
        // one sent a byte at a time is still cut off after headMs.
        if (it->socket && it->since.elapsed() < m_limits.headMs) {
            ++it;
            continue;
        }
        if (QTcpSocket *s = it->socket) {
            s->disconnect(this);
            s->abort();
            s->deleteLater();
        }
        it = m_waiting.erase(it);
    }
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (it->socket && it->since.elapsed() < m_limits.pageIdleMs) {
            ++it;
            continue;
        }
        // The HTTP server owns it: ended here, deleted there.
        if (QTcpSocket *s = it->socket) {
            s->disconnect(this);
            s->disconnectFromHost();
            // Still not closed means that something is unsent; it is dropped rather than waited
            // for.
            if (s->state() != QAbstractSocket::UnconnectedState)
                s->abort();
        }
        it = m_pages.erase(it);
    }
    if (m_waiting.empty() && m_pages.empty())
        m_sweep->stop();
}
