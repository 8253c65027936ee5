#pragma once

#include <QColor>
#include <QFont>
#include <QImage>

class ShowSettings;
struct FontFace;

// The settings as the screens draw them: fonts, colours and the built-in pictures.

// Colours are kept as the value of a Windows RGB colour (red in the lowest byte).
QColor colorFromValue(unsigned windowsRgb);
unsigned colorValue(const QColor &color);

QFont fontOf(const FontFace &face);
// The question font and its colour (the system's button text colour when none was chosen).
QFont questionFont(ShowSettings &settings);
QColor questionFontColor(ShowSettings &settings);

// The question page's built-in background, drawn once a run on first use.
const QImage &questionPagePicture();
