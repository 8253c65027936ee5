// Cell content and style accessors: the setters' rules and what survives a save.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "capi_support.h"

using capitest::fixture;
using capitest::gb;
using capitest::u8;

namespace
{

class CapiCells : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TABULIX_MESSAGES", "stderr", 1);
        ASSERT_EQ(CreateObject(), 1);
    }
    void TearDown() override { FreeObject(); }

    // Saves and loads the workbook again, so a check sees what the file keeps.
    void reload()
    {
        auto path = capitest::scratchDir("cells") / "reload.xls";
        SaveToExcel(path.c_str());
        DeleteAllSheet();
        ASSERT_EQ(LoadFromExcel(path.c_str()), 1);
        SetActiveSheetIndex(0);
    }
};

TEST_F(CapiCells, EmptyCellsReadEmptyNotFailure)
{
    EXPECT_STREQ(GetCellText(0, 0), "");
    EXPECT_STREQ(GetCellDisplayText(0, 0), "");
    EXPECT_STREQ(GetCellText(255, 65535), "");
    // Getters answer on the whole grid of an .xlsx sheet (XFD1048576);
    // addresses outside it are failures.
    EXPECT_STREQ(GetCellText(256, 0), "");
    EXPECT_GT(GetFontSize(256, 0), 0);
    EXPECT_GT(GetFontSize(16383, 1048575), 0);
    EXPECT_STREQ(GetCellText(16384, 0), "");
    EXPECT_EQ(GetFontSize(16384, 0), -1);
    EXPECT_EQ(GetFontSize(0, -1), -1);
    EXPECT_EQ(GetBold(0, 1048576), 0);
    EXPECT_GT(GetFontSize(255, 65535), 0);
}

// Colour setters take decimal text; anything else changes nothing.
TEST_F(CapiCells, ColourTextRules)
{
    using Get = int32_t (*)(int32_t, int32_t);
    using Set = void (*)(int32_t, int32_t, const char *);
    struct Pair {
        const char *name;
        Get get;
        Set set;
    };
    const Pair pairs[] = {
        {"font", GetFontColor, SetFontColor},
        {"left", GetLeftColor, SetLeftColor},
        {"top", GetTopColor, SetTopColor},
        {"right", GetRightColor, SetRightColor},
        {"bottom", GetBottomColor, SetBottomColor},
        {"background", GetBackgroundColor, SetBackgroundColor},
        {"foreground", GetForegroundColor, SetForegroundColor},
    };
    struct Text {
        const char *text;
        int32_t expect; // -2: unchanged
    };
    const Text texts[] = {{"10", 10},  {"abc", -2}, {"", -2},  {"12x", -2},     {" 9", -2},
                          {"1.5", -2}, {"63", 63},  {"+8", 8}, {"65535", 65535}};
    for (const Pair &p : pairs) {
        for (const Text &t : texts) {
            int32_t before = p.get(1, 1);
            p.set(1, 1, t.text);
            EXPECT_EQ(p.get(1, 1), t.expect == -2 ? before : t.expect)
                << p.name << " '" << t.text << "'";
        }
        p.set(1, 1, nullptr);
        EXPECT_EQ(p.get(1, 1), 65535) << p.name;
    }
}

TEST_F(CapiCells, StyleFlagsAreIndependentBitsAndOnlyTheLowByteCounts)
{
    using Get = int32_t (*)(int32_t, int32_t);
    using Set = void (*)(int32_t, int32_t, int32_t);
    const std::pair<Get, Set> flags[] = {{GetBold, SetBold},
                                         {GetItalic, SetItalic},
                                         {GetUnderline, SetUnderline},
                                         {GetStrikeOut, SetStrikeOut},
                                         {GetWordBreak, SetWordBreak}};
    SetCellText(2, 2, "x");
    for (size_t i = 0; i < std::size(flags); ++i) {
        flags[i].second(2, 2, 1);
        for (size_t k = 0; k < std::size(flags); ++k)
            EXPECT_EQ(flags[k].first(2, 2), k <= i ? 1 : 0)
                << "after setting flag " << i << ", flag " << k;
    }
    SetItalic(2, 2, 0x100); // low byte zero: clears
    EXPECT_EQ(GetItalic(2, 2), 0);
    EXPECT_EQ(GetBold(2, 2), 1);
    EXPECT_EQ(GetUnderline(2, 2), 1);
    SetItalic(2, 2, 0x201);
    EXPECT_EQ(GetItalic(2, 2), 1);
    // Another cell keeps the default style.
    EXPECT_EQ(GetBold(3, 2), 0);
    reload();
    for (size_t k = 0; k < std::size(flags); ++k)
        EXPECT_EQ(flags[k].first(2, 2), 1) << k;
    EXPECT_EQ(u8(GetCellText(2, 2)), "x");
}

TEST_F(CapiCells, EnumerationSettersUseTheLowByteAndIgnoreUnknownValues)
{
    using Get = int32_t (*)(int32_t, int32_t);
    using Set = void (*)(int32_t, int32_t, int32_t);
    struct Case {
        const char *name;
        Get get;
        Set set;
        int32_t value, expect; // expect -2: unchanged
    };
    const Case cases[] = {
        {"left border 270", GetLeftBorder, SetLeftBorder, 270, lsNone},
        {"left border thin", GetLeftBorder, SetLeftBorder, lsThin, lsThin},
        {"left border 15", GetLeftBorder, SetLeftBorder, 15, -2},
        {"top border", GetTopBorder, SetTopBorder, 0x300 + lsDouble, lsDouble},
        {"right border", GetRightBorder, SetRightBorder, lsSlantedDashDot, lsSlantedDashDot},
        {"bottom border", GetBottomBorder, SetBottomBorder, lsHair, lsHair},
        {"fill 17", GetFillStyle, SetFillStyle, fsThinThickCrossHatch, fsThinThickCrossHatch},
        {"fill 256+2", GetFillStyle, SetFillStyle, 0x100 + fsGray50, fsGray50},
        {"fill 18", GetFillStyle, SetFillStyle, 18, -2},
        {"horizontal", GetHorzTextAlign, SetHorzTextAlign, haRIGHT, haRIGHT},
        {"horizontal 6", GetHorzTextAlign, SetHorzTextAlign, 6, -2},
        {"horizontal low byte", GetHorzTextAlign, SetHorzTextAlign, 0x105, haJUSTIFY},
        {"vertical", GetVertTextAlign, SetVertTextAlign, vaTOP, vaTOP},
        {"vertical 4", GetVertTextAlign, SetVertTextAlign, 4, -2},
        {"charset", GetCharset, SetCharset, 0x186, 0x86},
        {"font size", GetFontSize, SetFontSize, 16, 16},
        {"font size 0", GetFontSize, SetFontSize, 0, -2},
    };
    for (const Case &c : cases) {
        int32_t before = c.get(4, 4);
        c.set(4, 4, c.value);
        EXPECT_EQ(c.get(4, 4), c.expect == -2 ? before : c.expect) << c.name;
    }
}

// Every fill pattern and border style survives the file, with its colours.
TEST_F(CapiCells, BordersAndFillsSurviveSaving)
{
    for (int32_t s = 0; s <= fsThinThickCrossHatch; ++s) {
        SetFillStyle(s, 0, s);
        SetForegroundColor(s, 0, std::to_string(8 + s).c_str());
        SetBackgroundColor(s, 0, std::to_string(30 + s).c_str());
    }
    for (int32_t s = lsThin; s <= lsSlantedDashDot; ++s) {
        SetLeftBorder(s, 1, s);
        SetTopBorder(s, 1, (s % 13) + 1);
        SetRightBorder(s, 1, ((s + 1) % 13) + 1);
        SetBottomBorder(s, 1, ((s + 2) % 13) + 1);
        SetLeftColor(s, 1, std::to_string(8 + s).c_str());
        SetTopColor(s, 1, std::to_string(20 + s).c_str());
        SetRightColor(s, 1, std::to_string(40 + s).c_str());
        SetBottomColor(s, 1, std::to_string(50 + s).c_str());
    }
    SetLeftBorder(0, 2, lsThick);
    SetLeftBorder(0, 2, lsNone);
    EXPECT_EQ(GetLeftBorder(0, 2), lsNone);
    reload();
    for (int32_t s = 0; s <= fsThinThickCrossHatch; ++s) {
        EXPECT_EQ(GetFillStyle(s, 0), s);
        EXPECT_EQ(GetForegroundColor(s, 0), 8 + s);
        EXPECT_EQ(GetBackgroundColor(s, 0), 30 + s);
    }
    for (int32_t s = lsThin; s <= lsSlantedDashDot; ++s) {
        EXPECT_EQ(GetLeftBorder(s, 1), s);
        EXPECT_EQ(GetTopBorder(s, 1), (s % 13) + 1);
        EXPECT_EQ(GetRightBorder(s, 1), ((s + 1) % 13) + 1);
        EXPECT_EQ(GetBottomBorder(s, 1), ((s + 2) % 13) + 1);
        EXPECT_EQ(GetLeftColor(s, 1), 8 + s);
        EXPECT_EQ(GetTopColor(s, 1), 20 + s);
        EXPECT_EQ(GetRightColor(s, 1), 40 + s);
        EXPECT_EQ(GetBottomColor(s, 1), 50 + s);
    }
    // A file has no "no line" distinct from the default.
    EXPECT_EQ(GetLeftBorder(0, 2), lsDefault);
}

TEST_F(CapiCells, FontsSurviveSaving)
{
    SetCellText(0, 0, gb("标题").c_str());
    SetFontName(0, 0, gb("黑体").c_str());
    SetFontSize(0, 0, 16);
    SetCharset(0, 0, 134);
    SetFontColor(0, 0, "10");
    SetBold(0, 0, 1);
    SetHorzTextAlign(0, 0, haCENTER);
    SetVertTextAlign(0, 0, vaCENTER);
    SetFontName(0, 0, ""); // a face needs a name
    reload();
    EXPECT_EQ(u8(GetFontName(0, 0)), "黑体");
    EXPECT_EQ(GetFontSize(0, 0), 16);
    EXPECT_EQ(GetCharset(0, 0), 134);
    EXPECT_EQ(GetFontColor(0, 0), 10);
    EXPECT_EQ(GetBold(0, 0), 1);
    EXPECT_EQ(GetItalic(0, 0), 0);
    EXPECT_EQ(GetHorzTextAlign(0, 0), haCENTER);
    EXPECT_EQ(GetVertTextAlign(0, 0), vaCENTER);
    EXPECT_EQ(u8(GetCellText(0, 0)), "标题");
}

// The style table holds as many styles as a cell's 16-bit XF index can name.
// Past that a setter that needs a new style does nothing; no cell ever reads
// another cell's style.
TEST_F(CapiCells, StylesPastTheTableLimitFailAndNoCellReadsAnother)
{
    // Cell k (256 to a row) asks for a style of its own: a font colour of its
    // own (any but the automatic one), and past those a top border colour.
    constexpr int32_t kCells = 66000, kFits = 65536 - 16; // after the 16 built-in XFs
    auto fontColor = [](int32_t k) { return k < 0x7FFF ? k : k + 1; };
    const int32_t automatic = GetFontColor(0, 0);
    for (int32_t k = 0; k < kCells; ++k) {
        if (k < 65535)
            SetFontColor(k % 256, k / 256, std::to_string(fontColor(k)).c_str());
        else
            SetTopColor(k % 256, k / 256, std::to_string(k - 65535 + 1).c_str());
    }
    auto expectOwnStyles = [&](const char *when) {
        int shown = 0;
        for (int32_t k = 0; k < kCells && shown < 5; ++k) {
            int32_t font = GetFontColor(k % 256, k / 256), top = GetTopColor(k % 256, k / 256);
            if (font != (k < kFits ? fontColor(k) : automatic) || top != 0) {
                ADD_FAILURE() << "cell " << k << " " << when << ": font colour " << font
                              << ", top colour " << top;
                ++shown;
            }
        }
    };
    expectOwnStyles("when set");

    // With the table full, what needs no new style still works...
    SetFontColor(0, 300, "0");
    EXPECT_EQ(GetFontColor(0, 300), 0);
    SetCellText(1, 300, "plain");
    EXPECT_STREQ(GetCellText(1, 300), "plain");
    // ...and what does changes nothing, the content of a typed date included.
    SetBold(2, 300, 1);
    EXPECT_EQ(GetBold(2, 300), 0);
    SetCellText(3, 300, "2024-03-05");
    EXPECT_STREQ(GetCellText(3, 300), "");

    reload();
    expectOwnStyles("after saving");
    EXPECT_EQ(GetFontColor(0, 300), 0);
}

TEST_F(CapiCells, TypedInputBecomesNumbersDatesOrText)
{
    struct Case {
        const char *input;
        const char *text; // GetCellText afterwards
    };
    const Case cases[] = {
        {"3", "3"},
        {"-2.5", "-2.5"},
        {"1912", "1912"},
        {"2024-03-05", "2024/3/5 0:00:00"},
        {"abc", "abc"},
        {"00123", "123"},
        {"'00123", "00123"},
        {"25%", "25%"},     // format 9: the percent rule
        {"12.5%", "12.5%"}, // format 10
        {"2024-03-05 12:30", "2024/3/5 12:30:00"},
    };
    int32_t r = 0;
    for (const Case &c : cases) {
        SetCellText(0, r, c.input);
        EXPECT_EQ(std::string(GetCellText(0, r)), c.text) << c.input;
        ++r;
    }
    SetCellText(1, 0, gb("中文").c_str());
    EXPECT_EQ(u8(GetCellText(1, 0)), "中文");
    reload();
    r = 0;
    for (const Case &c : cases)
        EXPECT_EQ(std::string(GetCellText(0, r++)), c.text) << c.input << " after saving";
    EXPECT_EQ(u8(GetCellText(1, 0)), "中文");
    EXPECT_EQ(GetRowCount(0), int32_t(std::size(cases)));
    EXPECT_EQ(GetColCount(0), 2);
}

} // namespace

namespace
{

// A number typed into a cell that already has a format keeps that format.
TEST_F(CapiCells, TypedInputKeepsAnExistingFormat)
{
    SetCellText(0, 0, "25%");
    SetCellText(0, 0, "0.5");
    EXPECT_STREQ(GetCellText(0, 0), "50%");
    SetCellText(0, 0, "2024-03-05"); // the percent format stays: no date
    EXPECT_STREQ(GetCellText(0, 0), "4535600%");
    SetCellText(0, 0, "");
    EXPECT_STREQ(GetCellText(0, 0), "");
    EXPECT_EQ(GetRowCount(0), 1); // a cleared cell keeps its style, so it stays stored
}

} // namespace

namespace
{

// GetCellDisplayText applies the number format; GetCellText gives the value.
TEST_F(CapiCells, DisplayTextAppliesTheFormatButCellTextDoesNot)
{
    struct Case {
        const char *input;
        const char *text;
        const char *display;
    };
    const Case cases[] = {
        {"3", "3", "3"},
        {"25%", "25%", "25%"},
        {"12.5%", "12.5%", "12.50%"},
        {"1,234", "1234", "1,234"},
        {"abc", "abc", "abc"},
    };
    int32_t r = 0;
    for (const Case &c : cases) {
        SetCellText(0, r, c.input);
        EXPECT_STREQ(GetCellText(0, r), c.text) << c.input;
        EXPECT_STREQ(GetCellDisplayText(0, r), c.display) << c.input;
        ++r;
    }
}

} // namespace

namespace
{

// A workbook that counts its days from 1904 gets the typed date it was given, not one
// four years late; a date before 1904 has no serial there and stays text.
TEST(CapiTypedDates, FollowTheWorkbooksDateSystem)
{
    ASSERT_EQ(CreateObject(), 1);
    ASSERT_NE(LoadFromExcel(capitest::fixture("dates-1904.xls").c_str()), 0);
    SetActiveSheetIndex(0);
    const struct {
        const char *input, *text;
    } cases[] = {
        {"2024-03-05", "2024/3/5 0:00:00"},
        {"1904-01-02", "1904/1/2 0:00:00"},
        {"13:45", "1904/1/1 13:45:00"},
        {"1900-03-01", "1900-03-01"},
    };
    int32_t r = 200;
    for (const auto &c : cases) {
        SetCellText(3, r, c.input);
        EXPECT_STREQ(GetCellText(3, r), c.text) << c.input;
        ++r;
    }
    FreeObject();
}

} // namespace

namespace
{

// A text cell's converted text is kept per shared text once it is read again: what a cell
// reads must follow edits, loads and clears, and a text already handed out stays readable
// until the next call that returns text, whatever happens to the workbook in between.
TEST_F(CapiCells, KeptCellTextsFollowEditsLoadsAndClears)
{
    auto dir = capitest::scratchDir("kept-texts");
    const std::string first = (dir / "first.xls").string(), second = (dir / "second.xls").string();
    // Two workbooks whose texts sit at the same places of their string tables.
    SetCellText(0, 0, gb("第一本").c_str());
    SetCellText(1, 0, gb("共同的选项").c_str());
    SaveToExcel(first.c_str());
    DeleteAllSheet();
    ASSERT_EQ(InsertSheet("S"), 1);
    SetCellText(0, 0, gb("第二本").c_str());
    SetCellText(1, 0, gb("另一个选项").c_str());
    SaveToExcel(second.c_str());

    ASSERT_EQ(LoadFromExcel(first.c_str()), 1);
    SetActiveSheetIndex(0);
    // Read more than once, so the texts are kept.
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(u8(GetCellText(1, 0)), "共同的选项");
        EXPECT_EQ(u8(GetCellText(0, 0)), "第一本");
    }
    const char *held = GetCellText(0, 0);
    EXPECT_EQ(u8(held), "第一本");
    ASSERT_EQ(LoadFromExcel(second.c_str()), 1);
    EXPECT_EQ(u8(held), "第一本"); // loading returns no text
    SetActiveSheetIndex(0);
    const struct {
        int32_t col;
        const char *text;
    } loaded[] = {{0, "第二本"}, {1, "另一个选项"}, {0, "第二本"}};
    for (const auto &c : loaded) {
        EXPECT_EQ(u8(GetCellText(c.col, 0)), c.text) << c.col;
        EXPECT_EQ(u8(GetCellDisplayText(c.col, 0)), c.text) << c.col;
    }

    // An edited cell reads its new text; a cell that shared the old one keeps it.
    SetCellText(2, 0, gb("另一个选项").c_str());
    SetCellText(1, 0, gb("改过的").c_str());
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(u8(GetCellText(1, 0)), "改过的");
        EXPECT_EQ(u8(GetCellText(2, 0)), "另一个选项");
    }
    held = GetCellText(1, 0);
    SetCellText(1, 0, "");
    EXPECT_EQ(u8(held), "改过的");
    EXPECT_STREQ(GetCellText(1, 0), "");
    // A text read for the first time is not kept, and lasts as long.
    SetCellText(3, 0, gb("只读一次").c_str());
    held = GetCellText(3, 0);
    DeleteAllSheet();
    EXPECT_EQ(u8(held), "只读一次");

    // Cleared and filled again, the string table starts over at the same places.
    DeleteAllSheet();
    ASSERT_EQ(InsertSheet("S"), 1);
    SetCellText(0, 0, gb("重新开始").c_str());
    EXPECT_EQ(u8(GetCellText(0, 0)), "重新开始");
    EXPECT_EQ(u8(GetCellText(0, 0)), "重新开始");
    held = GetCellText(0, 0);
    FreeObject();
    EXPECT_EQ(u8(held), "重新开始");
    ASSERT_EQ(CreateObject(), 1);
    SetCellText(0, 0, gb("新的对象").c_str());
    EXPECT_EQ(u8(GetCellText(0, 0)), "新的对象");
}

} // namespace
