#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

class QTcpSocket;
class QTimer;

// The WebSocket protocol (RFC 6455) as far as the phones need it, on a plain TCP socket:
// the opening handshake, text messages of a bounded size, ping and pong, and the closing
// handshake. Nothing else is accepted: binary messages, frames a client did not mask,
// reserved bits or opcodes, oversized frames and text that is not UTF-8 end the connection
// with the status code that says why.
namespace WebSocketFrames
{

enum Opcode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

// Closing status codes.
enum Status : quint16 {
    Normal = 1000,
    GoingAway = 1001,
    ProtocolError = 1002,
    Unsupported = 1003,
    BadData = 1007,
    PolicyViolation = 1008,
    TooBig = 1009,
};

// One frame; a client masks with `mask` (four bytes), a server sends none.
QByteArray encode(Opcode opcode, const QByteArray &payload, const QByteArray &mask = {},
                  bool fin = true);

struct Frame {
    bool fin = true;
    quint8 rsv = 0;
    quint8 opcode = 0;
    bool masked = false;
    QByteArray payload; // unmasked
};
// The first frame of `buffer`. None while it is incomplete; `error` (a status code) when
// the frame cannot be taken: longer than `maxPayload`, and so on. `used` is its length.
struct Decoded {
    std::optional<Frame> frame;
    quint16 error = 0;
    qsizetype used = 0;
};
Decoded decode(const QByteArray &buffer, qsizetype maxPayload);

// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key.
QByteArray acceptKey(const QByteArray &key);

} // namespace WebSocketFrames

// An HTTP request's head ("GET /ws HTTP/1.1" and its header lines), as far as read.
struct RequestHead {
    QByteArray method, target, version;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    // The first value of a header (`name` in lower case); empty when absent.
    QByteArray value(const QByteArray &name) const;
    // The target's path, without its query.
    QByteArray path() const;
    // Asks for a WebSocket (Upgrade: websocket).
    bool wantsWebSocket() const;

    // The end of the head in `bytes` (after its blank line); -1 while it has not come.
    static qsizetype end(const QByteArray &bytes);
    // None for anything that is not an HTTP/1.x request head.
    static std::optional<RequestHead> parse(const QByteArray &head);
};

// A WebSocket connection whose request head has been read from `socket` (which it takes
// over). open() answers the handshake; false, with the connection answered 400 and
// closing (disconnected() follows), when the request is no valid WebSocket opening.
// Messages are at most `maxMessage` bytes.
class WebSocketConnection : public QObject
{
    Q_OBJECT
public:
    // A peer that does not answer a close in this time is cut off.
    static constexpr int kCloseWaitMs = 2000;

    WebSocketConnection(QTcpSocket *socket, qsizetype maxMessage, QObject *parent = nullptr);
    ~WebSocketConnection() override;

    bool open(const RequestHead &head);
    QString peerAddress() const;
    quint16 peerPort() const;
    bool isOpen() const { return m_state == State::Open; }

    void sendText(const QByteArray &utf8);
    void ping(const QByteArray &payload = {});
    // The closing handshake: a close frame with `status`; the TCP connection ends when the
    // peer answers, or after kCloseWaitMs.
    void close(quint16 status = WebSocketFrames::Normal);
    // Ends the TCP connection at once.
    void abort();

signals:
    void textReceived(const QByteArray &utf8);
    void pongReceived(const QByteArray &payload);
    // The connection has ended (closed by either side, cut off, or failed); once.
    void disconnected();

private:
    enum class State { Handshake, Open, Closing, Closed };
    void readFrames();
    void frame(const WebSocketFrames::Frame &f);
    void ended();

    QTcpSocket *m_socket;
    qsizetype m_max;
    State m_state = State::Handshake;
    QByteArray m_buffer;
    QByteArray m_message; // a fragmented text message so far
    bool m_inMessage = false;
    QTimer *m_closeWait;
};
