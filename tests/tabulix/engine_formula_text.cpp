// Formula tokens rendered as A1 text, and shared formulas made plain.
#include <gtest/gtest.h>

#include <cstring>

#include "biff/formula.h"
#include "capi/legacy_text.h"
#include "model/workbook.h"

using namespace tabulix;
using Bytes = std::vector<uint8_t>;

namespace {

struct T {
    Bytes b;
    T& u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
    T& u16(uint32_t v) { return u8(v & 0xFF).u8(v >> 8); }
    T& op(uint8_t p) { return u8(p); }
    // Relative flags as Excel stores them: bit 15 row, bit 14 column.
    static uint32_t colField(uint32_t col, bool rowRel, bool colRel) {
        return col | (rowRel ? 0x8000u : 0) | (colRel ? 0x4000u : 0);
    }
    T& ref(uint32_t row, uint32_t col, bool rowRel = true, bool colRel = true, uint8_t ptg = 0x24) {
        return u8(ptg).u16(row).u16(colField(col, rowRel, colRel));
    }
    T& area(uint32_t r1, uint32_t r2, uint32_t c1, uint32_t c2, uint8_t ptg = 0x25) {
        return u8(ptg).u16(r1).u16(r2).u16(colField(c1, true, true)).u16(colField(c2, true, true));
    }
    T& ref3d(uint16_t ixti, uint32_t row, uint32_t col) { return u8(0x3A).u16(ixti).u16(row).u16(colField(col, true, true)); }
    T& area3d(uint16_t ixti, uint32_t r1, uint32_t r2, uint32_t c1, uint32_t c2) {
        return u8(0x3B).u16(ixti).u16(r1).u16(r2).u16(colField(c1, true, true)).u16(colField(c2, true, true));
    }
    T& integer(uint32_t v) { return u8(0x1E).u16(v); }
    T& num(double v) {
        u8(0x1F);
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(bits >> (8 * i)));
        return *this;
    }
    T& str(const std::string& latin1) {
        u8(0x17).u8(static_cast<uint32_t>(latin1.size())).u8(0);
        for (char c : latin1) u8(static_cast<uint8_t>(c));
        return *this;
    }
    T& wstr(const std::u16string& s) {
        u8(0x17).u8(static_cast<uint32_t>(s.size())).u8(1);
        for (char16_t c : s) u16(c);
        return *this;
    }
    T& func(uint16_t index, uint8_t ptg = 0x21) { return u8(ptg).u16(index); }
    T& funcVar(uint8_t argc, uint16_t index, uint8_t ptg = 0x22) { return u8(ptg).u8(argc).u16(index); }
    T& attr(uint8_t grbit, uint16_t data = 0) { return u8(0x19).u8(grbit).u16(data); }
};

Workbook formulaBook() {
    Workbook wb;
    initNewWorkbook(wb);
    for (const char* n : {"Data", "Sheet 3", "第一章", "A1"}) addSheet(wb, n);
    SupBook self;
    self.internal = true;
    wb.supBooks.push_back(self);
    SupBook addIn;
    addIn.addIn = true;
    addIn.externNames = {"EDATE"};
    wb.supBooks.push_back(addIn);
    wb.externSheets = {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 4}, {0, 1, 2}, {0, 0xFFFE, 0xFFFE}, {1, 0xFFFE, 0xFFFE}};
    DefinedName rate;
    rate.name = "Rate";
    wb.names.push_back(rate);
    return wb;
}

std::string text(const Workbook& wb, const T& t, const Bytes& extra = {}) {
    return biff::formulaToText(wb, t.b, extra, 0, 0);
}

}  // namespace

TEST(EngineFormulaText, RendersTokensAsExcelShowsThem) {
    Workbook wb = formulaBook();
    struct Case {
        T tokens;
        const char* expected;
    };
    const Case cases[] = {
        {T().ref(0, 0).ref(1, 0).integer(2).op(0x05).op(0x03), "A1+A2*2"},
        {T().ref(0, 0).ref(1, 0).op(0x03).op(0x15).ref(2, 0).op(0x05), "(A1+A2)*A3"},
        {T().ref(0, 0).op(0x13).ref(1, 0).op(0x03), "-A1+A2"},
        {T().ref(0, 0, false, false).ref(1, 1, false, true).op(0x03), "$A$1+B$2"},
        {T().ref(0, 255).ref(65535, 26, true, false).op(0x04), "IV1-$AA65536"},
        {T().area(0, 4, 0, 0).attr(0x10), "SUM(A1:A5)"},
        {T().ref(0, 0).integer(2).funcVar(2, 4), "SUM(A1,2)"},
        {T().ref(0, 0).integer(2).op(0x0D).attr(0x02, 7).wstr(u"大").attr(0x08, 5).wstr(u"小").attr(0x08, 3).funcVar(3, 1),
         "IF(A1>2,\"大\",\"小\")"},
        {T().func(19).integer(2).func(27), "ROUND(PI(),2)"},
        {T().ref(0, 0, true, true, 0x44).func(113, 0x41).funcVar(1, 100, 0x62), "CHOOSE(UPPER(A1))"},
        {T().ref3d(0, 0, 0).integer(2).op(0x05), "Data!A1*2"},
        {T().ref3d(1, 1, 1), "'Sheet 3'!B2"},
        {T().ref3d(2, 0, 0), "第一章!A1"},
        {T().ref3d(3, 0, 0), "'A1'!A1"},
        {T().area3d(4, 0, 1, 0, 1), "'Data:Sheet 3'!A1:B2"},
        {T().area3d(0, 0, 2, 0, 0).funcVar(1, 4), "SUM(Data!A1:A3)"},
        {T().ref3d(5, 0, 0), "#REF!"},
        {T().num(0.1).u8(0x1D).u8(1).op(0x03), "0.1+TRUE"},
        {T().u8(0x1C).u8(0x07), "#DIV/0!"},
        {T().str("say \"hi\"").ref(0, 0).op(0x08), "\"say \"\"hi\"\"\"&A1"},
        {T().ref(0, 0).u8(0x16).integer(1).funcVar(3, 1), "IF(A1,,1)"},
        {T().ref(0, 0).op(0x14).ref(0, 1).op(0x0E).ref(0, 2).integer(3).op(0x07).op(0x0A), "A1%<>B1<=C1^3"},
        {T().u8(0x23).u16(1).u16(0).integer(2).op(0x05), "Rate*2"},
        {T().u8(0x39).u16(6).u16(1).u16(0).ref(0, 0).integer(1).funcVar(3, 255), "EDATE(A1,1)"},
        {T().area(0, 65535, 0, 1).funcVar(1, 0), "COUNT(A:B)"},
        {T().area(2, 3, 0, 255), "3:4"},
        {T().ref(0, 0).attr(0x40, 0x0200).ref(0, 1).op(0x03), "A1+B1"},
        // Calls inside calls and operators around them, calls without arguments, and an
        // add-in function given its name alone.
        {T().ref(0, 0).ref(0, 1).funcVar(2, 4).ref(0, 2).integer(1).funcVar(2, 7).funcVar(2, 6).op(0x13),
         "-MIN(SUM(A1,B1),MAX(C1,1))"},
        {T().area(0, 4, 0, 0).attr(0x10).op(0x15).integer(2).op(0x06), "(SUM(A1:A5))/2"},
        {T().funcVar(0, 74).func(221).op(0x04), "NOW()-TODAY()"},
        {T().ref(0, 0).u8(0x16).u8(0x16).funcVar(3, 1), "IF(A1,,)"},
        {T().u8(0x39).u16(6).u16(1).u16(0).funcVar(1, 255), "EDATE()"},
        {T().str("a").ref(0, 0).integer(3).funcVar(2, 115).op(0x08).ref3d(1, 0, 0).op(0x08), "\"a\"&LEFT(A1,3)&'Sheet 3'!A1"},
    };
    // Deeper than most formulas stack their operands.
    T deep;
    for (int i = 1; i <= 20; ++i) deep.integer(static_cast<uint32_t>(i));
    deep.funcVar(20, 4);
    for (int i = 0; i < 18; ++i) deep.ref(0, static_cast<uint32_t>(i));
    for (int i = 0; i < 18; ++i) deep.op(0x03);
    // Each sum takes the last two operands: SUM(..)+(A1+(B1+...)), shown without brackets.
    std::string nested = "SUM(";
    for (int i = 1; i <= 20; ++i) nested += (i > 1 ? "," : "") + std::to_string(i);
    nested += ")";
    for (int i = 0; i < 18; ++i) nested += "+" + std::string(1, static_cast<char>('A' + i)) + "1";
    EXPECT_EQ(text(wb, deep), nested);
    for (const Case& c : cases) {
        EXPECT_EQ(text(wb, c.tokens), c.expected);
        // Appended after a prefix, as a cell's text is.
        std::string withPrefix = "=";
        biff::appendFormulaText(wb, c.tokens.b, {}, 0, 0, withPrefix);
        EXPECT_EQ(withPrefix, std::string("=") + c.expected);
    }
}

TEST(EngineFormulaText, ArrayConstantsComeFromTheExtraData) {
    Workbook wb = formulaBook();
    Bytes extra = {1, 1, 0};  // two columns, two rows
    auto num = [&](double v) {
        extra.push_back(0x01);
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) extra.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    };
    num(1);
    num(2.5);
    for (uint8_t b : {0x02, 0x01, 0x00, 0x00, 0x61}) extra.push_back(b);
    for (uint8_t b : {0x04, 0x01, 0, 0, 0, 0, 0, 0, 0}) extra.push_back(b);
    T t;
    t.u8(0x60);
    for (int i = 0; i < 7; ++i) t.u8(0);
    t.funcVar(1, 4);
    EXPECT_EQ(text(wb, t, extra), "SUM({1,2.5;\"a\",TRUE})");
    EXPECT_EQ(text(wb, t, Bytes(extra.begin(), extra.begin() + 12)), "#FORMULA?") << "constants cut short";
}

TEST(EngineFormulaText, MalformedStreamsGiveAMarkerNotACrash) {
    Workbook wb = formulaBook();
    const T cases[] = {
        T().op(0x03),                          // operator without operands
        T().ref(0, 0).ref(1, 1),               // two values left over
        T().u8(0xFF),                          // unknown token
        T().u8(0x24).u8(1),                    // reference cut short
        T().func(0xFFF),                       // unknown function
        T().integer(1).funcVar(5, 4),          // more arguments than values
        T().u8(0x01).u16(0).u16(0),            // unresolved shared-formula reference
        T().u8(0x17).u8(200).u8(0).u8('x'),    // string longer than the stream
    };
    for (const T& t : cases) {
        EXPECT_EQ(text(wb, t), "#FORMULA?");
        // Nothing of what was read before the fault stays behind the prefix.
        std::string withPrefix = "=";
        biff::appendFormulaText(wb, t.b, {}, 0, 0, withPrefix);
        EXPECT_EQ(withPrefix, "=#FORMULA?");
    }
}

TEST(EngineFormulaText, SharedFormulasBecomePlainForEachCell) {
    Workbook wb = formulaBook();
    // tRefN: one row up (offset -1), one column right; tAreaN: rows +0..+2, column absolute A.
    T shared;
    shared.u8(0x2C).u16(0xFFFF).u16(0x8000 | 0x4000 | 0x01);
    shared.u8(0x2D).u16(0).u16(2).u16(0x8000).u16(0x8000);
    shared.funcVar(1, 4).op(0x03);
    struct Case {
        uint32_t col, row;
        const char* expected;
    };
    const Case cases[] = {{2, 5, "D5+SUM($A6:$A8)"}, {0, 1, "B1+SUM($A2:$A4)"}, {255, 0, "A65536+SUM($A1:$A3)"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(biff::expandSharedTokens(shared.b, c.col, c.row, out));
        EXPECT_EQ(out[0], 0x24) << "tRefN became tRef";
        EXPECT_EQ(out[5], 0x25) << "tAreaN became tArea";
        EXPECT_EQ(biff::formulaToText(wb, out, {}, 0, 0), c.expected);
        // The relative tokens read in place give the same text.
        EXPECT_EQ(biff::formulaToText(wb, shared.b, {}, c.col, c.row), c.expected);
    }
    std::vector<uint8_t> out;
    EXPECT_FALSE(biff::expandSharedTokens(T().u8(0x2C).u8(1).b, 0, 0, out));
}

// A column's formulas differ in their references alone, and the second one on takes its
// text from the shape the first left: every family below is rendered again and again,
// interleaved, at other cells with other references, and each text must be the one the
// tokens give read afresh. Families share a token count with their first and last byte
// (one slot), hold relative and absolute references, areas that become whole columns
// or rows with some rows and not others, relative shared-formula tokens, strings with
// quotes or the byte that marks a reference inside a shape, tokens that depend on the
// workbook, and malformed streams.
TEST(EngineFormulaText, FormulasOfOneShapeGiveTheTextsOfTheirOwnReferences) {
    Workbook wb = formulaBook();
    Workbook other = formulaBook();
    other.names[0].name = "Tax";
    other.sheets[1].name = "Other";
    using Family = T (*)(uint32_t);
    const Family families[] = {
        [](uint32_t r) { return T().ref(r, 1).ref(r, 2).op(0x03); },
        [](uint32_t r) { return T().ref(r, 1, r % 2, r % 3).ref(r * 7 % 65536, r % 256, r % 5, true).op(0x03); },
        // Same count, first and last byte as the one after: only the constant differs.
        [](uint32_t r) { return T().ref(r, 0).integer(2).op(0x05).ref(r, 1).op(0x03); },
        [](uint32_t r) { return T().ref(r, 0).integer(3).op(0x05).ref(r, 1).op(0x03); },
        [](uint32_t r) {
            return T().ref(r, 1).integer(0).op(0x0D).attr(0x02, 7).wstr(u"正").attr(0x08, 5).wstr(u"负")
                .attr(0x08, 3).funcVar(3, 1);
        },
        [](uint32_t r) { return T().area(r % 3 ? r : 0, r % 3 ? r + 4 : 65535, r % 4, r % 4).attr(0x10); },
        [](uint32_t r) { return T().area(r, r + 1, r % 2 ? 0 : 1, 255).funcVar(1, 0); },
        [](uint32_t r) {
            return T().ref(r % 3, (r * 5) % 7, true, true, 0x2C).area(0, r % 4, 1, 2, 0x2D).funcVar(2, 4);
        },
        [](uint32_t r) { return T().str("say \"hi\"").ref(r, 0).op(0x08); },
        [](uint32_t r) { return T().str(std::string("\x01\x02", 2)).ref(r, 0).op(0x08).ref(r, 1).op(0x08); },
        [](uint32_t r) { return T().u8(0x23).u16(1).u16(0).ref(r, 0).op(0x05); },
        [](uint32_t r) { return T().ref3d(0, r, 0).ref(r, 1).op(0x03); },
        [](uint32_t r) { return T().ref3d(2, r, 0).ref(r, 1).op(0x03); },  // 第一章!A1+B1
        [](uint32_t r) { return T().ref(r, 0).num(r * 0.25).op(0x05).func(19).op(0x03); },
        [](uint32_t r) { return T().ref(r, 0).ref(r, 1); },          // two values left over
        [](uint32_t r) { return T().ref(r, 0).op(0x03).ref(r, 1); },  // an operator short of operands
    };
    // Texts leave converted to the legacy code page, or to a mark per byte that is not
    // ASCII, or not at all: each shape is converted once for each conversion asked for.
    const biff::TextConvert conversions[] = {
        nullptr, capi::makeLegacy, [](std::string& s) {
            for (char& ch : s)
                if (static_cast<unsigned char>(ch) >= 0x80) ch = '#';
        }};
    int checked = 0;
    for (uint32_t r = 0; r < 40; ++r) {
        for (const Family& family : families) {
            const T t = family(r * 613 % 65536);
            const uint32_t col = r % 9, row = r * 37;
            for (const Workbook* book : {&wb, &other}) {
                for (biff::TextConvert convert : conversions) {
                    std::string cached = "=";
                    biff::appendFormulaText(*book, t.b, {}, col, row, cached, convert);
                    std::string afresh = "=" + biff::formulaToText(*book, t.b, {}, col, row);
                    if (convert) convert(afresh);
                    EXPECT_EQ(cached, afresh) << r;
                    ++checked;
                }
            }
        }
    }
    EXPECT_EQ(checked, 40 * 2 * 3 * static_cast<int>(std::size(families)));
    // What the families above give, to be sure both readings are not wrong alike.
    std::string text = "=";
    biff::appendFormulaText(wb, families[4](19999).b, {}, 0, 0, text);
    EXPECT_EQ(text, "=IF(B20000>0,\"正\",\"负\")");
    text.clear();
    biff::appendFormulaText(wb, families[4](7).b, {}, 0, 0, text, capi::makeLegacy);
    EXPECT_EQ(text, "IF(B8>0,\"\xD5\xFD\",\"\xB8\xBA\")");  // 正 and 负 in GB18030
    text.clear();
    biff::appendFormulaText(other, families[10](3).b, {}, 0, 0, text);
    EXPECT_EQ(text, "Tax*A4");
    text.clear();
    biff::appendFormulaText(wb, families[7](2).b, {}, 3, 9, text);
    EXPECT_EQ(text, "SUM(G12,E10:F12)");
}

TEST(EngineFormulaText, SheetNamesAreQuotedOnlyWhenNeeded) {
    const std::pair<const char*, const char*> cases[] = {
        {"Data", "Data"},       {"Sheet_1.a", "Sheet_1.a"}, {"数据表", "数据表"},   {"Sheet 3", "'Sheet 3'"},
        {"数据表-2024", "'数据表-2024'"}, {"2024", "'2024'"},     {"AB12", "'AB12'"},  {"R1C1", "'R1C1'"},
        {"O'Neil", "'O''Neil'"}, {"ABCD1", "ABCD1"},
    };
    for (auto [name, shown] : cases) EXPECT_EQ(biff::quoteSheetName(name), shown) << name;
}
