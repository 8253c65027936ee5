// The font and XF tables behind the style setters: lookups by value that stay
// right while loaders append and resets replace the tables, and the 16-bit
// limit past which a new entry is refused rather than wrapped.
#include <gtest/gtest.h>

#include <set>

#include "model/workbook.h"

using namespace tabulix;

namespace
{

Xf cellXfWith(uint16_t leftColor, uint16_t topColor = 0)
{
    Xf x;
    x.borderColor[0] = leftColor;
    x.borderColor[1] = topColor;
    return x;
}

TEST(EngineStyleTable, LookupsFollowTheTableThroughLoadsAndResets)
{
    Workbook wb;
    initNewWorkbook(wb);
    const Xf a = cellXfWith(1), b = cellXfWith(2), c = cellXfWith(3);

    ASSERT_EQ(findOrAddXf(wb, a), 16);
    EXPECT_EQ(findOrAddXf(wb, a), 16);
    // A loader appends records directly; the lookup finds them, not a copy.
    wb.xfs.push_back(b);
    EXPECT_EQ(findOrAddXf(wb, b), 17);
    EXPECT_EQ(wb.xfs.size(), 18u);
    // A style XF is never handed out for a cell, even an equal one.
    Xf style = cellXfWith(9);
    style.protection = 0xFFF5;
    wb.xfs.push_back(style);
    EXPECT_EQ(findOrAddXf(wb, style), 19);

    // After a reset the old places mean other styles.
    resetStyles(wb);
    wb.xfs.push_back(c); // index 16, where a was
    EXPECT_EQ(findOrAddXf(wb, a), 17);
    EXPECT_EQ(findOrAddXf(wb, c), 16);
    // A table rewritten in place is noticed as well.
    wb.xfs[17] = b;
    EXPECT_EQ(findOrAddXf(wb, a), 18);
    EXPECT_EQ(findOrAddXf(wb, b), 17);
    EXPECT_EQ(wb.xfs[*findOrAddXf(wb, a)], a);

    // Fonts: index 4 does not exist in BIFF and is never handed out.
    Font f;
    f.name = "Placeholder";
    wb.fonts[4] = f;
    EXPECT_EQ(findOrAddFont(wb, f), 5);
    Font g;
    g.name = "Loaded";
    wb.fonts.push_back(g);
    EXPECT_EQ(findOrAddFont(wb, g), 6);
    EXPECT_EQ(findOrAddFont(wb, Font{}), 0);
}

TEST(EngineStyleTable, TablesStopAtTheLastIndexACellCanName)
{
    Workbook wb;
    initNewWorkbook(wb);
    // Every index handed out is new until the table is full; none repeats.
    std::set<uint16_t> seen;
    uint32_t k = 0;
    for (; k < 70000; ++k) {
        std::optional<uint16_t> i =
            findOrAddXf(wb, cellXfWith(uint16_t(k % 65535 + 1), uint16_t(k / 65535)));
        if (!i)
            break;
        ASSERT_TRUE(seen.insert(*i).second) << "index " << *i << " handed out twice";
    }
    EXPECT_EQ(wb.xfs.size(), kMaxXfs);
    EXPECT_EQ(k, kMaxXfs - 16) << "16 built-in XFs come first";
    // Full: a new style is refused, an existing one is still found.
    EXPECT_FALSE(findOrAddXf(wb, cellXfWith(7, 7)).has_value());
    EXPECT_EQ(wb.xfs.size(), kMaxXfs);
    EXPECT_EQ(findOrAddXf(wb, cellXfWith(1)), 16);
    EXPECT_EQ(findOrAddXf(wb, cellXfWith(uint16_t(kMaxXfs - 16))), kMaxXfs - 1);

    size_t fonts = wb.fonts.size();
    Font f;
    for (uint32_t n = 0; n < 70000; ++n) {
        f.color = uint16_t(n);
        f.height = uint16_t(100 + n / 65536);
        if (!findOrAddFont(wb, f))
            break;
    }
    EXPECT_EQ(wb.fonts.size(), kMaxFonts);
    EXPECT_GT(wb.fonts.size(), fonts);
    f.color = 1;
    f.height = 300;
    EXPECT_FALSE(findOrAddFont(wb, f).has_value());
    EXPECT_EQ(wb.fonts.size(), kMaxFonts);
}

} // namespace
