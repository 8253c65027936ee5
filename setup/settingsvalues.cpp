#include "setup/settingsvalues.h"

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
