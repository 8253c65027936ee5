/*
 * Drives one QTcpSocket through its signals, so a test needs a running Qt event loop and gets its
 * results through callbacks and public fields. connectTo() stores the path and host; the connected
 * handler sends them with a fresh key, and read() checks the answer against that key before it
 * decodes frames. Later bytes go through the same buffer, frame by frame. Sending is not tied to
 * this state: the send methods write at once, whether or not the handshake is done.
 */
#pragma once

// A WebSocket client for the tests, as a phone's browser speaks it: the opening handshake,
// masked frames, and the server's frames read back. It can also break the rules on
// purpose (raw bytes, unmasked frames), and connect from any loopback address.
#include "phone/websocket.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

class TestWebSocket
{
public:
    std::function<void()> onOpen, onClosed;
    std::function<void(const QByteArray &)> onText;

    QTcpSocket socket;
    bool open = false, closed = false;
    bool handshakeFailed = false;
    quint16 closeStatus = 0; // the server's close frame's status; 0: none seen
    int pings = 0, pongs = 0;
    QByteArray status; // the handshake answer's status line

    TestWebSocket()
    {
        // The key must be 16 bytes before Base64. A 64-bit number prints as 1 to 20 digits, so
        // short ones are padded with zeros and long ones cut.
        QObject::connect(&socket, &QTcpSocket::connected, [this] {
            const QByteArray key = QByteArray::number(QRandomGenerator::global()->generate64())
                                       .leftJustified(16, '0')
                                       .left(16)
                                       .toBase64();
            m_key = key;
            socket.write("GET " + m_path + " HTTP/1.1\r\nHost: " + m_host +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                         key + "\r\n\r\n");
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { read(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { ended(); });
        // A refused connection raises only this signal, never disconnected, so onClosed depends on
        // it there.
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] { ended(); });
    }

    // Connects to `url` (ws://host:port/path), from `from` when given (127.0.0.N).
    void connectTo(const QUrl &url, const QHostAddress &from = {})
    {
        // Path and host are set before connecting because the connected handler reads them. The
        // URL must name its port: port() gives -1 otherwise.
        m_path = (url.path().isEmpty() ? QStringLiteral("/") : url.path()).toUtf8();
        m_host = url.host().toUtf8() + ':' + QByteArray::number(url.port());
        // Binding has to come before connectToHost() to fix the source address; port 0 lets the
        // system pick a free one.
        if (!from.isNull())
            socket.bind(from, 0);
        socket.connectToHost(url.host(), quint16(url.port()));
    }

    static QByteArray mask()
    {
        // Setting the low bit of each byte keeps all four nonzero (a draw of 0 gives 01 01 01 01),
        // so every masked payload byte differs from its plain value.
        const quint32 m = QRandomGenerator::global()->generate() | 0x01010101u;
        return QByteArray(reinterpret_cast<const char *>(&m), 4);
    }
    void sendText(const QByteArray &utf8)
    {
        socket.write(WebSocketFrames::encode(WebSocketFrames::Text, utf8, mask()));
    }
    void sendBinary(const QByteArray &bytes)
    {
        socket.write(WebSocketFrames::encode(WebSocketFrames::Binary, bytes, mask()));
    }
    void sendRaw(const QByteArray &bytes) { socket.write(bytes); }
    void close(quint16 status = WebSocketFrames::Normal)
    {
        QByteArray payload;
        // High byte first: 1000 goes out as 03 E8. This sends the frame only; the socket stays
        // connected.
        payload.append(char(status >> 8)).append(char(status & 0xFF));
        socket.write(WebSocketFrames::encode(WebSocketFrames::Close, payload, mask()));
    }
    void abort() { socket.abort(); }

private:
    void read()
    {
        m_buffer.append(socket.readAll());
        if (!open && !handshakeFailed) {
            const qsizetype end = RequestHead::end(m_buffer);
            if (end < 0)
                return;
            const QByteArray head = m_buffer.left(end);
            // Frames may arrive together with the answer; what follows the head stays buffered for
            // the loop below.
            m_buffer.remove(0, end);
            status = head.left(head.indexOf("\r\n"));
            const QByteArray accept = WebSocketFrames::acceptKey(m_key);
            if (!status.startsWith("HTTP/1.1 101") ||
                !head.toLower().contains("sec-websocket-accept: " + accept.toLower())) {
                // Set before abort(), which can emit disconnected at once, so onClosed already
                // sees the failure.
                handshakeFailed = true;
                socket.abort();
                return;
            }
            open = true;
            if (onOpen)
                onOpen();
        }
        for (;;) {
            const WebSocketFrames::Decoded d = WebSocketFrames::decode(m_buffer, 1 << 20);
            // An incomplete frame stays in the buffer until more bytes come.
            if (!d.frame)
                return;
            m_buffer.remove(0, d.used);
            const WebSocketFrames::Frame &f = *d.frame;
            switch (f.opcode) {
            case WebSocketFrames::Text:
                if (onText)
                    onText(f.payload);
                break;
            case WebSocketFrames::Ping:
                ++pings;
                socket.write(WebSocketFrames::encode(WebSocketFrames::Pong, f.payload, mask()));
                break;
            case WebSocketFrames::Pong:
                ++pongs;
                break;
            case WebSocketFrames::Close:
                // The uchar casts stop a byte like E8 from sign-extending into the high byte. A
                // payload too short for a status counts as 1005, which keeps it apart from 0.
                closeStatus = f.payload.size() >= 2
                                  ? quint16((uchar(f.payload[0]) << 8) | uchar(f.payload[1]))
                                  : 1005;
                break;
            default:
                break;
            }
        }
    }
    void ended()
    {
        if (closed)
            return;
        // An error and a disconnect can both report one ending; setting the flag before the
        // callback makes onClosed run once.
        closed = true;
        if (onClosed)
            onClosed();
    }

    QByteArray m_path, m_host, m_key, m_buffer;
};
