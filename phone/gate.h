#pragma once

#include "phone/websocket.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTcpServer>

#include <list>

class QTcpSocket;
class QTimer;

// The phones' port. Every connection first has its request head read here, within a
// deadline, and no address may keep more than a few connections waiting (its oldest
// goes when it opens another), so that a device that connects and says nothing, or says
// it a byte at a time, holds nobody else out. A WebSocket opening is handed on with its
// head read (webSocket()); any other request goes to the HTTP server bound to this gate
// unread, as a new pending connection, and is closed once idle.
class PhoneGate : public QTcpServer
{
    Q_OBJECT
public:
    struct Limits {
        int headMs = 5000;          // the whole request head within this
        qsizetype headBytes = 8192; // longer heads are refused (431)
        int waitingPerAddress = 8;  // heads being read, per address
        int waiting = 64;           // heads being read, in all
        int pagesPerAddress = 8;    // connections with the HTTP server, per address
        int pages = 64;             // and in all
        int pageIdleMs = 5000;      // an HTTP connection with no traffic for this long ends
    };

    explicit PhoneGate(QObject *parent = nullptr) : PhoneGate(Limits{}, parent) {}
    PhoneGate(const Limits &limits, QObject *parent);
    ~PhoneGate() override;

    // Connections being read here, and with the HTTP server.
    int waiting() const { return int(m_waiting.size()); }
    int pages() const { return int(m_pages.size()); }
    // Connections accepted since listening.
    qint64 accepted() const { return m_accepted; }

signals:
    // A WebSocket opening: the socket (now the receiver's) with its head read from it.
    void webSocket(QTcpSocket *socket, const RequestHead &head);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Entry {
        QPointer<QTcpSocket> socket;
        QString address;
        QElapsedTimer since; // accepted, or (pages) last traffic
    };
    using Entries = std::list<Entry>;
    void readHead(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, const QByteArray &status);
    void toHttp(Entries::iterator it);
    // Room for one more from `address` in `entries`: its oldest, or the oldest of the
    // address with the most, is closed when the caps are reached.
    void makeRoom(Entries &entries, const QString &address, int perAddress, int all);
    Entries::iterator find(Entries &entries, QTcpSocket *socket);
    void sweep();

    Limits m_limits;
    Entries m_waiting;
    Entries m_pages;
    QTimer *m_sweep;
    qint64 m_accepted = 0;
};
