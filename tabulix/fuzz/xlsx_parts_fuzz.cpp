// Fuzz entry for the .xlsx part readers. Mutating a real .xlsx mostly breaks
// its deflate streams, so the XML readers behind them are rarely reached; here
// the input is the parts' XML itself, separated by NUL bytes (which XML cannot
// hold) in this order: sheet, shared strings, styles, workbook, theme,
// workbook relationships. Missing parts come from a small valid package. The
// parts are stored uncompressed in a zip built in memory and loaded as a file
// would be, so the zip directory and package logic run too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "exercise.h"

namespace {

struct Part {
    const char* name;
    std::string_view fallback;
};

constexpr Part kParts[] = {
    {"xl/worksheets/sheet1.xml",
     R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v>1.5</v></c></row></sheetData></worksheet>)"},
    {"xl/sharedStrings.xml", R"(<sst><si><t>a</t></si></sst>)"},
    {"xl/styles.xml",
     R"(<styleSheet><fonts><font><sz val="11"/><name val="A"/></font></fonts><cellXfs><xf fontId="0"/><xf numFmtId="14" fontId="0"/></cellXfs></styleSheet>)"},
    {"xl/workbook.xml", R"(<workbook><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
    {"xl/theme/theme1.xml", R"(<a:theme><a:themeElements><a:clrScheme/></a:themeElements></a:theme>)"},
    {"xl/_rels/workbook.xml.rels",
     R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="x/styles" Target="styles.xml"/><Relationship Id="rId4" Type="x/theme" Target="theme/theme1.xml"/></Relationships>)"},
};

constexpr std::string_view kRootRels =
    R"(<Relationships><Relationship Id="rId1" Type="x/officeDocument" Target="xl/workbook.xml"/></Relationships>)";

void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A zip of stored entries with correct sizes and CRCs.
std::string storedZip(const std::vector<std::pair<std::string, std::string_view>>& entries) {
    std::string out, dir;
    for (const auto& [name, body] : entries) {
        uint32_t offset = uint32_t(out.size());
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
        put32(out, 0x04034b50);
        put16(out, 20); put16(out, 0); put16(out, 0); put16(out, 0); put16(out, 0);
        put32(out, crc); put32(out, uint32_t(body.size())); put32(out, uint32_t(body.size()));
        put16(out, uint32_t(name.size())); put16(out, 0);
        out += name;
        out += body;
        put32(dir, 0x02014b50);
        put16(dir, 20); put16(dir, 20); put16(dir, 0); put16(dir, 0); put16(dir, 0); put16(dir, 0);
        put32(dir, crc); put32(dir, uint32_t(body.size())); put32(dir, uint32_t(body.size()));
        put16(dir, uint32_t(name.size())); put16(dir, 0); put16(dir, 0); put16(dir, 0); put16(dir, 0);
        put32(dir, 0); put32(dir, offset);
        dir += name;
    }
    uint32_t dirOffset = uint32_t(out.size());
    out += dir;
    put32(out, 0x06054b50);
    put16(out, 0); put16(out, 0);
    put16(out, uint32_t(entries.size())); put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(dir.size())); put32(out, dirOffset);
    put16(out, 0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string_view>> entries;
    entries.emplace_back("_rels/.rels", kRootRels);
    size_t pos = 0;
    for (const Part& p : kParts) {
        std::string_view body = p.fallback;
        if (pos <= in.size()) {
            size_t end = in.find('\0', pos);
            if (end == std::string_view::npos) end = in.size();
            body = in.substr(pos, end - pos);
            pos = end + 1;
        }
        entries.emplace_back(p.name, body);
    }
    std::string zip = storedZip(entries);

    return loadAndQuery(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(zip.data()), zip.size()));
}
