// Record-level reading on hand-made streams: the cases no fixture writer
// produces (string splits of every kind, RK float forms, RSTRING, font 4,
// formula results, array formulas) and failures midway.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_cfb_builder.h"
#include "model/workbook.h"

using namespace tabulix;
using namespace testcfb;

namespace {

constexpr uint16_t kSst = 0x00FC, kContinue = 0x003C, kLabelSst = 0x00FD, kFont = 0x0031, kXf = 0x00E0;

Bytes cellHead(uint16_t row, uint16_t col, uint16_t xf = 15) {
    Bytes b;
    put16(b, row);
    put16(b, col);
    put16(b, xf);
    return b;
}

Bytes labelSst(uint16_t row, uint16_t col, uint32_t index) {
    Bytes b = cellHead(row, col);
    put32(b, index);
    return b;
}

LoadStatus load(const Bytes& stream, Workbook& wb, std::string* detail = nullptr) {
    Built f = build({{"Workbook", stream}});
    return loadWorkbookFromMemory(f.file, wb, detail);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes utf16(const std::u16string& s) {
    Bytes b;
    for (char16_t c : s) put16(b, c);
    return b;
}

}  // namespace

TEST(EngineReadRecords, SharedStringsSplitAcrossContinueRecords) {
    // SST data cut into pieces at chosen places; each CONTINUE that resumes
    // characters starts with its own option byte.
    Bytes sst;
    put32(sst, 5);
    put32(sst, 5);
    // 0: compressed "abcdef" cut after "abc", resumed as UTF-16 "def".
    Bytes s0head = {6, 0, 0};
    Bytes part1 = concat({sst, s0head, {'a', 'b', 'c'}});
    Bytes part2 = concat({{1}, utf16(u"def")});
    // 1: UTF-16 "中文字" cut after one character, resumed compressed (the
    //    rest must then be Latin-1 "xy").
    Bytes s1 = concat({{3, 0, 1}, utf16(u"中")});
    part2.insert(part2.end(), s1.begin(), s1.end());
    Bytes part3 = {0, 'x', 'y'};
    // 2: rich text with 2 runs and a 6-byte phonetic block; the runs cross into the next piece.
    Bytes s2 = {2, 0, 0x0C};
    put16(s2, 2);
    put32(s2, 6);
    s2.insert(s2.end(), {'o', 'k', 1, 0, 2, 0});
    part3.insert(part3.end(), s2.begin(), s2.end());
    Bytes part4 = {3, 0, 4, 0, 9, 9, 9, 9, 9, 9};
    // 3: a string whose header starts a piece (no option byte before it).
    Bytes part5 = concat({{2, 0, 1}, utf16(u"末尾")});
    // 4: a header that ends its piece: the characters start the next one,
    //    which therefore opens with an option byte.
    part5.insert(part5.end(), {3, 0, 0});
    Bytes part6 = concat({{1}, utf16(u"𝄞z")});

    Bytes globals;
    record(globals, kSst, part1);
    for (const Bytes* p : {&part2, &part3, &part4, &part5, &part6}) record(globals, kContinue, *p);
    Bytes cells;
    for (uint32_t i = 0; i < 5; ++i) record(cells, kLabelSst, labelSst(static_cast<uint16_t>(i), 0, i));
    Workbook wb;
    std::string detail;
    ASSERT_EQ(load(workbookStream(globals, {{"S", cells}}), wb, &detail), LoadStatus::Ok) << detail;
    const Sheet& sh = wb.sheets[0];
    EXPECT_EQ(cellText(wb, sh, 0, 0), "abcdef");
    EXPECT_EQ(cellText(wb, sh, 0, 1), "中xy");
    EXPECT_EQ(cellText(wb, sh, 0, 2), "ok");
    EXPECT_EQ(cellText(wb, sh, 0, 3), "末尾");
    EXPECT_EQ(cellText(wb, sh, 0, 4), "𝄞z");
}

// A string lying whole in one part of the table is read by a quicker path
// than one crossing into a CONTINUE part. The same table, cut once at every
// byte (never inside a UTF-16 unit; a cut inside the characters resumes with
// an option byte), must read the same every time: strings of both widths,
// long enough for the eight-unit blocks, with rich-text runs, phonetic data
// or both.
TEST(EngineReadRecords, SharedStringsReadTheSameWhereverAPartEnds) {
    struct Str {
        std::u16string text;
        bool wide;
        uint16_t runs;
        uint32_t phonetic;
        std::string utf8;
    };
    const Str strs[] = {
        {u"", false, 0, 0, ""},
        {u"abc", false, 0, 0, "abc"},
        {u"caf\u00e9 cr\u00e8me", false, 0, 0, "café crème"},
        {u"关于世界地理中的牛顿定律，高速公路与活字印刷和太阳系", true, 0, 0,
         "关于世界地理中的牛顿定律，高速公路与活字印刷和太阳系"},
        {u"12. 中文ABCdef\U0001D11Ex选项", true, 0, 0, "12. 中文ABCdef𝄞x选项"},
        {u"粗体文字", true, 2, 0, "粗体文字"},
        {u"kana", false, 0, 6, "kana"},
        {u"漢字かなカナ漢字かなカナ", true, 1, 10, "漢字かなカナ漢字かなカナ"},
        {u"plain ascii text, sixteen+", true, 0, 0, "plain ascii text, sixteen+"},
        {u"", true, 1, 4, ""},
    };
    const uint32_t count = static_cast<uint32_t>(std::size(strs));
    // The table's bytes, and for each byte what a cut before it means:
    // 0 a cut with no option byte, 1 or 2 a cut inside the characters (the
    // part resumes with that width), 3 no cut (second byte of a unit).
    Bytes body;
    std::vector<int> cutKind;
    auto add = [&](const Bytes& b, int kind) {
        for (size_t i = 0; i < b.size(); ++i) {
            body.push_back(b[i]);
            cutKind.push_back(kind == 2 && i % 2 == 1 ? 3 : kind);
        }
    };
    Bytes counts;
    put32(counts, count);
    put32(counts, count);
    add(counts, 0);
    for (const Str& s : strs) {
        Bytes head;
        put16(head, static_cast<uint16_t>(s.text.size()));
        head.push_back(static_cast<uint8_t>((s.wide ? 1 : 0) | (s.runs ? 0x08 : 0) | (s.phonetic ? 0x04 : 0)));
        if (s.runs) put16(head, s.runs);
        if (s.phonetic) put32(head, s.phonetic);
        add(head, 0);
        Bytes chars;
        for (char16_t c : s.text) {
            if (s.wide) put16(chars, c);
            else chars.push_back(static_cast<uint8_t>(c));
        }
        add(chars, s.wide ? 2 : 1);
        add(Bytes(4u * s.runs + s.phonetic, 0x5A), 0);
    }
    Bytes cells;
    for (uint32_t i = 0; i < count; ++i) record(cells, kLabelSst, labelSst(static_cast<uint16_t>(i), 0, i));
    // at == body.size(): no cut, every string read in one part.
    for (size_t at = 8; at <= body.size(); ++at) {
        if (at < body.size() && cutKind[at] == 3) continue;
        Bytes globals;
        record(globals, kSst, Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(at)));
        if (at < body.size()) {
            Bytes rest;
            if (cutKind[at] == 1 || cutKind[at] == 2) rest.push_back(cutKind[at] == 2 ? 1 : 0);
            rest.insert(rest.end(), body.begin() + static_cast<std::ptrdiff_t>(at), body.end());
            record(globals, kContinue, rest);
        }
        Workbook wb;
        std::string detail;
        ASSERT_EQ(load(workbookStream(globals, {{"S", cells}}), wb, &detail), LoadStatus::Ok)
            << "cut at " << at << ": " << detail;
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(cellText(wb, wb.sheets[0], 0, i), strs[i].utf8) << "string " << i << ", cut at " << at;
    }
}

TEST(EngineReadRecords, SharedStringFaultsStopTheLoad) {
    struct Case {
        const char* what;
        Bytes sst;
    };
    Bytes counts;
    put32(counts, 1);
    put32(counts, 1);
    const Case cases[] = {
        {"characters past the end", concat({counts, {10, 0, 0, 'a', 'b'}})},
        {"runs past the end", concat({counts, {1, 0, 0x08, 0xFF, 0xFF, 'a'}})},
        {"phonetic block past the end", concat({counts, {1, 0, 0x04, 0xF0, 0xFF, 0xFF, 0xFF, 'a'}})},
        {"half a UTF-16 unit", concat({counts, {1, 0, 1, 'a'}})},
        {"count larger than the table", concat({counts, {1, 0, 0, 'a'}, {1, 0, 0, 'b'}})},
    };
    Bytes countsTwo;
    put32(countsTwo, 2);
    put32(countsTwo, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes sst = c.sst;
        if (std::string(c.what) == "count larger than the table") {
            sst = concat({countsTwo, {1, 0, 0, 'a'}});
        }
        Bytes globals;
        record(globals, kSst, sst);
        Workbook wb;
        std::string detail;
        EXPECT_EQ(load(workbookStream(globals, {{"S", {}}}), wb, &detail), LoadStatus::BrokenMidway);
        EXPECT_NE(detail.find("SST"), std::string::npos) << detail;
    }
}

TEST(EngineReadRecords, NumbersInEveryStoredForm) {
    auto rk = [](uint16_t row, uint32_t value) {
        Bytes b = cellHead(row, 0);
        put32(b, value);
        return b;
    };
    auto ieeeHigh = [](double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return static_cast<uint32_t>(bits >> 32);
    };
    Bytes cells;
    record(cells, 0x027E, rk(0, ieeeHigh(1.5)));            // IEEE high bits
    record(cells, 0x027E, rk(1, ieeeHigh(50.0) | 1));       // IEEE / 100
    record(cells, 0x027E, rk(2, (static_cast<uint32_t>(-7) << 2) | 2));  // integer
    record(cells, 0x027E, rk(3, (12345u << 2) | 3));        // integer / 100
    Bytes mulrk = cellHead(4, 1);
    mulrk.resize(4);
    for (uint32_t v : {ieeeHigh(-2.0), (536870911u << 2) | 2}) {
        put16(mulrk, 15);
        put32(mulrk, v);
    }
    put16(mulrk, 2);
    record(cells, 0x00BD, mulrk);
    Bytes number = cellHead(5, 0);
    putF64(number, 0.1 + 0.2);
    record(cells, 0x0203, number);
    Workbook wb;
    ASSERT_EQ(load(workbookStream({}, {{"N", cells}}), wb), LoadStatus::Ok);
    const Sheet& sh = wb.sheets[0];
    const std::tuple<uint32_t, uint32_t, double, const char*> want[] = {
        {0, 0, 1.5, "1.5"},   {0, 1, 0.5, "0.5"},       {0, 2, -7, "-7"},
        {0, 3, 123.45, "123.45"}, {1, 4, -2, "-2"}, {2, 4, 536870911, "536870911"},
        {0, 5, 0.1 + 0.2, "0.3"},
    };
    for (auto [c, r, v, t] : want) {
        const Cell* cell = cellAt(sh, c, r);
        ASSERT_NE(cell, nullptr) << c << "," << r;
        EXPECT_EQ(cell->kind, CellKind::Number);
        EXPECT_EQ(cell->number, v);
        EXPECT_EQ(cellText(wb, sh, c, r), t);
    }
    EXPECT_EQ(sh.rowCount, 6u);
    EXPECT_EQ(sh.colCount, 3u);
}

TEST(EngineReadRecords, TextRecordsFontFourAndCellOrder) {
    Bytes globals;
    for (const char* name : {"F0", "F1", "F2", "F3", "Fifth"}) {
        Bytes f;
        put16(f, 200);
        put16(f, 0);
        put16(f, 0x7FFF);
        put16(f, 400);
        put16(f, 0);
        f.insert(f.end(), {0, 0, 0, 0});
        Bytes n = shortString(name);
        f.insert(f.end(), n.begin(), n.end());
        record(globals, kFont, f);
    }
    for (int i = 0; i < 17; ++i) {
        Bytes x(20, 0);
        x[0] = i == 16 ? 5 : 0;  // XF 16 uses font index 5: the fifth FONT record
        record(globals, kXf, x);
    }
    Bytes cells;
    Bytes label = cellHead(1, 0);
    Bytes s = unicodeString16(u"标签");
    label.insert(label.end(), s.begin(), s.end());
    record(cells, 0x0204, label);
    Bytes rstring = cellHead(0, 1, 16);
    rstring.insert(rstring.end(), {3, 0, 0, 'r', 'u', 'n'});
    put16(rstring, 1);
    put32(rstring, 0);
    record(cells, 0x00D6, rstring);
    Bytes boolerr = cellHead(0, 0);
    boolerr.insert(boolerr.end(), {0x07, 1});
    record(cells, 0x0205, boolerr);
    // The same cell again: the later record wins.
    Bytes label2 = cellHead(1, 0);
    Bytes s2 = unicodeString16(u"后者");
    label2.insert(label2.end(), s2.begin(), s2.end());
    record(cells, 0x0204, label2);
    Bytes mulblank = cellHead(2, 3);
    mulblank.resize(4);
    for (int i = 0; i < 3; ++i) put16(mulblank, 16);
    put16(mulblank, 5);
    record(cells, 0x00BE, mulblank);

    Workbook wb;
    std::string detail;
    ASSERT_EQ(load(workbookStream(globals, {{"T", cells}}), wb, &detail), LoadStatus::Ok) << detail;
    const Sheet& sh = wb.sheets[0];
    EXPECT_EQ(cellText(wb, sh, 0, 1), "后者");
    EXPECT_EQ(cellText(wb, sh, 1, 0), "run");
    EXPECT_EQ(cellText(wb, sh, 0, 0), "#DIV/0!");
    EXPECT_EQ(fontAt(wb, xfAt(wb, cellAt(sh, 1, 0)->xf).font).name, "Fifth");
    EXPECT_EQ(sh.cells.size(), 6u);
    EXPECT_EQ(sh.rowCount, 3u);
    EXPECT_EQ(sh.colCount, 6u);
    uint32_t lastKey = 0;
    for (const Cell& c : sh.cells.all()) {
        EXPECT_GE(c.key, lastKey);
        lastKey = c.key;
    }
}

TEST(EngineReadRecords, FormulaResultsSharedAndArrayFormulas) {
    auto formula = [](uint16_t row, uint16_t col, Bytes result, const Bytes& tokens, uint16_t grbit = 0) {
        Bytes b = cellHead(row, col);
        b.insert(b.end(), result.begin(), result.end());
        put16(b, grbit);
        put32(b, 0);
        put16(b, static_cast<uint32_t>(tokens.size()));
        b.insert(b.end(), tokens.begin(), tokens.end());
        return b;
    };
    auto special = [](uint8_t type, uint8_t value) { return Bytes{type, 0, value, 0, 0, 0, 0xFF, 0xFF}; };
    const Bytes one = {0x1E, 1, 0};
    Bytes cells;
    record(cells, 0x0006, formula(0, 0, special(0, 0), one));
    Bytes str;
    str.insert(str.end(), {2, 0, 0, 'h', 'i'});
    record(cells, 0x0207, str);
    record(cells, 0x0006, formula(1, 0, special(1, 1), one));
    record(cells, 0x0006, formula(2, 0, special(2, 0x17), one));
    record(cells, 0x0006, formula(3, 0, special(3, 0), one));
    // Shared: B1:B3 = A(row)*2, stored relative.
    const Bytes exp = {0x01, 0, 0, 1, 0};
    Bytes num;
    putF64(num, 4);
    record(cells, 0x0006, formula(0, 1, num, exp, 0x0008));
    Bytes shr;
    put16(shr, 0);
    put16(shr, 2);
    shr.insert(shr.end(), {1, 1, 0, 3});
    const Bytes rel = {0x2C, 0, 0, 0xFF, 0xC0, 0x1E, 2, 0, 0x05};  // column -1, same row, times 2
    put16(shr, static_cast<uint32_t>(rel.size()));
    shr.insert(shr.end(), rel.begin(), rel.end());
    record(cells, 0x04BC, shr);
    record(cells, 0x0006, formula(1, 1, num, exp, 0x0008));
    record(cells, 0x0006, formula(2, 1, num, exp, 0x0008));
    // Array formula over C1:C2 = SUM(A1:A2).
    record(cells, 0x0006, formula(0, 2, num, {0x01, 0, 0, 2, 0}));
    Bytes arr;
    put16(arr, 0);
    put16(arr, 1);
    arr.insert(arr.end(), {2, 2});
    put16(arr, 0);
    put32(arr, 0);
    const Bytes sum = {0x25, 0, 0, 1, 0, 0, 0xC0, 0, 0xC0, 0x19, 0x10, 0, 0};
    put16(arr, static_cast<uint32_t>(sum.size()));
    arr.insert(arr.end(), sum.begin(), sum.end());
    record(cells, 0x0221, arr);
    record(cells, 0x0006, formula(1, 2, num, {0x01, 0, 0, 2, 0}));

    Workbook wb;
    std::string detail;
    ASSERT_EQ(load(workbookStream({}, {{"F", cells}}), wb, &detail), LoadStatus::Ok) << detail;
    const Sheet& sh = wb.sheets[0];
    auto f = [&](uint32_t c, uint32_t r) -> const Formula& { return sh.formulas.at(cellAt(sh, c, r)->ref); };
    EXPECT_EQ(f(0, 0).result, ResultKind::Text);
    EXPECT_EQ(wb.strings.get(f(0, 0).text), "hi");
    EXPECT_EQ(f(0, 1).result, ResultKind::Bool);
    EXPECT_EQ(f(0, 1).resultByte, 1);
    EXPECT_EQ(f(0, 2).result, ResultKind::Error);
    EXPECT_EQ(f(0, 2).resultByte, 0x17);
    EXPECT_EQ(f(0, 3).result, ResultKind::Empty);
    for (uint32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(cellText(wb, sh, 1, r), "=A" + std::to_string(r + 1) + "*2");
        EXPECT_EQ(f(1, r).options & 0x0008, 0) << "no longer shared";
        EXPECT_EQ(sh.tokens(f(1, r))[0], 0x24) << "plain reference token";
    }
    EXPECT_EQ(cellText(wb, sh, 2, 0), "=SUM(A1:A2)");
    EXPECT_EQ(cellText(wb, sh, 2, 1), "=SUM(A1:A2)");
}

TEST(EngineReadRecords, FailuresMidwayKeepWhatWasRead) {
    Bytes globals;
    Bytes sst;
    put32(sst, 1);
    put32(sst, 1);
    sst.insert(sst.end(), {1, 0, 0, 'a'});
    record(globals, kSst, sst);
    Bytes good;
    record(good, kLabelSst, labelSst(0, 0, 0));
    Bytes bad;
    record(bad, kLabelSst, labelSst(0, 0, 0));
    record(bad, kLabelSst, labelSst(1, 0, 7));  // no string 7
    record(bad, kLabelSst, labelSst(2, 0, 0));
    Workbook wb;
    std::string detail;
    ASSERT_EQ(load(workbookStream(globals, {{"good", good}, {"bad", bad}, {"never", good}}), wb, &detail),
              LoadStatus::BrokenMidway);
    ASSERT_EQ(wb.sheets.size(), 2u) << "the third sheet is not reached";
    EXPECT_EQ(cellText(wb, wb.sheets[0], 0, 0), "a");
    EXPECT_EQ(cellText(wb, wb.sheets[1], 0, 0), "a") << "cells before the fault stay";
    EXPECT_EQ(cellAt(wb.sheets[1], 0, 2), nullptr);
    EXPECT_NE(detail.find("LABELSST"), std::string::npos) << detail;
    EXPECT_NE(detail.find("string index 7"), std::string::npos) << detail;

    struct Case {
        const char* what;
        Bytes cells;
    };
    Bytes wide;
    record(wide, 0x0201, cellHead(0, 256));
    Bytes shortRec;
    record(shortRec, 0x0203, cellHead(0, 0));
    Bytes merges;
    Bytes m;
    put16(m, 500);
    record(merges, 0x00E5, m);
    const Case cases[] = {{"column past IV", wide}, {"NUMBER without its value", shortRec}, {"merge count past the record", merges}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook w;
        EXPECT_EQ(load(workbookStream({}, {{"x", c.cells}}), w, &detail), LoadStatus::BrokenMidway);
        EXPECT_EQ(w.sheets.size(), 1u);
    }
}

TEST(EngineReadRecords, StreamsThatAreNotBiff8Workbooks) {
    Bytes biff5;
    Bytes b5 = bof(0x0005);
    b5[1] = 0x05;  // version 0x0500
    record(biff5, 0x0809, b5);
    record(biff5, 0x000A, {});
    Bytes worksheetFirst;
    record(worksheetFirst, 0x0809, bof(0x0010));
    Bytes noBof;
    record(noBof, 0x0203, cellHead(0, 0));
    for (const Bytes* s : {&biff5, &worksheetFirst, &noBof}) {
        Workbook wb;
        initNewWorkbook(wb);
        EXPECT_EQ(load(*s, wb), LoadStatus::NotWorkbook);
        EXPECT_EQ(wb.sheets.size(), 1u) << "untouched";
    }
    // A sheet offset past the stream is a fault of a real workbook.
    Bytes globals;
    Bytes bs;
    put32(bs, 0x00FFFFFF);
    bs.insert(bs.end(), {0, 0});
    Bytes n = shortString("far");
    bs.insert(bs.end(), n.begin(), n.end());
    record(globals, 0x0085, bs);
    Workbook wb;
    std::string detail;
    EXPECT_EQ(load(workbookStream(globals, {}), wb, &detail), LoadStatus::BrokenMidway);
    EXPECT_NE(detail.find("past the stream end"), std::string::npos) << detail;
}

TEST(EngineReadRecords, SheetsMayNotShareOrOverlapTheirRecords) {
    Bytes cells;
    for (uint16_t r = 0; r < 3; ++r) {
        Bytes n = cellHead(r, 0);
        putF64(n, r);
        record(cells, 0x0203, n);
    }
    Bytes stream = workbookStream({}, {{"one", cells}, {"two", cells}});
    // Offsets of the two BOUNDSHEET offset fields.
    std::vector<size_t> fields;
    for (size_t p = 0; p + 4 <= stream.size();) {
        uint16_t id = stream[p] | (stream[p + 1] << 8), len = stream[p + 2] | (stream[p + 3] << 8);
        if (id == 0x0085) fields.push_back(p + 4);
        if (id == 0x000A) break;
        p += 4 + len;
    }
    ASSERT_EQ(fields.size(), 2u);
    auto offsetAt = [&](size_t f) {
        return static_cast<uint32_t>(stream[f] | (stream[f + 1] << 8) | (stream[f + 2] << 16) | (stream[f + 3] << 24));
    };
    auto setOffset = [&](Bytes& s, size_t f, uint32_t v) {
        for (int k = 0; k < 4; ++k) s[f + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    uint32_t first = offsetAt(fields[0]);
    struct Case {
        const char* what;
        uint32_t second;
        const char* detailPart;
    };
    const Case cases[] = {{"same offset", first, "same offset"},
                          {"second starts inside the first", first + 20 + 18, "runs into the next sheet"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes s = stream;
        setOffset(s, fields[1], c.second);
        Workbook wb;
        std::string detail;
        EXPECT_EQ(load(s, wb, &detail), LoadStatus::BrokenMidway);
        EXPECT_NE(detail.find(c.detailPart), std::string::npos) << detail;
    }
}
