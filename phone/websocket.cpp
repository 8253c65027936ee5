/*
 * Implements the server's side of the WebSocket protocol: parsing the HTTP request head, the
 * opening handshake, and frames in both directions. encode() and decode() work on bytes alone; a
 * WebSocketConnection owns one socket and takes it from Handshake through Open and Closing to
 * Closed. open() must accept the request before any frame is read. After that readFrames()
 * collects bytes, cuts them into frames and gives each to frame(), which joins fragments into
 * whole text messages. Every ending passes through ended(), which emits disconnected() once.
 */
#include "phone/websocket.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace WebSocketFrames
{

QByteArray encode(Opcode opcode, const QByteArray &payload, const QByteArray &mask, bool fin)
{
    QByteArray out;
    // The longest header is 14 bytes: 2 fixed, 8 of extended length and 4 of mask.
    out.reserve(payload.size() + 14);
    out.append(char((fin ? 0x80 : 0) | opcode));
    // A mask of any size but four bytes counts as none; the server's own frames go out unmasked.
    const quint8 maskBit = mask.size() == 4 ? 0x80 : 0;
    const qsizetype n = payload.size();
    // The shortest length form that fits is used: 125 goes in the second byte itself, 300 becomes
    // 126 followed by 0x01 0x2C, and anything above 65535 takes 127 and eight bytes.
    if (n < 126) {
        out.append(char(maskBit | n));
    } else if (n <= 0xFFFF) {
        out.append(char(maskBit | 126));
        out.append(char(n >> 8)).append(char(n & 0xFF));
    } else {
        out.append(char(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char((quint64(n) >> shift) & 0xFF));
    }
    if (!maskBit)
        return out.append(payload);
    out.append(mask);
    const qsizetype start = out.size();
    out.append(payload);
    for (qsizetype i = 0; i < n; ++i)
        out[start + i] = char(out[start + i] ^ mask[i % 4]);
    return out;
}

// There are three outcomes: an error, a frame with the number of bytes it used, or neither,
// meaning that more bytes are needed. The buffer is left as it is, so an incomplete frame is
// decoded again from its start. A masked frame with a payload of 2 uses 8 bytes: 2 of header, 4 of
// mask, 2 of payload.
Decoded decode(const QByteArray &buffer, qsizetype maxPayload)
{
    Decoded d;
    if (buffer.size() < 2)
        return d;
    const auto *b = reinterpret_cast<const uchar *>(buffer.constData());
    Frame f;
    f.fin = b[0] & 0x80;
    f.rsv = (b[0] >> 4) & 0x7;
    f.opcode = b[0] & 0x0F;
    f.masked = b[1] & 0x80;
    quint64 length = b[1] & 0x7F;
    qsizetype at = 2;
    if (length == 126) {
        if (buffer.size() < 4)
            return d;
        length = qFromBigEndian<quint16>(b + 2);
        at = 4;
    } else if (length == 127) {
        if (buffer.size() < 10)
            return d;
        length = qFromBigEndian<quint64>(b + 2);
        at = 10;
    }
    // What no message of ours can be is refused before its payload is waited for.
    if (f.rsv) {
        d.error = ProtocolError;
        return d;
    }
    // Opcodes with bit 0x8 set are control frames, which may be neither fragmented nor longer than
    // 125 bytes.
    const bool control = f.opcode & 0x8;
    const bool known = f.opcode <= Binary || (f.opcode >= Close && f.opcode <= Pong);
    if (!known || (control && (!f.fin || length > 125))) {
        d.error = ProtocolError;
        return d;
    }
    // Compared as unsigned, since the peer can claim any 64-bit length. Past this check the length
    // fits qsizetype, and the sum with the header size below cannot overflow.
    if (length > quint64(maxPayload)) {
        d.error = TooBig;
        return d;
    }
    if (f.masked)
        at += 4;
    if (quint64(buffer.size()) < at + length)
        return d;
    f.payload = buffer.mid(at, qsizetype(length));
    if (f.masked) {
        // The position already points past the mask, which is the four bytes before it. XOR undoes
        // itself, so this is the same step as in encode().
        const char *mask = buffer.constData() + at - 4;
        for (qsizetype i = 0; i < f.payload.size(); ++i)
            f.payload[i] = char(f.payload[i] ^ mask[i % 4]);
    }
    d.used = at + qsizetype(length);
    d.frame = std::move(f);
    return d;
}

QByteArray acceptKey(const QByteArray &key)
{
    // The key is hashed as the text that was sent, not as its decoded bytes, joined to the fixed
    // string of the WebSocket standard. A browser gives up the connection if the result differs.
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

} // namespace WebSocketFrames

QByteArray RequestHead::value(const QByteArray &name) const
{
    // Names are compared exactly, and parse() stores them in lower case, so ask in lower case. Of
    // repeated headers the first counts.
    for (const auto &[n, v] : headers)
        if (n == name)
            return v;
    return {};
}

QByteArray RequestHead::path() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

bool RequestHead::wantsWebSocket() const
{
    return value("upgrade").toLower() == "websocket";
}

qsizetype RequestHead::end(const QByteArray &bytes)
{
    const qsizetype at = bytes.indexOf("\r\n\r\n");
    // The length of the head with its blank line, or -1 until that line has arrived: "GET /
    // HTTP/1.1" and the four ending bytes give 18.
    return at < 0 ? -1 : at + 4;
}

std::optional<RequestHead> RequestHead::parse(const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (lines.isEmpty())
        return std::nullopt;
    const QList<QByteArray> first = lines.front().split(' ');
    // Exactly three parts: a doubled space makes an empty extra one and is refused.
    if (first.size() != 3 || first[0].isEmpty() || !first[1].startsWith('/') ||
        !first[2].startsWith("HTTP/1."))
        return std::nullopt;
    RequestHead r{first[0], first[1], first[2], {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        // The first colon divides, so "Host: box:8765" keeps its port in the value. A line with no
        // colon, or with no name before it, refuses the whole head.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        r.headers.append(
            {lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
    }
    return r;
}

WebSocketConnection::WebSocketConnection(QTcpSocket *socket, qsizetype maxMessage, QObject *parent)
    : QObject(parent), m_socket(socket), m_max(maxMessage), m_closeWait(new QTimer(this))
{
    // The connection owns the socket from here on.
    socket->setParent(this);
    m_closeWait->setSingleShot(true);
    connect(m_closeWait, &QTimer::timeout, this, &WebSocketConnection::abort);
    connect(socket, &QTcpSocket::readyRead, this, &WebSocketConnection::readFrames);
    connect(socket, &QTcpSocket::disconnected, this, &WebSocketConnection::ended);
    connect(socket, &QTcpSocket::errorOccurred, this, &WebSocketConnection::ended);
}

WebSocketConnection::~WebSocketConnection()
{
    // Cut first, so that abort() does not lead to ended() and a disconnected() signal from an
    // object being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

QString WebSocketConnection::peerAddress() const
{
    return m_socket->peerAddress().toString();
}

quint16 WebSocketConnection::peerPort() const
{
    return m_socket->peerPort();
}

bool WebSocketConnection::open(const RequestHead &head)
{
    const QByteArray key = head.value("sec-websocket-key");
    // This header may be a list, such as "keep-alive, Upgrade", hence contains().
    const bool upgrade = head.value("connection").toLower().contains("upgrade");
    if (head.method != "GET" || head.version != "HTTP/1.1" || !head.wantsWebSocket() || !upgrade ||
        head.value("sec-websocket-version") != "13" || QByteArray::fromBase64(key).size() != 16) {
        m_socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                        "Sec-WebSocket-Version: 13\r\nConnection: close\r\n\r\n");
        // Ended once the answer is out (disconnected() then), or cut off after a while.
        m_socket->disconnectFromHost();
        m_state = State::Closing;
        m_closeWait->start(kCloseWaitMs);
        return false;
    }
    m_socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                    "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                    WebSocketFrames::acceptKey(key) + "\r\n\r\n");
    m_state = State::Open;
    // A client may send its first frame right behind its request.
    if (m_socket->bytesAvailable())
        QTimer::singleShot(0, this, &WebSocketConnection::readFrames);
    return true;
}

void WebSocketConnection::sendText(const QByteArray &utf8)
{
    if (m_state == State::Open)
        m_socket->write(WebSocketFrames::encode(WebSocketFrames::Text, utf8));
}

void WebSocketConnection::ping(const QByteArray &payload)
{
    // Cut to the most a control frame may carry.
    if (m_state == State::Open)
        m_socket->write(WebSocketFrames::encode(WebSocketFrames::Ping, payload.left(125)));
}

void WebSocketConnection::close(quint16 status)
{
    if (m_state != State::Open)
        return;
    QByteArray payload;
    // The status goes high byte first: 1002 is 0x03 0xEA. The peer then has kCloseWaitMs to answer
    // before abort() ends the connection.
    payload.append(char(status >> 8)).append(char(status & 0xFF));
    m_socket->write(WebSocketFrames::encode(WebSocketFrames::Close, payload));
    m_state = State::Closing;
    m_closeWait->start(kCloseWaitMs);
}

void WebSocketConnection::abort()
{
    m_socket->abort();
    // A socket that was already unconnected emits nothing on abort(), so ended() is called
    // directly; a second call does no harm.
    ended();
}

void WebSocketConnection::ended()
{
    // Several signals can report the same end, and abort() below can lead back here, so the state
    // is changed first and only the first call emits. Listeners should use deleteLater():
    // readFrames() may be further up the stack and still look at m_state.
    const bool wasOpen = m_state != State::Closed;
    m_state = State::Closed;
    m_closeWait->stop();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    if (wasOpen)
        emit disconnected();
}

void WebSocketConnection::readFrames()
{
    // During the handshake the bytes stay in the socket, where open() looks for them.
    if (m_state == State::Handshake || m_state == State::Closed)
        return;
    m_buffer.append(m_socket->readAll());
    while (m_state == State::Open || m_state == State::Closing) {
        // A frame carries at most one whole message.
        const WebSocketFrames::Decoded d = WebSocketFrames::decode(m_buffer, m_max);
        // While closing, close() does nothing more, and the timer or the socket's own end finishes
        // the connection.
        if (d.error) {
            m_buffer.clear();
            close(d.error);
            return;
        }
        if (!d.frame)
            return;
        // The decoded frame holds its own copy of the payload, so its bytes can leave the buffer
        // before it is handled.
        m_buffer.remove(0, d.used);
        frame(*d.frame);
    }
}

void WebSocketConnection::frame(const WebSocketFrames::Frame &f)
{
    using namespace WebSocketFrames;
    if (m_state == State::Closing) {
        // Waiting for the peer's close: everything else is dropped.
        if (f.opcode == Close)
            abort();
        return;
    }
    // A client must mask every frame it sends.
    if (!f.masked) {
        close(ProtocolError);
        return;
    }
    // Control frames may come between the fragments of a message; they return here without
    // touching m_message or m_inMessage.
    switch (f.opcode) {
    case Close: {
        // Answered with the same status, then the connection ends.
        QByteArray payload = f.payload.left(2);
        m_socket->write(encode(Close, payload));
        m_socket->flush();
        m_state = State::Closing;
        // Bytes still to be written go out first; the timer below cuts off a peer that does not
        // let this finish.
        m_socket->disconnectFromHost();
        m_closeWait->start(kCloseWaitMs);
        return;
    }
    case Ping:
        m_socket->write(encode(Pong, f.payload));
        return;
    case Pong:
        emit pongReceived(f.payload);
        return;
    case Binary:
        close(Unsupported);
        return;
    case Text:
    case Continuation:
        break;
    default:
        close(ProtocolError);
        return;
    }
    // Equal means wrong both ways: Text while a message is unfinished, or Continuation while none
    // is.
    if ((f.opcode == Text) == m_inMessage) {
        // A new message inside another, or a continuation of none.
        close(ProtocolError);
        return;
    }
    // decode() limits single frames only, so the sum is checked here: with a limit of 1024, 1000
    // bytes followed by 100 are refused.
    if (m_message.size() + f.payload.size() > m_max) {
        close(TooBig);
        return;
    }
    m_message.append(f.payload);
    m_inMessage = !f.fin;
    if (m_inMessage)
        return;
    // Checked on the whole message, since a character may be split between fragments. The
    // conversion is run for its error flag; listeners get the original bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(m_message);
    const QByteArray message = std::exchange(m_message, {});
    if (utf8.hasError()) {
        close(BadData);
        return;
    }
    emit textReceived(message);
}
