#pragma once

#include <QWidget>

class Contest;
class PhoneServer;
class QLabel;
class QVBoxLayout;

// "手机抢答加入", full screen on the audience's screen: the QR code of the page's address,
// the address and the join code in large text, and the phones that have joined. A phone
// waiting for a station gets one from the host here; a station's phone can be let go.
// Esc or "关闭" closes it.
class PhonePanel : public QWidget
{
    Q_OBJECT
public:
    PhonePanel(Contest &contest, PhoneServer &server, QWidget *parent);

    static PhonePanel *showFor(Contest &contest, PhoneServer &server);
    static PhonePanel *of(Contest &contest);

    // The roster as its lines show it ("3号台 小明 24 毫秒", "等待分配：小红").
    QStringList rosterLines() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();

    Contest &m_contest;
    PhoneServer &m_server;
    QWidget *m_qr;
    QLabel *m_address;
    QLabel *m_code;
    QVBoxLayout *m_roster;
};
