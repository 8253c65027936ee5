#include "setup/settingsvalues.h"

#include <gtest/gtest.h>

#include <climits>

TEST(NumericFieldRule, TurnsAnyTextIntoANonNegativeWholeNumber)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"12", "12"},     {"7.9", "7"},
        {"-3.7", "4"},    {"-3", "3"},
        {"-0.5", "1"},    {"-9.01", "10"},
        {"-99.5", "100"}, {"-3.0", "3"},
        {"abc", "0"},     {"", "0"},
        {"-", "0"},       {".", "0"},
        {".5", "0"},      {"007", "7"},
        {"12abc", "12"},  {"+5", "5"},
        {" 7\r\n", "7"},  {"1e3", "1"},
        {"x12", "0"},     {"123456789012345678901", "123456789012345678901"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numericFieldText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << "input: " << c.in;

    EXPECT_EQ(numericFieldValue(QStringLiteral("42")), 42);
    // Long numbers saturate instead of wrapping round.
    EXPECT_EQ(numericFieldValue(QStringLiteral("4294967297")), INT_MAX);
    EXPECT_EQ(numericFieldValue(QStringLiteral("123456789012345678901")), INT_MAX);
}

TEST(SettingsValues, ReadersConvertOrRefuse)
{
    const struct {
        const char *in;
        std::optional<bool> onOff;
        std::optional<bool> boolean;
        std::optional<float> size;
    } cases[] = {
        {"1", true, true, 1.0f},
        {"0", false, false, std::nullopt},
        {" 1\r\n", true, true, 1.0f},
        {"True", std::nullopt, true, std::nullopt},
        {"false", std::nullopt, false, std::nullopt},
        {"2", std::nullopt, true, 2.0f},
        {"-1", std::nullopt, true, std::nullopt},
        {"12.5", std::nullopt, true, 12.5f},
        {"abc", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"1e60", std::nullopt, true, std::nullopt},
        {"nan", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(parseOnOff(in), c.onOff) << "on/off: " << c.in;
        EXPECT_EQ(parseBoolean(in), c.boolean) << "boolean: " << c.in;
        EXPECT_EQ(parseSize(in), c.size) << "size: " << c.in;
    }
}

TEST(SettingsValues, ColoursKeepRedInTheLowestByte)
{
    EXPECT_EQ(parseColor(QStringLiteral("255")), QColor(255, 0, 0));
    EXPECT_EQ(parseColor(QStringLiteral("16711680")), QColor(0, 0, 255));
    EXPECT_EQ(parseColor(QStringLiteral(" 65280\r\n")), QColor(0, 255, 0));
    for (const char *bad : {"red", "", "-2147483630", "16777216", "2147483666"})
        EXPECT_EQ(parseColor(QString::fromUtf8(bad)), std::nullopt) << bad;

    const QColor odd(0x12, 0x34, 0x56);
    EXPECT_EQ(formatColor(odd), QStringLiteral("5649426")); // 0x563412
    EXPECT_EQ(parseColor(formatColor(odd)), odd);
}

TEST(SettingsValues, SizesAreWrittenWithoutTrailingZeros)
{
    EXPECT_EQ(formatSize(30.0f), QStringLiteral("30"));
    EXPECT_EQ(formatSize(10.5f), QStringLiteral("10.5"));
    EXPECT_EQ(formatSize(12.3f), QStringLiteral("12.3"));
    EXPECT_EQ(formatSize(1e7f), QStringLiteral("10000000"));
    EXPECT_EQ(formatBoolean(true), QStringLiteral("True"));
    EXPECT_EQ(formatBoolean(false), QStringLiteral("False"));
}
