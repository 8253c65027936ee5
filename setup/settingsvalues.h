#pragma once

#include "show/settingsvalues.h"

#include <QColor>

// Colour as the decimal value of a Windows RGB colour (red in the lowest byte).
std::optional<QColor> parseColor(const QString &text);
QString formatColor(const QColor &color);
QColor colorFromValue(unsigned windowsRgb);
unsigned colorValue(const QColor &color);
