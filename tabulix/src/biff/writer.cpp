#include "biff/writer.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "biff/formula_compile.h"
#include "biff/records.h"
#include "cfb/writer.h"
#include "model/workbook.h"

namespace tabulix::biff
{
namespace
{

constexpr size_t kMaxData = 8224; // longest record body BIFF8 allows
constexpr uint16_t kMaxMergesPerRecord = 1026;

// A text as BIFF stores it: 8-bit when every unit fits a byte, else UTF-16.
struct BiffText {
    std::u16string units;
    bool wide = false;
};

void toBiffText(std::string_view s, BiffText &t)
{
    t.units.clear();
    t.wide = false;
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80                ? 1
                     : b >= 0xC2 && b < 0xE0 ? 2
                     : b >= 0xE0 && b < 0xF0 ? 3
                     : b >= 0xF0 && b < 0xF5 ? 4
                                             : 0;
        uint32_t cp = len == 1 ? b : len == 2 ? b & 0x1Fu : len == 3 ? b & 0x0Fu : b & 0x07u;
        bool valid = len > 0 && i + len <= s.size();
        for (size_t k = 1; valid && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            valid = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (!valid) { // a byte that starts no valid sequence stands for U+FFFD
            cp = 0xFFFD;
            len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            t.units.push_back(char16_t(0xD800 + (cp >> 10)));
            t.units.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
            t.wide = true;
        } else {
            t.units.push_back(char16_t(cp));
            if (cp > 0xFF)
                t.wide = true;
        }
    }
}

// Cell texts hold at most 32767 characters in BIFF8; a longer text is cut
// there (never between the halves of a surrogate pair) instead of writing a
// count that wraps around and corrupts the records after it.
constexpr size_t kMaxCellText = 32767;

void limitUnits(BiffText &t, size_t max)
{
    if (t.units.size() <= max)
        return;
    size_t n = max;
    if (t.units[n - 1] >= 0xD800 && t.units[n - 1] < 0xDC00)
        --n;
    t.units.resize(n);
}

class Out
{
public:
    std::vector<uint8_t> b;

    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    void f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            b.push_back(uint8_t(bits >> (8 * i)));
    }
    void bytes(const uint8_t *p, size_t n) { b.insert(b.end(), p, p + n); }
    void bytes(const std::vector<uint8_t> &v) { b.insert(b.end(), v.begin(), v.end()); }
    void patch16(size_t at, uint16_t v)
    {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    }
    void patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    }

    void begin(uint16_t id)
    {
        start_ = b.size();
        u16(id);
        u16(0);
    }
    void end() { patch16(start_ + 2, uint16_t(b.size() - start_ - 4)); }
    size_t recordStart() const { return start_; }
    size_t recordLength() const { return b.size() - start_ - 4; }

    // A record whose body may exceed the limit: the rest goes to CONTINUE records.
    void record(uint16_t id, const uint8_t *p, size_t n)
    {
        size_t first = std::min(n, kMaxData);
        begin(id);
        bytes(p, first);
        end();
        for (size_t at = first; at < n; at += kMaxData) {
            begin(rec::CONTINUE);
            bytes(p + at, std::min(kMaxData, n - at));
            end();
        }
    }
    void record(uint16_t id, const std::vector<uint8_t> &v) { record(id, v.data(), v.size()); }

    void chars(const BiffText &t, size_t from, size_t count)
    {
        size_t at = b.size();
        b.resize(at + count * (t.wide ? 2 : 1));
        uint8_t *p = b.data() + at;
        if (t.wide) {
            for (size_t i = from; i < from + count; ++i) {
                *p++ = uint8_t(t.units[i]);
                *p++ = uint8_t(t.units[i] >> 8);
            }
        } else {
            for (size_t i = from; i < from + count; ++i)
                *p++ = uint8_t(t.units[i]);
        }
    }
    // XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count), whole.
    void string16(const BiffText &t)
    {
        u16(uint16_t(t.units.size()));
        u8(t.wide ? 1 : 0);
        chars(t, 0, t.units.size());
    }
    void string8(const BiffText &t)
    {
        u8(uint8_t(t.units.size()));
        u8(t.wide ? 1 : 0);
        chars(t, 0, t.units.size());
    }

    // Writes the characters of a string already begun, cutting it at character
    // boundaries into CONTINUE records; each continuation starts with the
    // option byte that says how its characters are stored.
    void continuedChars(const BiffText &t)
    {
        size_t unit = t.wide ? 2 : 1;
        size_t done = 0;
        while (done < t.units.size()) {
            size_t room = (kMaxData - recordLength()) / unit;
            if (room == 0) {
                end();
                begin(rec::CONTINUE);
                u8(t.wide ? 1 : 0);
                continue;
            }
            size_t n = std::min(room, t.units.size() - done);
            chars(t, done, n);
            done += n;
        }
    }

private:
    size_t start_ = 0;
};

// RK form of a number when it is exact, as Excel reads it back.
bool toRk(double v, uint32_t &rk)
{
    if (v == 0 && std::signbit(v))
        return false;
    if (std::floor(v) == v && v >= -536870912.0 && v < 536870912.0) {
        rk = (uint32_t(int32_t(v)) << 2) | 2;
        return true;
    }
    double h = v * 100;
    if (std::floor(h) == h && h >= -536870912.0 && h < 536870912.0 && h / 100 == v) {
        rk = (uint32_t(int32_t(h)) << 2) | 3;
        return true;
    }
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    if ((bits & 0x3FFFFFFFFull) == 0) {
        rk = uint32_t(bits >> 32);
        return true;
    }
    std::memcpy(&bits, &h, 8);
    if ((bits & 0x3FFFFFFFFull) == 0) {
        uint64_t back = bits & ~0x3FFFFFFFFull;
        double hb;
        std::memcpy(&hb, &back, 8);
        if (hb / 100 == v) {
            rk = uint32_t(bits >> 32) | 1;
            return true;
        }
    }
    return false;
}

void bof(Out &o, uint16_t type)
{
    o.begin(rec::BOF);
    o.u16(0x0600);
    o.u16(type);
    o.u16(0x0DBB); // build and year of the application that wrote the file
    o.u16(0x07CC);
    o.u32(0);
    o.u32(0x06); // lowest BIFF version that can read it: BIFF8
    o.end();
}

void eof(Out &o)
{
    o.begin(rec::EOF_);
    o.end();
}

void simple16(Out &o, uint16_t id, uint16_t v)
{
    o.begin(id);
    o.u16(v);
    o.end();
}

// ---- shared strings ------------------------------------------------------------

struct SharedStrings {
    std::vector<uint32_t> poolToSst; // pool index -> SST index
    std::vector<uint32_t> order;     // SST index -> pool index
    uint32_t total = 0;              // cells referring to the table
};

// FNV-1a over the bytes; good enough to spread cell texts.
uint64_t hashText(std::string_view s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h ^ (h >> 29);
}

SharedStrings collectStrings(const Workbook &wb)
{
    SharedStrings s;
    s.poolToSst.assign(wb.strings.size(), UINT32_MAX);
    // Equal texts share one entry. An open-addressing table of SST indices
    // (no node per string) keeps this cheap for hundreds of thousands of texts.
    size_t cap = 1024;
    while (cap < size_t(wb.strings.size()) * 2)
        cap *= 2;
    std::vector<uint32_t> slots(cap, UINT32_MAX);
    for (const Sheet &sh : wb.sheets) {
        for (const Cell &c : sh.cells.all()) {
            if (c.kind != CellKind::Text || c.ref >= wb.strings.size())
                continue;
            ++s.total;
            uint32_t &mapped = s.poolToSst[c.ref];
            if (mapped != UINT32_MAX)
                continue;
            std::string_view text = wb.strings.get(c.ref);
            size_t i = size_t(hashText(text)) & (cap - 1);
            while (slots[i] != UINT32_MAX && wb.strings.get(s.order[slots[i]]) != text)
                i = (i + 1) & (cap - 1);
            if (slots[i] == UINT32_MAX) {
                slots[i] = uint32_t(s.order.size());
                s.order.push_back(c.ref);
            }
            mapped = slots[i];
        }
    }
    return s;
}

void writeSst(Out &o, const Workbook &wb, const SharedStrings &s)
{
    uint32_t unique = uint32_t(s.order.size());
    // EXTSST buckets: at most 128 of them, at least 8 strings each.
    uint16_t perBucket = uint16_t(std::max<uint32_t>(8, (unique + 127) / 128));
    std::vector<std::pair<uint32_t, uint16_t>> buckets;

    o.begin(rec::SST);
    o.u32(s.total);
    o.u32(unique);
    BiffText t;
    for (uint32_t i = 0; i < unique; ++i) {
        toBiffText(wb.strings.get(s.order[i]), t);
        limitUnits(t, kMaxCellText);
        // The count and option byte never straddle a record boundary, and at
        // least one character follows them in the same record.
        size_t need = 3 + (t.units.empty() ? 0 : (t.wide ? 2 : 1));
        if (o.recordLength() + need > kMaxData) {
            o.end();
            o.begin(rec::CONTINUE);
        }
        if (i % perBucket == 0)
            buckets.emplace_back(uint32_t(o.b.size()), uint16_t(o.b.size() - o.recordStart()));
        o.u16(uint16_t(t.units.size()));
        o.u8(t.wide ? 1 : 0);
        o.continuedChars(t);
    }
    o.end();

    o.begin(rec::EXTSST);
    o.u16(perBucket);
    for (auto [ib, cb] : buckets) {
        o.u32(ib);
        o.u16(cb);
        o.u16(0);
    }
    o.end();
}

// ---- globals ------------------------------------------------------------------

void writeFont(Out &o, const Font &f)
{
    BiffText name;
    toBiffText(f.name, name);
    limitUnits(name, 255);
    o.begin(rec::FONT);
    o.u16(f.height);
    o.u16(f.options);
    o.u16(f.color);
    o.u16(f.weight);
    o.u16(f.escapement);
    o.u8(f.underline);
    o.u8(f.family);
    o.u8(f.charset);
    o.u8(0);
    o.string8(name);
    o.end();
}

void writeXf(Out &o, const Xf &x)
{
    auto line = [](uint8_t style) -> uint32_t { return style <= 13 ? style : 0; }; // 14: no line
    o.begin(rec::XF);
    o.u16(x.font);
    o.u16(x.format);
    o.u16(x.protection);
    o.u8(uint8_t((x.hAlign & 7) | (x.wrap ? 0x08 : 0) | ((x.vAlign & 7) << 4) |
                 (x.justLast ? 0x80 : 0)));
    o.u8(x.rotation);
    o.u8(x.indent);
    o.u8(x.usedAttributes);
    o.u32(line(x.borderStyle[0]) | (line(x.borderStyle[2]) << 4) | (line(x.borderStyle[1]) << 8) |
          (line(x.borderStyle[3]) << 12) | (uint32_t(x.borderColor[0] & 0x7F) << 16) |
          (uint32_t(x.borderColor[2] & 0x7F) << 23) | (uint32_t(x.diagFlags & 3) << 30));
    o.u32(uint32_t(x.borderColor[1] & 0x7F) | (uint32_t(x.borderColor[3] & 0x7F) << 7) |
          (uint32_t(x.diagColor & 0x7F) << 14) | (uint32_t(x.diagStyle & 0xF) << 21) |
          (x.hasXfExt ? (1u << 25) : 0) | (uint32_t(x.pattern & 0x3F) << 26));
    o.u16(uint16_t((x.patternColor & 0x7F) | ((x.patternBgColor & 0x7F) << 7) |
                   (x.sxButton ? 0x4000 : 0)));
    o.end();
}

void writeWindow1(Out &o, const Workbook &wb)
{
    std::vector<uint8_t> w = wb.window1;
    if (w.size() < 18) {
        static const uint8_t def[18] = {0xE0, 0x01, 0x5A, 0x00, 0xCF, 0x3F, 0x4E, 0x2A, 0x38,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x58, 0x02};
        w.assign(def, def + 18);
    }
    uint16_t active = uint16_t(wb.activeSheet < wb.sheets.size() ? wb.activeSheet : 0);
    uint16_t firstTab = uint16_t(w[12] | (w[13] << 8));
    w[10] = uint8_t(active);
    w[11] = uint8_t(active >> 8);
    if (firstTab > active)
        w[12] = w[13] = 0;
    w[14] = 1; // one selected tab: the active one
    w[15] = 0;
    o.record(rec::WINDOW1, w);
}

// ---- sheets -------------------------------------------------------------------

void writeWindow2(Out &o, const Sheet &sh, bool active)
{
    std::vector<uint8_t> w = sh.window2;
    if (w.size() < 10) {
        static const uint8_t def[18] = {0xB6, 0x00, 0, 0, 0, 0, 0x40, 0, 0,
                                        0,    0,    0, 0, 0, 0, 0,    0, 0};
        w.assign(def, def + 18);
    }
    // Only the active sheet is selected and shown.
    uint16_t flags = uint16_t(w[0] | (w[1] << 8));
    flags = active ? uint16_t(flags | 0x0600) : uint16_t(flags & ~0x0600);
    w[0] = uint8_t(flags);
    w[1] = uint8_t(flags >> 8);
    o.record(rec::WINDOW2, w);
}

// A formula known only by its text (read from .xlsx) that the compiler
// cannot turn into tokens is written as its cached result, a plain value.
void writeFormulaResult(Out &o, const Workbook &wb, const Cell &c, const Formula &f, BiffText &t)
{
    uint16_t row = uint16_t(c.row()), col = c.col();
    switch (f.result) {
    case ResultKind::Number:
        o.begin(rec::NUMBER);
        o.u16(row);
        o.u16(col);
        o.u16(c.xf);
        o.f64(f.number);
        o.end();
        return;
    case ResultKind::Text:
        toBiffText(wb.strings.get(f.text), t);
        limitUnits(t, kMaxCellText);
        o.begin(rec::LABEL);
        o.u16(row);
        o.u16(col);
        o.u16(c.xf);
        o.u16(uint16_t(t.units.size()));
        o.u8(t.wide ? 1 : 0);
        o.continuedChars(t);
        o.end();
        return;
    case ResultKind::Bool:
    case ResultKind::Error:
        o.begin(rec::BOOLERR);
        o.u16(row);
        o.u16(col);
        o.u16(c.xf);
        o.u8(f.resultByte);
        o.u8(f.result == ResultKind::Error ? 1 : 0);
        o.end();
        return;
    case ResultKind::Empty:
        o.begin(rec::BLANK);
        o.u16(row);
        o.u16(col);
        o.u16(c.xf);
        o.end();
        return;
    }
}

// The EXTERNSHEET entry naming one sheet of this workbook, for compiled 3-D references.
int externSheetOf(const Workbook &wb, std::string_view name)
{
    for (size_t s = 0; s < wb.sheets.size(); ++s) {
        if (wb.sheets[s].name != name)
            continue;
        for (size_t i = 0; i < wb.externSheets.size(); ++i) {
            const ExternSheet &x = wb.externSheets[i];
            if (x.supbook < wb.supBooks.size() && wb.supBooks[x.supbook].internal && x.firstSheet == s &&
                x.lastSheet == s)
                return int(i);
        }
    }
    return -1;
}

void writeFormula(Out &o, const Workbook &wb, const Sheet &sh, const Cell &c, BiffText &t)
{
    const Formula &f = sh.formulas[c.ref];
    std::vector<uint8_t> compiled;
    if (f.source != Formula::kNoSource && f.cce == 0 &&
        !compileFormula(wb.strings.get(f.source), [&](std::string_view name) { return externSheetOf(wb, name); },
                        compiled))
        return writeFormulaResult(o, wb, c, f, t);
    std::span<const uint8_t> tokens = compiled.empty() ? sh.tokens(f) : std::span<const uint8_t>(compiled);
    auto extra = sh.extra(f);
    Out body;
    body.u16(uint16_t(c.row()));
    body.u16(c.col());
    body.u16(c.xf);
    switch (f.result) {
    case ResultKind::Number:
        body.f64(f.number);
        break;
    case ResultKind::Text:
    case ResultKind::Bool:
    case ResultKind::Error:
    case ResultKind::Empty: {
        uint8_t kind = f.result == ResultKind::Text    ? 0
                       : f.result == ResultKind::Bool  ? 1
                       : f.result == ResultKind::Error ? 2
                                                       : 3;
        body.u8(kind);
        body.u8(0);
        body.u8(kind == 1 || kind == 2 ? f.resultByte : 0);
        body.u8(0);
        body.u8(0);
        body.u8(0);
        body.u16(0xFFFF);
        break;
    }
    }
    body.u16(uint16_t(f.options & ~0x0008)); // the tokens are written in full, not shared
    body.u32(0);
    body.u16(uint16_t(tokens.size()));
    body.bytes(tokens.data(), tokens.size());
    body.bytes(extra.data(), extra.size());
    o.record(rec::FORMULA, body.b);

    if (f.result == ResultKind::Text) {
        toBiffText(wb.strings.get(f.text), t);
        limitUnits(t, kMaxCellText);
        o.begin(rec::STRING);
        o.u16(uint16_t(t.units.size()));
        o.u8(t.wide ? 1 : 0);
        o.continuedChars(t);
        o.end();
    }
}

void writeCells(Out &o, const Workbook &wb, const Sheet &sh, const SharedStrings &sst)
{
    auto cells = sh.cells.all();
    BiffText t;
    size_t i = 0;
    while (i < cells.size()) {
        const Cell &c = cells[i];
        uint16_t row = uint16_t(c.row()), col = c.col();
        switch (c.kind) {
        case CellKind::Blank: {
            // Adjacent blanks of one row share a MULBLANK record.
            size_t j = i + 1;
            while (j < cells.size() && cells[j].kind == CellKind::Blank &&
                   cells[j].row() == c.row() && cells[j].col() == cells[j - 1].col() + 1)
                ++j;
            if (j - i == 1) {
                o.begin(rec::BLANK);
                o.u16(row);
                o.u16(col);
                o.u16(c.xf);
                o.end();
            } else {
                o.begin(rec::MULBLANK);
                o.u16(row);
                o.u16(col);
                for (size_t k = i; k < j; ++k)
                    o.u16(cells[k].xf);
                o.u16(cells[j - 1].col());
                o.end();
            }
            i = j;
            continue;
        }
        case CellKind::Number: {
            uint32_t rk;
            if (toRk(c.number, rk)) {
                o.begin(rec::RK);
                o.u16(row);
                o.u16(col);
                o.u16(c.xf);
                o.u32(rk);
            } else {
                o.begin(rec::NUMBER);
                o.u16(row);
                o.u16(col);
                o.u16(c.xf);
                o.f64(c.number);
            }
            o.end();
            break;
        }
        case CellKind::Text:
            if (c.ref < sst.poolToSst.size()) {
                o.begin(rec::LABELSST);
                o.u16(row);
                o.u16(col);
                o.u16(c.xf);
                o.u32(sst.poolToSst[c.ref]);
                o.end();
            }
            break;
        case CellKind::Bool:
        case CellKind::Error:
            o.begin(rec::BOOLERR);
            o.u16(row);
            o.u16(col);
            o.u16(c.xf);
            o.u8(uint8_t(c.ref));
            o.u8(c.kind == CellKind::Error ? 1 : 0);
            o.end();
            break;
        case CellKind::Formula:
            if (c.ref < sh.formulas.size())
                writeFormula(o, wb, sh, c, t);
            break;
        }
        ++i;
    }
}

void writeRows(Out &o, const Sheet &sh)
{
    auto cells = sh.cells.all();
    size_t ci = 0;
    for (const RowInfo &r : sh.rowInfos) {
        while (ci < cells.size() && cells[ci].row() < r.row)
            ++ci;
        uint16_t first = 0, last = 0;
        if (ci < cells.size() && cells[ci].row() == r.row) {
            first = cells[ci].col();
            size_t k = ci;
            while (k + 1 < cells.size() && cells[k + 1].row() == r.row)
                ++k;
            last = uint16_t(cells[k].col() + 1);
        }
        o.begin(rec::ROW);
        o.u16(r.row);
        o.u16(first);
        o.u16(last);
        o.u16(uint16_t((r.height & 0x7FFF) | (r.heightFlags & 0x8000)));
        o.u16(0);
        o.u16(0);
        o.u32((r.options & ~0x0FFF0000u) | (uint32_t(r.xf & 0xFFF) << 16) | 0x100);
        o.end();
    }
}

void writeSheet(Out &o, const Workbook &wb, const Sheet &sh, bool active, const SharedStrings &sst)
{
    bof(o, 0x0010);
    o.begin(rec::DEFAULTROWHEIGHT);
    o.u16(sh.defaultRowFlags);
    o.u16(sh.defaultRowHeight);
    o.end();
    simple16(o, rec::DEFCOLWIDTH, sh.defColWidth);
    if (sh.hasStandardWidth)
        simple16(o, rec::STANDARDWIDTH, sh.standardWidth);
    for (const ColInfo &ci : sh.colInfos) {
        o.begin(rec::COLINFO);
        o.u16(ci.first);
        o.u16(ci.last);
        o.u16(ci.width);
        o.u16(ci.xf);
        o.u16(ci.options);
        o.u16(0);
        o.end();
    }

    auto cells = sh.cells.all();
    uint32_t firstRow = cells.empty() ? 0 : cells.front().row();
    uint32_t firstCol = 0;
    if (!cells.empty()) {
        firstCol = 255;
        for (const Cell &c : cells)
            firstCol = std::min<uint32_t>(firstCol, c.col());
    }
    o.begin(rec::DIMENSIONS);
    o.u32(firstRow);
    o.u32(cells.empty() ? 0 : sh.rowCount);
    o.u16(uint16_t(firstCol));
    o.u16(uint16_t(cells.empty() ? 0 : sh.colCount));
    o.u16(0);
    o.end();

    writeRows(o, sh);
    writeCells(o, wb, sh, sst);
    writeWindow2(o, sh, active);

    for (size_t at = 0; at < sh.merges.size(); at += kMaxMergesPerRecord) {
        size_t n = std::min<size_t>(kMaxMergesPerRecord, sh.merges.size() - at);
        o.begin(rec::MERGEDCELLS);
        o.u16(uint16_t(n));
        for (size_t k = at; k < at + n; ++k) {
            const Merge &m = sh.merges[k];
            // Sheets with blocks past BIFF8's grid are never saved, so these fit.
            o.u16(uint16_t(m.r1));
            o.u16(uint16_t(m.r2));
            o.u16(uint16_t(m.c1));
            o.u16(uint16_t(m.c2));
        }
        o.end();
    }
    eof(o);
}

} // namespace

std::vector<uint8_t> writeWorkbookStream(const Workbook &wb)
{
    Out o;
    SharedStrings sst = collectStrings(wb);
    // Room for the whole stream up front: cell records plus the table's
    // texts (about their UTF-8 length, plus headers).
    size_t bytes = 65536;
    for (const Sheet &sh : wb.sheets)
        bytes += sh.cells.size() * 16 + sh.rowInfos.size() * 20;
    for (uint32_t index : sst.order)
        bytes += wb.strings.get(index).size() + 4;
    o.b.reserve(bytes + bytes / 8192 * 5);

    bof(o, 0x0005);
    simple16(o, rec::CODEPAGE, wb.codepage);
    writeWindow1(o, wb);
    simple16(o, rec::DATEMODE, wb.date1904 ? 1 : 0);

    for (size_t i = 0; i < wb.fonts.size(); ++i)
        if (i != 4)
            writeFont(o, wb.fonts[i]);
    BiffText t;
    for (const auto &[index, code] : wb.formats) {
        toBiffText(code, t);
        limitUnits(t, 255);
        Out body;
        body.u16(index);
        body.string16(t);
        o.record(rec::FORMAT, body.b);
    }
    for (const Xf &x : wb.xfs)
        writeXf(o, x);
    if (wb.styles.empty()) {
        static const std::vector<uint8_t> normal = {0x00, 0x80, 0x00,
                                                    0xFF}; // built-in Normal on XF 0
        o.record(rec::STYLE, normal);
    }
    for (const auto &s : wb.styles)
        o.record(rec::STYLE, s);
    if (wb.paletteCustom) {
        o.begin(rec::PALETTE);
        o.u16(56);
        for (uint32_t rgb : wb.palette) {
            o.u8(uint8_t(rgb >> 16));
            o.u8(uint8_t(rgb >> 8));
            o.u8(uint8_t(rgb));
            o.u8(0);
        }
        o.end();
    }

    std::vector<size_t> sheetOffsetAt;
    for (const Sheet &sh : wb.sheets) {
        toBiffText(sh.name, t);
        limitUnits(t, 31);
        o.begin(rec::BOUNDSHEET);
        sheetOffsetAt.push_back(o.b.size());
        o.u32(0); // patched once the sheet's position is known
        o.u8(sh.visibility);
        o.u8(0); // worksheet
        o.string8(t);
        o.end();
    }

    // Links and names, so 3-D references and defined names keep their meaning.
    for (const SupBook &sb : wb.supBooks) {
        if (sb.internal) {
            Out body;
            body.u16(uint16_t(wb.sheets.size()));
            body.u16(0x0401);
            o.record(rec::SUPBOOK, body.b);
        } else {
            o.record(rec::SUPBOOK, sb.raw);
        }
    }
    if (!wb.externSheets.empty()) {
        Out body;
        body.u16(uint16_t(wb.externSheets.size()));
        for (const ExternSheet &x : wb.externSheets) {
            body.u16(x.supbook);
            body.u16(x.firstSheet);
            body.u16(x.lastSheet);
        }
        o.record(rec::EXTERNSHEET, body.b);
    }
    for (const DefinedName &n : wb.names)
        o.record(rec::NAME, n.raw);

    writeSst(o, wb, sst);
    eof(o);

    // The selected sheet is the one WINDOW1 names, also when the active index
    // is past the last sheet.
    size_t shown = wb.activeSheet < wb.sheets.size() ? wb.activeSheet : 0;
    for (size_t i = 0; i < wb.sheets.size(); ++i) {
        o.patch32(sheetOffsetAt[i], uint32_t(o.b.size()));
        writeSheet(o, wb, wb.sheets[i], i == shown, sst);
    }
    return std::move(o.b);
}

namespace
{

// The file a save replaces, as a plain write to the path would open it.
struct SaveTarget {
    std::string path; // after following symbolic links
    bool exists = false;
#ifdef _WIN32
    DWORD attributes = 0;
#else
    struct stat info {
    };
#endif
};

#ifdef _WIN32

// Follows a symbolic link to the file it names; an unresolvable link is
// replaced like a file.
std::string finalPath(const std::string &path)
{
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return path;
    char buf[MAX_PATH + 8];
    DWORD n = GetFinalPathNameByHandleA(h, buf, DWORD(sizeof buf), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buf)
        return path;
    std::string out(buf, n);
    if (out.rfind("\\\\?\\", 0) == 0 && out.size() > 6 && out[5] == ':')
        out.erase(0, 4); // \\?\C:\... -> C:\...
    return out;
}

bool findTarget(const std::string &path, SaveTarget &t, std::string &why)
{
    t.path = path;
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        t.path = finalPath(path);
        attributes = GetFileAttributesA(t.path.c_str());
    }
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    t.exists = true;
    t.attributes = attributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        why = "not a file";
        return false;
    }
    if (_access(t.path.c_str(), 2) != 0) { // read-only, or not ours to write
        why = "not writable";
        return false;
    }
    return true;
}

#else

// Follows symbolic links to the file they finally name, which need not exist
// yet (a plain write creates it there). Empty for a loop of links.
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {
        };
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size())
            return {};
        target.resize(size_t(n));
        // A relative link is relative to the folder that holds it.
        size_t slash = path.rfind('/');
        if (target[0] != '/' && slash != std::string::npos)
            target.insert(0, path, 0, slash + 1);
        path = std::move(target);
    }
    return {};
}

bool findTarget(const std::string &path, SaveTarget &t, std::string &why)
{
    t.path = followLinks(path);
    if (t.path.empty()) {
        why = "too many symbolic links";
        return false;
    }
    if (::stat(t.path.c_str(), &t.info) != 0) {
        if (errno == ENOENT)
            return true; // a new file
        why = std::strerror(errno);
        return false;
    }
    t.exists = true;
    // Renaming over a device or a folder would not be a write at all.
    if (!S_ISREG(t.info.st_mode)) {
        why = "not a regular file";
        return false;
    }
    // access() asks with the caller's real identity, as a plain open would
    // for a program that is not set-user-ID. Root passes it for any mode bits.
    if (::access(t.path.c_str(), W_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

// Creates the temporary file beside the target without following or reusing
// anything already there (a leftover of a crashed save, a planted link).
std::FILE *createTemp(const SaveTarget &t, std::string &tmp)
{
    for (int n = 0; n < 100; ++n) {
        tmp = t.path + ".tabulix-tmp" + (n ? std::to_string(n) : std::string());
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        if (t.exists) {
            // The new file keeps the owner (where allowed) and the mode bits of
            // the one it replaces; chown first, as it may clear set-ID bits.
            if (::fchown(fd, t.info.st_uid, t.info.st_gid) != 0) {
                // Not the owner's to give: the file becomes the caller's, as
                // any replacing save makes it.
            }
            ::fchmod(fd, t.info.st_mode & 07777);
        }
        std::FILE *f = ::fdopen(fd, "wb");
        if (!f) {
            ::close(fd);
            ::unlink(tmp.c_str());
        }
        return f;
    }
    return nullptr;
}

#endif

} // namespace

bool saveWorkbook(const Workbook &wb, const std::string &path, std::string *detail)
{
    auto fail = [&](const std::string &why) {
        if (detail)
            *detail = why;
        return false;
    };
    if (wb.sheets.empty())
        return fail("workbook has no sheets");
    if (path.empty())
        return fail("empty path");
    // Dropping the cells past BIFF8's grid would lose data without a word.
    for (const Sheet &sh : wb.sheets)
        if (sh.beyondBiff8)
            return fail("sheet " + sh.name + " has cells or merged blocks past IV65536");
    // Refuse what a plain write would refuse, and replace the file a link
    // names rather than the link.
    SaveTarget target;
    std::string why;
    if (!findTarget(path, target, why))
        return fail("cannot write " + path + ": " + why);
    std::vector<uint8_t> stream = writeWorkbookStream(wb);
    cfb::OutStream streams[] = {{u"Workbook", stream}};

    std::string tmp;
#ifdef _WIN32
    tmp = target.path + ".tabulix-tmp";
    std::FILE *f = std::fopen(tmp.c_str(), "wb");
#else
    std::FILE *f = createTemp(target, tmp);
#endif
    if (!f)
        return fail("cannot create " + tmp);
    bool ok = cfb::writeCompoundFile(f, streams);
    ok = (std::fclose(f) == 0) && ok;
    if (ok) {
#ifdef _WIN32
        // The path is in the ANSI code page, as fopen took it above.
        ok = MoveFileExA(tmp.c_str(), target.path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!ok)
            why = "rename failed";
        else if (target.exists)
            SetFileAttributesA(target.path.c_str(),
                               target.attributes &
                                   (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
#else
        ok = ::rename(tmp.c_str(), target.path.c_str()) == 0;
        if (!ok)
            why = std::strerror(errno);
#endif
    }
    if (!ok) {
        std::remove(tmp.c_str());
        return fail("cannot write " + path + (why.empty() ? std::string() : ": " + why));
    }
    return true;
}

} // namespace tabulix::biff
