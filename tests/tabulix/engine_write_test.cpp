// The writer against the reader: what is written reads back the same, and the
// container and records keep the format's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "biff/records.h"
#include "biff/writer.h"
#include "cfb/cfb.h"
#include "cfb/writer.h"
#include "model/workbook.h"

using namespace tabulix;

namespace
{

Workbook reloaded(const Workbook &wb, std::vector<uint8_t> *streamOut = nullptr)
{
    std::vector<uint8_t> stream = biff::writeWorkbookStream(wb);
    cfb::OutStream streams[] = {{u"Workbook", stream}};
    std::vector<uint8_t> file = cfb::buildCompoundFile(streams);
    Workbook back;
    std::string detail;
    EXPECT_EQ(loadWorkbookFromMemory(file, back, &detail), LoadStatus::Ok) << detail;
    if (streamOut)
        *streamOut = std::move(stream);
    return back;
}

// Record ids and body lengths of a stream, walking the raw headers.
std::vector<std::pair<uint16_t, uint16_t>> records(const std::vector<uint8_t> &s)
{
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (size_t at = 0; at + 4 <= s.size();) {
        uint16_t id = uint16_t(s[at] | s[at + 1] << 8), len = uint16_t(s[at + 2] | s[at + 3] << 8);
        out.emplace_back(id, len);
        at += 4 + len;
    }
    return out;
}

TEST(EngineWrite, NumbersComeBackBitForBitWhetherStoredAsRkOrNumber)
{
    const double values[] = {0.0,
                             -0.0,
                             1,
                             -1,
                             536870911,
                             -536870912,
                             536870912,
                             0.1,
                             1.23,
                             -45.67,
                             1.0 / 3,
                             1e300,
                             -1e-300,
                             1099511627776.0,
                             0.5,
                             123456.78,
                             6.02214076e23,
                             1e15,
                             5e-324,
                             std::nextafter(1.0, 2.0)};
    Workbook wb;
    initNewWorkbook(wb);
    for (size_t i = 0; i < std::size(values); ++i)
        setCellNumber(wb.sheets[0], 0, uint32_t(i), values[i]);
    std::vector<uint8_t> stream;
    Workbook back = reloaded(wb, &stream);
    ASSERT_EQ(back.sheets.size(), 1u);
    for (size_t i = 0; i < std::size(values); ++i) {
        const Cell *c = cellAt(back.sheets[0], 0, uint32_t(i));
        ASSERT_NE(c, nullptr) << i;
        ASSERT_EQ(c->kind, CellKind::Number) << i;
        uint64_t a, b;
        std::memcpy(&a, &values[i], 8);
        std::memcpy(&b, &c->number, 8);
        EXPECT_EQ(a, b) << "value " << values[i];
    }
    // The compact form is used where it is exact.
    size_t rk = 0;
    for (auto [id, len] : records(stream))
        rk += id == biff::rec::RK;
    EXPECT_GE(rk, 10u);
}

TEST(EngineWrite, SharedStringsCrossRecordBoundariesInBothForms)
{
    Workbook wb;
    initNewWorkbook(wb);
    std::vector<std::string> texts;
    // Lengths around the 8224-byte record limit, 8-bit and UTF-16, with a
    // character outside the BMP (a surrogate pair must not be cut apart as text).
    for (int n : {1, 100, 4000, 4111, 4112, 4113, 8219, 8220, 8221, 8222, 9000}) {
        texts.push_back(std::string(size_t(n), 'a' + n % 26));
        std::string zh;
        for (int i = 0; i < n / 2; ++i)
            zh += i % 50 == 49 ? "\xF0\x9F\x98\x80" : "题";
        texts.push_back(zh);
    }
    texts.push_back("");
    for (int i = 0; i < 3000; ++i)
        texts.push_back("string " + std::to_string(i) + " 第" + std::to_string(i));
    texts.push_back(texts[3]); // a repeat is stored once
    for (size_t i = 0; i < texts.size(); ++i)
        setCellText(wb, wb.sheets[0], uint32_t(i % 7), uint32_t(i / 7), texts[i]);

    std::vector<uint8_t> stream;
    Workbook back = reloaded(wb, &stream);
    for (size_t i = 0; i < texts.size(); ++i) {
        const Cell *c = cellAt(back.sheets[0], uint32_t(i % 7), uint32_t(i / 7));
        ASSERT_NE(c, nullptr) << i;
        ASSERT_EQ(c->kind, CellKind::Text) << i;
        EXPECT_EQ(cellString(back, *c), texts[i])
            << "string " << i << " of length " << texts[i].size();
    }
    size_t continues = 0;
    for (auto [id, len] : records(stream)) {
        EXPECT_LE(len, 8224u);
        continues += id == biff::rec::CONTINUE;
    }
    EXPECT_GE(continues, 5u);
    // Repeats share one entry.
    EXPECT_EQ(back.strings.size(), std::set<std::string>(texts.begin(), texts.end()).size());
}

// BIFF8 counts string characters in 16 bits; a longer text must not wrap.
TEST(EngineWrite, OverlongTextsAreCutAtTheCellLimit)
{
    Workbook wb;
    initNewWorkbook(wb);
    std::string longLatin(40000, 'x');
    std::string longZh;
    for (int i = 0; i < 70000; ++i)
        longZh += "题";
    setCellText(wb, wb.sheets[0], 0, 0, longLatin);
    setCellText(wb, wb.sheets[0], 1, 0, longZh);
    setCellText(wb, wb.sheets[0], 2, 0, "after");
    Workbook back = reloaded(wb);
    EXPECT_EQ(cellString(back, *cellAt(back.sheets[0], 0, 0)), std::string(32767, 'x'));
    std::string zh = std::string(cellString(back, *cellAt(back.sheets[0], 1, 0)));
    EXPECT_EQ(zh.size(), 32767u * 3);
    EXPECT_EQ(cellString(back, *cellAt(back.sheets[0], 2, 0)), "after");
}

TEST(EngineWrite, ManyMergedBlocksSplitIntoSeveralRecords)
{
    Workbook wb;
    initNewWorkbook(wb);
    for (uint16_t i = 0; i < 2100; ++i)
        addMerge(wb.sheets[0], Merge{uint16_t(i % 100 * 2), uint16_t(i / 100 * 2),
                                     uint16_t(i % 100 * 2 + 1), uint16_t(i / 100 * 2 + 1)});
    std::vector<uint8_t> stream;
    Workbook back = reloaded(wb, &stream);
    EXPECT_EQ(back.sheets[0].merges, wb.sheets[0].merges);
    size_t mergeRecords = 0;
    for (auto [id, len] : records(stream))
        if (id == biff::rec::MERGEDCELLS) {
            ++mergeRecords;
            EXPECT_LE(len, 2 + 1026 * 8);
        }
    EXPECT_EQ(mergeRecords, 3u);
}

TEST(EngineWrite, FormulasKeepTokensAndCachedResults)
{
    Workbook wb;
    std::string detail;
    const char *dir = std::getenv("TABULIX_FIXTURES");
    ASSERT_NE(dir, nullptr);
    ASSERT_EQ(loadWorkbook(std::string(dir) + "/xls/formulas.xls", wb, &detail), LoadStatus::Ok)
        << detail;
    Workbook back = reloaded(wb);
    ASSERT_EQ(back.sheets.size(), wb.sheets.size());
    size_t formulas = 0;
    for (size_t s = 0; s < wb.sheets.size(); ++s) {
        const Sheet &a = wb.sheets[s];
        const Sheet &b = back.sheets[s];
        for (const Cell &c : a.cells.all()) {
            const Cell *d = cellAt(b, c.col(), c.row());
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->kind, c.kind);
            if (c.kind != CellKind::Formula)
                continue;
            ++formulas;
            const Formula &fa = a.formulas[c.ref];
            const Formula &fb = b.formulas[d->ref];
            auto ta = a.tokens(fa), tb = b.tokens(fb);
            EXPECT_TRUE(std::equal(ta.begin(), ta.end(), tb.begin(), tb.end()))
                << c.col() << "," << c.row();
            EXPECT_EQ(fa.result, fb.result);
            EXPECT_EQ(formulaText(wb, a, fa, c.col(), c.row()),
                      formulaText(back, b, fb, c.col(), c.row()));
            EXPECT_EQ(cellText(wb, a, c.col(), c.row()), cellText(back, b, c.col(), c.row()));
            if (fa.result == ResultKind::Text)
                EXPECT_EQ(wb.strings.get(fa.text), back.strings.get(fb.text));
            if (fa.result == ResultKind::Number)
                EXPECT_EQ(fa.number, fb.number);
        }
    }
    EXPECT_GE(formulas, 10u);
}

TEST(EngineWrite, LargeContainersUseDifatSectors)
{
    // 9 MB needs more FAT sectors than the header lists (109 cover 7 MB).
    std::vector<uint8_t> big(9'000'000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 131 + (i >> 12));
    std::vector<uint8_t> small(100, 7);
    cfb::OutStream streams[] = {{u"Workbook", big}, {u"Tiny", small}};
    std::vector<uint8_t> file = cfb::buildCompoundFile(streams);
    uint32_t difatSectors =
        uint32_t(file[0x48] | file[0x49] << 8 | file[0x4A] << 16 | file[0x4B] << 24);
    EXPECT_GE(difatSectors, 1u);
    EXPECT_EQ(file.size() % 512, 0u);

    cfb::Reader reader;
    std::string detail;
    ASSERT_EQ(reader.open(file, &detail), cfb::Status::Ok) << detail;
    std::vector<uint8_t> scratch;
    std::span<const uint8_t> got;
    int wbEntry = reader.findTopLevel({"Workbook"});
    ASSERT_GE(wbEntry, 0);
    ASSERT_EQ(reader.read(wbEntry, got, scratch, &detail), cfb::Status::Ok) << detail;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), big.begin(), big.end()));
    // A short stream is padded up to the mini-stream cutoff and keeps its bytes.
    int tiny = reader.findTopLevel({"Tiny"});
    ASSERT_GE(tiny, 0);
    ASSERT_EQ(reader.read(tiny, got, scratch, &detail), cfb::Status::Ok) << detail;
    ASSERT_EQ(got.size(), 4096u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), got.begin()));
}

TEST(EngineWrite, SaveRefusesAnEmptyWorkbookAndBadNames)
{
    Workbook wb;
    clearWorkbook(wb);
    std::string detail;
    EXPECT_FALSE(biff::saveWorkbook(wb, "/tmp/never-written.xls", &detail));
    cfb::OutStream tooLong[] = {{std::u16string(32, u'x'), {}}};
    EXPECT_TRUE(cfb::buildCompoundFile(tooLong).empty());
}

} // namespace
