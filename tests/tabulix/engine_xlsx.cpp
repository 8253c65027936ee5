// The .xlsx layer's pieces on their own: the zip reader against hand-built
// archives (including lying sizes and counts), the XML scanner's limits, and
// the text helpers the sheet reader relies on.
#include <gtest/gtest.h>

#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "io/utf.h"
#include "model/workbook.h"
#include "xlsx/package.h"
#include "xlsx/parts.h"
#include "xlsx/xml.h"
#include "xlsx/zip.h"

using namespace tabulix;
using namespace tabulix::xlsx;

namespace
{

// ---- a minimal zip writer -------------------------------------------------

struct Member {
    std::string name, data;
    uint16_t method = 8;
    int64_t declaredSize = -1; // overrides the true uncompressed size
    std::string body;          // when set, stored as the compressed data instead
};

void put16(std::string &o, uint32_t v)
{
    o += char(v & 0xFF);
    o += char((v >> 8) & 0xFF);
}
void put32(std::string &o, uint32_t v)
{
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

std::string deflateRaw(const std::string &in)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string makeZip(const std::vector<Member> &members, int entryCountClaim = -1)
{
    std::string file, cd;
    for (const Member &m : members) {
        std::string body = !m.body.empty() ? m.body : m.method == 8 ? deflateRaw(m.data) : m.data;
        uint32_t size = m.declaredSize >= 0 ? uint32_t(m.declaredSize) : uint32_t(m.data.size());
        uint32_t offset = uint32_t(file.size());
        put32(file, 0x04034b50);
        put16(file, 20);
        put16(file, 0);
        put16(file, m.method);
        put32(file, 0);
        put32(file, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(m.data.data()),
                                   uInt(m.data.size()))));
        put32(file, uint32_t(body.size()));
        put32(file, size);
        put16(file, uint16_t(m.name.size()));
        put16(file, 0);
        file += m.name + body;
        put32(cd, 0x02014b50);
        put16(cd, 20);
        put16(cd, 20);
        put16(cd, 0);
        put16(cd, m.method);
        put32(cd, 0);
        put32(cd, 0);
        put32(cd, uint32_t(body.size()));
        put32(cd, size);
        put16(cd, uint16_t(m.name.size()));
        put16(cd, 0);
        put16(cd, 0);
        put32(cd, 0);
        put32(cd, 0);
        put32(cd, offset);
        cd += m.name;
    }
    uint32_t cdOffset = uint32_t(file.size());
    file += cd;
    put32(file, 0x06054b50);
    put32(file, 0);
    uint16_t count = uint16_t(entryCountClaim >= 0 ? entryCountClaim : int(members.size()));
    put16(file, count);
    put16(file, count);
    put32(file, uint32_t(cd.size()));
    put32(file, cdOffset);
    put16(file, 0);
    return file;
}

std::span<const uint8_t> bytes(const std::string &s)
{
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

TEST(XlsxZip, ReadsStoredAndDeflatedEntriesByNameIgnoringCase)
{
    std::string big(100000, 'x');
    std::string file =
        makeZip({{"xl/workbook.xml", "<workbook/>", 0}, {"xl/worksheets/sheet1.xml", big, 8}});
    ZipArchive zip;
    std::string detail, out;
    ASSERT_TRUE(zip.open(bytes(file), &detail)) << detail;
    ASSERT_EQ(zip.entries().size(), 2u);
    const ZipEntry *e = zip.find("XL/Workbook.xml");
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(zip.read(*e, out, 1 << 20, &detail)) << detail;
    EXPECT_EQ(out, "<workbook/>");
    e = zip.find("xl/worksheets/sheet1.xml");
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(zip.read(*e, out, 1 << 20, &detail)) << detail;
    EXPECT_EQ(out, big);
    EXPECT_EQ(zip.find("xl/styles.xml"), nullptr);
}

TEST(XlsxZip, RefusesEntriesThatLieOrCannotBeRead)
{
    std::string data(50000, 'a');
    // Letters that do not repeat, so their deflate stream is long enough to cut.
    std::string noisy(50000, ' ');
    uint32_t seed = 1;
    for (char &ch : noisy) {
        seed = seed * 1103515245u + 12345u;
        ch = char('a' + (seed >> 16) % 26);
    }
    const std::string noisyDeflated = deflateRaw(noisy);
    struct Case {
        const char *what;
        Member member;
        size_t limit;
        const char *detailHas;
    } cases[] = {
        {"bzip2", {"p", data, 12}, 1 << 20, "method 12"},
        {"declared larger than it inflates", {"p", data, 8, 60000}, 1 << 20, "another size"},
        {"inflates past the declared size", {"p", data, 8, 1000}, 1 << 20, "another size"},
        {"declared over the limit", {"p", data, 8}, 40000, "over the limit"},
        {"stored sizes disagree", {"p", data, 0, 10}, 1 << 20, "disagree"},
        // Broken deflate data is told apart: bad codes are corrupt, data that
        // stops early inflates to less than declared.
        {"bad block type", {"p", data, 8, 50000, "\xFF\xFF\xFF\xFF\xFF\xFF"}, 1 << 20, "corrupt"},
        {"data cut short",
         {"p", noisy, 8, 50000, noisyDeflated.substr(0, noisyDeflated.size() / 2)},
         1 << 20,
         "another size"},
    };
    for (const Case &c : cases) {
        std::string file = makeZip({c.member});
        ZipArchive zip;
        std::string detail, out;
        ASSERT_TRUE(zip.open(bytes(file), &detail)) << c.what;
        EXPECT_FALSE(zip.read(zip.entries()[0], out, c.limit, &detail)) << c.what;
        EXPECT_NE(detail.find(c.detailHas), std::string::npos) << c.what << ": " << detail;
        EXPECT_LE(out.size(), 60001u) << c.what;
    }
}

TEST(XlsxZip, DirectoryIsReadAsFarAsItReallyGoes)
{
    std::string file = makeZip({{"a", "1", 0}, {"b", "2", 0}}, 65520);
    ZipArchive zip;
    std::string detail;
    ASSERT_TRUE(zip.open(bytes(file), &detail)) << detail;
    EXPECT_EQ(zip.entries().size(), 2u);

    // Cut before the end record: no directory at all.
    EXPECT_FALSE(zip.open(bytes(file.substr(0, file.size() - 10)), &detail));
    // A directory offset past the end record.
    std::string moved = file;
    moved[moved.size() - 6] = char(0xF0);
    EXPECT_FALSE(zip.open(bytes(moved), &detail));
    EXPECT_NE(detail.find("outside the file"), std::string::npos) << detail;
}

// ---- the XML scanner ----------------------------------------------------------

// Events of a document as text: <name a=v>, /name, 'text'; "!error" at the end on failure.
std::string events(std::string_view doc, size_t maxDepth = 256)
{
    XmlReader x(doc, maxDepth);
    std::string out;
    for (;;) {
        switch (x.next()) {
        case XmlReader::Start: {
            out += "<" + std::string(x.name());
            std::string_view v;
            if (x.attr("a", v))
                out += " a=" + std::string(v);
            out += ">";
            break;
        }
        case XmlReader::End:
            out += "/" + std::string(x.name());
            break;
        case XmlReader::Text:
            out += "'" + std::string(x.text()) + "'";
            break;
        case XmlReader::Done:
            return out;
        case XmlReader::Error:
            return out + "!error";
        }
    }
}

TEST(XlsxXml, EventsEntitiesAndRefusals)
{
    struct Case {
        const char *doc;
        const char *events;
    } cases[] = {
        {"<?xml version=\"1.0\"?><x:r xmlns:x=\"u\"><c x:a=\"1&amp;2\"/>t</x:r>",
         "<r><c a=1&2>/c't'/r"},
        {"<r>&lt;&gt;&amp;&quot;&apos;&#65;&#x1F600;</r>", "<r>'<>&\"'A\xF0\x9F\x98\x80'/r"},
        {"<r><![CDATA[<&>]]><!-- <c/> --></r>", "<r>'<&>'/r"},
        {"<r>&lol;</r>", "<r>!error"},
        {"<r>&#0;</r>", "<r>!error"},
        {"<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", "!error"},
        {"<r><row></c></r>", "<r><row>!error"},
        {"<r><c>", "<r><c>!error"},
        {"<r/><r/>", "<r>/r!error"},
        {"<r a=1/>", "!error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(events(c.doc), c.events) << c.doc;
}

// The error of doc read streamed, piece bytes at a time (below).
std::string streamedError(std::string_view doc, size_t piece);

TEST(XlsxXml, RefusalsTellWhereInMemoryAndStreamed)
{
    struct Case {
        const char *doc;
        const char *error;
    } cases[] = {
        {" x<r/>", "text outside the root element at byte 2"},
        {"<r>a&lol;b</r>", "unknown entity or bad character reference at byte 10"},
        {"<r>&#xD800;</r>", "unknown entity or bad character reference at byte 11"},
        {"<r><c></r>", "</r> does not close <c> at byte 6"},
        {"<r><c>", "document ends inside <c> at byte 6"},
        {"<r a=1/>", "unquoted attribute value at byte 0"},
        {"<r/><r/>", "a second root element at byte 4"},
        {"<r><!DOCTYPE x></r>", "DTDs and entity declarations are not accepted at byte 3"},
        {"<r b=\"&zz;\"/>", "unknown entity in an attribute at byte 0"},
        {"<r><c a=\"<\"/></r>", "'<' in an attribute value at byte 3"},
        {"<r><![CDATA[x</r>", "unterminated CDATA section at byte 3"},
        {"<r><!-- x </r>", "unterminated comment at byte 3"},
        {"<r><?pi x </r>", "unterminated processing instruction at byte 3"},
    };
    for (const Case &c : cases) {
        XmlReader x(c.doc);
        XmlReader::Event e;
        while ((e = x.next()) != XmlReader::Error && e != XmlReader::Done) {
        }
        EXPECT_EQ(x.error(), c.error) << c.doc;
        for (size_t piece : {1, 2, 5})
            EXPECT_EQ(streamedError(c.doc, piece), c.error) << c.doc << ", pieces of " << piece;
    }
}

TEST(XlsxXml, DeepNestingStopsAtTheCapWithoutRecursion)
{
    std::string doc;
    for (int i = 0; i < 100000; ++i)
        doc += "<e>";
    for (int i = 0; i < 100000; ++i)
        doc += "</e>";
    XmlReader x(doc, 256);
    size_t starts = 0;
    XmlReader::Event e;
    while ((e = x.next()) == XmlReader::Start)
        ++starts;
    EXPECT_EQ(e, XmlReader::Error);
    EXPECT_EQ(starts, 256u);
    EXPECT_NE(x.error().find("deeper"), std::string::npos) << x.error();
}

TEST(XlsxXml, SkipAndReadTextConsumeTheWholeElement)
{
    XmlReader x("<r><a><b>1</b><c/>2</a><t>x<i>y</i>z</t><d/></r>");
    ASSERT_EQ(x.next(), XmlReader::Start);
    ASSERT_EQ(x.next(), XmlReader::Start);
    ASSERT_TRUE(x.skipElement());
    ASSERT_EQ(x.next(), XmlReader::Start);
    std::string text;
    ASSERT_TRUE(x.readText(text));
    EXPECT_EQ(text, "xyz");
    ASSERT_EQ(x.next(), XmlReader::Start);
    EXPECT_EQ(x.name(), "d");
}

TEST(XlsxXml, EscapesDecodeInOnePass)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"a_x000D_b", "a\rb"},
        {"_x005F_x0041_", "_x0041_"},
        {"_x0041__x0042_", "AB"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
        {"_x00G1_ _x41_ x_", "_x00G1_ _x41_ x_"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeEscapes(c.in), c.out) << c.in;
}

// ---- helpers of the sheet and style readers ---------------------------------

TEST(XlsxHelpers, CellReferences)
{
    struct Case {
        const char *ref;
        bool ok;
        uint32_t col, row;
    } cases[] = {
        {"A1", true, 0, 0},
        {"$B$7", true, 1, 6},
        {"XFD1048576", true, 16383, 1048575},
        {"IV65536", true, 255, 65535},
        {"XFE40", false, 0, 0},
        {"A0", false, 0, 0},
        {"A1048577", false, 0, 0},
        {"1A", false, 0, 0},
        {"ABCD1", false, 0, 0},
        {"A", false, 0, 0},
    };
    for (const Case &c : cases) {
        uint32_t col = 99, row = 99;
        EXPECT_EQ(parseCellRef(c.ref, col, row), c.ok) << c.ref;
        if (c.ok)
            EXPECT_EQ(std::make_pair(col, row), std::make_pair(c.col, c.row)) << c.ref;
    }
}

TEST(XlsxHelpers, SharedFormulasMoveTheirRelativeParts)
{
    struct Case {
        const char *master;
        int dc, dr;
        const char *moved;
    } cases[] = {
        {"A2*2", 0, 3, "A5*2"},
        {"SUM($A$2:A2)", 0, 1, "SUM($A$2:A3)"},
        {"A2*$F$1+C$2", 1, 4, "B6*$F$1+D$2"},
        {"Data!B3+'My Sheet'!$A1", 2, 1, "Data!D4+'My Sheet'!$A2"},
        {"IF(A1=\"A1\",LOG10(A1),1E+5)", 0, 1, "IF(A2=\"A1\",LOG10(A2),1E+5)"},
        {"_xlfn.STDEV.S(B1:B9)", 1, 0, "_xlfn.STDEV.S(C1:C9)"},
        {"A1+B2", -1, 0, "#REF!+A2"},
        {"SUM(A:B)+SUM($C:D)+COUNT(Data!2:$3)", 1, 2, "SUM(B:C)+SUM($C:E)+COUNT(Data!4:$3)"},
        {"LOG10(A1)+ABC:ABD", 1, 1, "LOG10(B2)+ABD:ABE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shiftFormula(c.master, c.dc, c.dr), c.moved) << c.master;
}

TEST(XlsxHelpers, IsoDatesAsShortDateAndTime)
{
    struct Case {
        const char *iso;
        const char *text; // null: not a date
    } cases[] = {
        {"2024-03-05T13:45:30.000Z", "2024/3/5 13:45:30"},
        {"2024-03-05", "2024/3/5 0:00:00"},
        {"2024-12-31T23:59:59.600Z", "2025/1/1 0:00:00"},
        {"2024-02-28T23:59:59.5+08:00", "2024/2/29 0:00:00"},
        {"1899-12-30T12:00:00", "1899/12/30 12:00:00"},
        {"2024/03/05", nullptr},
        {"2024-13-01", nullptr},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(isoDateText(c.iso, out), c.text != nullptr) << c.iso;
        if (c.text)
            EXPECT_EQ(out, c.text) << c.iso;
    }
}

TEST(XlsxHelpers, RgbToNearestPaletteIndex)
{
    Workbook wb;
    initNewWorkbook(wb);
    EXPECT_EQ(nearestPaletteIndex(wb, 0xFF0000), 10); // first of two exact matches
    EXPECT_EQ(nearestPaletteIndex(wb, 0xCCFFFF), 27);
    EXPECT_EQ(nearestPaletteIndex(wb, 0xFF8000), 52);
    EXPECT_EQ(nearestPaletteIndex(wb, 0x123456), 56);
    EXPECT_EQ(nearestPaletteIndex(wb, 0x000000), 8);
}

// ---- whole packages -----------------------------------------------------------

std::string package(const std::string &sheetXml)
{
    const std::string rels =
        "<Relationships><Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>";
    const std::string workbook =
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s1\"/></sheets>"
        "</workbook>";
    const std::string wbRels =
        "<Relationships><Relationship Id=\"s1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>";
    return makeZip({{"_rels/.rels", rels},
                    {"xl/workbook.xml", workbook},
                    {"xl/_rels/workbook.xml.rels", wbRels},
                    {"xl/worksheets/sheet1.xml",
                     "<worksheet><sheetData>" + sheetXml + "</sheetData></worksheet>"}});
}

TEST(XlsxPackage, SharedFormulaExpansionIsBounded)
{
    // A 4000-character master and 20000 followers would need 80 MB of texts.
    std::string master(3998, '1');
    std::string sheet = "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A20001\" si=\"0\">A1+" +
                        master + "</f><v>1</v></c></row>";
    for (int r = 2; r <= 20001; ++r)
        sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                 "\"><f t=\"shared\" si=\"0\"/></c></row>";
    std::string file = package(sheet);
    Workbook wb;
    std::string detail;
    EXPECT_EQ(loadWorkbookFromMemory(bytes(file), wb, &detail), LoadStatus::BrokenMidway);
    EXPECT_NE(detail.find("expand past"), std::string::npos) << detail;

    // A handful of followers expand, each moved by its own offset.
    std::string small =
        "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"B2:C3\" si=\"7\">A1*$A$1</f>"
        "<v>1</v></c><c r=\"C2\"><f t=\"shared\" si=\"7\"/><v>2</v></c></row>"
        "<row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"7\"/></c></row>";
    file = package(small);
    ASSERT_EQ(loadWorkbookFromMemory(bytes(file), wb, &detail), LoadStatus::Ok) << detail;
    EXPECT_EQ(cellText(wb, wb.sheets[0], 1, 1), "=A1*$A$1");
    EXPECT_EQ(cellText(wb, wb.sheets[0], 2, 1), "=B1*$A$1");
    EXPECT_EQ(cellText(wb, wb.sheets[0], 2, 2), "=B2*$A$1");
}


// The part check's sixteen-bytes-at-a-time answer equals the character-wise
// one: every kind of fault, and sound characters of every length, put at every
// place of a vector-sized block of markup and Chinese text, plus random bytes.
TEST(XlsxUtf8Check, FindsWhatTheCharacterWiseCheckFinds)
{
    const std::string text = "<si><t>\xE9\xA2\x98\xE7\x9B\xAE\xE9\x80\x89\xE9\xA1\xB9"
                             "\xEF\xBC\x8C\xE6\xAD\xA3\xE7\xA1\xAE\xE7\xAD\x94\xE6\xA1\x88"
                             "\xE4\xB8\x80\xE4\xBA\x8C</t></si>";
    const char *pieces[] = {
        "\x80",             "\xBF",         "\xC0\x80",     "\xC1\xBF",     "\xC3\xA9",
        "\xC3",             "\xE0\x80\x80", "\xE0\xA0\x80", "\xED\xA0\x80", "\xED\x9F\xBF",
        "\xE4\xB8",         "\xE4\x41\x42", "\xE4\xB8\xC0", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80",
        "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF5\x80\x80\x80",
        "\xFF",             "\xE9\xA2\x98\xE9", "A"};
    int faults = 0;
    auto same = [&](const std::string &s, const std::string &what) {
        const size_t want = invalidUtf8At(s);
        faults += want != std::string::npos;
        EXPECT_EQ(firstNonUtf8(s), want) << what;
    };
    const std::string base = text + text + text;
    for (const char *piece : pieces)
        for (size_t at = 0; at <= 48; ++at) {
            std::string s = base;
            s.insert(at, piece);
            same(s, "piece " + std::to_string(&piece - pieces) + " at " + std::to_string(at));
            // And cut short at every length round it.
            for (size_t len = at; len < at + 6 && len <= s.size(); ++len)
                same(s.substr(0, len), "piece " + std::to_string(&piece - pieces) + " at " +
                                           std::to_string(at) + ", first " + std::to_string(len));
        }
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 2000; ++round) {
        std::string s = base;
        for (int k = next() % 3; k >= 0; --k)
            s[next() % s.size()] = char(next());
        same(s, "random round " + std::to_string(round));
    }
    EXPECT_GT(faults, 1000); // the cases do hold faults
}

// ---- the quick path and streamed parts against the general reader -------------

// A document handed over in pieces: the first `first` bytes, then `piece`
// bytes at a time.
struct PieceSource : XmlSource {
    std::string_view doc;
    size_t first = 0, piece = 1, at = 0;
    bool more(std::string &out, size_t n) override
    {
        size_t k = std::min({n, piece, doc.size() - at});
        if (at < first)
            k = std::min(n, first - at);
        out.append(doc.substr(at, k));
        at += k;
        return true;
    }
    bool done() const override { return at == doc.size(); }
};

// Comments and blanks around the root, streamed, are passed over in a loop:
// a document of nothing else must not run the stack out.
TEST(XlsxXml, MarkupAroundTheRootStreamedWithoutRecursion)
{
    std::string doc;
    for (int i = 0; i < 300000; ++i)
        doc += "<!--c-->\n";
    doc += "<r/>";
    EXPECT_EQ(streamedError(doc, 4096), "");
    doc += " x";
    EXPECT_EQ(streamedError(doc, 4096),
              "text outside the root element at byte " + std::to_string(doc.size()));
}

std::string streamedError(std::string_view doc, size_t piece)
{
    PieceSource src;
    src.doc = doc;
    src.piece = piece;
    XmlReader x(src, 16);
    XmlReader::Event e;
    while ((e = x.next()) != XmlReader::Error && e != XmlReader::Done) {
    }
    return x.error();
}

// Every way a reading of doc can go: the general reader, the quick path, and
// both streamed through a small window, cut at every byte and fed a byte at a
// time. Each gives read(reader, quick) -> a dump; all must equal the first.
void expectSameEverywhere(const std::string &name, const std::string &doc,
                          const std::function<std::string(XmlReader &, bool)> &read)
{
    XmlReader whole(doc);
    const std::string expected = read(whole, false);
    XmlReader quick(doc);
    EXPECT_EQ(read(quick, true), expected) << name << ": quick path";
    for (bool q : {false, true}) {
        for (size_t cut = 0; cut <= doc.size(); ++cut) {
            PieceSource src;
            src.doc = doc;
            src.first = cut;
            src.piece = doc.size();
            XmlReader x(src, 16);
            ASSERT_EQ(read(x, q), expected) << name << ": cut at byte " << cut << ", quick " << q;
        }
        PieceSource src;
        src.doc = doc;
        XmlReader x(src, 16);
        EXPECT_EQ(read(x, q), expected) << name << ": a byte at a time, quick " << q;
    }
}

std::string dumpSheet(const Workbook &wb, const Sheet &sh)
{
    std::string d = "rows " + std::to_string(sh.rowCount) + " cols " +
                    std::to_string(sh.colCount) + (sh.beyondBiff8 ? " far" : "") + "\n";
    for (const Cell &c : sh.cells.all())
        d += std::to_string(c.row()) + "," + std::to_string(c.col()) + " kind " +
             std::to_string(int(c.kind)) + " xf " + std::to_string(c.xf) + " flags " +
             std::to_string(c.flags) + " [" + cellText(wb, sh, c.col(), c.row()) + "]\n";
    for (uint32_t r : {70000u, 1048575u})
        for (uint32_t col : {0u, 1u, 300u})
            if (const Cell *c = sh.cells.find(col, r))
                d += "far " + std::to_string(r) + "," + std::to_string(col) + " kind " +
                     std::to_string(int(c->kind)) + " [" + cellText(wb, sh, col, r) + "]\n";
    for (const RowInfo &ri : sh.rowInfos)
        d += "row " + std::to_string(ri.row) + " ht " + std::to_string(ri.height) + "\n";
    return d;
}

// A sheet read against three shared strings and two cell styles, as a dump.
std::string readSheetDump(XmlReader &x, size_t size, bool quick)
{
    Workbook wb;
    initNewWorkbook(wb);
    std::vector<uint32_t> strings = {wb.strings.add("s0"), wb.strings.add("s1"),
                                     wb.strings.add("s2")};
    SheetInputs in;
    in.sharedStrings = &strings;
    in.xfCount = 2;
    in.quick = quick;
    Sheet sh;
    std::string detail;
    bool ok = readSheet(x, size, in, wb, sh, &detail);
    return (ok ? "ok\n" : "fails: " + detail + "\n") + (ok ? dumpSheet(wb, sh) : "");
}

TEST(XlsxQuickPath, SheetCellsReadAsTheGeneralReaderReadsThem)
{
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    struct Case {
        const char *name;
        std::string rows;  // inside <sheetData>, or a whole document when it starts with '<?'
    };
    const Case cases[] = {
        {"plain kinds",
         "<row r=\"1\" spans=\"1:5\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\"><v>2.5</v></c>"
         "<c r=\"C1\" s=\"1\"/><c r=\"D1\" t=\"b\"><v>1</v></c><c r=\"E1\" t=\"e\"><v>#N/A</v></c>"
         "<c r=\"F1\" t=\"str\"><v>中文</v></c><c r=\"G1\" t=\"d\"><v>2020-02-29T12:00:00</v></c>"
         "</row>"},
        {"attributes in other orders, quotes and blanks",
         "<row r=\"2\" ht=\"30\" customHeight=\"1\"><c t='s' r=\"B2\" ><v>0</v></c>"
         "<c  s = \"1\"\n r\t=\"C2\"  t=\"n\"><v> 3 </v></c><c r=\"D2\" r=\"E9\" t=\"s\" t=\"b\"><v>2</v></c>"
         "<c x:r=\"F2\" foo=\"bar\" t=\"str\"><v>x</v></c></row>"},
        {"no references", "<row><c><v>1</v></c><c t=\"s\"><v>1</v></c></row><row><c><v>3</v></c><c/></row>"},
        {"entities and character references",
         "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a&amp;b&#x4E2D;&lt;</v></c>"
         "<c r=\"B&#49;\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"str\"><v>&quot;q&apos;</v></c></row>"},
        {"CDATA", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[<x>&]]></v></c><c r=\"B1\"><v><![CDATA[7]]></v></c></row>"},
        {"blanks, comments and declarations between tags",
         "<row r=\"1\">\n  <c r=\"A1\">\n    <v>1</v>\n  </c><!-- note --><c r=\"B1\"><?pi x?><v>2</v></c>"
         "<c r=\"C1\"><v>3</v ></c ></row>"},
        {"formulas and inline strings",
         "<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>hi</t></is></c>"
         "<c r=\"C1\" t=\"inlineStr\"><is><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r></is></c>"
         "<c r=\"D1\" t=\"str\"><f>\"x\"</f><v>x</v></c></row>"},
        {"escapes and empty values",
         "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a_x000D_b_x0041_</v></c><c r=\"B1\" t=\"s\"><v/></c>"
         "<c r=\"C1\"></c><c r=\"D1\" t=\"str\"><v></v></c><c r=\"E1\"><vx>1</vx></c></row>"},
        {"cells past BIFF8's grid",
         "<row r=\"70001\"><c r=\"A70001\" t=\"s\"><v>2</v></c><c r=\"KO70001\"><v>5</v></c></row>"
         "<row r=\"1048576\"><c r=\"B1048576\"><v>6</v></c></row>"},
        {"namespace prefixes",
         "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"" + ns + "\"><x:sheetData><x:row r=\"1\">"
         "<x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c><c r=\"B1\" t=\"s\"><x:v>1</x:v></c>"
         "</x:row></x:sheetData></x:worksheet>"},
        {"rows: heights, gaps, empty rows and blanks in their tags",
         "<row r=\"2\" ht=\"24.5\" customHeight=\"1\"><c r=\"A2\"><v>1</v></c></row><row r=\"4\"/>"
         "<row><c><v>2</v></c></row><row r=\"&#55;\" ><c><v>3</v></c></row ><row ht='12'>"
         "<c r=\"C8\"><v>4</v></c></row>\n<row r=\"9\"></row><ROW r=\"10\"></ROW>"},
        {"rows outside sheetData",
         "</sheetData><cols><col min=\"1\" max=\"2\" width=\"3\"/><row r=\"5\"><c><v>1</v></c></row>"
         "</cols><mergeCells count=\"1\"><mergeCell ref=\"A1:B2\"/></mergeCells><sheetData>"},
        {"bad row number", "<row r=\"1\"><c><v>1</v></c></row><row r=\"0\"><c><v>1</v></c></row>"},
        {"row end of another element", "<row r=\"1\"><c><v>1</v></c></rowx></sheetData></worksheet>"},
        {"bad reference", "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A0\"><v>1</v></c></row>"},
        {"bad style", "<row r=\"1\"><c r=\"A1\" s=\"9\"/></row>"},
        {"not a number", "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>abc</v></c></row>"},
        {"shared string out of range", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>"},
        {"'<' in an attribute", "<row r=\"1\"><c r=\"A<1\"/></row>"},
        {"end tag of another element", "<row r=\"1\"><c r=\"A1\"><v>1</c></row>"},
        {"unknown entity", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&nbsp;</v></c></row>"},
        {"cut short", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>1"},
    };
    for (const Case &c : cases) {
        std::string doc = c.rows.starts_with("<?")
                              ? c.rows
                              : "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"" + ns +
                                    "\"><sheetData>" + c.rows + "</sheetData></worksheet>";
        expectSameEverywhere(c.name, doc, [&](XmlReader &x, bool quick) {
            return readSheetDump(x, doc.size(), quick);
        });
    }
}

// The fuzzers' kept inputs for the part readers (sheet, NUL, shared strings,
// ...): odd XML of every kind, read alike every way.
TEST(XlsxQuickPath, FuzzCorpusPartsReadAlike)
{
    const char *src = std::getenv("TABULIX_SOURCE_DIR");
    const std::filesystem::path dir =
        std::filesystem::path(src ? src : TABULIX_SOURCE_DIR_DEFAULT) / "tabulix/fuzz/corpus-xlsx-parts";
    int inputs = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream f(entry.path(), std::ios::binary);
        std::string in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t nul = in.find('\0');
        std::string sheet = in.substr(0, nul);
        std::string sst = nul == std::string::npos ? std::string() : in.substr(nul + 1);
        sst = sst.substr(0, sst.find('\0'));
        const std::string name = entry.path().filename().string();
        expectSameEverywhere(name + " sheet", sheet, [&](XmlReader &x, bool quick) {
            return readSheetDump(x, sheet.size(), quick);
        });
        expectSameEverywhere(name + " strings", sst, [&](XmlReader &x, bool quick) {
            Workbook wb;
            std::vector<uint32_t> out;
            std::string detail;
            bool ok = readSharedStrings(x, sst.size(), wb, out, &detail, quick);
            std::string d = ok ? "ok\n" : "fails: " + detail + "\n";
            for (uint32_t i : out)
                d += "[" + std::string(wb.strings.get(i)) + "]\n";
            return d;
        });
        ++inputs;
    }
    EXPECT_GT(inputs, 10);
}

TEST(XlsxQuickPath, SharedStringsReadAsTheGeneralReaderReadsThem)
{
    struct Case {
        const char *name;
        std::string doc;
    };
    const Case cases[] = {
        {"plain items",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst count=\"4\"><si><t>a</t></si>"
         "<si><t xml:space=\"preserve\"> b </t></si><si><t/></si><si><t>题目</t></si></sst>"},
        {"rich text runs",
         "<sst><si><r><rPr><b/><sz val=\"11\"/></rPr><t>x</t></r><r><t xml:space='preserve'> y</t></r></si>"
         "<si><t>plain</t></si></sst>"},
        {"phonetic runs",
         "<sst><si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh><phoneticPr fontId=\"1\"/></si></sst>"},
        {"entities, CDATA and escapes",
         "<sst><si><t>a&lt;b&#20013;</t></si><si><t><![CDATA[<c>]]></t></si><si><t>_x0041__xD83D__xDE00_</t></si></sst>"},
        {"namespace prefixes and blanks",
         "<x:sst xmlns:x=\"m\"><x:si><x:t>p</x:t></x:si>\n  <si>\n <t>w</t>\n</si><si ><t>z</t ></si></x:sst>"},
        {"long texts with an entity or a run far into them",
         "<sst><si><t>一二三四五六七八九十&amp;一二三四五六七八九十</t></si>"
         "<si><t>一二三四五六七八九十一二三四五六七八九十</t><r><t>x</t></r></si>"
         "<si><t>一二三四五六七八九十一二三四五六七八九十</t></si></sst>"},
        {"an item not closed", "<sst><si><t>a</t></si><si><t>b</si></sst>"},
        {"cut short", "<sst><si><t>a</t></si><si><t>b</t>"},
    };
    for (const Case &c : cases)
        expectSameEverywhere(c.name, c.doc, [&](XmlReader &x, bool quick) {
            Workbook wb;
            std::vector<uint32_t> out;
            std::string detail;
            bool ok = readSharedStrings(x, c.doc.size(), wb, out, &detail, quick);
            std::string d = ok ? "ok\n" : "fails: " + detail + "\n";
            for (uint32_t i : out)
                d += "[" + std::string(wb.strings.get(i)) + "]\n";
            return d;
        });
}

std::string dumpLoad(std::span<const uint8_t> data, size_t streamAbove, size_t window = kStreamWindow)
{
    Workbook wb;
    std::string detail;
    LoadStatus st = readPackage(data, wb, &detail, streamAbove, window);
    std::string d = "status " + std::to_string(int(st)) + " " + detail + "\n";
    for (const Sheet &sh : wb.sheets)
        d += "sheet " + sh.name + " " + std::to_string(sh.visibility) + "\n" + dumpSheet(wb, sh);
    return d;
}

TEST(XlsxPackage, StreamedPartsReadAsWholeOnes)
{
    // Every .xlsx fixture, good and bad, read with its big parts whole and streamed.
    const char *env = std::getenv("TABULIX_FIXTURES");
    const std::filesystem::path root(env ? env : TABULIX_FIXTURES_DIR);
    int files = 0;
    for (const char *dir : {"xlsx", "xlsx-extra", "bad-xlsx"}) {
        for (const auto &entry : std::filesystem::directory_iterator(root / dir)) {
            if (entry.path().extension() != ".xlsx" && entry.path().extension() != ".xlsm")
                continue;
            std::ifstream f(entry.path(), std::ios::binary);
            std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            const std::string whole = dumpLoad(bytes(file), SIZE_MAX);
            EXPECT_EQ(dumpLoad(bytes(file), 0), whole) << entry.path();
            EXPECT_EQ(dumpLoad(bytes(file), 0, 64), whole) << entry.path();
            ++files;
        }
    }
    EXPECT_GT(files, 20);
    // And the fuzzers' kept packages, broken in every way they found.
    const char *src = std::getenv("TABULIX_SOURCE_DIR");
    const std::filesystem::path fuzz =
        std::filesystem::path(src ? src : TABULIX_SOURCE_DIR_DEFAULT) / "tabulix/fuzz";
    int packages = 0;
    for (const char *dir : {"corpus", "corpus-capi"}) {
        for (const auto &entry : std::filesystem::directory_iterator(fuzz / dir)) {
            std::ifstream f(entry.path(), std::ios::binary);
            std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (!looksLikeZip(bytes(file)))
                continue;
            const std::string whole = dumpLoad(bytes(file), SIZE_MAX);
            EXPECT_EQ(dumpLoad(bytes(file), 0), whole) << entry.path();
            EXPECT_EQ(dumpLoad(bytes(file), 0, 64), whole) << entry.path();
            ++packages;
        }
    }
    EXPECT_GT(packages, 100);

    // Faults of the inflating and of the text outrank one of the XML found
    // earlier, and a sheet whose part does not inflate gives no cells.
    std::string rows;
    for (int r = 1; r <= 3000; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                "\" t=\"str\"><v>题目" + std::to_string(r) + "</v></c></row>";
    const std::string good = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
    std::string xmlFault = good;
    xmlFault.insert(xmlFault.find("<c r=\"A20\""), "<c r=\"A0\"/>");
    std::string lateGbk = xmlFault;
    lateGbk.insert(lateGbk.find("<row r=\"2900\""), "\xCC\xE2");
    std::string cutUtf8 = good;
    cutUtf8.insert(cutUtf8.find("题目2000") + 1, "\xE9"); // a character missing its last byte
    std::string deflated = deflateRaw(xmlFault);
    std::string corrupt = deflated;
    for (size_t i = corrupt.size() * 3 / 4; i < corrupt.size(); ++i)
        corrupt[i] = char(0xFF ^ corrupt[i]);
    const std::string rels =
        "<Relationships><Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>";
    const std::string workbook =
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s1\"/>"
        "<sheet name=\"T\" sheetId=\"2\" r:id=\"s2\"/></sheets></workbook>";
    const std::string wbRels =
        "<Relationships><Relationship Id=\"s1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"s2\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
        "</Relationships>";
    struct Case {
        const char *name;
        Member second;
        const char *expect; // in the whole reading's detail
    };
    const Case cases[] = {
        {"good", {"xl/worksheets/sheet2.xml", good}, "status 0"},
        {"an XML fault", {"xl/worksheets/sheet2.xml", xmlFault}, "bad cell reference"},
        {"text in another encoding after an XML fault", {"xl/worksheets/sheet2.xml", lateGbk},
         "not valid UTF-8"},
        {"a character cut short", {"xl/worksheets/sheet2.xml", cutUtf8}, "not valid UTF-8"},
        {"corrupt deflate data after an XML fault",
         {"xl/worksheets/sheet2.xml", xmlFault, 8, -1, corrupt}, "zip entry"},
        {"more than declared", {"xl/worksheets/sheet2.xml", good, 8, int64_t(good.size() - 1)},
         "another size"},
        {"less than declared", {"xl/worksheets/sheet2.xml", good, 8, int64_t(good.size() + 1)},
         "another size"},
        {"stored", {"xl/worksheets/sheet2.xml", lateGbk, 0}, "not valid UTF-8"},
    };
    for (const Case &c : cases) {
        std::string file = makeZip({{"_rels/.rels", rels},
                                    {"xl/workbook.xml", workbook},
                                    {"xl/_rels/workbook.xml.rels", wbRels},
                                    {"xl/worksheets/sheet1.xml", good},
                                    c.second});
        std::string whole = dumpLoad(bytes(file), SIZE_MAX);
        EXPECT_NE(whole.find(c.expect), std::string::npos) << c.name << "\n" << whole.substr(0, 300);
        // Windows that cut the text at every place of a character.
        for (size_t window : {size_t(4096), size_t(4097), size_t(4098), kStreamWindow})
            EXPECT_EQ(dumpLoad(bytes(file), 0, window), whole) << c.name << ", window " << window;
        EXPECT_EQ(dumpLoad(bytes(file), good.size() / 2), whole) << c.name;
    }
}

} // namespace
