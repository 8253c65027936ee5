#include "show/settings.h"

#include "common/installdir.h"
#include "common/textfile.h"
#include "show/settingsvalues.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <utility>

ShowSettings::ShowSettings(InstallDir &dir, QObject *parent) : QObject(parent), m_dir(dir)
{
    for (QString &n : m_numbers)
        n = QStringLiteral("0");
}

QString ShowSettings::numberText(Number which) const
{
    return m_numbers[int(which)];
}

int ShowSettings::number(Number which) const
{
    return numericFieldValue(m_numbers[int(which)]);
}

bool ShowSettings::isOn(Switch which) const
{
    return m_switches[int(which)];
}

QString ShowSettings::text(Text which) const
{
    return m_texts[int(which)];
}

void ShowSettings::setNumberText(Number which, const QString &text)
{
    const QString normal = numericFieldText(text);
    if (m_numbers[int(which)] == normal)
        return;
    m_numbers[int(which)] = normal;
    emit changed();
}

void ShowSettings::setOn(Switch which, bool on)
{
    if (m_switches[int(which)] == on)
        return;
    m_switches[int(which)] = on;
    emit changed();
}

void ShowSettings::setText(Text which, const QString &text)
{
    if (m_texts[int(which)] == text)
        return;
    m_texts[int(which)] = text;
    emit changed();
}

void ShowSettings::setQuestionFont(const FontFace &font, std::optional<unsigned> rgb)
{
    m_questionFont = font;
    m_questionColor = rgb;
    emit changed();
}

void ShowSettings::load()
{
    // Defaults first; each file that exists and converts then overrides its setting.
    FontFace font{QStringLiteral("宋体"), 30, true, false};
    std::optional<unsigned> color;
    const std::pair<Number, const char *> numberDefaults[] = {
        {Number::Columns, "5"},   {Number::Rows, "4"},           {Number::RangeStart, "1"},
        {Number::RangeEnd, "20"}, {Number::AnswerSeconds, "15"}, {Number::WarningSeconds, "10"},
    };
    for (const auto &[which, value] : numberDefaults)
        m_numbers[int(which)] = QLatin1String(value);
    m_switches[int(Switch::CountdownWarning)] = true;
    m_switches[int(Switch::AutoCountdown)] = false;
    m_switches[int(Switch::KeyboardBuzzIn)] = true;

    // Each reader says whether the file's text could be used; one that could not leaves
    // its default and is listed in replacedFiles().
    auto numberFile = [this](Number which) {
        return [this, which](const QString &text) {
            const auto [lowest, highest] = numberRange(which);
            const auto value = parseWholeNumberSetting(text, lowest, highest);
            if (value)
                m_numbers[int(which)] = *value;
            return value.has_value();
        };
    };
    auto switchFile = [this](Switch which) {
        return [this, which](const QString &text) {
            const auto on = parseOnOff(text);
            if (on)
                m_switches[int(which)] = *on;
            return on.has_value();
        };
    };
    auto use = [](auto parsed, auto &into) {
        if (parsed)
            into = *parsed;
        return parsed.has_value();
    };
    const std::pair<const char *, std::function<bool(const QString &)>> files[] = {
        {"dcolor.txt", [&](const QString &t) { return use(parseColorValue(t), color); }},
        {"dfontname.txt",
         [&](const QString &t) {
             // An unknown face is left to the font system to substitute.
             if (t.trimmed().isEmpty())
                 return false;
             font.family = t.trimmed();
             return true;
         }},
        {"dFontItalic.txt", [&](const QString &t) { return use(parseBoolean(t), font.italic); }},
        {"dao13.txt", switchFile(Switch::KeyboardBuzzIn)},
        {"dFontSize.txt", [&](const QString &t) { return use(parseSize(t), font.pointSize); }},
        {"dFontBold.txt", [&](const QString &t) { return use(parseBoolean(t), font.bold); }},
        {"chang.txt", numberFile(Number::Columns)},
        {"kuan.txt", numberFile(Number::Rows)},
        {"check1.txt", switchFile(Switch::CountdownWarning)},
        {"check2.txt", switchFile(Switch::AutoCountdown)},
        {"daozhi.txt", numberFile(Number::RangeEnd)},
        {"youxiao.txt", numberFile(Number::RangeStart)},
        {"zhong.txt", numberFile(Number::AnswerSeconds)},
        {"dao.txt", numberFile(Number::WarningSeconds)},
    };
    m_replaced.clear();
    for (const auto &[file, apply] : files) {
        const QString path = m_dir.path(QStringLiteral("data/") + QLatin1String(file));
        if (auto text = readSettingsFile(path)) {
            if (!apply(*text))
                m_replaced.append(QLatin1String(file));
        } else if (QFileInfo::exists(path)) {
            m_replaced.append(QLatin1String(file)); // there, but unreadable or far too long
        }
    }
    m_questionFont = font;
    m_questionColor = color;
    emit changed();
}

std::pair<int, int> ShowSettings::numberRange(Number which)
{
    switch (which) {
    case Number::Columns:
    case Number::Rows:
        return {1, 400};
    case Number::RangeStart:
    case Number::RangeEnd:
        return {1, 1000000};
    case Number::AnswerSeconds:
        return {1, 3600};
    case Number::WarningSeconds:
        break;
    }
    return {0, 3600};
}

QList<std::pair<const char *, QString>> ShowSettings::parameterFiles(bool withBuzzIn) const
{
    QList<std::pair<const char *, QString>> files = {
        {"daozhi.txt", numberText(Number::RangeEnd)},
        {"dao13.txt", formatOnOff(keyboardBuzzIn())},
        {"check1.txt", formatOnOff(countdownWarning())},
        {"check2.txt", formatOnOff(autoCountdown())},
        {"chang.txt", numberText(Number::Columns)},
        {"kuan.txt", numberText(Number::Rows)},
        {"youxiao.txt", numberText(Number::RangeStart)},
        {"zhong.txt", numberText(Number::AnswerSeconds)},
        {"dao.txt", numberText(Number::WarningSeconds)},
    };
    if (!withBuzzIn)
        files.removeAt(1);
    return files;
}

ShowSettings::SaveResult ShowSettings::save()
{
    // In 64 bits: two saturated values cannot overflow the product.
    if (qint64(boardColumns()) * qint64(boardRows()) > 400)
        return SaveResult::TooManyTiles;
    if (rangeEnd() < rangeStart())
        return SaveResult::BadRange;
    if (boardColumns() <= 0)
        setNumberText(Number::Columns, QStringLiteral("1"));
    if (boardRows() <= 0)
        setNumberText(Number::Rows, QStringLiteral("1"));

    return writeUntilFailure(parameterFiles(true)) ? SaveResult::Saved : SaveResult::WriteFailed;
}

bool ShowSettings::saveQuestionFont()
{
    const FontFace &font = m_questionFont;
    // A colour never chosen is written as black's value, as the dialog's default colour.
    return writeUntilFailure({
        {"dcolor.txt", formatColorValue(m_questionColor.value_or(0))},
        {"dfontname.txt", font.family},
        {"dFontItalic.txt", formatBoolean(font.italic)},
        {"dFontSize.txt", formatSize(font.pointSize)},
        {"dFontBold.txt", formatBoolean(font.bold)},
    });
}

bool ShowSettings::writeUntilFailure(const QList<std::pair<const char *, QString>> &files)
{
    QMap<QString, QString> written;
    bool ok = true;
    for (const auto &[file, value] : files) {
        if (!writeSetting(QLatin1String(file), value)) {
            ok = false;
            break;
        }
        m_replaced.removeAll(QLatin1String(file));
        written.insert(QLatin1String(file), value);
    }
    if (!written.isEmpty())
        emit saved(written);
    return ok;
}

void ShowSettings::saveBoardSettings()
{
    QMap<QString, QString> written;
    for (const auto &[file, value] : parameterFiles(false)) {
        // A damaged file stays as it is until the host saves the settings.
        if (m_replaced.contains(QLatin1String(file)))
            continue;
        const QString path = m_dir.path(QStringLiteral("data/") + QLatin1String(file));
        QFile current(path);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == encodeLegacyText(value))
            continue;
        current.close();
        if (writeSetting(QLatin1String(file), value))
            written.insert(QLatin1String(file), value);
    }
    if (!written.isEmpty())
        emit saved(written);
}

bool ShowSettings::writeSetting(const QString &file, const QString &value)
{
    return writeTextFile(m_dir.path(QStringLiteral("data/") + file), value);
}
