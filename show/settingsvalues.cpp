#include "show/settingsvalues.h"

#include <charconv>
#include <climits>
#include <cmath>

QString numericFieldText(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    auto isDigit = [&](qsizetype k) { return k < n && text.at(k) >= u'0' && text.at(k) <= u'9'; };

    QString whole;
    while (isDigit(i))
        whole.append(text.at(i++));
    bool fraction = false; // a nonzero digit after the point
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (isDigit(i))
            fraction |= text.at(i++) != u'0';
    }

    // Digits are kept as text, so any length rounds exactly.
    qsizetype lead = 0;
    while (lead < whole.size() - 1 && whole.at(lead) == u'0')
        ++lead;
    whole = whole.mid(lead);
    if (whole.isEmpty())
        whole = QStringLiteral("0");

    // Rounding down a negative number with a fraction moves it one further from zero.
    if (negative && fraction) {
        qsizetype k = whole.size() - 1;
        while (k >= 0 && whole.at(k) == u'9')
            whole[k--] = u'0';
        if (k < 0)
            whole.prepend(u'1');
        else
            whole[k] = QChar(whole.at(k).unicode() + 1);
    }
    return whole;
}

int numericFieldValue(const QString &text)
{
    const QString digits = numericFieldText(text);
    if (digits.size() > 10)
        return INT_MAX;
    const qint64 v = digits.toLongLong();
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

std::optional<QString> parseWholeNumberSetting(const QString &text, int lowest, int highest)
{
    // Longer than any number in range: no need to look at the rest (a stray 10 MB file).
    constexpr qsizetype kLongest = 64;
    const QString t = text.left(kLongest + 1).trimmed();
    if (t.isEmpty() || t.size() > kLongest)
        return std::nullopt;
    // Digits, and at most a fraction after a full stop (rounded down, as the field does).
    qsizetype digits = 0;
    while (digits < t.size() && t.at(digits) >= u'0' && t.at(digits) <= u'9')
        ++digits;
    if (digits == 0)
        return std::nullopt;
    qsizetype end = digits;
    if (end < t.size() && t.at(end) == u'.')
        for (++end; end < t.size() && t.at(end) >= u'0' && t.at(end) <= u'9';)
            ++end;
    if (end != t.size())
        return std::nullopt;
    const int value = numericFieldValue(t);
    if (value < lowest || value > highest)
        return std::nullopt;
    return QString::number(value);
}

std::optional<bool> parseOnOff(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || (v != 0 && v != 1))
        return std::nullopt;
    return v == 1;
}

QString formatOnOff(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

std::optional<bool> parseBoolean(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || std::isnan(v))
        return std::nullopt;
    return v != 0;
}

QString formatBoolean(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<float> parseSize(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const float f = static_cast<float>(v);
    if (!std::isfinite(f) || f <= 0 || f > kLargestFontPoints)
        return std::nullopt;
    return f;
}

QString formatSize(float points)
{
    // The shortest fixed-point text that reads back as the same single-precision value.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, points, std::chars_format::fixed);
    if (res.ec != std::errc())
        return QStringLiteral("0");
    return QString::fromLatin1(buf, res.ptr - buf);
}

std::optional<unsigned> parseColorValue(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // Values past 0xFFFFFF are system-colour references or noise, not a colour of its own.
    if (!ok || v < 0 || v > 0xFFFFFF)
        return std::nullopt;
    return unsigned(v);
}

QString formatColorValue(unsigned windowsRgb)
{
    return QString::number(windowsRgb & 0xFFFFFFu);
}
