#include "lots/lotdraw.h"

#include <cmath>
#include <cstdlib>

double lotFieldValue(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    QByteArray number;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+'))
        number.append(char(text.at(i++).unicode()));
    auto isDigit = [&](qsizetype k) { return k < n && text.at(k) >= u'0' && text.at(k) <= u'9'; };
    bool anyDigit = false;
    while (isDigit(i)) {
        number.append(char(text.at(i++).unicode()));
        anyDigit = true;
    }
    if (i < n && text.at(i) == u'.') {
        number.append('.');
        ++i;
        while (isDigit(i)) {
            number.append(char(text.at(i++).unicode()));
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return 0.0;
    // strtod reads the C locale's full stop, and overflows to infinity.
    return std::strtod(number.constData(), nullptr);
}

QString lotNumberText(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // no "-0"
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

double lotValue(double largest, double smallest, double r)
{
    return std::floor(r * (std::floor(largest - smallest) + 1.0)) + smallest;
}

std::optional<QString> lotCaption(const QString &largestText, double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const QString s = lotNumberText(value);
    const qsizetype k = largestText.trimmed().size() - s.size();
    if (k < 0)
        return std::nullopt;
    return QString(k, u'0') + s;
}

QString lotBoundFieldText(const QString &text)
{
    return lotFieldValue(text) > 0.0 ? text : QStringLiteral("0");
}

QString lotFontSizeFieldText(const QString &text)
{
    const QString decimal = lotNumberText(lotFieldValue(text));
    return lotFieldValue(decimal) > 140.0 ? QStringLiteral("140") : decimal;
}
