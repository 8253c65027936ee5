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

// What a whole-number settings file holds: its value as decimal digits, when the text
// (surrounding spaces and a line end aside) is plain digits, perhaps with a fraction that
// is rounded down, and the number lies within
// [lowest, highest]. Nothing for an empty file (what a power cut can leave), a sign, any
// other text or a number out of range: the setting keeps its default rather than turning
// into 0 or losing a minus sign.
std::optional<QString> parseWholeNumberSetting(const QString &text, int lowest, int highest);

// On/off: "1" on, "0" off.
std::optional<bool> parseOnOff(const QString &text);
QString formatOnOff(bool on);

// Boolean: "True"/"False" in any case, or a number where 0 is false.
std::optional<bool> parseBoolean(const QString &text);
QString formatBoolean(bool value);

// Size in points, single precision; only positive sizes up to kLargestFontPoints can be
// applied to a font.
constexpr float kLargestFontPoints = 1000;
std::optional<float> parseSize(const QString &text);
// Full stop as decimal point, no trailing zeros: 30, 10.5.
QString formatSize(float points);

// Colour as the decimal value of a Windows RGB colour (red in the lowest byte), held
// as that value.
std::optional<unsigned> parseColorValue(const QString &text);
QString formatColorValue(unsigned windowsRgb);
