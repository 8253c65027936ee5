// Number formats of BIFF8 workbooks: built-in codes, date detection, the
// stored-number text and the display renderer.
#pragma once

#include <string>
#include <string_view>

namespace tabulix {

// True when the code has a d, m, y, h or s token outside quotes, brackets and
// escapes; [h], [mm] and [ss] count as time tokens, E+/E- of scientific
// formats and "General" do not.
bool isDateTimeFormat(std::string_view code);

// The value's own text: at most 15 significant digits, shortest form, plain
// digits for 1E-5 <= |v| < 1E15, otherwise mantissa "E" exponent (1E15, 1.5E-7).
// NaN and infinities (never stored by the sheet) give "#NUM!".
std::string numberText(double v);
void appendNumberText(double v, std::string& out);

// The digits of |v| rounded to 15 significant digits as printf's "%.14e"
// rounds (halfway to even), without trailing zeros, into digits (room for
// 20); returns their count, 0 for zero and non-finite values, and sets point
// so that |v| = 0.d1d2d3... x 10^point. Most values are worked out exactly in
// integers; decimal15General is the conversion through the shortest digits
// that takes every other value, and gives the same for those.
int decimal15(double v, char* digits, int& point);
int decimal15General(double v, char* digits, int& point);

// "yyyy/M/d H:mm:ss" for a date serial; false when the serial is negative or
// not below the serial of 10000-01-01.
bool shortDateTimeText(double serial, bool date1904, std::string& out);
// The same appended to out, which is left as it was when false.
bool appendShortDateTimeText(double serial, bool date1904, std::string& out);

// Format code of a built-in number format index; empty for unknown indices.
std::string_view builtinFormatCode(int index);

// The value rendered under a format code, as a sheet shows it. Dates outside
// the calendar (negative, past 9999) and values no section accepts give
// "########"; the text section of a code and "@" give numberText(value).
std::string formatNumber(double value, std::string_view code, bool date1904);

}  // namespace tabulix
