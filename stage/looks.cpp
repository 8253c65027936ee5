#include "stage/looks.h"

#include "common/artwork.h"
#include "show/settings.h"

#include <QPalette>

QColor colorFromValue(unsigned v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

unsigned colorValue(const QColor &color)
{
    const QColor c = color.toRgb();
    return unsigned(c.red()) | (unsigned(c.green()) << 8) | (unsigned(c.blue()) << 16);
}

QFont fontOf(const FontFace &face)
{
    QFont font(face.family);
    font.setPointSizeF(face.pointSize);
    font.setBold(face.bold);
    font.setItalic(face.italic);
    return font;
}

QFont questionFont(ShowSettings &settings)
{
    return fontOf(settings.questionFont());
}

QColor questionFontColor(ShowSettings &settings)
{
    const auto rgb = settings.questionColor();
    return rgb ? colorFromValue(*rgb) : QPalette().color(QPalette::ButtonText);
}

const QImage &questionPagePicture()
{
    // Nothing needs it before the first question opens, and start-up stays quick.
    static const QImage picture = builtinPicture(Artwork::QuestionPageBackground);
    return picture;
}
