// Interim, Windows build only: Qt WebSockets is not in Debian's archive as source, so until
// the phone server carries its own WebSocket layer this build has a phone server that
// never starts. The program then behaves as when the port cannot be had: no phone
// buzzers, everything else as usual. Built only when CMake finds no Qt WebSockets.
#include "phone/server.h"

#include <QRandomGenerator>
#include <QTcpServer>

class PhoneServer::CappedTcpServer : public QTcpServer
{
};

PhoneServer::PhoneServer(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}
PhoneServer::~PhoneServer() = default;

QString PhoneServer::newCode()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000), 4, 10,
                                    QLatin1Char('0'));
}

QString PhoneServer::code() const { return QString(); }

bool PhoneServer::start(const QString &, quint16, const QString &, double) { return false; }
void PhoneServer::stop() {}
void PhoneServer::setRoundTripBound(double) {}
void PhoneServer::sendState(const std::function<QByteArray(int station)> &) {}
bool PhoneServer::assign(int, int) { return false; }
void PhoneServer::release(int) {}
int PhoneServer::tcpConnections() const { return 0; }
QString PhoneServer::address() const { return QString(); }
QString PhoneServer::url() const { return QString(); }
