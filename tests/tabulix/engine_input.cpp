#include "model/input.h"
#include "model/numfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tabulix;
using Kind = ParsedInput::Kind;

namespace {

struct InputCase {
    const char* typed;
    Kind kind;
    double value;
    int format;
};

TEST(TypedInput, NumbersPercentCurrencyFractions) {
    const InputCase cases[] = {
        {"12", Kind::Number, 12, 0},
        {"-3.5", Kind::Number, -3.5, 0},
        {"+7", Kind::Number, 7, 0},
        {".5", Kind::Number, 0.5, 0},
        {"5.", Kind::Number, 5, 0},
        {"  42  ", Kind::Number, 42, 0},
        {"00123", Kind::Number, 123, 0},
        {"-0", Kind::Number, 0, 0},
        {"1e5", Kind::Number, 100000, 11},
        {"1.5E-3", Kind::Number, 0.0015, 11},
        {"1,234", Kind::Number, 1234, 3},
        {"1,234.5", Kind::Number, 1234.5, 4},
        {"-1,234,567", Kind::Number, -1234567, 3},
        {"45%", Kind::Number, 0.45, 9},
        {"12.5%", Kind::Number, 0.125, 10},
        {"12.34%", Kind::Number, 0.1234, 10},
        {"(12)", Kind::Number, -12, 0},
        {"$12.50", Kind::Number, 12.5, 7},
        {"¥1,000", Kind::Number, 1000, 5},
        {"￥12", Kind::Number, 12, 5},
        {"-$5", Kind::Number, -5, 5},
        {"($5.25)", Kind::Number, -5.25, 7},
        {"1 1/2", Kind::Number, 1.5, 12},
        {"0 3/16", Kind::Number, 0.1875, 13},
        {"1000000000000000000", Kind::Number, 1e18, 0},
        {"123456789012345", Kind::Number, 123456789012345, 0},
    };
    for (const auto& c : cases) {
        ParsedInput r = parseTypedInput(c.typed);
        EXPECT_EQ(r.kind, c.kind) << c.typed;
        EXPECT_EQ(r.value, c.value) << c.typed;
        EXPECT_EQ(r.builtinFormat, c.format) << c.typed;
    }
    EXPECT_FALSE(std::signbit(parseTypedInput("-0").value));
}

TEST(TypedInput, DatesAndTimes) {
    const struct {
        const char* typed;
        int format;
        const char* stored;  // the value as the short date text shows it
    } cases[] = {
        {"2024/3/5", 14, "2024/3/5 0:00:00"},
        {"2024-03-05", 14, "2024/3/5 0:00:00"},
        {"2024年3月5日", 14, "2024/3/5 0:00:00"},
        {"2024年3月", 14, "2024/3/1 0:00:00"},
        {"3/5/2024", 14, "2024/3/5 0:00:00"},
        {"2000/2/29", 14, "2000/2/29 0:00:00"},
        {"5-Mar-2024", 15, "2024/3/5 0:00:00"},
        {"5-mar-24", 15, "2024/3/5 0:00:00"},
        {"5 March 1999", 15, "1999/3/5 0:00:00"},
        {"Mar 5, 2024", 15, "2024/3/5 0:00:00"},
        {"9999/12/31", 14, "9999/12/31 0:00:00"},
        {"13:45", 20, "1899/12/30 13:45:00"},
        {"13:45:30", 21, "1899/12/30 13:45:30"},
        {"1:45 PM", 18, "1899/12/30 13:45:00"},
        {"12:05 am", 18, "1899/12/30 0:05:00"},
        {"1:45:30 p", 19, "1899/12/30 13:45:30"},
        {"下午1:45", 18, "1899/12/30 13:45:00"},
        {"25:30", 46, "1899/12/31 1:30:00"},
        {" 2024/3/5 13:45 ", 22, "2024/3/5 13:45:00"},
        {"2024-3-5 1:45:30 PM", 22, "2024/3/5 13:45:30"},
    };
    for (const auto& c : cases) {
        ParsedInput r = parseTypedInput(c.typed);
        EXPECT_EQ(r.kind, Kind::DateTime) << c.typed;
        EXPECT_EQ(r.builtinFormat, c.format) << c.typed;
        std::string text;
        EXPECT_TRUE(shortDateTimeText(r.value, false, text)) << c.typed;
        EXPECT_EQ(text, c.stored) << c.typed;
    }
    // Serials count the way the sheet counts them, including its 1900 leap day.
    EXPECT_EQ(parseTypedInput("1900/1/1").value, 1);
    EXPECT_EQ(parseTypedInput("1900/2/28").value, 59);
    EXPECT_EQ(parseTypedInput("1900/3/1").value, 61);
}

TEST(TypedInput, EverythingElseStaysTextAsTyped) {
    const char* texts[] = {
        "",          "   ",        "abc",        "TRUE",        "1/2",       "3-5",        "12,34",
        "1,2345",    "1,234,5",    "1e400",      "e5",          "-",         ".",          "1.2.3",
        "12abc",     "(-12)",      "(12",        "$",           "$1e5",      "5%%",        "$5%",
        "2023/2/29", "2024/13/1",  "1899/12/31", "10000/1/1",   "12:60",     "13:45 PM",   "2024/3/5 25:00",
        "1 3/2",     "1 1/0",      "第1题",      "１２３",      "=A1+1",     " 2024/3/5x", "12345678901234567",
        "0.1234567890123456",      "Mar 32, 2024",              "5-Foo-2024",  "12\n",      "\n2024/3/5",
    };
    for (const char* t : texts) {
        ParsedInput r = parseTypedInput(t);
        EXPECT_EQ(r.kind, Kind::Text) << t;
        EXPECT_EQ(r.text, t);
        EXPECT_EQ(r.builtinFormat, 0) << t;
    }
    // A leading apostrophe keeps digits as text and is not stored.
    ParsedInput quoted = parseTypedInput("'00123");
    EXPECT_EQ(quoted.kind, Kind::Text);
    EXPECT_EQ(quoted.text, "00123");
}

}  // namespace
