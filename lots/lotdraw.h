#pragma once

#include <QString>

#include <optional>

// The arithmetic of the lot drawing, kept apart from the window so it can be checked
// case by case.

// The number a field's text stands for: its leading number (blanks, sign, digits and a
// decimal part); empty or non-numeric text counts as 0. Digits beyond what a double
// holds give infinity, which the drawing treats as a failed tick.
double lotFieldValue(const QString &text);

// Decimal text of a number, without blanks: whole numbers as plain digits, others with
// a full stop as decimal point.
QString lotNumberText(double value);

// One draw: floor(r * (floor(largest - smallest) + 1)) + smallest, r uniform in [0, 1).
// For whole bounds smallest <= largest every number in between, both included, is
// equally likely.
double lotValue(double largest, double smallest, double r);

// The caption showing `value`, padded with leading zeros to as many characters as the
// largest number's text (1500 -> 42 shows as "0042"). Nothing when the value is longer
// than that text or is not a finite number: the caption then stays as it was.
std::optional<QString> lotCaption(const QString &largestText, double value);

// What the bounds' fields turn their text into on every change: kept as typed when its
// value is greater than 0, otherwise "0".
QString lotBoundFieldText(const QString &text);

// What the font-size field turns its text into on every change: the decimal form of its
// value (so "36pt" becomes "36" and an empty field "0"), at most "140".
QString lotFontSizeFieldText(const QString &text);
