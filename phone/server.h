#pragma once

#include "phone/gate.h"
#include "phone/protocol.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class QHttpServer;
class QTcpSocket;
class QTimer;
class WebSocketConnection;
struct RequestHead;

// The phones' way in: an HTTP server that serves one page at "/" and nothing else, and
// takes WebSocket connections at "/ws", whose messages go through a PhoneProtocol. It
// runs on the thread that made it and stamps each message with the show's clock when it
// is read. Nothing listens until start(); stop() (or the end of the object) closes every
// connection and the port. Every connection is read first by a PhoneGate (deadlines and
// per-address caps); a WebSocket that has not joined within kJoinSeconds, or a phone
// silent for kIdleSeconds, is closed.
class PhoneServer : public QObject
{
    Q_OBJECT
public:
    // Page loads and phones together: at most this many TCP connections are open.
    // Page loads, requests being read and phones together (see PhoneGate's limits).
    static constexpr int kMaxTcpConnections =
        3 * PhoneProtocol::kMaxConnections + PhoneProtocol::kStations;
    static constexpr double kJoinSeconds = 20;
    static constexpr double kIdleSeconds = 30;
    struct Limits {
        PhoneGate::Limits gate;
        double joinSeconds = kJoinSeconds;
        double idleSeconds = kIdleSeconds;
    };
    // For the next start() (tests shorten or lengthen the deadlines).
    void setLimits(const Limits &limits) { m_limits = limits; }

    explicit PhoneServer(Clock &clock, QObject *parent = nullptr);
    ~PhoneServer() override;

    // Listens on `address` (an IPv4 address of this computer; empty: all of them) and
    // `port` (0: any free port). `code` is the show's four digits; empty: new random ones.
    // False, with nothing listening, when the port cannot be had.
    bool start(const QString &address, quint16 port, const QString &code, double roundTripBound);
    void stop();
    bool running() const { return m_http != nullptr; }
    // The gate of the running server (null while stopped).
    PhoneGate *gate() { return m_gate; }
    quint16 port() const { return m_port; }
    // The address listened on, as given to start() (empty: all of them).
    const QString &listenAddress() const { return m_address; }
    QString code() const;
    // The page's address for the phones: the chosen interface, else the first address of
    // the local network (loopback when there is none), with the code to fill in.
    QString url() const;
    // The address alone, "http://192.168.1.20:8765/".
    QString address() const;

    // The protocol of the running server (null while stopped).
    PhoneProtocol *protocol() { return m_protocol.get(); }
    const PhoneProtocol *protocol() const { return m_protocol.get(); }
    void setRoundTripBound(double seconds);
    // The most a press is credited for its phone's network (see PhoneProtocol).
    void setCreditBound(double seconds);

    // Sends every joined phone its message (given its station, 0 while waiting).
    void sendState(const std::function<QByteArray(int station)> &message);
    // The host's choices (see PhoneProtocol): false when it cannot be done.
    bool assign(int id, int station);
    void release(int station);
    // Open TCP connections: page loads and phones.
    int tcpConnections() const;

    // A random four-digit code ("0427").
    static QString newCode();

signals:
    void pressed(int station, double arrivedAt, double correction, bool anomaly);
    // A phone joined, left, or was assigned; round trips are read from protocol().
    void rosterChanged();
    // Too many wrong codes: the join code is now longer (code()).
    void codeChanged();

private:
    void accept(QTcpSocket *socket, const RequestHead &head);
    void sweep();
    void received(int id, const QByteArray &message);
    void drop(int id);
    void tellUnjoined();
    // Joins come in crowds: the roster is announced once for all of them.
    void rosterSoon();
    QString lanAddress() const;

    Clock &m_clock;
    QString m_address;
    quint16 m_port = 0;
    QHttpServer *m_http = nullptr;
    QPointer<PhoneGate> m_gate;
    std::unique_ptr<PhoneProtocol> m_protocol;
    QHash<int, WebSocketConnection *> m_sockets;
    QTimer *m_sweep;
    double m_credit = PhoneProtocol::kDefaultCredit;
    Limits m_limits;
    QHash<int, QByteArray> m_lastState; // by connection: a state is not sent twice
    bool m_rosterDue = false;
};
