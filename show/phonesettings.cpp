/*
 * Keeps the phone buzzer settings in memory and turns them into a small text file and back. load()
 * restores the defaults and lets readText() overwrite them line by line, while save() writes what
 * fileText() builds. The setters touch memory alone and emit changed() only when a value really
 * changes, so keeping a change takes a separate save().
 */
#include "show/phonesettings.h"

#include "common/installdir.h"
#include "common/textfile.h"

#include <QStringList>

namespace
{

const char *const kFile = "data/phone.txt";

// Four numbers 0 to 255 with dots between: an IPv4 address as the host types it.
bool isIPv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || n < 0 || n > 255 || !part.front().isDigit())
            return false;
    }
    return true;
}

} // namespace

PhoneSettings::PhoneSettings(InstallDir &dir, QObject *parent) : QObject(parent), m_dir(dir) {}

void PhoneSettings::load()
{
    // Starting from the defaults makes a key that is absent from the file fall back instead of
    // keeping its value from an earlier load.
    m_on = false;
    m_port = kDefaultPort;
    m_interface.clear();
    m_boundMs = kDefaultBoundMs;
    if (const auto text = readSettingsFile(m_dir.path(QLatin1String(kFile))))
        readText(*text);
    emit changed();
}

void PhoneSettings::readText(const QString &text)
{
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // A key without a value has no blank left after trimming and is skipped. When a key occurs
        // twice, the last valid line wins.
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (line.startsWith(QLatin1Char('#')) || space < 0)
            continue;
        const QString key = line.left(space);
        const QString value = line.mid(space + 1).trimmed();
        bool ok = false;
        const int n = value.toInt(&ok);
        if (key == QLatin1String("on") && ok && (n == 0 || n == 1))
            m_on = n == 1;
        else if (key == QLatin1String("port") && ok && n >= 1 && n <= 65535)
            m_port = n;
        else if (key == QLatin1String("bound") && ok && n >= 1 && n <= 10000)
            m_boundMs = n;
        else if (key == QLatin1String("interface") && isIPv4(value))
            m_interface = value;
    }
}

QString PhoneSettings::fileText() const
{
    QStringList lines = {QStringLiteral("# Quizmara phone buzzers"),
                         QStringLiteral("on %1").arg(m_on ? 1 : 0),
                         QStringLiteral("port %1").arg(m_port)};
    // Without this line the next load() leaves the address empty, which is how "all addresses" is
    // stored.
    if (!m_interface.isEmpty())
        lines << QStringLiteral("interface %1").arg(m_interface);
    lines << QStringLiteral("bound %1").arg(m_boundMs);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool PhoneSettings::save() const
{
    return writeFileAtomic(m_dir.path(QLatin1String(kFile)), fileText().toUtf8());
}

void PhoneSettings::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    emit changed();
}

void PhoneSettings::setPort(int port)
{
    if (port < 1 || port > 65535 || port == m_port)
        return;
    m_port = port;
    emit changed();
}

void PhoneSettings::setInterfaceAddress(const QString &address)
{
    // Text that is not an IPv4 address counts as empty, so it selects all addresses.
    const QString a = isIPv4(address.trimmed()) ? address.trimmed() : QString();
    if (a == m_interface)
        return;
    m_interface = a;
    emit changed();
}

void PhoneSettings::setRoundTripBoundMs(int ms)
{
    if (ms < 1 || ms > 10000 || ms == m_boundMs)
        return;
    m_boundMs = ms;
    emit changed();
}
