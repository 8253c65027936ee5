#include "setup/settingsvalues.h"

QColor colorFromValue(unsigned v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

unsigned colorValue(const QColor &color)
{
    const QColor c = color.toRgb();
    return unsigned(c.red()) | (unsigned(c.green()) << 8) | (unsigned(c.blue()) << 16);
}

std::optional<QColor> parseColor(const QString &text)
{
    if (auto v = parseColorValue(text))
        return colorFromValue(*v);
    return std::nullopt;
}

QString formatColor(const QColor &color)
{
    return formatColorValue(colorValue(color));
}
