#pragma once

#include <QString>

#include <optional>

// Conversions between settings-file text and the values the settings hold.
// Readers ignore surrounding spaces and a line end, since people edit these files by
// hand; a reader returns nothing for text it cannot convert, so the caller keeps its
// default.

// What a numeric field turns any text into: the number the text starts with, rounded
// down, sign dropped, as decimal digits (12 -> 12, 7.9 -> 7, -3.7 -> 4, "abc" -> 0).
QString numericFieldText(const QString &text);

// The value a numeric field's text stands for, saturating at INT_MAX so that an
// absurdly long number cannot wrap round to a negative or small one.
int numericFieldValue(const QString &text);

// On/off: "1" on, "0" off.
std::optional<bool> parseOnOff(const QString &text);
QString formatOnOff(bool on);

// Boolean: "True"/"False" in any case, or a number where 0 is false.
std::optional<bool> parseBoolean(const QString &text);
QString formatBoolean(bool value);

// Size in points, single precision; only positive sizes can be applied to a font.
std::optional<float> parseSize(const QString &text);
// Full stop as decimal point, no trailing zeros: 30, 10.5.
QString formatSize(float points);

// Colour as the decimal value of a Windows RGB colour (red in the lowest byte), held
// as that value.
std::optional<unsigned> parseColorValue(const QString &text);
QString formatColorValue(unsigned windowsRgb);
