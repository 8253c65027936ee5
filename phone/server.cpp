#include "phone/server.h"

#include "common/seams.h"
#include "phone/pagetexts.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

// Refuses connections beyond a cap: a refused one is closed as soon as it is accepted.
// Connections are counted while their sockets live (whoever deletes them: the HTTP
// server, or the WebSocket they became). A connection that became a WebSocket may be
// left behind by it: forget() ends it once its WebSocket has gone.
class PhoneServer::CappedTcpServer : public QTcpServer
{
public:
    CappedTcpServer(int cap, QObject *parent) : QTcpServer(parent), m_cap(cap) {}

    int open()
    {
        m_sockets.erase(std::remove_if(m_sockets.begin(), m_sockets.end(),
                                       [](const QPointer<QTcpSocket> &s) { return s.isNull(); }),
                        m_sockets.end());
        return int(m_sockets.size());
    }

    void forget(const QString &peer, quint16 port)
    {
        for (const QPointer<QTcpSocket> &socket : m_sockets) {
            if (socket && socket->peerPort() == port && socket->peerAddress().toString() == peer) {
                socket->abort();
                // Called as a WebSocket is deleted: deleted on the next turn of the events.
                QTimer::singleShot(0, socket, [s = socket.data()] { delete s; });
            }
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor) || open() >= m_cap) {
            socket->abort();
            delete socket;
            return;
        }
        m_sockets.push_back(socket);
        addPendingConnection(socket);
    }

private:
    int m_cap;
    std::vector<QPointer<QTcpSocket>> m_sockets;
};

namespace
{

QByteArray newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

} // namespace

PhoneServer::PhoneServer(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

PhoneServer::~PhoneServer()
{
    stop();
}

QString PhoneServer::newCode()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000), 4, 10,
                                    QLatin1Char('0'));
}

QString PhoneServer::code() const
{
    return m_protocol ? m_protocol->code() : QString();
}

bool PhoneServer::start(const QString &address, quint16 port, const QString &code,
                        double roundTripBound)
{
    stop();
    QHostAddress host(QHostAddress::AnyIPv4);
    if (!address.isEmpty() && !host.setAddress(address))
        return false;
    auto *http = new QHttpServer(this);
    auto *tcp = new CappedTcpServer(kMaxTcpConnections, http);
    if (!tcp->listen(host, port)) {
        delete http;
        return false;
    }
    http->bind(tcp);
    m_tcp = tcp;
    const QByteArray page = phonePage();
    http->route(QStringLiteral("/"), QHttpServerRequest::Method::Get, [page] {
        QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"), page);
        response.addHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
        response.addHeader(QByteArrayLiteral("X-Content-Type-Options"),
                           QByteArrayLiteral("nosniff"));
        response.addHeader(QByteArrayLiteral("Content-Security-Policy"),
                           QByteArrayLiteral("default-src 'none'; script-src 'unsafe-inline'; "
                                             "style-src 'unsafe-inline'; connect-src 'self'"));
        return response;
    });
    // The WebSockets' way in: Qt hands a connection over only when a route takes the
    // request and writes nothing to it. Anything else that asks here is not found.
    http->route(QStringLiteral("/ws"), QHttpServerRequest::Method::Get,
                [](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                    if (request.value(QByteArrayLiteral("upgrade")).toLower() == "websocket")
                        return;
                    responder.write(QHttpServerResponder::StatusCode::NotFound);
                });
    connect(http, &QHttpServer::newWebSocketConnection, this, &PhoneServer::accept);
    m_http = http;
    m_address = address;
    m_port = tcp->serverPort();
    const bool fourDigits = code.size() == 4 && std::all_of(code.begin(), code.end(), [](QChar c) {
                                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                            });
    m_protocol = std::make_unique<PhoneProtocol>(fourDigits ? code : newCode(), newToken);
    m_protocol->setRoundTripBound(roundTripBound);
    return true;
}

void PhoneServer::stop()
{
    if (!m_http)
        return;
    const QList<QWebSocket *> sockets = m_sockets.values();
    m_sockets.clear();
    for (QWebSocket *ws : sockets) {
        ws->disconnect(this);
        ws->abort();
        delete ws;
    }
    delete m_http; // the listening socket and every page connection with it
    m_http = nullptr;
    m_protocol.reset();
    m_lastState.clear();
    m_port = 0;
    emit rosterChanged();
}

void PhoneServer::setRoundTripBound(double seconds)
{
    if (m_protocol)
        m_protocol->setRoundTripBound(seconds);
}

void PhoneServer::accept()
{
    while (m_http && m_http->hasPendingWebSocketConnections()) {
        QWebSocket *ws = m_http->nextPendingWebSocketConnection().release();
        ws->setParent(this);
        // Its TCP connection ends with it.
        connect(ws, &QObject::destroyed, m_tcp,
                [tcp = m_tcp.data(), peer = ws->peerAddress().toString(), port = ws->peerPort()] {
                    tcp->forget(peer, port);
                });
        const int id = ws->requestUrl().path() == QLatin1String("/ws")
                           ? m_protocol->open(ws->peerAddress().toString(), m_clock.now())
                           : 0;
        if (!id) {
            ws->abort();
            ws->deleteLater();
            continue;
        }
        ws->setMaxAllowedIncomingFrameSize(PhoneProtocol::kMaxMessageBytes);
        ws->setMaxAllowedIncomingMessageSize(PhoneProtocol::kMaxMessageBytes);
        m_sockets.insert(id, ws);
        connect(ws, &QWebSocket::textMessageReceived, this,
                [this, id](const QString &message) { received(id, message); });
        // Only text messages are part of the protocol.
        connect(ws, &QWebSocket::binaryMessageReceived, this, [this, id] { drop(id); });
        connect(ws, &QWebSocket::disconnected, this, [this, id] { drop(id); });
        ws->sendTextMessage(QString::fromUtf8(m_protocol->stationsMessage()));
    }
}

void PhoneServer::received(int id, const QString &message)
{
    if (!m_protocol || !m_sockets.contains(id))
        return;
    const double now = m_clock.now();
    PhoneProtocol::Result r = m_protocol->receive(id, message.toUtf8(), now);
    if (!r.reply.isEmpty())
        if (QWebSocket *ws = m_sockets.value(id))
            ws->sendTextMessage(QString::fromUtf8(r.reply));
    for (const int other : r.drop)
        drop(other);
    if (r.close)
        drop(id);
    if (r.rosterChanged)
        rosterSoon();
    if (r.press)
        emit pressed(r.press->station, r.press->arrivedAt, r.press->correction);
}

void PhoneServer::drop(int id)
{
    QWebSocket *ws = m_sockets.take(id);
    if (!ws)
        return;
    const bool joined = m_protocol && m_protocol->stationOf(id);
    if (m_protocol)
        m_protocol->closed(id);
    ws->disconnect(this);
    ws->abort();
    ws->deleteLater();
    m_lastState.remove(id);
    if (joined)
        rosterSoon();
}

void PhoneServer::rosterSoon()
{
    if (m_rosterDue)
        return;
    m_rosterDue = true;
    QTimer::singleShot(0, this, [this] {
        m_rosterDue = false;
        if (!m_protocol)
            return;
        tellUnjoined();
        emit rosterChanged();
    });
}

void PhoneServer::tellUnjoined()
{
    const QString free = QString::fromUtf8(m_protocol->stationsMessage());
    for (const int id : m_protocol->unjoined())
        if (QWebSocket *ws = m_sockets.value(id))
            ws->sendTextMessage(free);
}

void PhoneServer::sendState(const std::function<QByteArray(int station)> &message)
{
    if (!m_protocol)
        return;
    for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it) {
        const QByteArray m = message(m_protocol->stationOf(it.key()));
        QByteArray &last = m_lastState[it.key()];
        if (m == last)
            continue;
        last = m;
        it.value()->sendTextMessage(QString::fromUtf8(m));
    }
}

bool PhoneServer::assign(int id, int station)
{
    if (!m_protocol)
        return false;
    const QByteArray message = m_protocol->assign(id, station);
    if (message.isEmpty())
        return false;
    if (QWebSocket *ws = m_sockets.value(id))
        ws->sendTextMessage(QString::fromUtf8(message));
    rosterSoon();
    return true;
}

void PhoneServer::release(int station)
{
    if (!m_protocol)
        return;
    const auto [id, message] = m_protocol->release(station);
    if (QWebSocket *ws = m_sockets.value(id); ws && !message.isEmpty())
        ws->sendTextMessage(QString::fromUtf8(message));
    rosterSoon();
}

int PhoneServer::tcpConnections() const
{
    return m_tcp ? m_tcp->open() : 0;
}

QString PhoneServer::lanAddress() const
{
    if (!m_address.isEmpty())
        return m_address;
    QString fallback;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback())
            continue;
        const bool privateUse = a.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8) ||
                                a.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12) ||
                                a.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16);
        if (privateUse)
            return a.toString();
        if (fallback.isEmpty())
            fallback = a.toString();
    }
    return fallback.isEmpty() ? QStringLiteral("127.0.0.1") : fallback;
}

QString PhoneServer::address() const
{
    return QStringLiteral("http://%1:%2/").arg(lanAddress()).arg(m_port);
}

QString PhoneServer::url() const
{
    return address() + QStringLiteral("?code=") + code();
}
