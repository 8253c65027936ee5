#pragma once

#include <QObject>
#include <QString>

class InstallDir;

// Phone buzzers ("手机抢答"): whether the program listens for phones on the venue's network,
// on which port and address, and the round trip above which a phone is flagged on the
// buzzer check. Off by default. Kept in data/phone.txt, one "key value" a line (UTF-8):
//   on 1
//   port 8765
//   interface 192.168.1.20     (absent: every IPv4 address of the local network)
//   bound 150                  (milliseconds)
// A line that makes no sense keeps its default.
class PhoneSettings : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultPort = 8765;
    static constexpr int kDefaultBoundMs = 150;

    explicit PhoneSettings(InstallDir &dir, QObject *parent = nullptr);

    void load();
    // Writes data/phone.txt (atomically); false when it cannot be written.
    bool save() const;
    QString fileText() const;
    void readText(const QString &text);

    bool on() const { return m_on; }
    int port() const { return m_port; }
    // An IPv4 address of this computer; empty: all of them.
    QString interfaceAddress() const { return m_interface; }
    int roundTripBoundMs() const { return m_boundMs; }

    void setOn(bool on);
    void setPort(int port);
    void setInterfaceAddress(const QString &address);
    void setRoundTripBoundMs(int ms);

signals:
    void changed();

private:
    InstallDir &m_dir;
    bool m_on = false;
    int m_port = kDefaultPort;
    QString m_interface;
    int m_boundMs = kDefaultBoundMs;
};
