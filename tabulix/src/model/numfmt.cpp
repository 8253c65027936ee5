#include "model/numfmt.h"

#include "model/calendar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tabulix {

namespace {

// ---------------------------------------------------------------------------
// Decimal digits of a double, limited to 15 significant digits the way the
// sheet keeps them. value = 0.d1d2d3... x 10^point, digits without trailing
// zeros; zero has no digits.
struct Decimal {
    std::string digits;
    int point = 0;
};

// Digits and exponent of to_chars' scientific form "d.ddde[+-]xx".
int scientificDigits(const char* p, const char* end, char* digits, int room, int& exp) {
    int n = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && n < room) digits[n++] = *p;
    exp = 0;
    if (p < end && *p == 'e') {
        ++p;
        bool neg = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        for (; p < end; ++p) exp = exp * 10 + (*p - '0');
        if (neg) exp = -exp;
    }
    return n;
}

// 64 x 64 -> 128-bit product in two halves. Written out in 32-bit pieces
// rather than with a 128-bit type, which the 32-bit Windows build lacks: one
// form for every build, and four multiplications are nothing beside the
// digits' work.
struct Wide {
    uint64_t hi, lo;
};

Wide multiplyWide(uint64_t a, uint64_t b) {
    uint64_t a0 = static_cast<uint32_t>(a), a1 = a >> 32;
    uint64_t b0 = static_cast<uint32_t>(b), b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t mid = (p00 >> 32) + static_cast<uint32_t>(p01) + static_cast<uint32_t>(p10);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | static_cast<uint32_t>(p00)};
}

// 5^k for k = 0..27, the powers that fit in 64 bits.
constexpr uint64_t kPowersOfFive[28] = {
    1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull, 1953125ull,
    9765625ull, 48828125ull, 244140625ull, 1220703125ull, 6103515625ull, 30517578125ull,
    152587890625ull, 762939453125ull, 3814697265625ull, 19073486328125ull, 95367431640625ull,
    476837158203125ull, 2384185791015625ull, 11920928955078125ull, 59604644775390625ull,
    298023223876953125ull, 1490116119384765625ull, 7450580596923828125ull};

constexpr uint64_t kE14 = 100000000000000ull, kE15 = 1000000000000000ull;

// "00" "01" ... "99".
constexpr struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
} kDigitPairs;

// v (below 10^15) as exactly 15 digits at p, two at a time from both ends
// of its 7- and 8-digit halves. Written straight where they are read from:
// digits put together in a buffer and copied on would be read back across
// the pieces just stored, which the processor cannot forward.
void putFifteenDigits(char* p, uint64_t v) {
    uint32_t hi = static_cast<uint32_t>(v / 100000000), lo = static_cast<uint32_t>(v % 100000000);
    p[0] = static_cast<char>('0' + hi / 1000000);
    hi %= 1000000;
    for (int i = 5; i >= 1; i -= 2) {
        uint32_t q = hi / 100;
        std::memcpy(p + i, kDigitPairs.text + 2 * (hi - q * 100), 2);
        hi = q;
    }
    for (int i = 13; i >= 7; i -= 2) {
        uint32_t q = lo / 100;
        std::memcpy(p + i, kDigitPairs.text + 2 * (lo - q * 100), 2);
        lo = q;
    }
}

// The 15-digit rounding of a (positive, finite) worked out exactly in
// integers for 1E-13 <= a < 1E15, the numbers a sheet mostly holds:
// a = m * 2^e, so a * 10^k = m * 5^k * 2^(e+k), and with k chosen to bring
// that between 1E14 and 1E15 its integer part is the 15 digits and the bits
// shifted out decide the rounding, halfway to even as printf rounds.
// False outside that range, for the general conversion to do.
bool quickDecimal15(double a, char* digits, int& count, int& point) {
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    if (biased == 0 || biased == 0x7FF) return false;  // subnormal, infinite, NaN
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int e = biased - 1075;
    // floor(log10 a) is floor(log2(a) * log10(2)) or one more: tried in that order.
    int dec = ((biased - 1023) * 78913) >> 18;
    for (int attempt = 0; attempt < 2; ++attempt, ++dec) {
        const int k = 14 - dec;
        const int shift = -(e + k);  // a * 10^k = product / 2^shift
        if (k < 0 || k > 27 || shift < 1 || shift > 127) return false;
        const Wide p = multiplyWide(m, kPowersOfFive[k]);
        uint64_t whole;
        Wide rest, half;
        if (shift < 64) {
            if (p.hi >> shift) continue;  // 2^64 or more: far past 15 digits
            whole = (p.lo >> shift) | (p.hi << (64 - shift));
            rest = {0, p.lo & ((uint64_t{1} << shift) - 1)};
            half = {0, uint64_t{1} << (shift - 1)};
        } else {
            whole = p.hi >> (shift - 64);
            rest = {shift == 64 ? 0 : p.hi & ((uint64_t{1} << (shift - 64)) - 1), p.lo};
            half = shift == 64 ? Wide{0, uint64_t{1} << 63} : Wide{uint64_t{1} << (shift - 65), 0};
        }
        if (whole >= kE15) continue;
        if (whole < kE14) return false;
        const bool above = rest.hi != half.hi ? rest.hi > half.hi : rest.lo > half.lo;
        const bool tie = rest.hi == half.hi && rest.lo == half.lo;
        if (above || (tie && (whole & 1))) ++whole;
        point = dec + 1;
        if (whole == kE15) {  // 9.99...95 and up carried into the next power of ten
            digits[0] = '1';
            count = 1;
            point = dec + 2;
            return true;
        }
        putFifteenDigits(digits, whole);
        count = 15;
        while (digits[count - 1] == '0') --count;
        return true;
    }
    return false;
}

}  // namespace

int decimal15General(double a, char* digits, int& point) {
    a = std::fabs(a);
    point = 0;
    if (a == 0.0 || !std::isfinite(a)) return 0;
    // Rounded to 15 significant digits as printf's "%.14e" rounds, from the
    // shortest digits that read back as the same double (the cheap form of
    // to_chars), for any value.
    // - 15 digits or fewer: they are the rounding, as the value lies within
    //   half a unit of their last place, far less than half a unit of the 15th.
    // - 16 or 17: rounding them at the 15th digit rounds the value, unless the
    //   boundary between the two candidates lay between them and the value;
    //   the boundary has 16 digits ending in 5, so it would be a shorter or a
    //   closer form that reads back, which the shortest one is not. Only when
    //   the digits are that boundary itself does the value's side of it
    //   decide: to_chars with a precision rounds exactly as printf does.
    char buf[40];
    char* end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific).ptr;
    int exp = 0;
    int n = scientificDigits(buf, end, digits, 20, exp);
    if (n == 16 && digits[15] == '5') {
        end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14).ptr;
        n = scientificDigits(buf, end, digits, 20, exp);
    } else if (n > 15) {
        bool up = digits[15] >= '5';
        n = 15;
        if (up) {
            int i = 14;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {  // 9.99...9 carried into the next power of ten
                digits[0] = '1';
                n = 1;
                ++exp;
            }
        }
    }
    while (n > 0 && digits[n - 1] == '0') --n;
    point = n ? exp + 1 : 0;
    return n;
}

int decimal15(double a, char* digits, int& point) {
    a = std::fabs(a);
    int count = 0;
    if (quickDecimal15(a, digits, count, point)) return count;
    return decimal15General(a, digits, point);
}

namespace {

Decimal toDecimal15(double a) {
    Decimal d;
    char digits[20];
    int n = decimal15(a, digits, d.point);
    d.digits.assign(digits, static_cast<size_t>(n));
    return d;
}

// Keeps `keep` significant digits of d, rounding half up; the decimal point
// moves when the rounding carries (9.99 -> 10.0).
Decimal roundSignificant(Decimal d, int keep) {
    if (keep < 0) keep = 0;
    if (static_cast<int>(d.digits.size()) <= keep) return d;
    bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            if (keep == 0) d.digits = "1";
            ++d.point;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Rounds d to `decimals` places; the integer part ("" when zero) and exactly
// `decimals` fraction digits.
void fixedParts(const Decimal& in, int decimals, std::string& intPart, std::string& fracPart) {
    if (decimals < 0) decimals = 0;
    Decimal d = roundSignificant(in, in.point + decimals);
    if (in.point + decimals < 0) d.digits.clear();
    intPart.clear();
    fracPart.assign(static_cast<size_t>(decimals), '0');
    if (d.digits.empty()) return;
    for (int i = 0; i < d.point; ++i)
        intPart.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0');
    for (int i = 0; i < decimals; ++i) {
        int idx = d.point + i;
        if (idx >= 0 && idx < static_cast<int>(d.digits.size())) fracPart[i] = d.digits[idx];
    }
}

std::string plainOrScientific(const Decimal& d, bool excelExponent) {
    // Mantissa and exponent from the digits.
    std::string out;
    int exp = d.point - 1;
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
        out.push_back('.');
        out.append(d.digits, 1, std::string::npos);
    }
    out.push_back('E');
    if (excelExponent) {
        out.push_back(exp < 0 ? '-' : '+');
        int a = std::abs(exp);
        if (a < 10) out.push_back('0');
        out += std::to_string(a);
    } else {
        out += std::to_string(exp);
    }
    return out;
}

// General as a sheet cell shows it: at most 11 characters for the digits,
// point and exponent (the sign is not counted), plain for 1E-5 <= |v| < 1E11,
// otherwise d.ddddE+xx.
std::string generalText(double a) {
    a = std::fabs(a);
    if (a == 0.0) return "0";
    Decimal d = toDecimal15(a);
    int exp = d.point - 1;
    if (exp >= -5 && exp < 11) {
        int intDigits = std::max(d.point, 1);
        int decimals = std::max(0, 10 - intDigits);
        std::string ip, fp;
        fixedParts(d, decimals, ip, fp);
        if (static_cast<int>(ip.size()) <= 11) {
            while (!fp.empty() && fp.back() == '0') fp.pop_back();
            if (!ip.empty() || !fp.empty()) {
                std::string out = ip.empty() ? "0" : ip;
                if (!fp.empty()) out += "." + fp;
                return out;
            }
            // Rounded away entirely: fall through to the scientific form.
        }
    }
    int expDigits = (std::abs(exp) >= 100) ? 3 : 2;
    int mantissaDecimals = 11 - 2 - 2 - expDigits;  // "d." + "E+" + exponent
    Decimal r = roundSignificant(d, 1 + mantissaDecimals);
    return plainOrScientific(r, true);
}

// ---------------------------------------------------------------------------
// Calendar.

// Serial of 10000-01-01: dates at or past it have no text.
constexpr double serialLimit(bool date1904) {
    return static_cast<double>(daysFromCivil(10000, 1, 1) - epochDays(date1904));
}

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kZhDayNames[7] = {"日", "一", "二", "三", "四", "五", "六"};

// ---------------------------------------------------------------------------
// Format code tokens.

enum class Tok {
    Lit,       // text shown as is
    D0,        // 0
    DHash,     // #
    DQ,        // ?
    Point,     // .
    Comma,     // ,
    Percent,   // %
    Exp,       // E+ / E- (text holds the sign)
    Slash,     // /
    At,        // @
    General,   // General
    Year,      // y (n letters)
    Month,     // m as month
    Minute,    // m after h or before s
    Day,       // d
    Hour,      // h
    Second,    // s
    ElapsedH,  // [h]
    ElapsedM,  // [mm]
    ElapsedS,  // [ss]
    FracSec,   // .0 after seconds (n digits)
    AmPm,      // AM/PM, A/P, 上午/下午 (text = "am|pm")
    WeekdayZh, // aaa / aaaa
    MRun,      // m not yet resolved
};

struct Token {
    Tok kind;
    int n = 0;
    std::string text;
};

struct Section {
    std::vector<Token> tokens;
    bool hasCondition = false;
    std::string condOp;
    double condValue = 0;
    bool isDate = false;
    bool isNumber = false;  // has digit placeholders
    bool isGeneral = false;
    bool isText = false;    // has @
};

bool startsWithNoCase(std::string_view s, size_t i, std::string_view word) {
    if (s.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
        char a = s[i + k], b = word[k];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

size_t utf8Len(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void addLit(std::vector<Token>& toks, std::string_view text) {
    if (!toks.empty() && toks.back().kind == Tok::Lit) {
        toks.back().text.append(text);
    } else {
        toks.push_back({Tok::Lit, 0, std::string(text)});
    }
}

// Splits on ';' outside quotes, brackets and escapes.
std::vector<std::string_view> splitSections(std::string_view code) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    bool quote = false;
    bool bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (quote) {
            if (c == '"') quote = false;
        } else if (bracket) {
            if (c == ']') bracket = false;
        } else if (c == '"') {
            quote = true;
        } else if (c == '[') {
            bracket = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == ';') {
            parts.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(code.substr(start));
    return parts;
}

Section parseSection(std::string_view s) {
    Section sec;
    auto& toks = sec.tokens;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        char lc = lower(c);
        if (c == '"') {
            size_t e = s.find('"', i + 1);
            if (e == std::string_view::npos) e = s.size();
            addLit(toks, s.substr(i + 1, e - i - 1));
            i = e + 1;
        } else if (c == '\\') {
            if (i + 1 < s.size()) {
                size_t n = utf8Len(static_cast<unsigned char>(s[i + 1]));
                addLit(toks, s.substr(i + 1, n));
                i += 1 + n;
            } else {
                ++i;
            }
        } else if (c == '_') {
            // Space as wide as the next character: one space in text.
            addLit(toks, " ");
            i += 1 + (i + 1 < s.size() ? utf8Len(static_cast<unsigned char>(s[i + 1])) : 0);
        } else if (c == '*') {
            // Repeat-to-fill has no width in text.
            i += 1 + (i + 1 < s.size() ? utf8Len(static_cast<unsigned char>(s[i + 1])) : 0);
        } else if (c == '[') {
            size_t e = s.find(']', i + 1);
            if (e == std::string_view::npos) e = s.size();
            std::string_view in = s.substr(i + 1, e - i - 1);
            i = e + 1;
            if (in.empty()) continue;
            if (in[0] == '$') {
                size_t dash = in.find('-', 1);
                addLit(toks, in.substr(1, (dash == std::string_view::npos ? in.size() : dash) - 1));
                continue;
            }
            char f = lower(in[0]);
            if (f == 'h' || f == 'm' || f == 's') {
                bool same = std::all_of(in.begin(), in.end(), [f](char x) { return lower(x) == f; });
                if (same) {
                    Tok k = f == 'h' ? Tok::ElapsedH : f == 'm' ? Tok::ElapsedM : Tok::ElapsedS;
                    toks.push_back({k, static_cast<int>(in.size()), {}});
                    continue;
                }
            }
            if (f == '<' || f == '>' || f == '=') {
                size_t k = 0;
                while (k < in.size() && (in[k] == '<' || in[k] == '>' || in[k] == '=')) ++k;
                sec.hasCondition = true;
                sec.condOp = std::string(in.substr(0, k));
                // from_chars: the process locale may use a decimal comma.
                std::string_view num = in.substr(k);
                while (!num.empty() && num.front() == ' ') num.remove_prefix(1);
                if (!num.empty() && num.front() == '+') num.remove_prefix(1);
                std::from_chars(num.data(), num.data() + num.size(), sec.condValue);
                continue;
            }
            // Colours and other switches change nothing in the text; the
            // Chinese numerals of [DBNum1]..[DBNum3] show as plain digits.
        } else if (startsWithNoCase(s, i, "General")) {
            toks.push_back({Tok::General, 0, {}});
            sec.isGeneral = true;
            i += 7;
        } else if (startsWithNoCase(s, i, "AM/PM")) {
            std::string am(s.substr(i, 2)), pm(s.substr(i + 3, 2));
            toks.push_back({Tok::AmPm, 0, am + "|" + pm});
            i += 5;
        } else if (startsWithNoCase(s, i, "A/P")) {
            std::string am(s.substr(i, 1)), pm(s.substr(i + 2, 1));
            toks.push_back({Tok::AmPm, 0, am + "|" + pm});
            i += 3;
        } else if (s.substr(i, 13) == "上午/下午") {
            toks.push_back({Tok::AmPm, 0, "上午|下午"});
            i += 13;
        } else if (c == '0' || c == '#' || c == '?') {
            toks.push_back({c == '0' ? Tok::D0 : c == '#' ? Tok::DHash : Tok::DQ, 0, {}});
            ++i;
        } else if (c == '.') {
            toks.push_back({Tok::Point, 0, {}});
            ++i;
        } else if (c == ',') {
            toks.push_back({Tok::Comma, 0, {}});
            ++i;
        } else if (c == '%') {
            toks.push_back({Tok::Percent, 0, {}});
            ++i;
        } else if (lc == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            toks.push_back({Tok::Exp, 0, std::string(1, s[i + 1])});
            i += 2;
        } else if (c == '/') {
            toks.push_back({Tok::Slash, 0, {}});
            ++i;
        } else if (c == '@') {
            toks.push_back({Tok::At, 0, {}});
            sec.isText = true;
            ++i;
        } else if (lc == 'y' || lc == 'e' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's' || lc == 'a') {
            size_t j = i;
            while (j < s.size() && lower(s[j]) == lc) ++j;
            int n = static_cast<int>(j - i);
            if (lc == 'a') {
                if (n >= 3) {
                    toks.push_back({Tok::WeekdayZh, n, {}});
                } else {
                    addLit(toks, s.substr(i, j - i));
                }
            } else {
                Tok k = lc == 'y' || lc == 'e' ? Tok::Year
                        : lc == 'm'           ? Tok::MRun
                        : lc == 'd'           ? Tok::Day
                        : lc == 'h'           ? Tok::Hour
                                              : Tok::Second;
                toks.push_back({k, lc == 'e' ? 4 : n, {}});
            }
            i = j;
        } else {
            size_t n = utf8Len(static_cast<unsigned char>(c));
            addLit(toks, s.substr(i, n));
            i += n;
        }
    }

    for (const Token& t : toks) {
        switch (t.kind) {
            case Tok::Year: case Tok::MRun: case Tok::Day: case Tok::Hour: case Tok::Second:
            case Tok::ElapsedH: case Tok::ElapsedM: case Tok::ElapsedS: case Tok::AmPm:
            case Tok::WeekdayZh:
                sec.isDate = true;
                break;
            case Tok::D0: case Tok::DHash: case Tok::DQ:
                sec.isNumber = true;
                break;
            default:
                break;
        }
    }
    if (sec.isDate) {
        // m is minutes right after an hour or right before a second.
        auto isTime = [](Tok k) {
            return k == Tok::Year || k == Tok::MRun || k == Tok::Day || k == Tok::Hour || k == Tok::Second ||
                   k == Tok::ElapsedH || k == Tok::ElapsedM || k == Tok::ElapsedS;
        };
        for (size_t k = 0; k < toks.size(); ++k) {
            if (toks[k].kind != Tok::MRun) continue;
            Tok prev = Tok::Lit, next = Tok::Lit;
            for (size_t p = k; p-- > 0;)
                if (isTime(toks[p].kind) || toks[p].kind == Tok::Month || toks[p].kind == Tok::Minute) {
                    prev = toks[p].kind;
                    break;
                }
            for (size_t q = k + 1; q < toks.size(); ++q)
                if (isTime(toks[q].kind)) {
                    next = toks[q].kind;
                    break;
                }
            bool minute = toks[k].n <= 2 && (prev == Tok::Hour || prev == Tok::ElapsedH || next == Tok::Second ||
                                            next == Tok::ElapsedS);
            toks[k].kind = minute ? Tok::Minute : Tok::Month;
        }
        // ".0", ".00", ".000" after seconds: fractions of a second.
        std::vector<Token> out;
        for (size_t k = 0; k < toks.size(); ++k) {
            if (toks[k].kind == Tok::Point && k + 1 < toks.size() && toks[k + 1].kind == Tok::D0) {
                int n = 0;
                size_t q = k + 1;
                while (q < toks.size() && toks[q].kind == Tok::D0) {
                    ++n;
                    ++q;
                }
                out.push_back({Tok::FracSec, std::min(n, 3), {}});
                k = q - 1;
            } else if (toks[k].kind == Tok::Point) {
                out.push_back({Tok::Lit, 0, "."});
            } else if (toks[k].kind == Tok::D0 || toks[k].kind == Tok::DHash || toks[k].kind == Tok::DQ) {
                out.push_back({Tok::Lit, 0, toks[k].kind == Tok::D0 ? "0" : toks[k].kind == Tok::DHash ? "#" : "?"});
            } else if (toks[k].kind == Tok::Slash) {
                out.push_back({Tok::Lit, 0, "/"});
            } else if (toks[k].kind == Tok::Comma) {
                out.push_back({Tok::Lit, 0, ","});
            } else if (toks[k].kind == Tok::Percent) {
                out.push_back({Tok::Lit, 0, "%"});
            } else {
                out.push_back(toks[k]);
            }
        }
        toks.swap(out);
        sec.isNumber = false;
    }
    return sec;
}

std::string pad(int64_t v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

// Out-of-range dates (negative, or past 9999-12-31) show as a row of '#',
// the way a sheet fills a cell whose date it cannot show.
const char* const kBadDate = "########";

std::string renderDate(double value, const Section& sec, bool date1904) {
    if (!(value >= 0.0) || value >= serialLimit(date1904)) return kBadDate;
    int fracDigits = 0;
    bool twelveHour = false;
    for (const Token& t : sec.tokens) {
        if (t.kind == Tok::FracSec) fracDigits = std::max(fracDigits, t.n);
        if (t.kind == Tok::AmPm) twelveHour = true;
    }
    int64_t scale = 1;
    for (int k = 0; k < fracDigits; ++k) scale *= 10;
    const int64_t unitsPerDay = 86400 * scale;
    int64_t days = static_cast<int64_t>(std::floor(value));
    int64_t units = std::llround((value - static_cast<double>(days)) * static_cast<double>(unitsPerDay));
    if (units >= unitsPerDay) {
        ++days;
        units -= unitsPerDay;
    }
    const int64_t secs = units / scale;
    const int64_t fraction = units % scale;
    const int hour = static_cast<int>(secs / 3600);
    const int minute = static_cast<int>(secs / 60 % 60);
    const int second = static_cast<int>(secs % 60);

    CivilDate date;
    if (date1904) {
        date = civilFromDays(epochDays(true) + days);
    } else if (days == 0) {
        date = {1900, 1, 0};  // the sheet shows serial 0 as January 0
    } else if (days == 60) {
        date = {1900, 2, 29};  // the sheet's leap day that never was
    } else {
        date = civilFromDays(epochDays(false) + days + (days < 60 ? 1 : 0));
    }
    const int y = static_cast<int>(date.year), m = static_cast<int>(date.month),
              d = static_cast<int>(date.day);
    // The sheet's weekdays follow its own serials (serial 1 is a Sunday).
    const int weekday = static_cast<int>(date1904 ? (days + 5) % 7 : (days + 6) % 7);

    std::string out;
    for (const Token& t : sec.tokens) {
        switch (t.kind) {
            case Tok::Lit: out += t.text; break;
            case Tok::Year: out += t.n <= 2 ? pad(y % 100, 2) : std::to_string(y); break;
            case Tok::Month:
                if (t.n <= 2) out += pad(m, t.n);
                else if (t.n == 3) out += std::string(kMonthNames[m - 1], 3);
                else if (t.n == 4) out += kMonthNames[m - 1];
                else out += kMonthNames[m - 1][0];
                break;
            case Tok::Day:
                if (t.n <= 2) out += pad(d, t.n);
                else if (t.n == 3) out += std::string(kDayNames[weekday], 3);
                else out += kDayNames[weekday];
                break;
            case Tok::WeekdayZh:
                if (t.n >= 4) out += "星期";
                out += kZhDayNames[weekday];
                break;
            case Tok::Hour: {
                int h = hour;
                if (twelveHour) {
                    h %= 12;
                    if (h == 0) h = 12;
                }
                out += pad(h, std::min(t.n, 2));
                break;
            }
            case Tok::Minute: out += pad(minute, std::min(t.n, 2)); break;
            case Tok::Second: out += pad(second, std::min(t.n, 2)); break;
            case Tok::ElapsedH: out += pad(days * 24 + hour, t.n); break;
            case Tok::ElapsedM: out += pad(days * 1440 + secs / 60, t.n); break;
            case Tok::ElapsedS: out += pad(days * 86400 + secs, t.n); break;
            case Tok::FracSec: {
                std::string f = pad(fraction, fracDigits);
                out += "." + f.substr(0, static_cast<size_t>(t.n));
                break;
            }
            case Tok::AmPm: {
                size_t bar = t.text.find('|');
                out += hour < 12 ? t.text.substr(0, bar) : t.text.substr(bar + 1);
                break;
            }
            case Tok::General: out += generalText(value); break;
            default: break;
        }
    }
    return out;
}

bool isDigitTok(Tok k) { return k == Tok::D0 || k == Tok::DHash || k == Tok::DQ; }

// Fills the integer placeholders of toks[begin, end) right to left with
// `digits` (no leading zeros, "" for zero); overflow goes before the first
// placeholder. Grouping inserts ',' every three digits.
std::string renderInteger(const std::vector<Token>& toks, size_t begin, size_t end, const std::string& digits,
                          bool grouping) {
    size_t firstPh = end;
    for (size_t k = begin; k < end; ++k)
        if (isDigitTok(toks[k].kind)) {
            firstPh = k;
            break;
        }
    std::string rev;  // built backwards
    int di = static_cast<int>(digits.size()) - 1;
    int emitted = 0;
    auto emit = [&](char ch) {
        if (grouping && emitted > 0 && emitted % 3 == 0) rev.push_back(',');
        rev.push_back(ch);
        ++emitted;
    };
    auto emitLit = [&](const std::string& text) { rev.append(text.rbegin(), text.rend()); };
    bool overflowDone = false;
    for (size_t k = end; k-- > begin;) {
        const Token& t = toks[k];
        if (isDigitTok(t.kind)) {
            if (di >= 0) {
                emit(digits[static_cast<size_t>(di--)]);
            } else if (t.kind == Tok::D0) {
                emit('0');
            } else if (t.kind == Tok::DQ) {
                rev.push_back(' ');
            }
            if (k == firstPh) {
                while (di >= 0) emit(digits[static_cast<size_t>(di--)]);
                overflowDone = true;
            }
        } else if (t.kind == Tok::Lit) {
            emitLit(t.text);
        } else if (t.kind == Tok::Percent) {
            rev.push_back('%');
        } else if (t.kind == Tok::General) {
            // Not meaningful inside a number pattern.
        }
    }
    std::string out(rev.rbegin(), rev.rend());
    if (!overflowDone && di >= 0) out = digits.substr(0, static_cast<size_t>(di + 1)) + out;
    return out;
}

// Decimal placeholders left to right; trailing zeros of '#' and '?' drop or
// turn into spaces.
std::string renderDecimals(const std::vector<Token>& toks, size_t begin, size_t end, const std::string& frac) {
    int last = -1;
    for (int k = 0; k < static_cast<int>(frac.size()); ++k)
        if (frac[static_cast<size_t>(k)] != '0') last = k;
    std::string out;
    int pos = 0;
    for (size_t k = begin; k < end; ++k) {
        const Token& t = toks[k];
        if (isDigitTok(t.kind)) {
            if (pos <= last) out.push_back(frac[static_cast<size_t>(pos)]);
            else if (t.kind == Tok::D0) out.push_back('0');
            else if (t.kind == Tok::DQ) out.push_back(' ');
            ++pos;
        } else if (t.kind == Tok::Lit) {
            out += t.text;
        } else if (t.kind == Tok::Percent) {
            out.push_back('%');
        }
    }
    return out;
}

std::string renderFraction(double a, const std::vector<Token>& toks, size_t slash) {
    // Numerator: the placeholders right before the slash; the whole-number
    // part: placeholders before those, separated by some text.
    size_t numBegin = slash;
    while (numBegin > 0 && isDigitTok(toks[numBegin - 1].kind)) --numBegin;
    int numWidth = static_cast<int>(slash - numBegin);
    size_t wholeEnd = numBegin;  // exclusive end of whole part tokens
    bool hasWhole = false;
    for (size_t k = 0; k < numBegin; ++k)
        if (isDigitTok(toks[k].kind)) hasWhole = true;
    // Denominator: placeholders, or a fixed number written as digits.
    size_t k = slash + 1;
    int denWidth = 0;
    int64_t fixedDen = 0;
    while (k < toks.size() && isDigitTok(toks[k].kind)) {
        if (toks[k].kind == Tok::D0 && denWidth == 0 && fixedDen == 0) {
            // "0" as a placeholder is fine; fixed denominators come as text.
        }
        ++denWidth;
        ++k;
    }
    if (denWidth == 0 && k < toks.size() && toks[k].kind == Tok::Lit) {
        const std::string& lt = toks[k].text;
        size_t n = 0;
        while (n < lt.size() && lt[n] >= '0' && lt[n] <= '9') ++n;
        if (n > 0) fixedDen = std::strtoll(lt.substr(0, n).c_str(), nullptr, 10);
    }
    // Literal tail after the denominator.
    std::string tail;
    for (size_t q = k; q < toks.size(); ++q) {
        if (toks[q].kind == Tok::Lit) {
            std::string t = toks[q].text;
            if (q == k && fixedDen > 0) {
                size_t n = 0;
                while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
                t = t.substr(n);
            }
            tail += t;
        } else if (toks[q].kind == Tok::Percent) {
            tail += "%";
        }
    }

    double whole = hasWhole ? std::floor(a) : 0.0;
    double frac = a - whole;
    int64_t num = 0, den = 1;
    if (fixedDen > 0) {
        den = fixedDen;
        num = std::llround(frac * static_cast<double>(den));
    } else {
        // The last convergent of the continued fraction whose denominator
        // fits the placeholders (0.23 under ??/?? is 3/13, not the closer
        // 20/87), as the sheet shows fractions.
        int64_t maxDen = 1;
        for (int q = 0; q < std::clamp(denWidth, 1, 9); ++q) maxDen *= 10;
        maxDen -= 1;
        int64_t h1 = 1, h2 = 0, k1 = 0, k2 = 1;
        double x = frac;
        // An improper fraction of a huge value would overflow: those show
        // the rounded value over 1.
        bool huge = !hasWhole && a >= 1e9;
        for (int iter = 0; iter < 64 && !huge; ++iter) {
            double fa = std::floor(x);
            if (k1 > 0 && fa > static_cast<double>(maxDen)) break;
            int64_t ai = static_cast<int64_t>(fa);
            int64_t h = ai * h1 + h2;
            int64_t kk = ai * k1 + k2;
            if (kk > maxDen) break;
            num = h;
            den = kk;
            h2 = h1, h1 = h;
            k2 = k1, k1 = kk;
            double rem = x - fa;
            if (rem < 1e-10) break;
            x = 1.0 / rem;
        }
        if (huge) den = 1;
    }
    if (hasWhole && num == den) {
        whole += 1;
        num = 0;
    }

    std::string wholeText;
    if (hasWhole) {
        std::string digits;
        if (whole >= 1) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.0f", whole);
            digits = buf;
        } else if (num == 0) {
            digits = "0";  // zero still shows a digit
        }
        wholeText = renderInteger(toks, 0, wholeEnd, digits, false);
        // Without a whole number the separating text goes too.
        if (digits.empty() && num != 0) {
            size_t e = wholeText.find_last_not_of(' ');
            wholeText = (e == std::string::npos) ? "" : wholeText.substr(0, e + 1);
            if (!wholeText.empty()) wholeText.push_back(' ');
        }
    }
    std::string numText = std::to_string(num);
    if (!hasWhole && fixedDen == 0 && a >= 1e9) {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.0f", a);
        numText = buf;
    }
    std::string denText = std::to_string(den);
    if (static_cast<int>(numText.size()) < numWidth) numText.insert(0, numWidth - numText.size(), ' ');
    if (fixedDen == 0 && static_cast<int>(denText.size()) < denWidth) denText.append(denWidth - denText.size(), ' ');

    if (hasWhole && num == 0) {
        // A whole number: the fraction's place stays blank.
        const std::string& w = wholeText;
        size_t blank = numText.size() + 1 + denText.size();
        std::string sep;
        for (size_t q = wholeEnd; q < numBegin; ++q)
            if (toks[q].kind == Tok::Lit) sep += toks[q].text;
        return w + std::string(sep.size() + blank, ' ') + tail;
    }
    // Text between the whole part and the numerator (normally one space) is
    // part of wholeText already when a whole number shows.
    return wholeText + numText + "/" + denText + tail;
}

std::string renderScientific(double a, const std::vector<Token>& toks, size_t expIdx) {
    size_t point = expIdx;
    for (size_t k = 0; k < expIdx; ++k)
        if (toks[k].kind == Tok::Point) {
            point = k;
            break;
        }
    int intPh = 0, decPh = 0;
    bool hashInInt = false;
    for (size_t k = 0; k < expIdx; ++k) {
        if (!isDigitTok(toks[k].kind)) continue;
        if (k < point) {
            ++intPh;
            if (toks[k].kind == Tok::DHash) hashInInt = true;
        } else {
            ++decPh;
        }
    }
    int expPh = 0;
    size_t after = expIdx + 1;
    while (after < toks.size() && isDigitTok(toks[after].kind)) {
        ++expPh;
        ++after;
    }
    if (intPh == 0) intPh = 1;

    Decimal d = toDecimal15(a);
    int exp = 0;
    std::string intDigits, fracDigits;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (d.digits.empty()) {
            exp = 0;
            intDigits = "";
            fracDigits.assign(static_cast<size_t>(decPh), '0');
            break;
        }
        int e = d.point - 1;  // value = x.xxx * 10^e
        int lead;             // digits before the point in the mantissa
        if (hashInInt && intPh > 1) {
            int m = ((e % intPh) + intPh) % intPh;
            exp = e - m;
            lead = m + 1;
        } else {
            exp = e - (intPh - 1);
            lead = intPh;
        }
        Decimal mant = d;
        mant.point = lead;
        std::string ip, fp;
        fixedParts(mant, decPh, ip, fp);
        if (static_cast<int>(ip.size()) > lead && attempt == 0) {
            // Rounding carried into a new digit: one more power of ten.
            d = roundSignificant(d, lead + decPh);
            continue;
        }
        intDigits = ip;
        fracDigits = fp;
        break;
    }

    std::string out = renderInteger(toks, 0, point, intDigits, false);
    if (point < expIdx) {
        out.push_back('.');
        out += renderDecimals(toks, point + 1, expIdx, fracDigits);
    }
    out.push_back('E');
    if (exp < 0) out.push_back('-');
    else if (toks[expIdx].text == "+") out.push_back('+');
    out += pad(std::abs(exp), expPh);
    for (size_t q = after; q < toks.size(); ++q) {
        if (toks[q].kind == Tok::Lit) out += toks[q].text;
        else if (toks[q].kind == Tok::Percent) out += "%";
    }
    return out;
}

std::string renderNumber(double a, const Section& sec) {
    const auto& toks = sec.tokens;
    int percents = 0;
    for (const Token& t : toks)
        if (t.kind == Tok::Percent) ++percents;
    for (int k = 0; k < percents; ++k) a *= 100.0;

    for (size_t k = 0; k < toks.size(); ++k)
        if (toks[k].kind == Tok::Exp) return renderScientific(a, toks, k);
    for (size_t k = 0; k < toks.size(); ++k)
        if (toks[k].kind == Tok::Slash && k > 0 && isDigitTok(toks[k - 1].kind) && k + 1 < toks.size() &&
            (isDigitTok(toks[k + 1].kind) ||
             (toks[k + 1].kind == Tok::Lit && !toks[k + 1].text.empty() && toks[k + 1].text[0] >= '1' &&
              toks[k + 1].text[0] <= '9')))
            return renderFraction(a, toks, k);

    size_t point = toks.size();
    for (size_t k = 0; k < toks.size(); ++k)
        if (toks[k].kind == Tok::Point) {
            point = k;
            break;
        }
    // Commas between integer placeholders group thousands; commas after the
    // last placeholder divide by 1000 each.
    bool grouping = false;
    int scaling = 0;
    int lastIntPh = -1;
    for (size_t k = 0; k < point; ++k)
        if (isDigitTok(toks[k].kind)) lastIntPh = static_cast<int>(k);
    for (size_t k = 0; k < point; ++k) {
        if (toks[k].kind != Tok::Comma) continue;
        if (static_cast<int>(k) < lastIntPh) grouping = grouping || k > 0;
        else if (lastIntPh >= 0) ++scaling;
    }
    int decimals = 0;
    size_t lastDecPh = toks.size();
    for (size_t k = point; k < toks.size(); ++k)
        if (isDigitTok(toks[k].kind)) {
            ++decimals;
            lastDecPh = k;
        }
    if (lastDecPh < toks.size())
        for (size_t k = lastDecPh + 1; k < toks.size() && toks[k].kind == Tok::Comma; ++k) ++scaling;
    for (int k = 0; k < scaling; ++k) a /= 1000.0;

    std::string ip, fp;
    fixedParts(toDecimal15(a), decimals, ip, fp);
    std::string out = renderInteger(toks, 0, point, ip, grouping);
    if (point < toks.size()) {
        out.push_back('.');
        out += renderDecimals(toks, point + 1, toks.size(), fp);
    }
    return out;
}

std::string renderLiteral(double a, const Section& sec) {
    std::string out;
    for (const Token& t : sec.tokens) {
        switch (t.kind) {
            case Tok::Lit: out += t.text; break;
            case Tok::Percent: out += "%"; break;
            case Tok::Point: out += "."; break;
            case Tok::Comma: out += ","; break;
            case Tok::Slash: out += "/"; break;
            case Tok::General: out += generalText(a); break;
            case Tok::At: out += numberText(a); break;
            default: break;
        }
    }
    return out;
}

bool conditionHolds(const Section& s, double v) {
    const std::string& op = s.condOp;
    double c = s.condValue;
    if (op == "<") return v < c;
    if (op == "<=" || op == "=<") return v <= c;
    if (op == ">") return v > c;
    if (op == ">=" || op == "=>") return v >= c;
    if (op == "=") return v == c;
    if (op == "<>") return v != c;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------

bool isDateTimeFormat(std::string_view code) {
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        char lc = lower(c);
        if (c == '"') {
            size_t e = code.find('"', i + 1);
            if (e == std::string_view::npos) return false;
            i = e;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            size_t e = code.find(']', i + 1);
            if (e == std::string_view::npos) return false;
            std::string_view in = code.substr(i + 1, e - i - 1);
            if (!in.empty()) {
                char f = lower(in[0]);
                if ((f == 'h' || f == 'm' || f == 's') &&
                    std::all_of(in.begin(), in.end(), [f](char x) { return lower(x) == f; }))
                    return true;
            }
            i = e;
        } else if (lc == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
            ++i;
        } else if (lc == 'g' && startsWithNoCase(code, i, "General")) {
            i += 6;
        } else if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 's') {
            return true;
        }
    }
    return false;
}

void appendNumberText(double v, std::string& out) {
    if (std::isnan(v) || std::isinf(v)) {
        out += "#NUM!";
        return;
    }
    // Whole numbers below 1E15 are exact: skip the decimal conversion (most
    // numbers in a question bank are years and counts).
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
        out.append(buf, static_cast<size_t>(r.ptr - buf));
        return;
    }
    char digits[20];
    int point = 0;
    const int n = decimal15(v, digits, point);
    if (n == 0) {
        out += '0';
        return;
    }
    int exp = point - 1;
    if (exp >= -5 && exp < 15) {
        // Plain digits are written in place: at most a sign, "0.", four zeros
        // and 15 digits, or 15 digits and a point.
        char buf[32];
        char* w = buf;
        if (v < 0) *w++ = '-';
        if (point <= 0) {
            *w++ = '0';
            *w++ = '.';
            for (int i = point; i < 0; ++i) *w++ = '0';
            for (int i = 0; i < n; ++i) *w++ = digits[i];
        } else {
            for (int i = 0; i < point; ++i) *w++ = i < n ? digits[i] : '0';
            if (n > point) {
                *w++ = '.';
                for (int i = point; i < n; ++i) *w++ = digits[i];
            }
        }
        out.append(buf, static_cast<size_t>(w - buf));
        return;
    }
    Decimal d;
    d.digits.assign(digits, static_cast<size_t>(n));
    d.point = point;
    if (v < 0) out += '-';
    out += plainOrScientific(d, false);
}

std::string numberText(double v) {
    std::string out;
    appendNumberText(v, out);
    return out;
}

bool shortDateTimeText(double serial, bool date1904, std::string& out) {
    std::string text;
    if (!appendShortDateTimeText(serial, date1904, text)) return false;
    out = std::move(text);
    return true;
}

bool appendShortDateTimeText(double serial, bool date1904, std::string& out) {
    static constexpr double kLimit[2] = {serialLimit(false), serialLimit(true)};
    static constexpr int64_t kEpoch[2] = {epochDays(false), epochDays(true)};
    if (!(serial >= 0.0) || serial >= kLimit[date1904]) return false;
    int64_t days = static_cast<int64_t>(serial);  // not negative: the floor
    int64_t secs = std::llround((serial - static_cast<double>(days)) * 86400.0);
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    const CivilDate date = civilFromDays(kEpoch[date1904] + days);
    // y/m/d h:mm:ss; written by hand, as printf's format parsing would cost
    // more than the date arithmetic for every date cell read.
    char buf[160]; // room for five numbers of any size and the separators
    char* w = buf;
    auto num = [&w](long v) { w = std::to_chars(w, w + 24, v).ptr; };
    auto two = [&w](int v) {
        *w++ = static_cast<char>('0' + v / 10);
        *w++ = static_cast<char>('0' + v % 10);
    };
    auto upToTwo = [&w](unsigned v) {  // month, day, hour
        if (v >= 10) *w++ = static_cast<char>('0' + v / 10);
        *w++ = static_cast<char>('0' + v % 10);
    };
    num(static_cast<long>(date.year));
    *w++ = '/';
    upToTwo(date.month);
    *w++ = '/';
    upToTwo(date.day);
    *w++ = ' ';
    upToTwo(static_cast<unsigned>(secs / 3600));
    *w++ = ':';
    two(static_cast<int>(secs / 60 % 60));
    *w++ = ':';
    two(static_cast<int>(secs % 60));
    out.append(buf, static_cast<size_t>(w - buf));
    return true;
}

std::string_view builtinFormatCode(int index) {
    // Indices whose code depends on the installation follow the Chinese
    // (PRC) edition the program is made for: short dates are yyyy/m/d and
    // the currency formats carry the yuan sign. Files normally store their
    // own codes for 5-8 and 41-44; these are only the fallbacks.
    switch (index) {
        case 0: return "General";
        case 1: return "0";
        case 2: return "0.00";
        case 3: return "#,##0";
        case 4: return "#,##0.00";
        case 5: return "\"¥\"#,##0;\"¥\"\\-#,##0";
        case 6: return "\"¥\"#,##0;[Red]\"¥\"\\-#,##0";
        case 7: return "\"¥\"#,##0.00;\"¥\"\\-#,##0.00";
        case 8: return "\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00";
        case 9: return "0%";
        case 10: return "0.00%";
        case 11: return "0.00E+00";
        case 12: return "# ?/?";
        case 13: return "# ?\?/??";  // escaped: no trigraph
        case 14: return "yyyy/m/d";
        case 15: return "d-mmm-yy";
        case 16: return "d-mmm";
        case 17: return "mmm-yy";
        case 18: return "h:mm AM/PM";
        case 19: return "h:mm:ss AM/PM";
        case 20: return "h:mm";
        case 21: return "h:mm:ss";
        case 22: return "yyyy/m/d h:mm";
        case 27: return "yyyy\"年\"m\"月\"";
        case 28: return "m\"月\"d\"日\"";
        case 29: return "m\"月\"d\"日\"";
        case 30: return "m-d-yy";
        case 31: return "yyyy\"年\"m\"月\"d\"日\"";
        case 32: return "h\"时\"mm\"分\"";
        case 33: return "h\"时\"mm\"分\"ss\"秒\"";
        case 34: return "上午/下午h\"时\"mm\"分\"";
        case 35: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
        case 36: return "yyyy\"年\"m\"月\"";
        case 37: return "#,##0_);(#,##0)";
        case 38: return "#,##0_);[Red](#,##0)";
        case 39: return "#,##0.00_);(#,##0.00)";
        case 40: return "#,##0.00_);[Red](#,##0.00)";
        case 41: return "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)";
        case 42: return "_(\"¥\"* #,##0_);_(\"¥\"* (#,##0);_(\"¥\"* \"-\"_);_(@_)";
        case 43: return "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)";
        case 44: return "_(\"¥\"* #,##0.00_);_(\"¥\"* (#,##0.00);_(\"¥\"* \"-\"??_);_(@_)";
        case 45: return "mm:ss";
        case 46: return "[h]:mm:ss";
        case 47: return "mm:ss.0";
        case 48: return "##0.0E+0";
        case 49: return "@";
        case 50: return "yyyy\"年\"m\"月\"";
        case 51: return "m\"月\"d\"日\"";
        case 52: return "yyyy\"年\"m\"月\"";
        case 53: return "m\"月\"d\"日\"";
        case 54: return "m\"月\"d\"日\"";
        case 55: return "上午/下午h\"时\"mm\"分\"";
        case 56: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
        case 57: return "yyyy\"年\"m\"月\"";
        case 58: return "m\"月\"d\"日\"";
        default: return {};
    }
}

std::string formatNumber(double value, std::string_view code, bool date1904) {
    if (!std::isfinite(value)) return "#NUM!";
    if (value == 0.0) value = 0.0;  // no negative zero
    if (code.empty()) code = "General";

    std::vector<std::string_view> parts = splitSections(code);
    std::vector<Section> secs;
    secs.reserve(parts.size());
    for (std::string_view p : parts) secs.push_back(parseSection(p));
    // A fourth section (or any section that is only @) is for text values.
    std::vector<size_t> numeric;
    for (size_t k = 0; k < secs.size() && numeric.size() < 3; ++k)
        if (!(k == 3 || (secs[k].isText && !secs[k].isNumber && !secs[k].isDate && secs.size() > 1)))
            numeric.push_back(k);
    if (numeric.empty()) return numberText(value);

    // Pick the section. Without conditions: positive (and zero), negative,
    // zero. With conditions: the first section whose condition holds, or the
    // first section without a condition after the conditional ones.
    bool anyCondition = false;
    for (size_t k : numeric) anyCondition = anyCondition || secs[k].hasCondition;
    size_t chosen = numeric[0];
    bool showMinus = value < 0;
    if (!anyCondition) {
        if (value < 0 && numeric.size() >= 2) {
            chosen = numeric[1];
            showMinus = false;  // the negative section writes its own sign
        } else if (value == 0 && numeric.size() >= 3) {
            chosen = numeric[2];
        }
    } else {
        bool found = false;
        for (size_t idx = 0; idx < numeric.size(); ++idx) {
            const Section& s = secs[numeric[idx]];
            if (s.hasCondition ? conditionHolds(s, value) : true) {
                chosen = numeric[idx];
                // Only the first section and a plain fallback add the sign.
                showMinus = value < 0 && (idx == 0 || !s.hasCondition);
                found = true;
                break;
            }
        }
        if (!found) return kBadDate;  // no section for this value: the sheet fills the cell with '#'
    }
    const Section& sec = secs[chosen];
    if (sec.tokens.empty()) return {};

    if (sec.isDate) {
        // Dates have no sign: a negative value cannot be a date.
        if (value < 0) return kBadDate;
        return renderDate(value, sec, date1904);
    }
    std::string body;
    double a = std::fabs(value);
    if (sec.isNumber) {
        body = renderNumber(a, sec);
    } else {
        body = renderLiteral(a, sec);
    }
    if (showMinus) body.insert(0, "-");
    return body;
}

}  // namespace tabulix
