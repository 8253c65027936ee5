#include "show/buzzers.h"

#include "common/installdir.h"
#include "common/textfile.h"
#include "show/scores.h"

#include <QUrl>

namespace
{

const char *const kFile = "data/buzzers.txt";

int defaultKey(int index)
{
    return Qt::Key_F1 + index;
}

bool validStation(int station)
{
    return station >= 1 && station <= BuzzerSetup::kStations;
}

const char *ruleName(EarlyPressRule rule)
{
    switch (rule) {
    case EarlyPressRule::Lockout:
        return "lockout";
    case EarlyPressRule::Excluded:
        return "exclude";
    case EarlyPressRule::EndsBuzzIn:
        break;
    }
    return "foul";
}

} // namespace

BuzzerSetup::BuzzerSetup(InstallDir &dir, QObject *parent) : QObject(parent), m_dir(dir)
{
    for (int i = 0; i < kStations; ++i)
        m_keys[i] = defaultKey(i);
}

void BuzzerSetup::load()
{
    if (const auto text = readSettingsFile(m_dir.path(QString::fromLatin1(kFile))))
        readText(*text);
}

void BuzzerSetup::readText(const QString &text)
{
    resetToDefaults();
    // Stations named in the file give up their default key first, so that a file that
    // swaps two keys reads as it was written.
    std::array<int, kStations> keys{};
    std::array<std::optional<PadButton>, kStations> pads{};
    std::array<bool, kStations> listed{};
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 2 && words[0] == QLatin1String("early-press")) {
            if (words[1] == QLatin1String("lockout"))
                m_early = EarlyPressRule::Lockout;
            else if (words[1] == QLatin1String("exclude"))
                m_early = EarlyPressRule::Excluded;
            continue;
        }
        if (words.size() >= 2 && words[0] == QLatin1String("reopen")) {
            m_reopen = words[1] == QLatin1String("1");
            continue;
        }
        if (words.size() >= 2 && words[0] == QLatin1String("phone-credit")) {
            bool ok = false;
            const int ms = words[1].toInt(&ok);
            if (ok && ms >= 0 && ms <= kMaxPhoneCreditMs)
                m_phoneCredit = ms;
            continue;
        }
        bool number = false;
        const int station = words[0].toInt(&number);
        if (!number || !validStation(station) || listed[station - 1])
            continue;
        int key = 0;
        std::optional<PadButton> pad;
        for (const QString &word : words.mid(1)) {
            const qsizetype eq = word.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString name = word.left(eq), value = word.mid(eq + 1);
            if (name == QLatin1String("key")) {
                key = keyFromName(value);
            } else if (name == QLatin1String("pad") && !value.isEmpty()) {
                if (!pad)
                    pad = PadButton{};
                pad->pad = QUrl::fromPercentEncoding(value.toUtf8());
            } else if (name == QLatin1String("button")) {
                if (!pad)
                    pad = PadButton{};
                pad->button = value.toInt(&number);
                if (!number)
                    pad->button = -1;
            }
        }
        if (pad && (pad->pad.isEmpty() || pad->button < 0))
            pad.reset();
        listed[station - 1] = true;
        keys[station - 1] = reservedKey(key) ? 0 : key;
        pads[station - 1] = pad;
    }
    for (int i = 0; i < kStations; ++i) {
        if (listed[i])
            m_keys[i] = 0;
    }
    for (int i = 0; i < kStations; ++i) {
        if (!listed[i])
            continue;
        if (keys[i] && !stationForKey(keys[i]))
            m_keys[i] = keys[i];
        if (pads[i] && !stationForPad(pads[i]->pad, pads[i]->button))
            m_pads[i] = pads[i];
    }
    emit changed();
}

QString BuzzerSetup::fileText() const
{
    QString text = QStringLiteral("# 抢答器设置：台号 key=按键 [pad=手柄 button=按钮]\n");
    text += QStringLiteral("early-press %1\n").arg(QLatin1String(ruleName(m_early)));
    text += QStringLiteral("reopen %1\n").arg(m_reopen ? 1 : 0);
    text += QStringLiteral("phone-credit %1\n").arg(m_phoneCredit);
    for (int i = 0; i < kStations; ++i) {
        text += QString::number(i + 1);
        if (m_keys[i])
            text += QStringLiteral(" key=") + keyName(m_keys[i]);
        if (m_pads[i]) {
            text += QStringLiteral(" pad=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(m_pads[i]->pad)) +
                    QStringLiteral(" button=") + QString::number(m_pads[i]->button);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

bool BuzzerSetup::save() const
{
    return writeFileAtomic(m_dir.path(QString::fromLatin1(kFile)), fileText().toUtf8());
}

int BuzzerSetup::stationForKey(int qtKey) const
{
    if (!qtKey)
        return 0;
    for (int i = 0; i < kStations; ++i) {
        if (m_keys[i] == qtKey)
            return i + 1;
    }
    return 0;
}

int BuzzerSetup::stationForPad(const QString &pad, int button) const
{
    for (int i = 0; i < kStations; ++i) {
        if (m_pads[i] && m_pads[i]->pad == pad && m_pads[i]->button == button)
            return i + 1;
    }
    return 0;
}

int BuzzerSetup::key(int station) const
{
    return validStation(station) ? m_keys[station - 1] : 0;
}

std::optional<PadButton> BuzzerSetup::padButton(int station) const
{
    return validStation(station) ? m_pads[station - 1] : std::nullopt;
}

bool BuzzerSetup::anyPadButton() const
{
    for (const auto &pad : m_pads) {
        if (pad)
            return true;
    }
    return false;
}

BuzzerSetup::Learned BuzzerSetup::learnKey(int station, int qtKey)
{
    Learned result;
    if (!validStation(station) || !qtKey)
        return result;
    if (reservedKey(qtKey)) {
        result.reserved = true;
        return result;
    }
    const int owner = stationForKey(qtKey);
    if (owner && owner != station) {
        result.takenBy = owner;
        return result;
    }
    m_keys[station - 1] = qtKey;
    result.ok = true;
    emit changed();
    return result;
}

BuzzerSetup::Learned BuzzerSetup::learnPadButton(int station, const PadButton &button)
{
    Learned result;
    if (!validStation(station) || button.pad.isEmpty() || button.button < 0)
        return result;
    const int owner = stationForPad(button.pad, button.button);
    if (owner && owner != station) {
        result.takenBy = owner;
        return result;
    }
    m_pads[station - 1] = button;
    result.ok = true;
    emit changed();
    return result;
}

void BuzzerSetup::forgetPadButton(int station)
{
    if (validStation(station) && m_pads[station - 1]) {
        m_pads[station - 1].reset();
        emit changed();
    }
}

void BuzzerSetup::resetToDefaults()
{
    for (int i = 0; i < kStations; ++i) {
        m_keys[i] = defaultKey(i);
        m_pads[i].reset();
    }
    m_early = EarlyPressRule::EndsBuzzIn;
    m_reopen = false;
    m_phoneCredit = kDefaultPhoneCreditMs;
    emit changed();
}

void BuzzerSetup::setEarlyPress(EarlyPressRule rule)
{
    if (m_early != rule) {
        m_early = rule;
        emit changed();
    }
}

void BuzzerSetup::setReopenWithout(bool on)
{
    if (m_reopen != on) {
        m_reopen = on;
        emit changed();
    }
}

void BuzzerSetup::setPhoneCreditMs(int ms)
{
    if (ms < 0 || ms > kMaxPhoneCreditMs || ms == m_phoneCredit)
        return;
    m_phoneCredit = ms;
    emit changed();
}

bool BuzzerSetup::reservedKey(int qtKey)
{
    if (scoreKeyFor(qtKey) != ScoreKey::None)
        return true;
    switch (qtKey) {
    case 0:
    case Qt::Key_K:
    case Qt::Key_B:
    case Qt::Key_H:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

QString BuzzerSetup::keyName(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(qtKey - Qt::Key_F1 + 1);
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return QString(QChar(qtKey));
    return QStringLiteral("0x%1").arg(qtKey, 0, 16);
}

int BuzzerSetup::keyFromName(const QString &name)
{
    if (name.size() == 1) {
        const QChar c = name[0].toUpper();
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return c.unicode();
        return 0;
    }
    bool ok = false;
    if (name.size() >= 2 && name[0].toUpper() == QLatin1Char('F')) {
        const int n = name.mid(1).toInt(&ok);
        return ok && n >= 1 && n <= 35 ? Qt::Key_F1 + n - 1 : 0;
    }
    if (name.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const int code = name.mid(2).toInt(&ok, 16);
        return ok && code > 0 ? code : 0;
    }
    return 0;
}
