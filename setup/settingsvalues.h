#pragma once

#include "show/settingsvalues.h"
#include "stage/looks.h"

#include <QColor>

// Colour as the decimal value of a Windows RGB colour (red in the lowest byte).
std::optional<QColor> parseColor(const QString &text);
QString formatColor(const QColor &color);
