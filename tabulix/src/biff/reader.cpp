#include "biff/reader.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "biff/formula.h"
#include "biff/records.h"
#include "biff/strings.h"
#include "io/cursor.h"
#include "io/release.h"

namespace tabulix::biff {

double decodeRk(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

namespace {

struct Failure {
    std::string what;
};

class Loader {
public:
    Loader(std::span<const uint8_t> stream, Workbook& wb, std::span<const uint8_t> mapping)
        : stream_(stream), rr_(stream), wb_(wb), mapping_(mapping) {}

    bool globals();
    bool sheets();
    std::string detail;

private:
    struct BoundSheet {
        uint32_t offset;
        std::string name;
        uint8_t visibility, type;
    };
    struct SharedDef {
        uint16_t r1, r2;
        uint8_t c1, c2;
        std::vector<uint8_t> tokens;
        std::vector<uint8_t> extra;
    };
    struct PendingExp {
        uint32_t formula;
        uint16_t row, col;
        uint16_t masterRow, masterCol;
    };

    bool fail(const Record& r, const std::string& what) {
        detail = "Workbook stream, offset " + std::to_string(r.offset) + ", record " + recordName(r.id) + ": " + what;
        return false;
    }
    bool failStream(const std::string& what) {
        detail = "Workbook stream: " + what;
        return false;
    }
    bool checkLength(const Record& r) {
        if (!shorterThanItsMinimum(r)) return true;
        return fail(r, std::to_string(r.data.size()) + " bytes, expected at least " +
                           std::to_string(recordInfo(r.id)->minLength));
    }

    bool font(const Record& r);
    bool format(const Record& r);
    bool xf(const Record& r);
    bool palette(const Record& r);
    bool boundSheet(const Record& r);
    bool sst(const Record& r);
    bool externSheet(const Record& r);
    bool supBook(const Record& r);
    bool name(const Record& r);

    bool sheet(Sheet& sh, const BoundSheet& bs, size_t limit);
    void reserveTables(Sheet& sh, size_t pos, size_t limit);
    bool cellRecord(Sheet& sh, const Record& r);
    bool formula(Sheet& sh, const Record& r);
    // Inline: it runs for every cell of every sheet.
    [[gnu::always_inline]] void addCell(Sheet& sh, const Record&, uint16_t row, uint16_t col, uint16_t xf,
                                        CellKind kind, double num, uint32_t ref) {
        Cell c;
        c.key = Cell::makeKey(col, row);
        c.xf = xf;
        c.kind = kind;
        if (kind == CellKind::Number) c.number = num;
        else c.ref = ref;
        sh.cells.appendRaw(c);
        if (row + 1u > sh.rowCount) sh.rowCount = row + 1u;
        if (col + 1u > sh.colCount) sh.colCount = col + 1u;
    }
    uint32_t storeFormula(Sheet& sh, std::span<const uint8_t> tokens, std::span<const uint8_t> extra);
    void resolveShared(Sheet& sh);

    // Hands back the stream's bytes before offset (see releaseMapped).
    void releaseBefore(size_t offset) {
        if (mapping_.empty() || offset <= released_) return;
        releaseMapped(mapping_, stream_.data() + released_, stream_.data() + offset);
        released_ = offset;
    }

    std::span<const uint8_t> stream_;
    RecordReader rr_;
    Workbook& wb_;
    std::span<const uint8_t> mapping_;
    size_t released_ = 0;  // where the last hand-back ended
    static constexpr size_t kReleaseStep = size_t(1) << 20;
    std::vector<BoundSheet> bound_;
    uint32_t sstBase_ = 0;
    uint32_t sstCount_ = 0;
    bool cellError_ = false;
    std::string cellErrorText_;
    // Per sheet.
    std::vector<SharedDef> shared_;
    std::vector<PendingExp> pendingExp_;
    int64_t pendingString_ = -1;
    int64_t emptyText_ = -1;  // pool index of "", once a formula needed it
    std::vector<uint8_t> scratch_;
    std::string text_;
};

bool Loader::font(const Record& r) {
    Cursor c(r.data);
    Font f;
    f.height = c.u16();
    f.options = c.u16();
    f.color = c.u16();
    f.weight = c.u16();
    f.escapement = c.u16();
    f.underline = c.u8();
    f.family = c.u8();
    f.charset = c.u8();
    c.u8();
    f.name.clear();
    if (!readShortUnicodeString(c, f.name)) return fail(r, "font name runs past the record");
    if (wb_.fonts.size() == 4) wb_.fonts.push_back(wb_.fonts[0]);  // BIFF has no font 4
    wb_.fonts.push_back(std::move(f));
    return true;
}

bool Loader::format(const Record& r) {
    Cursor c(r.data);
    uint16_t idx = c.u16();
    std::string code;
    if (!readUnicodeString(c, r.pieces, code)) return fail(r, "format string runs past the record");
    wb_.formats[idx] = std::move(code);
    return true;
}

bool Loader::xf(const Record& r) {
    Cursor c(r.data);
    Xf x;
    x.font = c.u16();
    x.format = c.u16();
    x.protection = c.u16();
    uint8_t align = c.u8();
    x.hAlign = align & 0x07;
    x.wrap = (align & 0x08) != 0;
    x.vAlign = (align >> 4) & 0x07;
    x.justLast = (align & 0x80) != 0;
    x.rotation = c.u8();
    x.indent = c.u8();
    x.usedAttributes = c.u8();
    uint32_t b1 = c.u32();
    uint32_t b2 = c.u32();
    uint16_t fill = c.u16();
    x.borderStyle[0] = b1 & 0x0F;
    x.borderStyle[2] = (b1 >> 4) & 0x0F;
    x.borderStyle[1] = (b1 >> 8) & 0x0F;
    x.borderStyle[3] = (b1 >> 12) & 0x0F;
    x.borderColor[0] = (b1 >> 16) & 0x7F;
    x.borderColor[2] = (b1 >> 23) & 0x7F;
    x.diagFlags = static_cast<uint8_t>((b1 >> 30) & 0x03);
    x.borderColor[1] = b2 & 0x7F;
    x.borderColor[3] = (b2 >> 7) & 0x7F;
    x.diagColor = (b2 >> 14) & 0x7F;
    x.diagStyle = (b2 >> 21) & 0x0F;
    x.hasXfExt = (b2 >> 25) & 1;
    x.pattern = static_cast<uint8_t>((b2 >> 26) & 0x3F);
    x.patternColor = fill & 0x7F;
    x.patternBgColor = (fill >> 7) & 0x7F;
    x.sxButton = (fill >> 14) & 1;
    if (!c.ok()) return fail(r, "XF record too short");
    wb_.xfs.push_back(x);
    return true;
}

bool Loader::palette(const Record& r) {
    Cursor c(r.data);
    uint16_t n = c.u16();
    if (static_cast<size_t>(n) * 4 + 2 > r.data.size()) return fail(r, "claims " + std::to_string(n) + " colours");
    for (uint16_t i = 0; i < n && i < 56; ++i) {
        uint32_t red = c.u8(), green = c.u8(), blue = c.u8();
        c.u8();
        wb_.palette[i] = (red << 16) | (green << 8) | blue;
    }
    wb_.paletteCustom = true;
    return true;
}

bool Loader::boundSheet(const Record& r) {
    Cursor c(r.data);
    BoundSheet b;
    b.offset = c.u32();
    b.visibility = c.u8();
    b.type = c.u8();
    if (!readShortUnicodeString(c, b.name)) return fail(r, "sheet name runs past the record");
    bound_.push_back(std::move(b));
    return true;
}

bool Loader::sst(const Record& r) {
    size_t bytes = 0;
    for (auto sp : *r.spans) bytes += sp.size();
    PieceCursor c(*r.spans);
    c.u32();  // total references
    uint32_t unique = c.u32();
    // Every string takes at least three bytes, so the data bounds the count
    // worth reserving whatever the header claims; UTF-16 text grows by half
    // in UTF-8.
    wb_.strings.reserve(std::min<size_t>(unique, bytes / 3), bytes + bytes / 2);
    wb_.strings.adviseLargePages();
    sstBase_ = wb_.strings.size();
    for (uint32_t i = 0; i < unique; ++i) {
        if (c.atEnd())
            return fail(r, "holds " + std::to_string(i) + " strings, header claims " + std::to_string(unique));
        size_t piece = c.piece(), at = c.offset();
        // Decoded into the pool where it is kept, not copied there.
        std::string& pool = wb_.strings.openText();
        size_t start = pool.size();
        if (!c.richString(pool)) {
            wb_.strings.dropText(start);
            return fail(r, "string " + std::to_string(i) + " starting in part " + std::to_string(piece) +
                               " at offset " + std::to_string(at) + " runs past the end of the table");
        }
        wb_.strings.closeText(start);
    }
    sstCount_ = unique;
    return true;
}

bool Loader::externSheet(const Record& r) {
    Cursor c(r.data);
    uint16_t n = c.u16();
    if (static_cast<size_t>(n) * 6 + 2 > r.data.size()) return fail(r, "claims " + std::to_string(n) + " entries");
    wb_.externSheets.clear();
    for (uint16_t i = 0; i < n; ++i) {
        ExternSheet x;
        x.supbook = c.u16();
        x.firstSheet = c.u16();
        x.lastSheet = c.u16();
        wb_.externSheets.push_back(x);
    }
    return true;
}

bool Loader::supBook(const Record& r) {
    Cursor c(r.data);
    SupBook sb;
    sb.raw.assign(r.data.begin(), r.data.end());
    uint16_t ctab = c.u16();
    uint16_t cch = c.u16();
    if (cch == 0x0401) {
        sb.internal = true;
    } else if (cch == 0x3A01) {
        sb.addIn = true;
    } else {
        uint8_t flags = c.u8();
        if (!readChars(c, r.pieces, cch, flags & 1, sb.url)) return fail(r, "URL runs past the record");
        for (uint16_t i = 0; i < ctab; ++i) {
            std::string s;
            if (!readUnicodeString(c, r.pieces, s)) return fail(r, "sheet name " + std::to_string(i) + " runs past the record");
            sb.sheetNames.push_back(std::move(s));
        }
    }
    wb_.supBooks.push_back(std::move(sb));
    return true;
}

bool Loader::name(const Record& r) {
    static const char* builtins[] = {"Consolidate_Area", "Auto_Open",     "Auto_Close",      "Extract",
                                     "Database",         "Criteria",      "Print_Area",      "Print_Titles",
                                     "Recorder",         "Data_Form",     "Auto_Activate",   "Auto_Deactivate",
                                     "Sheet_Title",      "_FilterDatabase"};
    Cursor c(r.data);
    DefinedName n;
    n.raw.assign(r.data.begin(), r.data.end());
    uint16_t grbit = c.u16();
    c.u8();  // shortcut key
    uint8_t cch = c.u8();
    uint16_t cce = c.u16();
    c.u16();
    n.sheet = c.u16();
    c.skip(4);
    uint8_t flags = c.u8();
    n.builtin = (grbit & 0x20) != 0;
    std::string s;
    if (!readChars(c, r.pieces, cch, flags & 1, s)) return fail(r, "name text runs past the record");
    if (n.builtin && !s.empty()) {
        unsigned char code = static_cast<unsigned char>(s[0]);
        n.name = code < std::size(builtins) ? builtins[code] : s;
    } else {
        n.name = std::move(s);
    }
    auto t = c.bytes(cce);
    if (!c.ok()) return fail(r, "formula of " + std::to_string(cce) + " bytes runs past the record");
    n.tokens.assign(t.begin(), t.end());
    wb_.names.push_back(std::move(n));
    return true;
}

bool Loader::globals() {
    Record r;
    rr_.next(r);  // the BOF, checked by the caller
    bool sawEof = false;
    while (rr_.next(r)) {
        if (!checkLength(r)) return false;
        bool ok = true;
        switch (r.id) {
            case rec::EOF_: sawEof = true; break;
            case rec::CODEPAGE: wb_.codepage = readU16(r.data.data()); break;
            case rec::DATEMODE: wb_.date1904 = readU16(r.data.data()) == 1; break;
            case rec::FONT: ok = font(r); break;
            case rec::FORMAT: ok = format(r); break;
            case rec::XF: ok = xf(r); break;
            case rec::PALETTE: ok = palette(r); break;
            case rec::STYLE: wb_.styles.emplace_back(r.data.begin(), r.data.end()); break;
            case rec::BOUNDSHEET: ok = boundSheet(r); break;
            case rec::SST: ok = sst(r); break;
            case rec::EXTERNSHEET: ok = externSheet(r); break;
            case rec::SUPBOOK: ok = supBook(r); break;
            case rec::NAME: ok = name(r); break;
            case rec::EXTERNNAME:
                if (!wb_.supBooks.empty()) {
                    // grbit, then 4 bytes (sheet index or reserved), then the name.
                    Cursor c(r.data);
                    c.skip(6);
                    std::string n;
                    if (!readShortUnicodeString(c, n)) {
                        ok = fail(r, "name runs past the record");
                        break;
                    }
                    SupBook& sb = wb_.supBooks.back();
                    sb.externNames.push_back(std::move(n));
                    sb.externNameRaw.emplace_back(r.data.begin(), r.data.end());
                }
                break;
            case rec::WINDOW1:
                wb_.window1.assign(r.data.begin(), r.data.end());
                wb_.activeSheet = readU16(r.data.data() + 10);
                break;
            case rec::BOF: return fail(r, "BOF inside the workbook globals");
            default: break;
        }
        if (!ok) return false;
        if (sawEof) break;
    }
    if (!sawEof) return failStream(rr_.error().empty() ? "workbook globals end without EOF" : rr_.error());
    if (wb_.fonts.empty()) wb_.fonts.assign(5, Font{});
    return true;
}

uint32_t Loader::storeFormula(Sheet& sh, std::span<const uint8_t> tokens, std::span<const uint8_t> extra) {
    Formula f;
    f.tokenOffset = static_cast<uint32_t>(sh.formulaBytes.size());
    f.cce = static_cast<uint16_t>(tokens.size());
    f.extraLength = static_cast<uint16_t>(std::min<size_t>(extra.size(), 0xFFFF));
    // One copy of tokens and extra data, into room reserved for the sheet.
    sh.formulaBytes.resize(sh.formulaBytes.size() + f.cce + f.extraLength);
    uint8_t* at = sh.formulaBytes.data() + f.tokenOffset;
    if (f.cce) std::memcpy(at, tokens.data(), f.cce);
    if (f.extraLength) std::memcpy(at + f.cce, extra.data(), f.extraLength);
    sh.formulas.push_back(f);
    return static_cast<uint32_t>(sh.formulas.size() - 1);
}

bool Loader::formula(Sheet& sh, const Record& r) {
    Cursor c(r.data);
    uint16_t row = c.u16(), col = c.u16(), xfi = c.u16();
    auto res = c.bytes(8);
    uint16_t grbit = c.u16();
    c.u32();
    uint16_t cce = c.u16();
    auto tokens = c.bytes(cce);
    if (!c.ok()) return fail(r, "token stream of " + std::to_string(cce) + " bytes runs past the record");
    if (col >= kMaxCols) return fail(r, "column " + std::to_string(col) + " out of range");
    auto extra = r.data.subspan(c.pos());
    pendingString_ = -1;
    uint32_t idx;
    if (cce == 5 && tokens[0] == 0x01) {
        idx = storeFormula(sh, tokens, {});
        pendingExp_.push_back({idx, row, col, readU16(tokens.data() + 1), readU16(tokens.data() + 3)});
    } else {
        idx = storeFormula(sh, tokens, extra);
    }
    Formula& f = sh.formulas[idx];
    f.options = grbit;
    if (readU16(res.data() + 6) == 0xFFFF) {
        switch (res[0]) {
            case 0:
                // Empty until its STRING record comes; all such results share one empty text.
                if (emptyText_ < 0) emptyText_ = wb_.strings.add("");
                f.result = ResultKind::Text;
                f.text = static_cast<uint32_t>(emptyText_);
                pendingString_ = idx;
                break;
            case 1: f.result = ResultKind::Bool; f.resultByte = res[2] ? 1 : 0; break;
            case 2: f.result = ResultKind::Error; f.resultByte = res[2]; break;
            default: f.result = ResultKind::Empty; break;
        }
    } else {
        Cursor rc(res);
        f.result = ResultKind::Number;
        f.number = rc.f64();
    }
    addCell(sh, r, row, col, xfi, CellKind::Formula, 0, idx);
    return true;
}

void Loader::resolveShared(Sheet& sh) {
    // Definitions sorted by their top-left cell so each lookup is a binary
    // search; a later definition for the same cell wins.
    auto key = [](uint32_t row, uint32_t col) { return (row << 8) | (col & 0xFF); };
    std::stable_sort(shared_.begin(), shared_.end(),
                     [&](const SharedDef& a, const SharedDef& b) { return key(a.r1, a.c1) < key(b.r1, b.c1); });
    for (const PendingExp& p : pendingExp_) {
        uint32_t k = key(p.masterRow, p.masterCol);
        auto it = std::upper_bound(shared_.begin(), shared_.end(), k,
                                   [&](uint32_t v, const SharedDef& d) { return v < key(d.r1, d.c1); });
        if (it == shared_.begin() || key((it - 1)->r1, (it - 1)->c1) != k) continue;  // keep the tokens as stored
        const SharedDef* def = &*(it - 1);
        if (!expandSharedTokens(def->tokens, p.col, p.row, scratch_)) continue;
        Formula& f = sh.formulas[p.formula];
        f.tokenOffset = static_cast<uint32_t>(sh.formulaBytes.size());
        f.cce = static_cast<uint16_t>(scratch_.size());
        f.extraLength = static_cast<uint16_t>(std::min<size_t>(def->extra.size(), 0xFFFF));
        f.options &= static_cast<uint16_t>(~0x0008);  // now a formula of its own
        sh.formulaBytes.insert(sh.formulaBytes.end(), scratch_.begin(), scratch_.end());
        sh.formulaBytes.insert(sh.formulaBytes.end(), def->extra.begin(), def->extra.begin() + f.extraLength);
    }
    pendingExp_.clear();
    shared_.clear();
}

bool Loader::cellRecord(Sheet& sh, const Record& r) {
    const uint8_t* d = r.data.data();
    switch (r.id) {
        case rec::LABELSST: {
            uint16_t row = readU16(d), col = readU16(d + 2), xfi = readU16(d + 4);
            uint32_t isst = readU32(d + 6);
            if (isst >= sstCount_)
                return fail(r, "string index " + std::to_string(isst) + ", table holds " + std::to_string(sstCount_));
            if (col >= kMaxCols) return fail(r, "column " + std::to_string(col) + " out of range");
            addCell(sh, r, row, col, xfi, CellKind::Text, 0, sstBase_ + isst);
            return true;
        }
        case rec::RK: {
            uint16_t row = readU16(d), col = readU16(d + 2), xfi = readU16(d + 4);
            if (col >= kMaxCols) return fail(r, "column " + std::to_string(col) + " out of range");
            addCell(sh, r, row, col, xfi, CellKind::Number, decodeRk(readU32(d + 6)), 0);
            return true;
        }
        case rec::NUMBER: {
            uint16_t row = readU16(d), col = readU16(d + 2), xfi = readU16(d + 4);
            if (col >= kMaxCols) return fail(r, "column " + std::to_string(col) + " out of range");
            Cursor c(r.data.subspan(6));
            addCell(sh, r, row, col, xfi, CellKind::Number, c.f64(), 0);
            return true;
        }
        case rec::MULRK: case rec::MULBLANK: {
            bool rk = r.id == rec::MULRK;
            size_t each = rk ? 6 : 2;
            size_t n = (r.data.size() - 6) / each;
            uint16_t row = readU16(d), first = readU16(d + 2);
            if (n == 0 || (r.data.size() - 6) % each != 0)
                return fail(r, std::to_string(r.data.size()) + " bytes do not hold whole entries");
            if (first + n > kMaxCols) return fail(r, "columns " + std::to_string(first) + " to " +
                                                         std::to_string(first + n - 1) + " out of range");
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* e = d + 4 + i * each;
                uint16_t col = static_cast<uint16_t>(first + i);
                if (rk) addCell(sh, r, row, col, readU16(e), CellKind::Number, decodeRk(readU32(e + 2)), 0);
                else addCell(sh, r, row, col, readU16(e), CellKind::Blank, 0, 0);
            }
            return true;
        }
        case rec::BLANK: {
            uint16_t row = readU16(d), col = readU16(d + 2), xfi = readU16(d + 4);
            if (col >= kMaxCols) return fail(r, "column " + std::to_string(col) + " out of range");
            addCell(sh, r, row, col, xfi, CellKind::Blank, 0, 0);
            return true;
        }
        case rec::BOOLERR: {
            uint16_t row = readU16(d), col = readU16(d + 2), xfi = readU16(d + 4);
            if (col >= kMaxCols) return fail(r, "column " + std::to_string(col) + " out of range");
            addCell(sh, r, row, col, xfi, d[7] ? CellKind::Error : CellKind::Bool, 0, d[7] ? d[6] : (d[6] ? 1u : 0u));
            return true;
        }
        case rec::LABEL: case rec::RSTRING: {
            Cursor c(r.data);
            uint16_t row = c.u16(), col = c.u16(), xfi = c.u16();
            text_.clear();
            uint16_t cch = c.u16();
            uint8_t flags = c.u8();
            if (!readChars(c, r.pieces, cch, flags & 1, text_)) return fail(r, "text runs past the record");
            if (col >= kMaxCols) return fail(r, "column " + std::to_string(col) + " out of range");
            addCell(sh, r, row, col, xfi, CellKind::Text, 0, wb_.strings.add(text_));
            return true;
        }
        default: return true;
    }
}

// Room for the sheet's formulas, counted from the record headers between
// its first formula and limit: growing the tables one at a time copied them
// over and over on sheets of tens of thousands of formulas. Headers only; the
// records themselves are checked when they are read. Run at the first
// formula, so a sheet without any (a bank) is not walked twice.
void Loader::reserveTables(Sheet& sh, size_t pos, size_t limit) {
    size_t count = 0, bytes = 0;
    limit = std::min(limit, stream_.size());
    while (pos + 4 <= limit) {
        uint16_t id = readU16(stream_.data() + pos);
        size_t len = readU16(stream_.data() + pos + 2);
        if (id == rec::FORMULA && len > 22) {
            ++count;
            bytes += len - 22;
        }
        pos += 4 + len;
    }
    sh.formulas.reserve(sh.formulas.size() + count);
    sh.formulaBytes.reserve(sh.formulaBytes.size() + bytes);
}

bool Loader::sheet(Sheet& sh, const BoundSheet& bs, size_t limit) {
    if (bs.offset >= stream_.size())
        return failStream("sheet '" + bs.name + "' starts at offset " + std::to_string(bs.offset) +
                          ", past the stream end " + std::to_string(stream_.size()));
    rr_.seek(bs.offset);
    released_ = bs.offset;
    Record r;
    if (!rr_.next(r)) return failStream(rr_.error().empty() ? "sheet '" + bs.name + "' has no BOF" : rr_.error());
    if (r.id != rec::BOF) return fail(r, "sheet '" + bs.name + "' does not start with BOF");
    shared_.clear();
    pendingExp_.clear();
    pendingString_ = -1;
    int depth = 1;
    // Room for the cells the sheet can hold: its DIMENSIONS bounded by what
    // the sheet's own bytes could encode (a cell record takes 10 bytes or
    // more), so all sheets together reserve in proportion to the stream.
    size_t dimsCells = 0;
    bool formulasCounted = false;
    while (depth > 0) {
        // The records before this one are done with: their pages go back a
        // few hundred at a time while the cells they held fill up.
        if (rr_.pos() >= released_ + kReleaseStep) releaseBefore(rr_.pos());
        if (rr_.pos() > limit) {
            sh.cells.finishLoad();
            return failStream("sheet '" + sh.name + "' runs into the next sheet at offset " + std::to_string(limit));
        }
        if (!rr_.next(r)) {
            sh.cells.finishLoad();
            return failStream(rr_.error().empty() ? "sheet '" + sh.name + "' ends without EOF" : rr_.error());
        }
        if (r.id == rec::BOF) {
            ++depth;  // embedded chart: skipped
            continue;
        }
        if (r.id == rec::EOF_) {
            --depth;
            continue;
        }
        if (depth > 1) continue;
        if (!checkLength(r)) {
            sh.cells.finishLoad();
            return false;
        }
        bool ok = true;
        const uint8_t* d = r.data.data();
        switch (r.id) {
            case rec::LABELSST: case rec::RK: case rec::NUMBER: case rec::MULRK: case rec::MULBLANK:
            case rec::BLANK: case rec::BOOLERR: case rec::LABEL: case rec::RSTRING:
                pendingString_ = -1;
                ok = cellRecord(sh, r);
                break;
            case rec::FORMULA:
                if (!formulasCounted) {
                    reserveTables(sh, r.offset, limit);
                    formulasCounted = true;
                }
                ok = formula(sh, r);
                break;
            case rec::STRING:
                if (pendingString_ >= 0) {
                    Cursor c(r.data);
                    text_.clear();
                    uint16_t cch = c.u16();
                    uint8_t flags = c.u8();
                    if (!readChars(c, r.pieces, cch, flags & 1, text_)) {
                        ok = fail(r, "text runs past the record");
                        break;
                    }
                    sh.formulas[static_cast<size_t>(pendingString_)].text = wb_.strings.add(text_);
                    pendingString_ = -1;
                }
                break;
            case rec::SHRFMLA: case rec::ARRAY: {
                Cursor c(r.data);
                SharedDef def;
                def.r1 = c.u16();
                def.r2 = c.u16();
                def.c1 = c.u8();
                def.c2 = c.u8();
                uint16_t cce;
                if (r.id == rec::SHRFMLA) {
                    c.u16();  // reserved byte and use count
                    cce = c.u16();
                } else {
                    c.u16();
                    c.u32();
                    cce = c.u16();
                }
                auto t = c.bytes(cce);
                if (!c.ok()) {
                    ok = fail(r, "token stream of " + std::to_string(cce) + " bytes runs past the record");
                    break;
                }
                def.tokens.assign(t.begin(), t.end());
                auto rest = r.data.subspan(c.pos());
                def.extra.assign(rest.begin(), rest.end());
                shared_.push_back(std::move(def));
                break;
            }
            case rec::ROW: {
                RowInfo ri;
                ri.row = readU16(d);
                uint16_t h = readU16(d + 6);
                ri.height = h & 0x7FFF;
                ri.heightFlags = h & 0x8000;
                uint16_t opt = readU16(d + 12), xfw = readU16(d + 14);
                ri.options = opt | (static_cast<uint32_t>(xfw) << 16);
                ri.xf = xfw & 0x0FFF;
                sh.rowInfos.push_back(ri);
                break;
            }
            case rec::COLINFO: {
                ColInfo ci;
                ci.first = readU16(d);
                ci.last = readU16(d + 2);
                ci.width = readU16(d + 4);
                ci.xf = readU16(d + 6);
                ci.options = readU16(d + 8);
                if (ci.first >= kMaxCols || ci.last < ci.first) break;  // nothing on the sheet
                if (ci.last >= kMaxCols) ci.last = kMaxCols - 1;
                sh.colInfos.push_back(ci);
                break;
            }
            case rec::DEFCOLWIDTH:
                sh.hasDefColWidth = true;
                sh.defColWidth = readU16(d);
                break;
            case rec::STANDARDWIDTH:
                sh.hasStandardWidth = true;
                sh.standardWidth = readU16(d);
                break;
            case rec::DEFAULTROWHEIGHT:
                sh.hasDefaultRowHeight = true;
                sh.defaultRowFlags = readU16(d);
                sh.defaultRowHeight = readU16(d + 2);
                break;
            case rec::MERGEDCELLS: {
                uint16_t n = readU16(d);
                if (static_cast<size_t>(n) * 8 + 2 > r.data.size()) {
                    ok = fail(r, "claims " + std::to_string(n) + " blocks in " + std::to_string(r.data.size()) + " bytes");
                    break;
                }
                for (uint16_t i = 0; i < n; ++i) {
                    const uint8_t* e = d + 2 + 8 * i;
                    Merge m;
                    m.r1 = readU16(e);
                    m.r2 = readU16(e + 2);
                    m.c1 = readU16(e + 4);
                    m.c2 = readU16(e + 6);
                    if (m.r1 > m.r2 || m.c1 > m.c2 || m.c2 >= kMaxCols) continue;
                    sh.merges.push_back(m);
                }
                break;
            }
            case rec::DIMENSIONS:
                if (r.data.size() >= 12 && dimsCells == 0) {
                    uint64_t rows = readU32(d + 4) > readU32(d) ? readU32(d + 4) - readU32(d) : 0;
                    uint64_t cols = readU16(d + 10) > readU16(d + 8) ? readU16(d + 10) - readU16(d + 8) : 0;
                    uint64_t bound = (limit > rr_.pos() ? limit - rr_.pos() : 0) / 10;
                    dimsCells = static_cast<size_t>(std::min<uint64_t>(rows * cols, bound));
                    sh.cells.reserve(dimsCells);
                    sh.cells.adviseLargePages();
                    // A bank has a ROW record (20 bytes) for every row: their
                    // table grown one at a time was copied as it doubled.
                    sh.rowInfos.reserve(sh.rowInfos.size() + static_cast<size_t>(std::min<uint64_t>(rows, bound / 2)));
                }
                break;
            case rec::WINDOW2: sh.window2.assign(r.data.begin(), r.data.end()); break;
            default: break;
        }
        if (!ok) {
            sh.cells.finishLoad();
            resolveShared(sh);
            return false;
        }
    }
    sh.cells.finishLoad();
    resolveShared(sh);
    // Writers store ROW and COLINFO records in order; sorting is for the rest.
    auto byRow = [](const RowInfo& a, const RowInfo& b) { return a.row < b.row; };
    if (!std::is_sorted(sh.rowInfos.begin(), sh.rowInfos.end(), byRow))
        std::stable_sort(sh.rowInfos.begin(), sh.rowInfos.end(), byRow);
    auto byFirst = [](const ColInfo& a, const ColInfo& b) { return a.first < b.first; };
    if (!std::is_sorted(sh.colInfos.begin(), sh.colInfos.end(), byFirst))
        std::stable_sort(sh.colInfos.begin(), sh.colInfos.end(), byFirst);
    return true;
}

bool Loader::sheets() {
    // Each sheet's records must end before the next sheet begins: shared or
    // nested offsets would otherwise read the same bytes again and again.
    std::vector<uint32_t> starts;
    for (const BoundSheet& bs : bound_) starts.push_back(bs.offset);
    std::sort(starts.begin(), starts.end());
    // The globals are read: the shared strings, most of a bank's bytes, are
    // in the pool now.
    releaseBefore(std::min<size_t>(rr_.pos(), stream_.size()));
    for (const BoundSheet& bs : bound_) {
        Sheet& sh = addSheet(wb_, bs.name);
        sh.visibility = bs.visibility;
        sh.type = bs.type;
        auto next = std::upper_bound(starts.begin(), starts.end(), bs.offset);
        if (next != starts.begin() && next - starts.begin() >= 2 && *(next - 2) == bs.offset)
            return failStream("sheets '" + bs.name + "' and another start at the same offset " +
                              std::to_string(bs.offset));
        // A later sheet's claimed offset may lie past the stream.
        size_t limit = next == starts.end() ? stream_.size() : std::min<size_t>(*next, stream_.size());
        if (!sheet(sh, bs, limit)) return false;
    }
    return true;
}

}  // namespace

constexpr uint16_t kFilePass = 0x002F;

LoadStatus readWorkbook(std::span<const uint8_t> stream, Workbook& wb, std::string* detail,
                        std::span<const uint8_t> mapping) {
    RecordReader first(stream);
    Record r;
    if (!first.next(r) || r.id != rec::BOF || r.data.size() < 4 || readU16(r.data.data()) != 0x0600 ||
        readU16(r.data.data() + 2) != 0x0005) {
        if (detail) *detail = "Workbook stream does not start with a BIFF8 workbook BOF";
        return LoadStatus::NotWorkbook;
    }
    // A FILEPASS record among the globals: every record after it is encrypted
    // with the password to open the file, and nothing can be read without it.
    for (RecordReader scan(stream); scan.next(r) && r.id != rec::EOF_;) {
        if (r.id == kFilePass) {
            if (detail) *detail = "the workbook is encrypted with a password (FILEPASS record)";
            return LoadStatus::Encrypted;
        }
    }
    clearWorkbook(wb);
    wb.fonts.clear();
    wb.xfs.clear();
    wb.styles.clear();
    Loader loader(stream, wb, mapping);
    bool ok = loader.globals() && loader.sheets();
    if (wb.activeSheet >= wb.sheets.size()) wb.activeSheet = 0;
    if (wb.fonts.empty()) wb.fonts.assign(5, Font{});
    if (!ok) {
        if (detail) *detail = loader.detail;
        return LoadStatus::BrokenMidway;
    }
    return LoadStatus::Ok;
}

}  // namespace tabulix::biff
