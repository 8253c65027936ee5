#include "model/numfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace tabulix;

namespace {

struct TextCase {
    double value;
    const char* expected;
};

TEST(NumberText, ShortestFifteenDigitForm) {
    const TextCase cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1, "-1"},
        {536870911, "536870911"},
        {-536870912, "-536870912"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456.789, "123456.789"},
        {-98765.4321, "-98765.4321"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {1234567890123456789.0, "1.23456789012346E18"},
        {6.02214076e23, "6.02214076E23"},
        {1e300, "1E300"},
        {1e-5, "0.00001"},
        {1.234e-5, "0.00001234"},
        {9.99e-6, "9.99E-6"},
        {1.5e-7, "1.5E-7"},
        {-1e-10, "-1E-10"},
        {1099511627776, "1099511627776"},
        {10995116277.76, "10995116277.76"},
        {0.0009765625, "0.0009765625"},
        {36525.99998842592, "36525.9999884259"},
        {123456789.125, "123456789.125"},
        // Judged after rounding to 15 digits: these round up into the plain range.
        {999999999999999.9, "1E15"},
        {0.0000099999999999999999, "0.00001"},
        // Exactly halfway at the 15th digit: to the even digit, as printf rounds.
        {123456789012344.5, "123456789012344"},
        {123456789012345.5, "123456789012346"},
        {100000000000000.5, "100000000000000"},
        {999999999999999.5, "1E15"},
        {-314159265358979.5, "-314159265358980"},
        // Next to the powers of ten, where the first guess of the exponent is one short.
        {9.99999999999999e-14, "9.99999999999999E-14"},
        {9.999999999999999e-14, "1E-13"},
        {1e-13, "1E-13"},
        {1.0000000000000002e-13, "1E-13"},
        {0.09999999999999999, "0.1"},
        {1e14 + 0.25, "100000000000000"},
        {99999999999999.9, "99999999999999.9"},
        {99999999999999.98, "100000000000000"},
        // The percent rule writes value x 100 in this form.
        {0.1234 * 100, "12.34"},
        {1e-9 * 100, "1E-7"},
        {0.123456789 * 100, "12.3456789"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.expected) << c.value;
}

// Whatever digits the text is built from, it is the value rounded to 15 significant
// digits as printf's "%.14e" rounds it: both read back as the same number. Doubles from
// every binade, uniform decimals, sums that need 16 or 17 digits to read back, values next
// to the halfway points of the rounding, and values next to all of those.
TEST(NumberText, ReadsBackAsTheFifteenDigitRounding) {
    std::mt19937_64 rng(31);
    std::vector<double> values = {0.1 + 0.2, 1.0 / 3, 2.0 / 3, 0.15 * 3, 1e15 - 0.5, 5e-324, 1.7976931348623157e308,
                                  9.999999999999995, 0.30000000000000004, 123456789012345.6};
    for (int i = 0; i < 30000; ++i) {
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
        values.push_back(std::uniform_real_distribution<double>(0, 1000)(rng));
        values.push_back(std::ldexp(double(rng() >> 11), -int(rng() % 80)));
        // Next to the halfway points of the 15-digit rounding, and nines that carry.
        char tie[64];
        std::snprintf(tie, sizeof tie, "%llu5e%d", 100000000000000ULL + rng() % 900000000000000ULL,
                      int(rng() % 40) - 20);
        values.push_back(std::strtod(tie, nullptr));
        std::snprintf(tie, sizeof tie, "9999999999999995%de%d", int(rng() % 10), int(rng() % 40) - 20);
        values.push_back(std::strtod(tie, nullptr));
    }
    for (size_t i = 0, n = values.size(); i < n; ++i) {
        values.push_back(std::nextafter(values[i], 0.0));
        values.push_back(std::nextafter(values[i], INFINITY));
    }
    int wrong = 0;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        char printed[40];
        std::snprintf(printed, sizeof printed, "%.14e", v);
        std::string text = numberText(v);
        // The text's exponent form is Excel's ("1.5E-7"); strtod reads it as well.
        if (std::strtod(text.c_str(), nullptr) != std::strtod(printed, nullptr) && ++wrong <= 10)
            ADD_FAILURE() << printed << " shown as " << text;
    }
    EXPECT_EQ(wrong, 0);
}

// Digits and point of the 15-digit rounding, as decimal15 gives them.
std::string roundedDigits(int (*convert)(double, char*, int&), double v) {
    char digits[20];
    int point = 0;
    int n = convert(v, digits, point);
    return std::string(digits, static_cast<size_t>(n)) + "e" + std::to_string(point);
}

// The same read off printf's "%.14e" ("d.ddde+xx"), trailing zeros dropped.
std::string printfDigits(double v) {
    if (v == 0) return "e0";
    char printed[40];
    std::snprintf(printed, sizeof printed, "%.14e", std::fabs(v));
    std::string digits;
    const char* p = printed;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits + "e" + std::to_string(std::atoi(p + 1) + 1);
}

// The integer form of the rounding that most values take gives the digits of the
// general conversion and of printf: values of every binade it covers and just outside
// them, exact halves of the 15th digit (to even), values a hair either side of them,
// nines that carry into the next power of ten, and powers of ten with their neighbours.
TEST(NumberText, QuickRoundingAgreesWithTheGeneralOne) {
    std::mt19937_64 rng(1515);
    std::vector<double> values = {0.5, 1.5, 2.5, 0.1, 0.2, 0.3, 1.0 / 3, 123456.789, 1e-13, 1e15};
    for (int p = -16; p <= 16; ++p) values.push_back(std::pow(10.0, p));
    for (int i = 0; i < 20000; ++i) {
        // Uniform in the exponent across the quick range and a little beyond.
        values.push_back(std::pow(10.0, std::uniform_real_distribution<double>(-15, 16)(rng)));
        values.push_back(std::uniform_real_distribution<double>(0, 1000)(rng));
        values.push_back(std::ldexp(double(rng() >> 11), -int(rng() % 100)));
        // N + 1/2 with N of 15 digits is a double: the only exact ties below 1E15.
        values.push_back(double(100000000000000ULL + rng() % 900000000000000ULL) + 0.5);
        char text[64];
        std::snprintf(text, sizeof text, "%llu5e%d", 100000000000000ULL + rng() % 900000000000000ULL,
                      int(rng() % 30) - 28);
        values.push_back(std::strtod(text, nullptr));
        std::snprintf(text, sizeof text, "99999999999999%d%de%d", 4 + int(rng() % 6), int(rng() % 10),
                      int(rng() % 30) - 28);
        values.push_back(std::strtod(text, nullptr));
    }
    for (size_t i = 0, n = values.size(); i < n; ++i) {
        values.push_back(std::nextafter(values[i], 0.0));
        values.push_back(std::nextafter(values[i], INFINITY));
        values.push_back(-values[i]);
    }
    int wrong = 0;
    for (double v : values) {
        std::string quick = roundedDigits(decimal15, v);
        std::string general = roundedDigits(decimal15General, v);
        std::string printed = printfDigits(v);
        if ((quick != general || quick != printed) && ++wrong <= 10)
            ADD_FAILURE() << printed << " (%.14e of " << v << "): quick " << quick << ", general " << general;
    }
    EXPECT_EQ(wrong, 0);
}

struct DateCase {
    double serial;
    bool date1904;
    const char* expected;
};

TEST(ShortDateTime, SerialsOfBothSystems) {
    const DateCase cases[] = {
        {45356, false, "2024/3/5 0:00:00"},
        {45356.5, false, "2024/3/5 12:00:00"},
        {45356.57326388889, false, "2024/3/5 13:45:30"},
        {36525.99998842592, false, "1999/12/31 23:59:59"},
        {36585, false, "2000/2/29 0:00:00"},
        {61, false, "1900/3/1 0:00:00"},
        {0, false, "1899/12/30 0:00:00"},
        {0.5, false, "1899/12/30 12:00:00"},
        {0.999988425925926, false, "1899/12/30 23:59:59"},
        {0.1234567, false, "1899/12/30 2:57:47"},
        {1.25, false, "1899/12/31 6:00:00"},
        {2.5, false, "1900/1/1 12:00:00"},
        {0.0012, false, "1899/12/30 0:01:44"},
        {1e-5, false, "1899/12/30 0:00:01"},
        // 23:59:59.6 rounds into the next day.
        {1 + 86399.6 / 86400, false, "1900/1/1 0:00:00"},
        {2958465, false, "9999/12/31 0:00:00"},
        {0, true, "1904/1/1 0:00:00"},
        {1, true, "1904/1/2 0:00:00"},
        {0.5, true, "1904/1/1 12:00:00"},
        {43900.25, true, "2024/3/11 6:00:00"},
        {40000, true, "2013/7/7 0:00:00"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(shortDateTimeText(c.serial, c.date1904, out)) << c.serial;
        EXPECT_EQ(out, c.expected) << c.serial;
    }
}

TEST(ShortDateTime, RefusesNegativeAndPastYear9999) {
    std::string out = "kept";
    EXPECT_FALSE(shortDateTimeText(-1, false, out));
    EXPECT_FALSE(shortDateTimeText(-1e-9, false, out));
    EXPECT_FALSE(shortDateTimeText(2958466, false, out));
    EXPECT_FALSE(shortDateTimeText(2957004, true, out));
    EXPECT_FALSE(shortDateTimeText(NAN, false, out));
    EXPECT_FALSE(shortDateTimeText(1e300, false, out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(shortDateTimeText(2957003.5, true, out));
    EXPECT_EQ(out, "9999/12/31 12:00:00");
}

TEST(DateTimeFormat, TokensOutsideQuotesBracketsAndEscapes) {
    const struct {
        const char* code;
        bool date;
    } cases[] = {
        {"yyyy-mm-dd", true},
        {"m/d/yy", true},
        {"hh:mm", true},
        {"[h]:mm:ss", true},
        {"[mm]", true},
        {"[ss]", true},
        {"mm:ss.0", true},
        {"yyyy\"年\"m\"月\"d\"日\"", true},
        {"[$-804]yyyy/m/d;@", true},
        {"General", false},
        {"0.00", false},
        {"0.000", false},
        {"0.00E+00", false},
        {"##0.0E-0", false},
        {"0%", false},
        {"\"TRUE\";\"TRUE\";\"FALSE\"", false},
        {"[Red]0.00", false},
        {"[$$-409]#,##0.00", false},
        {"0\\d", false},
        {"0_m", false},
        {"0*s", false},
        {"#,##0 \"days\"", false},
        {"@", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isDateTimeFormat(c.code), c.date) << c.code;
}

TEST(BuiltinFormats, KnownCodesAndUnknownIndices) {
    EXPECT_EQ(builtinFormatCode(0), "General");
    EXPECT_EQ(builtinFormatCode(4), "#,##0.00");
    EXPECT_EQ(builtinFormatCode(10), "0.00%");
    EXPECT_EQ(builtinFormatCode(13), "# ?\?/??");
    EXPECT_EQ(builtinFormatCode(46), "[h]:mm:ss");
    EXPECT_EQ(builtinFormatCode(49), "@");
    EXPECT_TRUE(builtinFormatCode(-1).empty());
    EXPECT_TRUE(builtinFormatCode(23).empty());
    EXPECT_TRUE(builtinFormatCode(164).empty());
    // Every date/time index reads as a date format, and no other does.
    for (int i = 0; i <= 49; ++i) {
        bool dateIndex = (i >= 14 && i <= 22) || (i >= 27 && i <= 36) || (i >= 45 && i <= 47);
        EXPECT_EQ(isDateTimeFormat(builtinFormatCode(i)), dateIndex) << i;
    }
}

struct FormatCase {
    double value;
    const char* code;
    const char* expected;
};

void expectFormats(const FormatCase* begin, const FormatCase* end, bool date1904 = false) {
    for (const FormatCase* c = begin; c != end; ++c)
        EXPECT_EQ(formatNumber(c->value, c->code, date1904), c->expected) << c->value << " | " << c->code;
}

TEST(FormatNumber, General) {
    const FormatCase cases[] = {
        {0, "General", "0"},
        {-0.0, "General", "0"},
        {1234.5678, "General", "1234.5678"},
        {-1.5, "General", "-1.5"},
        {1.0 / 3, "General", "0.333333333"},
        {12345678901, "General", "12345678901"},
        {123456789012, "General", "1.23457E+11"},
        {99999999999.7, "General", "1E+11"},
        {0.00001, "General", "0.00001"},
        {0.000001, "General", "1E-06"},
        {1e20, "General", "1E+20"},
        {1e-300, "General", "1E-300"},
        {-1.5e-7, "General", "-1.5E-07"},
        {5, "", "5"},
        {3, "\"Total: \"General", "Total: 3"},
        {42, "@", "42"},
        {0.1 + 0.2, "@", "0.3"},
    };
    expectFormats(std::begin(cases), std::end(cases));
}

TEST(FormatNumber, FixedThousandsPercentScientific) {
    const FormatCase cases[] = {
        {3.14159, "0", "3"},
        {2.5, "0", "3"},
        {3.14159, "0.00", "3.14"},
        {2.675, "0.00", "2.68"},  // rounds on the 15-digit value, not the binary one
        {-0.001, "0.00", "-0.00"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {1234567, "#,##0", "1,234,567"},
        {999.5, "#,##0", "1,000"},
        {0, "#,##0", "0"},
        {1234567, "#,##0,", "1,235"},
        {1234567, "0.0,,\"M\"", "1.2M"},
        {0.5, "#.##", ".5"},
        {1, "#.##", "1."},
        {0.5, ".00", ".50"},
        {1.5, "0.0#", "1.5"},
        {1.234, "0.0#", "1.23"},
        {1.5, "??.??", " 1.5 "},
        {123, "000000", "000123"},
        {5551234, "###-####", "555-1234"},
        {0.25, "0%", "25%"},
        {0.1234, "0.00%", "12.34%"},
        {-0.05, "0.00%", "-5.00%"},
        {12345.678, "0.00E+00", "1.23E+04"},
        {0.00012345, "0.00E+00", "1.23E-04"},
        {0, "0.00E+00", "0.00E+00"},
        {99999, "0.0E+00", "1.0E+05"},
        {12345.678, "0.00E-00", "1.23E04"},
        {12345.678, "##0.0E+0", "12.3E+3"},
        {0.00012345, "##0.0E+0", "123.5E-6"},
        {1234, "##0.0E+0", "1.2E+3"},
    };
    expectFormats(std::begin(cases), std::end(cases));
}

TEST(FormatNumber, Fractions) {
    const FormatCase cases[] = {
        {1.25, "# ?/?", "1 1/4"},
        {0.75, "# ?/?", "3/4"},
        {-1.25, "# ?/?", "-1 1/4"},
        {5, "# ?/?", "5    "},
        {0, "# ?/?", "0    "},
        {0.999, "# ?/?", "1    "},
        {3.14159, "# ?/?", "3 1/7"},
        {0.3333, "# ?\?/??", " 1/3 "},
        {3.14159, "# ?\?/??", "3  1/7 "},
        {0.23, "# ?\?/??", " 3/13"},
        {3.14159, "# ??\?/???", "3  16/113"},
        {2.5, "?/?", "5/2"},
        {1e12, "?/?", "1000000000000/1"},
        {0.625, "# ?/8", "5/8"},
        {2.3, "# ?/4", "2 1/4"},
        {2.5, "?/?", "5/2"},
    };
    expectFormats(std::begin(cases), std::end(cases));
}

TEST(FormatNumber, TextSpacingCurrencyAndColour) {
    const FormatCase cases[] = {
        {5, "\"abc\"0", "abc5"},
        {5, "0\\\"x", "5\"x"},
        {5, "0_)", "5 "},
        {5, "**0", "5"},
        {5, "0* ", "5"},
        {12.5, "[$¥-804]#,##0.00", "¥12.50"},
        {1234.5, "[$$-409]#,##0.00", "$1,234.50"},
        {-12.5, "[$€-2] #,##0.00", "-€ 12.50"},
        {12, "[$-804]0", "12"},
        {5, "[Red]0.0", "5.0"},
        {5, "[Color10]0", "5"},
        {5, "[DBNum1]0", "5"},
        {1234.5, "\"¥\"#,##0.00;\"¥\"\\-#,##0.00", "¥1,234.50"},
        {-1234.5, "\"¥\"#,##0.00;\"¥\"\\-#,##0.00", "¥-1,234.50"},
        {5, "0\"元\"", "5元"},
    };
    expectFormats(std::begin(cases), std::end(cases));
}

TEST(FormatNumber, SectionsAndConditions) {
    const FormatCase cases[] = {
        {-5, "0;[Red]0", "5"},
        {-1234, "#,##0;(#,##0)", "(1,234)"},
        {1234, "#,##0;(#,##0)", "1,234"},
        {-1234, "#,##0_);[Red](#,##0)", "(1,234)"},
        {0, "0;-0;\"zero\"", "zero"},
        {0, "0;-0;", ""},
        {-3, "0;-0;\"zero\";@", "-3"},
        {5, "0;-0;\"zero\";@", "5"},
        {1, "\"TRUE\";\"TRUE\";\"FALSE\"", "TRUE"},
        {0, "\"TRUE\";\"TRUE\";\"FALSE\"", "FALSE"},
        {-1, "\"TRUE\";\"TRUE\";\"FALSE\"", "TRUE"},
        {150, "[>100]\"big\";[<0]\"neg\";0", "big"},
        {-5, "[>100]\"big\";[<0]\"neg\";0", "neg"},
        {50, "[>100]\"big\";[<0]\"neg\";0", "50"},
        {50, "[>=100]0.0;0", "50"},
        {-50, "[>=100]0.0;0", "-50"},
        {150, "[>=100]0.0;0", "150.0"},
        {0.25, "[<0.5]\"low\";0", "low"},
        {0.75, "[<0.5]\"low\";0", "1"},
        {-3, "0", "-3"},
        {-2.5, "0.0", "-2.5"},
        {1234.5, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", " 1,234.50 "},
        {-1234.5, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", " (1,234.50)"},
        {0, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", " -   "},
    };
    expectFormats(std::begin(cases), std::end(cases));
}

TEST(FormatNumber, DatesAndTimes) {
    const FormatCase cases[] = {
        {45356, "yyyy/m/d", "2024/3/5"},
        {45356.57326388889, "yyyy/m/d h:mm", "2024/3/5 13:45"},
        {45356.57326388889, "m/d/yy h:mm", "3/5/24 13:45"},
        {45356, "yyyy-mm-dd", "2024-03-05"},
        {45356, "d-mmm-yy", "5-Mar-24"},
        {45356, "d-mmm", "5-Mar"},
        {45356, "mmm-yy", "Mar-24"},
        {45356, "dddd, mmmm dd, yyyy", "Tuesday, March 05, 2024"},
        {45356, "ddd mmmmm", "Tue M"},
        {45356, "yyyy\"年\"m\"月\"d\"日\"", "2024年3月5日"},
        {45356, "[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", "2024年3月5日"},
        {45356, "aaaa", "星期二"},
        {45356, "[$-804]yyyy/m/d;@", "2024/3/5"},
        {0.5, "h:mm AM/PM", "12:00 PM"},
        {0.25, "h:mm am/pm", "6:00 am"},
        {0.999988425925926, "h:mm:ss AM/PM", "11:59:59 PM"},
        {0.25, "h:mm A/P", "6:00 A"},
        {0.75, "上午/下午h\"时\"mm\"分\"", "下午6时00分"},
        {0.25, "上午/下午h\"时\"mm\"分\"", "上午6时00分"},
        {0.1234567, "h:mm", "2:57"},
        {0.75, "hh:mm", "18:00"},
        {1.25, "h:mm:ss", "6:00:00"},
        {0.0012, "mm:ss", "01:44"},
        {1.5, "h \"h\" m \"min\"", "12 h 0 min"},
        {2.5, "[h]:mm:ss", "60:00:00"},
        {0.6, "[mm]:ss", "864:00"},
        {2.123456, "[ss].00", "183466.60"},
        {0.00001, "mm:ss.0", "00:00.9"},
        {45356.5, "yy-m-d h:mm:ss.000", "24-3-5 12:00:00.000"},
        {0.999999, "h:mm:ss", "0:00:00"},
        // The sheet's own 1900 calendar: serial 0 is January 0, 60 the leap day it believes in.
        {0, "yyyy-mm-dd", "1900-01-00"},
        {1, "yyyy-mm-dd ddd", "1900-01-01 Sun"},
        {60, "yyyy-mm-dd ddd", "1900-02-29 Wed"},
        {61, "yyyy-mm-dd ddd", "1900-03-01 Thu"},
        // Outside the calendar.
        {-1, "yyyy-mm-dd", "########"},
        {3e6, "yyyy-mm-dd", "########"},
    };
    expectFormats(std::begin(cases), std::end(cases));
    const FormatCase cases1904[] = {
        {0, "yyyy-mm-dd ddd", "1904-01-01 Fri"},
        {43900.25, "yyyy/m/d h:mm", "2024/3/11 6:00"},
        {2957004, "yyyy-mm-dd", "########"},
    };
    expectFormats(std::begin(cases1904), std::end(cases1904), true);
}

TEST(FormatNumber, BuiltinCodesRender) {
    const struct {
        double value;
        int index;
        const char* expected;
    } cases[] = {
        {1234.5, 0, "1234.5"},   {1234.5, 1, "1235"},          {1234.5, 3, "1,235"},
        {1234.5, 4, "1,234.50"}, {1234.5, 7, "¥1,234.50"},     {-1234.5, 7, "¥-1,234.50"},
        {0.25, 9, "25%"},        {1.25, 12, "1 1/4"},          {45356, 14, "2024/3/5"},
        {45356.5, 22, "2024/3/5 12:00"}, {45356, 31, "2024年3月5日"}, {0.5, 35, "下午12时00分00秒"},
        {-1234, 38, "(1,234)"},  {12345.678, 48, "12.3E+3"},   {42, 49, "42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, builtinFormatCode(c.index), false), c.expected) << c.index;
}

TEST(FormatNumber, MalformedCodesDoNotBreak) {
    const char* codes[] = {"\"unclosed", "[Red", "\\", "_", "*", "0.0E+", "#/", ";;;;;;", "[>]0", "E+0",
                           "0/0", "?/", "[h", "yyyy\"", "[$", "0,,,,,,,,,,,,,,,,,,,,,,,,,,,,,", "#,###,",
                           "# ?????????????\?/??????????????"};
    const double values[] = {0, -1, 1.5, 1e300, -1e-300, 45356.5, 9.99e307};
    for (const char* code : codes)
        for (double v : values) {
            std::string out = formatNumber(v, code, false);
            EXPECT_LT(out.size(), 1000u) << code << " " << v;
        }
    EXPECT_EQ(formatNumber(NAN, "0.00", false), "#NUM!");
    EXPECT_EQ(formatNumber(INFINITY, "General", false), "#NUM!");
}

}  // namespace
