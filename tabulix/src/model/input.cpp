#include "model/input.h"

#include "model/calendar.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

// What typing a text into a cell makes of it, following the sheet's rules
// for a Chinese (PRC) installation:
//  - Numbers: optional sign, digits with correctly placed thousands commas
//    (format 3, or 4 with decimals), a decimal point, an exponent (format 11),
//    a trailing % (value / 100, format 9, or 10 with decimals), parentheses
//    for a negative amount, a currency sign $, ¥ or ￥ in front (format 5, or
//    7 with decimals; the built-in currency formats show the yuan sign, so a
//    dollar amount is kept as its value, displayed with ¥). Leading zeros are
//    dropped the way the sheet drops them ("00123" becomes 123); prefix a
//    quote ('00123) to keep such text.
//  - Mixed fractions "1 1/2" become 1.5 with format 12 (13 for two-digit
//    denominators). A bare "1/2" or "3-5" stays text: the sheet would turn it
//    into a date of the current year, which mangles answers like "1/2".
//  - More than 15 significant digits stay text: the sheet would replace the
//    extra digits with zeros (an 18-digit ID number would be lost).
//  - Dates: yyyy/m/d, yyyy-m-d, yyyy年m月d日 (also yyyy年m月), m/d/yyyy, and
//    the English month forms 5-Mar-2024, 5 Mar 2024, Mar 5, 2024 (format 15
//    for those). Full dates get format 14, which reads back as a date.
//    The value is the 1900-system serial (1900-01-01 is 1, with the sheet's
//    leap day 1900-02-29 as 60); a 1904-system workbook subtracts 1462.
//  - Times: h:mm (20), h:mm:ss (21), with AM/PM, A/P or 上午/下午 (18, 19);
//    hours past 23 give elapsed time (format 46). Date and time: format 22.
//  - Spaces around numbers, dates and times are ignored; everything else
//    stays text exactly as typed (TRUE/FALSE too: cells here have no booleans
//    from input).
//  - A leading apostrophe forces text and is not part of it.

namespace tabulix {

namespace {

struct Cursor {
    std::string_view s;
    size_t i = 0;
    bool done() const { return i >= s.size(); }
    char peek() const { return i < s.size() ? s[i] : '\0'; }
    bool eat(std::string_view w) {
        if (s.substr(i, w.size()) == w) {
            i += w.size();
            return true;
        }
        return false;
    }
    bool eatNoCase(std::string_view w) {
        if (s.size() - i < w.size()) return false;
        for (size_t k = 0; k < w.size(); ++k) {
            char a = s[i + k];
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (a != w[k]) return false;
        }
        i += w.size();
        return true;
    }
    void skipSpaces() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    // Up to maxDigits decimal digits; -1 when none.
    int64_t number(int maxDigits, int* count = nullptr) {
        size_t start = i;
        int64_t v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && static_cast<int>(i - start) < maxDigits) {
            v = v * 10 + (s[i] - '0');
            ++i;
        }
        if (count) *count = static_cast<int>(i - start);
        return i == start ? -1 : v;
    }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    // Only spaces and tabs: a line break makes the entry text.
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool eatCurrency(Cursor& c) { return c.eat("$") || c.eat("¥") || c.eat("￥"); }

// Plain decimal number (digits, commas, point, exponent) as the sheet reads
// it; the value is parsed from the cleaned digits so it rounds correctly.
struct NumberParts {
    double value = 0;
    bool thousands = false;
    bool decimals = false;
    bool exponent = false;
};

std::optional<NumberParts> parseUnsigned(Cursor& c, int extraExponent) {
    NumberParts p;
    std::string clean;
    int group = 0;           // digits since the last comma
    bool sawComma = false;
    int significant = 0;
    bool nonzeroSeen = false;
    while (!c.done() && (isDigit(c.peek()) || c.peek() == ',')) {
        char ch = c.peek();
        if (ch == ',') {
            // A comma needs 1-3 digits before it (first group) or exactly 3.
            if (group == 0 || (sawComma && group != 3) || group > 3) return std::nullopt;
            sawComma = true;
            group = 0;
        } else {
            clean.push_back(ch);
            ++group;
            if (ch != '0') nonzeroSeen = true;
            if (nonzeroSeen) ++significant;
        }
        ++c.i;
    }
    if (sawComma) {
        if (group != 3) return std::nullopt;
        p.thousands = true;
    }
    bool intDigits = !clean.empty();
    if (c.peek() == '.') {
        ++c.i;
        clean.push_back('.');
        bool any = false;
        while (!c.done() && isDigit(c.peek())) {
            char ch = c.peek();
            clean.push_back(ch);
            if (ch != '0') nonzeroSeen = true;
            if (nonzeroSeen) ++significant;
            any = true;
            ++c.i;
        }
        if (!any && !intDigits) return std::nullopt;
        p.decimals = any;
    } else if (!intDigits) {
        return std::nullopt;
    }
    if (c.peek() == 'e' || c.peek() == 'E') {
        size_t save = c.i;
        ++c.i;
        std::string e = "e";
        if (c.peek() == '+' || c.peek() == '-') e.push_back(c.s[c.i++]);
        size_t digitsAt = c.i;
        while (!c.done() && isDigit(c.peek())) e.push_back(c.s[c.i++]);
        if (c.i == digitsAt || p.thousands) {
            c.i = save;
            return std::nullopt;
        }
        clean += e;
        p.exponent = true;
    }
    // Trailing zeros of the integer part are not significant digits lost.
    int trailingZeros = 0;
    if (!p.decimals && !p.exponent) {
        for (size_t k = clean.size(); k-- > 0 && clean[k] == '0';) ++trailingZeros;
        if (!nonzeroSeen) trailingZeros = 0;
    }
    if (significant - trailingZeros > 15) return std::nullopt;
    if (extraExponent != 0) {
        if (p.exponent) {
            // Fold the extra power of ten into the written exponent.
            size_t epos = clean.find_first_of("eE");
            int64_t ev = 0;
            std::from_chars(clean.data() + epos + 1 + (clean[epos + 1] == '+' ? 1 : 0), clean.data() + clean.size(),
                            ev);
            clean = clean.substr(0, epos) + "e" + std::to_string(ev + extraExponent);
        } else {
            clean += "e" + std::to_string(extraExponent);
        }
    }
    double v = 0;
    auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    if (r.ec != std::errc() || r.ptr != clean.data() + clean.size() || !std::isfinite(v)) return std::nullopt;
    // The sheet's largest number.
    if (std::fabs(v) > 9.99999999999999e307) return std::nullopt;
    p.value = v;
    return p;
}

std::optional<ParsedInput> parseNumber(std::string_view t) {
    // Percent: parse with the point moved two places.
    bool percent = false;
    if (!t.empty() && t.back() == '%') {
        percent = true;
        t = trim(t.substr(0, t.size() - 1));
    }
    Cursor c{t};
    bool negative = false;
    bool paren = false;
    bool currency = false;
    if (c.eat("(")) paren = true;
    if (eatCurrency(c)) currency = true;
    if (!paren && (c.peek() == '-' || c.peek() == '+')) {
        negative = c.peek() == '-';
        ++c.i;
        if (!currency && eatCurrency(c)) currency = true;
    }
    auto parts = parseUnsigned(c, percent ? -2 : 0);
    if (!parts) return std::nullopt;
    if (paren && !c.eat(")")) return std::nullopt;
    if (!c.done()) return std::nullopt;
    if (paren) negative = true;
    if (currency && (percent || parts->exponent)) return std::nullopt;

    ParsedInput r{ParsedInput::Kind::Number, negative ? -parts->value : parts->value, 0, {}};
    if (r.value == 0) r.value = 0;  // no negative zero
    if (percent) r.builtinFormat = parts->decimals ? 10 : 9;
    else if (currency) r.builtinFormat = parts->decimals ? 7 : 5;
    else if (parts->exponent) r.builtinFormat = 11;
    else if (parts->thousands) r.builtinFormat = parts->decimals ? 4 : 3;
    return r;
}

// "w n/d": a mixed fraction.
std::optional<ParsedInput> parseFraction(std::string_view t) {
    Cursor c{t};
    bool negative = false;
    if (c.peek() == '-') {
        negative = true;
        ++c.i;
    }
    int64_t whole = c.number(15);
    if (whole < 0 || c.peek() != ' ') return std::nullopt;
    c.skipSpaces();
    int numDigits = 0, denDigits = 0;
    int64_t num = c.number(15, &numDigits);
    if (num < 0 || !c.eat("/")) return std::nullopt;
    int64_t den = c.number(15, &denDigits);
    if (den <= 0 || num >= den || !c.done()) return std::nullopt;
    double v = static_cast<double>(whole) + static_cast<double>(num) / static_cast<double>(den);
    return ParsedInput{ParsedInput::Kind::Number, negative ? -v : v, den < 10 ? 12 : 13, {}};
}

int daysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return kDays[m - 1];
}

// Serial of a valid date in the 1900 system as the sheet counts it.
std::optional<double> dateSerial(int y, int m, int d) {
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1) return std::nullopt;
    if (d > daysInMonth(y, m)) return std::nullopt;
    int64_t serial =
        daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - epochDays(false);
    if (serial < 61) --serial;  // before the sheet's phantom 1900-02-29
    return static_cast<double>(serial);
}

int twoDigitYear(int64_t y, int digits) {
    if (digits > 2) return static_cast<int>(y);
    return static_cast<int>(y < 30 ? 2000 + y : 1900 + y);
}

const char* const kMonths[12] = {"january", "february", "march",     "april",   "may",      "june",
                                 "july",    "august",   "september", "october", "november", "december"};

// English month name, full or its first three letters.
int eatMonthName(Cursor& c) {
    for (int m = 0; m < 12; ++m) {
        std::string_view full(kMonths[m]);
        if (c.eatNoCase(full)) return m + 1;
    }
    for (int m = 0; m < 12; ++m) {
        std::string_view abbr(kMonths[m], 3);
        if (c.eatNoCase(abbr)) {
            c.eat(".");
            return m + 1;
        }
    }
    return 0;
}

struct DatePart {
    double serial;
    int format;
};

// Date forms; on success the cursor stands after the date.
std::optional<DatePart> parseDate(Cursor& c) {
    size_t start = c.i;
    auto fail = [&]() -> std::optional<DatePart> {
        c.i = start;
        return std::nullopt;
    };
    int n1d = 0;
    int64_t a = c.number(4, &n1d);
    if (a >= 0) {
        if (n1d == 4) {
            // yyyy/m/d, yyyy-m-d, yyyy年m月d日, yyyy年m月
            if (c.eat("年")) {
                int64_t m = c.number(2);
                if (m < 0 || !c.eat("月")) return fail();
                size_t afterMonth = c.i;
                int64_t d = c.number(2);
                if (d < 0) {
                    c.i = afterMonth;
                    d = 1;
                } else if (!c.eat("日")) {
                    return fail();
                }
                auto s = dateSerial(static_cast<int>(a), static_cast<int>(m), static_cast<int>(d));
                if (!s) return fail();
                return DatePart{*s, 14};
            }
            char sep = c.peek();
            if (sep != '/' && sep != '-') return fail();
            ++c.i;
            int64_t m = c.number(2);
            if (m < 0 || c.peek() != sep) return fail();
            ++c.i;
            int64_t d = c.number(2);
            if (d < 0) return fail();
            auto s = dateSerial(static_cast<int>(a), static_cast<int>(m), static_cast<int>(d));
            if (!s) return fail();
            return DatePart{*s, 14};
        }
        if (n1d <= 2) {
            // m/d/yyyy (or m/d/yy), d-Mon-yyyy, d Mon yyyy
            if (c.peek() == '/') {
                ++c.i;
                int64_t d = c.number(2);
                if (d < 0 || !c.eat("/")) return fail();
                int yd = 0;
                int64_t y = c.number(4, &yd);
                if (y < 0 || (yd != 2 && yd != 4)) return fail();
                auto s = dateSerial(twoDigitYear(y, yd), static_cast<int>(a), static_cast<int>(d));
                if (!s) return fail();
                return DatePart{*s, 14};
            }
            char sep = c.peek();
            if (sep != '-' && sep != ' ') return fail();
            ++c.i;
            int m = eatMonthName(c);
            if (m == 0 || !c.eat(std::string_view(&sep, 1))) return fail();
            int yd = 0;
            int64_t y = c.number(4, &yd);
            if (y < 0 || (yd != 2 && yd != 4)) return fail();
            auto s = dateSerial(twoDigitYear(y, yd), m, static_cast<int>(a));
            if (!s) return fail();
            return DatePart{*s, 15};
        }
        return fail();
    }
    // Mon d, yyyy
    int m = eatMonthName(c);
    if (m == 0 || !c.eat(" ")) return fail();
    int64_t d = c.number(2);
    if (d < 0) return fail();
    c.eat(",");
    c.skipSpaces();
    int yd = 0;
    int64_t y = c.number(4, &yd);
    if (y < 0 || (yd != 2 && yd != 4)) return fail();
    auto s = dateSerial(twoDigitYear(y, yd), m, static_cast<int>(d));
    if (!s) return fail();
    return DatePart{*s, 15};
}

// h:mm, h:mm:ss with an optional AM/PM marker (before or after for
// 上午/下午); the fraction of a day and the fitting format.
std::optional<DatePart> parseTime(Cursor& c) {
    size_t start = c.i;
    auto fail = [&]() -> std::optional<DatePart> {
        c.i = start;
        return std::nullopt;
    };
    int marker = 0;  // 1 am, 2 pm
    if (c.eat("上午")) marker = 1;
    else if (c.eat("下午")) marker = 2;
    if (marker) c.skipSpaces();
    int64_t h = c.number(4);
    if (h < 0 || !c.eat(":")) return fail();
    int64_t m = c.number(2);
    if (m < 0 || m > 59) return fail();
    int64_t s = 0;
    bool seconds = false;
    if (c.eat(":")) {
        s = c.number(2);
        if (s < 0 || s > 59) return fail();
        seconds = true;
    }
    if (!marker) {
        size_t save = c.i;
        c.skipSpaces();
        if (c.eatNoCase("am") || c.eatNoCase("a")) marker = 1;
        else if (c.eatNoCase("pm") || c.eatNoCase("p")) marker = 2;
        else if (c.eat("上午")) marker = 1;
        else if (c.eat("下午")) marker = 2;
        else c.i = save;
    }
    if (marker) {
        if (h < 1 || h > 12) {
            if (h != 0) return fail();
        }
        h %= 12;
        if (marker == 2) h += 12;
    }
    int format;
    if (marker) format = seconds ? 19 : 18;
    else if (h > 23) format = 46;
    else format = seconds ? 21 : 20;
    double v = static_cast<double>(h * 3600 + m * 60 + s) / 86400.0;
    return DatePart{v, format};
}

std::optional<ParsedInput> parseDateTime(std::string_view t) {
    Cursor c{t};
    if (auto d = parseDate(c)) {
        if (c.done()) return ParsedInput{ParsedInput::Kind::DateTime, d->serial, d->format, {}};
        size_t save = c.i;
        c.skipSpaces();
        if (c.i == save) return std::nullopt;
        auto tm = parseTime(c);
        if (!tm || !c.done()) return std::nullopt;
        if (tm->serial >= 1.0) return std::nullopt;  // elapsed hours do not follow a date
        return ParsedInput{ParsedInput::Kind::DateTime, d->serial + tm->serial, 22, {}};
    }
    if (auto tm = parseTime(c)) {
        if (c.done()) return ParsedInput{ParsedInput::Kind::DateTime, tm->serial, tm->format, {}};
    }
    return std::nullopt;
}

}  // namespace

ParsedInput parseTypedInput(std::string_view utf8) {
    if (!utf8.empty() && utf8.front() == '\'')
        return ParsedInput{ParsedInput::Kind::Text, 0, 0, std::string(utf8.substr(1))};
    std::string_view t = trim(utf8);
    std::optional<ParsedInput> r;
    if (!t.empty()) {
        r = parseNumber(t);
        if (!r) r = parseFraction(t);
        if (!r) r = parseDateTime(t);
    }
    if (!r) return ParsedInput{ParsedInput::Kind::Text, 0, 0, std::string(utf8)};
    r->text = std::string(utf8);
    return *r;
}

}  // namespace tabulix
