#include "phone/server.h"

#include "common/seams.h"
#include "phone/gate.h"
#include "phone/pagetexts.h"
#include "phone/websocket.h"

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

#include <algorithm>

namespace
{

QByteArray newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

} // namespace

PhoneServer::PhoneServer(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_sweep(new QTimer(this))
{
    m_sweep->setInterval(250);
    connect(m_sweep, &QTimer::timeout, this, &PhoneServer::sweep);
}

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
    auto *gate = new PhoneGate(m_limits.gate, http);
    if (!gate->listen(host, port)) {
        delete http;
        return false;
    }
    http->bind(gate);
    m_gate = gate;
    const QByteArray page = phonePage();
    auto pageResponse = [page](const QHttpServerRequest &request) {
        // HEAD: the same headers, no body.
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"),
                                     head ? QByteArray() : page);
        response.addHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
        response.addHeader(QByteArrayLiteral("X-Content-Type-Options"),
                           QByteArrayLiteral("nosniff"));
        response.addHeader(QByteArrayLiteral("Content-Security-Policy"),
                           QByteArrayLiteral("default-src 'none'; script-src 'unsafe-inline'; "
                                             "style-src 'unsafe-inline'; connect-src 'self'"));
        return response;
    };
    http->route(QStringLiteral("/"), QHttpServerRequest::Method::Get, pageResponse);
    http->route(QStringLiteral("/"), QHttpServerRequest::Method::Head, pageResponse);
    // WebSocket openings never get here: the gate hands them to accept().
    connect(gate, &PhoneGate::webSocket, this, &PhoneServer::accept);
    m_http = http;
    m_address = address;
    m_port = gate->serverPort();
    const bool fourDigits = code.size() == 4 && std::all_of(code.begin(), code.end(), [](QChar c) {
                                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                            });
    m_protocol = std::make_unique<PhoneProtocol>(fourDigits ? code : newCode(), newToken);
    m_protocol->setRoundTripBound(roundTripBound);
    m_protocol->setCreditBound(m_credit);
    m_sweep->start();
    return true;
}

void PhoneServer::stop()
{
    if (!m_http)
        return;
    m_sweep->stop();
    const QList<WebSocketConnection *> sockets = m_sockets.values();
    m_sockets.clear();
    for (WebSocketConnection *ws : sockets) {
        ws->disconnect(this);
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

void PhoneServer::setCreditBound(double seconds)
{
    m_credit = seconds;
    if (m_protocol)
        m_protocol->setCreditBound(seconds);
}

void PhoneServer::accept(QTcpSocket *socket, const RequestHead &head)
{
    auto *ws = new WebSocketConnection(socket, PhoneProtocol::kMaxMessageBytes, this);
    if (!m_protocol || !ws->open(head)) {
        // Deleted once its answer (400) is out.
        connect(ws, &WebSocketConnection::disconnected, ws, &QObject::deleteLater);
        return;
    }
    const QString address = ws->peerAddress();
    // Too many from there that have not joined: the oldest of them goes.
    if (const int crowded = m_protocol->crowdedOut(address))
        drop(crowded);
    const int id = m_protocol->open(address, m_clock.now());
    if (!id) {
        ws->close(WebSocketFrames::GoingAway);
        connect(ws, &WebSocketConnection::disconnected, ws, &QObject::deleteLater);
        return;
    }
    m_sockets.insert(id, ws);
    connect(ws, &WebSocketConnection::textReceived, this,
            [this, id](const QByteArray &message) { received(id, message); });
    connect(ws, &WebSocketConnection::disconnected, this, [this, id] { drop(id); });
    ws->sendText(m_protocol->stationsMessage());
}

void PhoneServer::sweep()
{
    if (!m_protocol)
        return;
    for (const int id :
         m_protocol->expired(m_clock.now(), m_limits.joinSeconds, m_limits.idleSeconds))
        drop(id);
}

void PhoneServer::received(int id, const QByteArray &message)
{
    if (!m_protocol || !m_sockets.contains(id))
        return;
    const double now = m_clock.now();
    PhoneProtocol::Result r = m_protocol->receive(id, message, now);
    if (!r.reply.isEmpty())
        if (WebSocketConnection *ws = m_sockets.value(id))
            ws->sendText(r.reply);
    for (const int other : r.drop)
        drop(other);
    if (r.close)
        drop(id);
    if (r.rosterChanged)
        rosterSoon();
    if (r.codeChanged)
        emit codeChanged();
    if (r.press)
        emit pressed(r.press->station, r.press->arrivedAt, r.press->correction, r.press->anomaly);
}

void PhoneServer::drop(int id)
{
    WebSocketConnection *ws = m_sockets.take(id);
    if (!ws)
        return;
    const bool joined = m_protocol && m_protocol->stationOf(id);
    if (m_protocol)
        m_protocol->closed(id);
    ws->disconnect(this);
    // Closed by the other side, or a connection that broke a rule: ended with a close
    // frame where it is still open (a flood, a wrong frame), then deleted.
    if (ws->isOpen()) {
        ws->close(WebSocketFrames::PolicyViolation);
        connect(ws, &WebSocketConnection::disconnected, ws, &QObject::deleteLater);
    } else {
        ws->deleteLater();
    }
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
    const QByteArray free = m_protocol->stationsMessage();
    for (const int id : m_protocol->unjoined())
        if (WebSocketConnection *ws = m_sockets.value(id))
            ws->sendText(free);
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
        it.value()->sendText(m);
    }
}

bool PhoneServer::assign(int id, int station)
{
    if (!m_protocol)
        return false;
    const QByteArray message = m_protocol->assign(id, station);
    if (message.isEmpty())
        return false;
    if (WebSocketConnection *ws = m_sockets.value(id))
        ws->sendText(message);
    rosterSoon();
    return true;
}

void PhoneServer::release(int station)
{
    if (!m_protocol)
        return;
    const auto [id, message] = m_protocol->release(station);
    if (WebSocketConnection *ws = m_sockets.value(id); ws && !message.isEmpty())
        ws->sendText(message);
    rosterSoon();
}

int PhoneServer::tcpConnections() const
{
    return m_gate ? m_gate->waiting() + m_gate->pages() + int(m_sockets.size()) : 0;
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
