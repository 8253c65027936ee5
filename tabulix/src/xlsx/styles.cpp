// styles.xml and the theme's colour scheme into fonts, formats and XFs.
#include <charconv>
#include <cmath>

#include "xlsx/parts.h"
#include "xlsx/xml.h"

namespace tabulix::xlsx
{

namespace
{

// Reads two xlsx parts. readTheme fills a table of theme colours, and readStyles uses that table
// to turn the style sheet into the workbook's fonts, number formats and XFs. Because colourOf
// looks theme colours up while readStyles is parsing, the theme has to be read first; without one,
// theme colours become automatic. RGB and theme colours are reduced to an index in wb.palette, so
// the palette must also be in place beforehand. readStyles collects fonts, fills and borders in
// local lists and copies the fills and borders into each XF as it is met. Fonts go to the workbook
// after parsing, when their ids are renumbered.
constexpr uint16_t kAutoFont = 0x7FFF, kAutoBorder = 64, kAutoFg = 64, kAutoBg = 65;

// Accepts only a string that is a number from end to end: "12" passes, while "", " 12", "+12" and
// "12px" fail. v may be overwritten even on failure ("12px" leaves 12 in it), so it counts only
// when the result is true.
bool toInt(std::string_view s, long &v)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Same whole-string rule as toInt. from_chars also parses "inf" and "nan", which the isfinite test
// turns away.
bool toDouble(std::string_view s, double &v)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// Takes RRGGBB or AARRGGBB: "FF4472C4" loses its first two digits and gives 0x4472C4. Any other
// length, or a non-hex digit, gives false, and rgb must then not be used.
bool hexRgb(std::string_view s, uint32_t &rgb)
{
    if (s.size() == 8)
        s.remove_prefix(2); // alpha ignored
    if (s.size() != 6)
        return false;
    auto r = std::from_chars(s.data(), s.data() + 6, rgb, 16);
    return r.ec == std::errc() && r.ptr == s.data() + 6;
}

// An on/off element counts as on by being present, so a bare <b/> is true and only val="0" or
// val="false" turns it off.
bool flagOn(const XmlReader &x)
{
    std::string_view v = x.attrOr("val", "1");
    return v != "0" && v != "false";
}

// The palette index a colour element stands for.
uint16_t colourOf(const XmlReader &x, uint16_t automatic, const ThemeColors *theme,
                  const Workbook &wb)
{
    std::string_view v;
    long n = 0;
    uint32_t rgb = 0;
    // The attributes are tried in the order indexed, rgb, theme, and one that does not parse falls
    // through to the next. An indexed value is already a palette index and is returned as it
    // stands, with no colour search.
    if (x.attr("indexed", v) && toInt(v, n) && n >= 0 && n <= 0xFFFF)
        return static_cast<uint16_t>(n);
    if (x.attr("rgb", v) && hexRgb(v, rgb))
        return nearestPaletteIndex(wb, rgb);
    if (x.attr("theme", v) && toInt(v, n)) {
        // A tint is not applied: the palette has no shades to map it to.
        if (theme && n >= 0 && n < 12 && (*theme)[size_t(n)] >= 0)
            return nearestPaletteIndex(wb, uint32_t((*theme)[size_t(n)]));
        return automatic;
    }
    return automatic;
}

// Returns the BIFF underline codes. An unknown word still underlines, as single, because the
// element itself asks for an underline.
uint8_t underlineType(std::string_view v)
{
    if (v == "double")
        return 2;
    if (v == "singleAccounting")
        return 0x21;
    if (v == "doubleAccounting")
        return 0x22;
    if (v == "none")
        return 0;
    return 1;
}

// The position in the table is the BIFF line style, so the order must not change: "dashed" gives
// 3. The loop bound has to match the table's length. Unknown names mean no line.
uint8_t borderStyle(std::string_view v)
{
    static const char *const names[] = {"none",
                                        "thin",
                                        "medium",
                                        "dashed",
                                        "dotted",
                                        "thick",
                                        "double",
                                        "hair",
                                        "mediumDashed",
                                        "dashDot",
                                        "mediumDashDot",
                                        "dashDotDot",
                                        "mediumDashDotDot",
                                        "slantDashDot"};
    for (uint8_t i = 0; i < 14; ++i)
        if (v == names[i])
            return i;
    return 0;
}

// As in borderStyle, the position is the BIFF pattern code: "solid" gives 1 and "gray125" gives
// 17. Unknown names read as no fill.
uint8_t patternType(std::string_view v)
{
    static const char *const names[] = {
        "none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
        "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
        "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
        "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
    for (uint8_t i = 0; i < 19; ++i)
        if (v == names[i])
            return i;
    return 0;
}

// Returns BIFF alignment codes; 0 is general alignment, which also covers a missing or unknown
// value.
uint8_t horizontal(std::string_view v)
{
    if (v == "left")
        return 1;
    if (v == "center")
        return 2;
    if (v == "right")
        return 3;
    if (v == "fill")
        return 4;
    if (v == "justify")
        return 5;
    if (v == "centerContinuous")
        return 6;
    if (v == "distributed")
        return 7;
    return 0;
}

// The fallback is 2, bottom, not 0: a missing vertical attribute means bottom in xlsx, while 0 is
// top.
uint8_t vertical(std::string_view v)
{
    if (v == "top")
        return 0;
    if (v == "center")
        return 1;
    if (v == "justify")
        return 3;
    if (v == "distributed")
        return 4;
    return 2;
}

// A font as read so far. The two flags record whether a name and a size were really given, so that
// readStyles can fill the gaps from font 0 once all fonts are known.
struct FontIn {
    FontIn() { font.charset = 1; } // DEFAULT_CHARSET unless <charset> says otherwise
    Font font;
    bool hasName = false, hasSize = false;
};
struct FillIn {
    uint8_t pattern = 0;
    uint16_t fg = kAutoFg, bg = kAutoBg;
};
// Both arrays are indexed by sideIndex: left, top, right, bottom. readStyles copies them slot by
// slot into the XF, so all must share that order.
struct BorderIn {
    std::array<uint8_t, 4> style{};
    std::array<uint16_t, 4> color{kAutoBorder, kAutoBorder, kAutoBorder, kAutoBorder};
};

// Gives -1 for anything that is not one of the four sides, such as "diagonal"; readStyles relies
// on that to ignore such lines. "start" and "end" are treated as left and right.
int sideIndex(std::string_view n)
{
    if (n == "left" || n == "start")
        return 0;
    if (n == "top")
        return 1;
    if (n == "right" || n == "end")
        return 2;
    if (n == "bottom")
        return 3;
    return -1;
}

} // namespace

// Picks the entry with the smallest squared distance over red, green and blue. The result is the
// position plus 8, since palette entry 0 has colour index 8. On a tie the earlier entry wins, and
// an empty palette gives 8.
uint16_t nearestPaletteIndex(const Workbook &wb, uint32_t rgb)
{
    int r = int(rgb >> 16) & 255, g = int(rgb >> 8) & 255, b = int(rgb) & 255;
    long best = -1;
    uint16_t index = 8;
    for (size_t i = 0; i < wb.palette.size(); ++i) {
        uint32_t p = wb.palette[i];
        // The channels are made signed before subtracting; in unsigned arithmetic a darker palette
        // entry would wrap round to a huge difference.
        long dr = long(p >> 16 & 255) - r, dg = long(p >> 8 & 255) - g, db = long(p & 255) - b;
        long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) {
            best = d;
            index = static_cast<uint16_t>(i + 8);
        }
    }
    return index;
}

// Stores each colour found as a non-negative RGB value. Slots that are absent or unreadable keep
// what the caller put there, and colourOf takes a negative value as unset.
bool readTheme(std::string_view xml, ThemeColors &out, std::string *detail)
{
    // Ordered by the number used in theme="n" attributes, not by the order in the scheme element:
    // there dk1 comes before lt1, yet theme="0" means lt1.
    static const char *const slots[] = {"lt1",     "dk1",     "lt2",     "dk2",
                                        "accent1", "accent2", "accent3", "accent4",
                                        "accent5", "accent6", "hlink",   "folHlink"};
    XmlReader x(xml);
    int slot = -1;
    bool inScheme = false, done = false;
    XmlReader::Event e;
    while (x.next(e, detail)) {
        // Once the scheme has closed, the rest is still read but ignored, so malformed XML further
        // on still makes the function return false.
        if (done)
            continue;
        if (e == XmlReader::End && x.name() == "clrScheme")
            done = true;
        if (e != XmlReader::Start)
            continue;
        if (x.name() == "clrScheme") {
            inScheme = true;
            continue;
        }
        if (!inScheme)
            continue;
        // The slot element is only a wrapper and the colour is in a child, so the slot is
        // remembered until the next slot element starts.
        for (int i = 0; i < 12; ++i)
            if (x.name() == slots[i])
                slot = i;
        uint32_t rgb = 0;
        if (slot >= 0 && x.name() == "srgbClr" && hexRgb(x.attrOr("val"), rgb))
            out[size_t(slot)] = int32_t(rgb);
        // A system colour is named in val; lastClr holds the RGB it last had, which is the usable
        // value here.
        if (slot >= 0 && x.name() == "sysClr" && hexRgb(x.attrOr("lastClr"), rgb))
            out[size_t(slot)] = int32_t(rgb);
    }
    return !x.failed();
}

// Requires fonts, fills and borders to come before cellXfs, as each xf is checked against those
// lists when it is met. wb.fonts and wb.xfs change only after the whole part has parsed, whereas
// wb.formats is filled along the way, so a failed read can leave new formats behind.
bool readStyles(std::string_view xml, const ThemeColors *theme, Workbook &wb, uint32_t &xfCount,
                std::string *detail)
{
    XmlReader x(xml);
    std::vector<FontIn> fonts;
    std::vector<FillIn> fills;
    std::vector<BorderIn> borders;
    std::vector<Xf> xfs;
    std::vector<uint16_t> xfFont; // xlsx font id per cellXfs entry
    // An empty text means the reader itself failed, so its own error is passed on. Always returns
    // false so that callers can return its result directly.
    auto fail = [&](std::string what) {
        if (detail)
            *detail = what.empty() ? x.error() : what + " at byte " + std::to_string(x.offset());
        return false;
    };
    // Which list the current element belongs to; the font/fill/border being
    // read is the last one of its list.
    enum class In { None, Fonts, Fills, Borders, CellXfs, Other } in = In::None;
    int side = -1;
    XmlReader::Event e;
    while (x.next(e, detail)) {
        std::string_view n = x.name();
        if (e == XmlReader::End) {
            if (x.depth() == 1)
                in = In::None;
            // Leaving a side clears it, so a later colour element cannot be credited to a side
            // that has ended.
            if (sideIndex(n) >= 0)
                side = -1;
            continue;
        }
        if (e != XmlReader::Start)
            continue;
        if (x.depth() == 2) {
            in = n == "fonts"     ? In::Fonts
                 : n == "fills"   ? In::Fills
                 : n == "borders" ? In::Borders
                 : n == "cellXfs" ? In::CellXfs
                                  : In::Other;
            // numFmts has no list of its own, but must not stay Other, or its children would be
            // skipped before the numFmt branch below sees them.
            if (n == "numFmts")
                in = In::None;
            // Sections such as cellStyleXfs and dxfs hold xf, font or fill elements too; skipping
            // them whole keeps those out of the lists that cellXfs ids count into.
            if (in == In::Other && !x.skipElement())
                return fail({});
            continue;
        }
        long v = 0;
        double d = 0;
        if (n == "numFmt" && x.depth() == 3) {
            if (!toInt(x.attrOr("numFmtId"), v) || v < 0 || v > 0xFFFF)
                return fail("bad numFmtId");
            wb.formats[static_cast<uint16_t>(v)] = std::string(x.attrOr("formatCode"));
            continue;
        }
        switch (in) {
        case In::Fonts: {
            // Each font element takes an id, even an empty one, because ids are positions in the
            // list. Deeper elements then edit the last entry. Fills and borders work the same way.
            if (x.depth() == 3) {
                if (n == "font")
                    fonts.emplace_back();
                continue;
            }
            if (fonts.empty())
                continue;
            FontIn &f = fonts.back();
            if (n == "name") {
                f.font.name = std::string(x.attrOr("val"));
                f.hasName = true;
            } else if (n == "sz" && toDouble(x.attrOr("val"), d) && d > 0 && d < 3277) {
                // Height is in twentieths of a point: 10.5 becomes 210. A size that fails the test
                // above leaves hasSize false, so font 0's height is used.
                f.font.height = static_cast<uint16_t>(std::lround(d * 20));
                f.hasSize = true;
            } else if (n == "b") {
                f.font.weight = flagOn(x) ? 700 : 400;
            } else if (n == "i") {
                f.font.options = static_cast<uint16_t>(flagOn(x) ? f.font.options | 0x02
                                                                 : f.font.options & ~0x02);
            } else if (n == "strike") {
                f.font.options = static_cast<uint16_t>(flagOn(x) ? f.font.options | 0x08
                                                                 : f.font.options & ~0x08);
            } else if (n == "u") {
                f.font.underline = underlineType(x.attrOr("val", "single"));
            } else if (n == "color") {
                f.font.color = colourOf(x, kAutoFont, theme, wb);
            } else if (n == "charset" && toInt(x.attrOr("val"), v) && v >= 0 && v <= 255) {
                f.font.charset = static_cast<uint8_t>(v);
            } else if (n == "family" && toInt(x.attrOr("val"), v) && v >= 0 && v <= 255) {
                f.font.family = static_cast<uint8_t>(v);
            } else if (n == "vertAlign") {
                std::string_view a = x.attrOr("val");
                f.font.escapement = a == "superscript" ? 1 : a == "subscript" ? 2 : 0;
            }
            break;
        }
        case In::Fills: {
            if (x.depth() == 3) {
                if (n == "fill")
                    fills.emplace_back();
                continue;
            }
            if (fills.empty())
                continue;
            FillIn &f = fills.back();
            if (n == "patternFill")
                f.pattern = patternType(x.attrOr("patternType", "none"));
            else if (n == "gradientFill") {
                f = FillIn{}; // the palette model has no gradients: read as no fill
                if (!x.skipElement())
                    return fail({});
            } else if (n == "fgColor")
                f.fg = colourOf(x, kAutoFg, theme, wb);
            else if (n == "bgColor")
                f.bg = colourOf(x, kAutoBg, theme, wb);
            break;
        }
        case In::Borders: {
            if (x.depth() == 3) {
                if (n == "border")
                    borders.emplace_back();
                continue;
            }
            if (borders.empty())
                continue;
            BorderIn &b = borders.back();
            if (x.depth() == 4) {
                // Set for each child of a border, so a diagonal gives -1 and its colour, one level
                // deeper, is dropped.
                side = sideIndex(n);
                if (side >= 0)
                    b.style[size_t(side)] = borderStyle(x.attrOr("style", "none"));
            } else if (n == "color" && side >= 0) {
                b.color[size_t(side)] = colourOf(x, kAutoBorder, theme, wb);
            }
            break;
        }
        case In::CellXfs: {
            if (x.depth() == 3 && n == "xf") {
                Xf xf;
                xf.usedAttributes = 0xFC; // every attribute is the cell's own
                long fmt = 0, font = 0, fill = 0, border = 0;
                // A missing id means 0, but one that is malformed or negative fails the whole
                // read, unlike bad font details, which are ignored.
                if (!toInt(x.attrOr("numFmtId", "0"), fmt) || fmt < 0 || fmt > 0xFFFF ||
                    !toInt(x.attrOr("fontId", "0"), font) || font < 0 ||
                    !toInt(x.attrOr("fillId", "0"), fill) || fill < 0 ||
                    !toInt(x.attrOr("borderId", "0"), border) || border < 0)
                    return fail("bad attribute of cellXfs entry " + std::to_string(xfs.size()));
                // Id 0 is let through even when its list is empty; the size tests further down
                // then leave the XF's own defaults in place.
                if ((font > 0 && size_t(font) >= fonts.size()) ||
                    (fill > 0 && size_t(fill) >= fills.size()) ||
                    (border > 0 && size_t(border) >= borders.size()))
                    return fail("cellXfs entry " + std::to_string(xfs.size()) +
                                " names a font, fill or border that does not exist");
                xf.format = static_cast<uint16_t>(fmt);
                // Kept in step with xfs, one entry each. The final font index is worked out after
                // the loop, when the workbook's font list is built.
                xfFont.push_back(static_cast<uint16_t>(font));
                if (size_t(fill) < fills.size()) {
                    const FillIn &f = fills[size_t(fill)];
                    xf.pattern = f.pattern;
                    xf.patternColor = f.fg;
                    xf.patternBgColor = f.bg;
                }
                if (size_t(border) < borders.size()) {
                    const BorderIn &b = borders[size_t(border)];
                    for (size_t s = 0; s < 4; ++s) {
                        xf.borderStyle[s] = b.style[s];
                        // A side without a line has no colour, as in BIFF.
                        xf.borderColor[s] = b.style[s] ? b.color[s] : 0;
                    }
                }
                // Pushed before its children are read, because alignment and protection arrive as
                // later events and edit xfs.back().
                xfs.push_back(xf);
                // At most 65519 entries pass. With 15 XFs placed in front, the last one lands at
                // index 65533, which still fits 16 bits.
                if (xfs.size() > 0xFFFF - 16)
                    return fail("too many cellXfs entries");
            } else if (n == "alignment" && !xfs.empty()) {
                Xf &xf = xfs.back();
                xf.hAlign = horizontal(x.attrOr("horizontal"));
                xf.vAlign = vertical(x.attrOr("vertical"));
                std::string_view w = x.attrOr("wrapText", "0");
                xf.wrap = w == "1" || w == "true";
            } else if (n == "protection" && !xfs.empty()) {
                Xf &xf = xfs.back();
                std::string_view locked = x.attrOr("locked", "1"), hidden = x.attrOr("hidden", "0");
                // Bit 0 is locked and bit 1 is hidden. Locked is on unless denied and hidden is
                // off unless asked for, so <protection hidden="1"/> gives 3.
                xf.protection = static_cast<uint16_t>((locked == "0" || locked == "false" ? 0 : 1) |
                                                      (hidden == "1" || hidden == "true" ? 2 : 0));
            }
            break;
        }
        default:
            break;
        }
    }
    if (x.failed())
        return false;

    // Fonts without a name or size take font 0's. BIFF has no font 4, so
    // xlsx font i >= 4 becomes font i + 1.
    if (!fonts.empty()) {
        // Replaces the fonts already in the workbook; a style sheet with no fonts leaves them
        // alone.
        wb.fonts.clear();
        for (FontIn &f : fonts) {
            if (!f.hasName)
                f.font.name = fonts[0].font.name;
            if (!f.hasSize)
                f.font.height = fonts[0].font.height;
            // Slot 4 gets a copy of font 0 as filler. Six fonts 0 to 5 are stored as 0, 1, 2, 3,
            // filler, 4, 5, which puts font 4 at index 5.
            if (wb.fonts.size() == 4)
                wb.fonts.push_back(fonts[0].font);
            wb.fonts.push_back(f.font);
        }
        // With four fonts or fewer the loop above never reaches the filler, so the list is padded
        // to five with font 0.
        while (wb.fonts.size() < 5)
            wb.fonts.push_back(fonts[0].font);
    }
    for (size_t i = 0; i < xfs.size(); ++i) {
        uint16_t font = xfFont[i];
        // Must mirror the filler above: id 3 stays 3, id 4 becomes 5.
        xfs[i].font = static_cast<uint16_t>(font < 4 ? font : font + 1);
        if (xfs[i].font >= wb.fonts.size())
            xfs[i].font = 0;
    }
    if (!xfs.empty()) {
        // resize cuts or pads to exactly 15, the number of style XFs that BIFF puts before the
        // cell XFs. cellXfs entry k is therefore at 15 + k: entry 3 is wb.xfs[18].
        wb.xfs.resize(15);
        wb.xfs.insert(wb.xfs.end(), xfs.begin(), xfs.end());
    }
    // Counts the cellXfs entries without the 15 in front. It is at least 1, even when there were
    // none and wb.xfs was left as it was.
    xfCount = static_cast<uint32_t>(std::max<size_t>(1, xfs.size()));
    return true;
}

} // namespace tabulix::xlsx
