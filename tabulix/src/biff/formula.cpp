#include "biff/formula.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "io/cursor.h"
#include "io/utf.h"
#include "model/numfmt.h"
#include "model/workbook.h"

namespace tabulix::biff {

namespace {

struct FuncInfo {
    uint16_t index;
    int8_t argc;
    const char* name;
};

constexpr FuncInfo kFunctions[] = {
    {0, -1, "COUNT"},
    {1, -1, "IF"},
    {2, 1, "ISNA"},
    {3, 1, "ISERROR"},
    {4, -1, "SUM"},
    {5, -1, "AVERAGE"},
    {6, -1, "MIN"},
    {7, -1, "MAX"},
    {8, -1, "ROW"},
    {9, -1, "COLUMN"},
    {10, 0, "NA"},
    {11, -1, "NPV"},
    {12, -1, "STDEV"},
    {13, -1, "DOLLAR"},
    {14, -1, "FIXED"},
    {15, 1, "SIN"},
    {16, 1, "COS"},
    {17, 1, "TAN"},
    {18, 1, "ATAN"},
    {19, 0, "PI"},
    {20, 1, "SQRT"},
    {21, 1, "EXP"},
    {22, 1, "LN"},
    {23, 1, "LOG10"},
    {24, 1, "ABS"},
    {25, 1, "INT"},
    {26, 1, "SIGN"},
    {27, 2, "ROUND"},
    {28, -1, "LOOKUP"},
    {29, -1, "INDEX"},
    {30, 2, "REPT"},
    {31, 3, "MID"},
    {32, 1, "LEN"},
    {33, 1, "VALUE"},
    {34, 0, "TRUE"},
    {35, 0, "FALSE"},
    {36, -1, "AND"},
    {37, -1, "OR"},
    {38, 1, "NOT"},
    {39, 2, "MOD"},
    {40, 3, "DCOUNT"},
    {41, 3, "DSUM"},
    {42, 3, "DAVERAGE"},
    {43, 3, "DMIN"},
    {44, 3, "DMAX"},
    {45, 3, "DSTDEV"},
    {46, -1, "VAR"},
    {47, 3, "DVAR"},
    {48, 2, "TEXT"},
    {49, -1, "LINEST"},
    {50, -1, "TREND"},
    {51, -1, "LOGEST"},
    {52, -1, "GROWTH"},
    {56, -1, "PV"},
    {57, -1, "FV"},
    {58, -1, "NPER"},
    {59, -1, "PMT"},
    {60, -1, "RATE"},
    {61, 3, "MIRR"},
    {62, -1, "IRR"},
    {63, 0, "RAND"},
    {64, -1, "MATCH"},
    {65, 3, "DATE"},
    {66, 3, "TIME"},
    {67, 1, "DAY"},
    {68, 1, "MONTH"},
    {69, 1, "YEAR"},
    {70, -1, "WEEKDAY"},
    {71, 1, "HOUR"},
    {72, 1, "MINUTE"},
    {73, 1, "SECOND"},
    {74, 0, "NOW"},
    {75, 1, "AREAS"},
    {76, 1, "ROWS"},
    {77, 1, "COLUMNS"},
    {78, -1, "OFFSET"},
    {82, -1, "SEARCH"},
    {83, 1, "TRANSPOSE"},
    {86, 1, "TYPE"},
    {97, 2, "ATAN2"},
    {98, 1, "ASIN"},
    {99, 1, "ACOS"},
    {100, -1, "CHOOSE"},
    {101, -1, "HLOOKUP"},
    {102, -1, "VLOOKUP"},
    {105, 1, "ISREF"},
    {109, -1, "LOG"},
    {111, 1, "CHAR"},
    {112, 1, "LOWER"},
    {113, 1, "UPPER"},
    {114, 1, "PROPER"},
    {115, -1, "LEFT"},
    {116, -1, "RIGHT"},
    {117, 2, "EXACT"},
    {118, 1, "TRIM"},
    {119, 4, "REPLACE"},
    {120, -1, "SUBSTITUTE"},
    {121, 1, "CODE"},
    {124, -1, "FIND"},
    {125, -1, "CELL"},
    {126, 1, "ISERR"},
    {127, 1, "ISTEXT"},
    {128, 1, "ISNUMBER"},
    {129, 1, "ISBLANK"},
    {130, 1, "T"},
    {131, 1, "N"},
    {140, 1, "DATEVALUE"},
    {141, 1, "TIMEVALUE"},
    {142, 3, "SLN"},
    {143, 4, "SYD"},
    {144, -1, "DDB"},
    {148, -1, "INDIRECT"},
    {162, 1, "CLEAN"},
    {163, 1, "MDETERM"},
    {164, 1, "MINVERSE"},
    {165, 2, "MMULT"},
    {167, -1, "IPMT"},
    {168, -1, "PPMT"},
    {169, -1, "COUNTA"},
    {183, -1, "PRODUCT"},
    {184, 1, "FACT"},
    {189, 3, "DPRODUCT"},
    {190, 1, "ISNONTEXT"},
    {193, -1, "STDEVP"},
    {194, -1, "VARP"},
    {195, 3, "DSTDEVP"},
    {196, 3, "DVARP"},
    {197, -1, "TRUNC"},
    {198, 1, "ISLOGICAL"},
    {199, 3, "DCOUNTA"},
    {204, -1, "USDOLLAR"},
    {205, -1, "FINDB"},
    {206, -1, "SEARCHB"},
    {207, 4, "REPLACEB"},
    {208, -1, "LEFTB"},
    {209, -1, "RIGHTB"},
    {210, 3, "MIDB"},
    {211, 1, "LENB"},
    {212, 2, "ROUNDUP"},
    {213, 2, "ROUNDDOWN"},
    {214, 1, "ASC"},
    {215, 1, "DBCS"},
    {216, -1, "RANK"},
    {219, -1, "ADDRESS"},
    {220, -1, "DAYS360"},
    {221, 0, "TODAY"},
    {222, -1, "VDB"},
    {227, -1, "MEDIAN"},
    {228, -1, "SUMPRODUCT"},
    {229, 1, "SINH"},
    {230, 1, "COSH"},
    {231, 1, "TANH"},
    {232, 1, "ASINH"},
    {233, 1, "ACOSH"},
    {234, 1, "ATANH"},
    {235, 3, "DGET"},
    {244, 1, "INFO"},
    {247, -1, "DB"},
    {252, 2, "FREQUENCY"},
    {261, 1, "ERROR.TYPE"},
    {269, -1, "AVEDEV"},
    {270, -1, "BETADIST"},
    {271, 1, "GAMMALN"},
    {272, -1, "BETAINV"},
    {273, 4, "BINOMDIST"},
    {274, 2, "CHIDIST"},
    {275, 2, "CHIINV"},
    {276, 2, "COMBIN"},
    {277, 3, "CONFIDENCE"},
    {278, 3, "CRITBINOM"},
    {279, 1, "EVEN"},
    {280, 3, "EXPONDIST"},
    {281, 3, "FDIST"},
    {282, 3, "FINV"},
    {283, 1, "FISHER"},
    {284, 1, "FISHERINV"},
    {285, 2, "FLOOR"},
    {286, 4, "GAMMADIST"},
    {287, 3, "GAMMAINV"},
    {288, 2, "CEILING"},
    {289, 4, "HYPGEOMDIST"},
    {290, 3, "LOGNORMDIST"},
    {291, 3, "LOGINV"},
    {292, 3, "NEGBINOMDIST"},
    {293, 4, "NORMDIST"},
    {294, 1, "NORMSDIST"},
    {295, 3, "NORMINV"},
    {296, 1, "NORMSINV"},
    {297, 3, "STANDARDIZE"},
    {298, 1, "ODD"},
    {299, 2, "PERMUT"},
    {300, 3, "POISSON"},
    {301, 3, "TDIST"},
    {302, 4, "WEIBULL"},
    {303, 2, "SUMXMY2"},
    {304, 2, "SUMX2MY2"},
    {305, 2, "SUMX2PY2"},
    {306, 2, "CHITEST"},
    {307, 2, "CORREL"},
    {308, 2, "COVAR"},
    {309, 3, "FORECAST"},
    {310, 2, "FTEST"},
    {311, 2, "INTERCEPT"},
    {312, 2, "PEARSON"},
    {313, 2, "RSQ"},
    {314, 2, "STEYX"},
    {315, 2, "SLOPE"},
    {316, 4, "TTEST"},
    {317, -1, "PROB"},
    {318, -1, "DEVSQ"},
    {319, -1, "GEOMEAN"},
    {320, -1, "HARMEAN"},
    {321, -1, "SUMSQ"},
    {322, -1, "KURT"},
    {323, -1, "SKEW"},
    {324, -1, "ZTEST"},
    {325, 2, "LARGE"},
    {326, 2, "SMALL"},
    {327, 2, "QUARTILE"},
    {328, 2, "PERCENTILE"},
    {329, -1, "PERCENTRANK"},
    {330, -1, "MODE"},
    {331, 2, "TRIMMEAN"},
    {332, 2, "TINV"},
    {336, -1, "CONCATENATE"},
    {337, 2, "POWER"},
    {342, 1, "RADIANS"},
    {343, 1, "DEGREES"},
    {344, -1, "SUBTOTAL"},
    {345, -1, "SUMIF"},
    {346, 2, "COUNTIF"},
    {347, 1, "COUNTBLANK"},
    {350, 4, "ISPMT"},
    {351, 3, "DATEDIF"},
    {352, 1, "DATESTRING"},
    {353, 2, "NUMBERSTRING"},
    {354, -1, "ROMAN"},
    {358, -1, "GETPIVOTDATA"},
    {359, -1, "HYPERLINK"},
    {360, 1, "PHONETIC"},
    {361, -1, "AVERAGEA"},
    {362, -1, "MAXA"},
    {363, -1, "MINA"},
    {364, -1, "STDEVPA"},
    {365, -1, "VARPA"},
    {366, -1, "STDEVA"},
    {367, -1, "VARA"},
    {368, 1, "BAHTTEXT"},
};

const FuncInfo* findFunction(uint16_t index) {
    // The table is sorted by index.
    size_t lo = 0, hi = std::size(kFunctions);
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (kFunctions[mid].index < index) lo = mid + 1;
        else hi = mid;
    }
    return lo < std::size(kFunctions) && kFunctions[lo].index == index ? &kFunctions[lo] : nullptr;
}

uint8_t baseToken(uint8_t p) { return p >= 0x20 && p < 0x80 ? static_cast<uint8_t>(0x20 | (p & 0x1F)) : p; }

// Relative (shared-formula) coordinates made absolute for a base cell.
void relocate(uint16_t& rw, uint16_t& colraw, uint32_t baseCol, uint32_t baseRow) {
    if (colraw & 0x8000) rw = static_cast<uint16_t>(baseRow + static_cast<int16_t>(rw));
    if (colraw & 0x4000) {
        uint32_t c = (baseCol + static_cast<int8_t>(colraw & 0xFF)) & 0xFF;
        colraw = static_cast<uint16_t>((colraw & 0xC000) | c);
    } else {
        colraw = static_cast<uint16_t>((colraw & 0xC000) | (colraw & 0xFF));
    }
}

std::string sheetPrefix(const Workbook& wb, uint16_t ixti, bool& ok) {
    ok = true;
    if (ixti >= wb.externSheets.size()) {
        ok = false;
        return {};
    }
    const ExternSheet& x = wb.externSheets[ixti];
    const SupBook* sb = x.supbook < wb.supBooks.size() ? &wb.supBooks[x.supbook] : nullptr;
    if (x.firstSheet == 0xFFFE || x.firstSheet == 0xFFFF) {
        ok = false;
        return {};
    }
    auto nameOf = [&](uint16_t i) -> std::string {
        if (!sb || sb->internal) return i < wb.sheets.size() ? wb.sheets[i].name : std::string();
        return i < sb->sheetNames.size() ? sb->sheetNames[i] : std::string();
    };
    std::string first = nameOf(x.firstSheet);
    std::string last = nameOf(x.lastSheet);
    if (first.empty()) {
        ok = false;
        return {};
    }
    std::string book;
    if (sb && !sb->internal && !sb->url.empty()) book = "[" + sb->url + "]";
    std::string inner = book + first;
    if (x.lastSheet != x.firstSheet && !last.empty()) inner += ":" + last;
    return quoteSheetName(inner) + "!";
}

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

bool readXlString(Cursor& c, std::string& out) {
    uint32_t cch = c.u16();
    uint8_t flags = c.u8();
    size_t bytes = (flags & 1) ? 2 * static_cast<size_t>(cch) : cch;
    auto b = c.bytes(bytes);
    if (!c.ok()) return false;
    if (flags & 1) appendUtf16le(out, b.data(), cch);
    else appendLatin1(out, b.data(), cch);
    return true;
}

bool arrayConstant(Cursor& ex, std::string& out) {
    uint32_t cols = ex.u8() + 1u;
    uint32_t rows = ex.u16() + 1u;
    if (!ex.ok()) return false;
    out = "{";
    for (uint32_t r = 0; r < rows; ++r) {
        if (r) out += ';';
        for (uint32_t col = 0; col < cols; ++col) {
            if (col) out += ',';
            uint8_t type = ex.u8();
            switch (type) {
                case 0x00: ex.skip(8); break;
                case 0x01: out += numberText(ex.f64()); break;
                case 0x02: {
                    std::string s;
                    if (!readXlString(ex, s)) return false;
                    appendQuoted(out, s);
                    break;
                }
                case 0x04: out += ex.u8() ? "TRUE" : "FALSE"; ex.skip(7); break;
                case 0x10: out += errorText(ex.u8()); ex.skip(7); break;
                default: return false;
            }
            if (!ex.ok()) return false;
        }
    }
    out += '}';
    return true;
}

}  // namespace

const char* functionName(uint16_t index) {
    const FuncInfo* f = findFunction(index);
    return f ? f->name : "";
}

int functionArgCount(uint16_t index) {
    const FuncInfo* f = findFunction(index);
    return f ? f->argc : -1;
}

std::string quoteSheetName(const std::string& name) {
    bool need = name.empty();
    for (size_t i = 0; i < name.size() && !need; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) continue;  // letters of other scripts need no quotes
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9') || c == '.';
        if (!plain) need = true;
    }
    if (!need) {
        unsigned char c0 = static_cast<unsigned char>(name[0]);
        if ((c0 >= '0' && c0 <= '9') || c0 == '.') need = true;
        // Names that read as a cell reference (A1, IV65536, R1C1) must be quoted too.
        size_t i = 0;
        while (i < name.size() && ((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= 'a' && name[i] <= 'z'))) ++i;
        size_t letters = i;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
        if (letters > 0 && letters <= 3 && i == name.size() && i > letters) need = true;
        // R1C1-style references: R, C, RC, R1, C2, R1C2 ...
        size_t k = 0;
        if (k < name.size() && (name[k] == 'R' || name[k] == 'r')) {
            ++k;
            while (k < name.size() && name[k] >= '0' && name[k] <= '9') ++k;
        }
        if (k < name.size() && (name[k] == 'C' || name[k] == 'c')) {
            ++k;
            while (k < name.size() && name[k] >= '0' && name[k] <= '9') ++k;
        }
        if (k == name.size()) need = true;
    }
    if (!need) return name;
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

size_t tokenLength(std::span<const uint8_t> t, size_t pos) {
    if (pos >= t.size()) return 0;
    uint8_t p = t[pos];
    size_t rest = t.size() - pos;
    size_t n = 0;
    switch (baseToken(p)) {
        case 0x01: case 0x02: n = 5; break;
        case 0x17: {
            if (rest < 3) return 0;
            size_t cch = t[pos + 1];
            n = 3 + ((t[pos + 2] & 1) ? 2 * cch : cch);
            break;
        }
        case 0x19: {
            if (rest < 4) return 0;
            n = 4;
            if (t[pos + 1] & 0x04) n += (static_cast<size_t>(readU16(&t[pos + 2])) + 1) * 2;
            break;
        }
        case 0x1C: case 0x1D: n = 2; break;
        case 0x1E: n = 3; break;
        case 0x1F: n = 9; break;
        case 0x20: n = 8; break;
        case 0x21: n = 3; break;
        case 0x22: n = 4; break;
        case 0x23: n = 5; break;
        case 0x24: case 0x2A: case 0x2C: n = 5; break;
        case 0x25: case 0x2B: case 0x2D: n = 9; break;
        case 0x26: case 0x27: case 0x28: n = 7; break;
        case 0x29: case 0x2E: case 0x2F: n = 3; break;
        case 0x39: case 0x3A: case 0x3C: n = 7; break;
        case 0x3B: case 0x3D: n = 11; break;
        default:
            if (p >= 0x03 && p <= 0x16) n = 1;
            break;
    }
    return n <= rest ? n : 0;
}

bool expandSharedTokens(std::span<const uint8_t> tokens, uint32_t col, uint32_t row, std::vector<uint8_t>& out) {
    out.assign(tokens.begin(), tokens.end());
    size_t pos = 0;
    while (pos < out.size()) {
        size_t len = tokenLength(out, pos);
        if (len == 0) return false;
        uint8_t p = out[pos];
        uint8_t b = baseToken(p);
        uint8_t* d = out.data() + pos + 1;
        auto fix = [&](uint8_t* rwp, uint8_t* colp) {
            uint16_t rw = readU16(rwp), cl = readU16(colp);
            relocate(rw, cl, col, row);
            rwp[0] = static_cast<uint8_t>(rw);
            rwp[1] = static_cast<uint8_t>(rw >> 8);
            colp[0] = static_cast<uint8_t>(cl);
            colp[1] = static_cast<uint8_t>(cl >> 8);
        };
        if (b == 0x2C) {  // tRefN -> tRef
            fix(d, d + 2);
            out[pos] = static_cast<uint8_t>(p - 0x08);
        } else if (b == 0x2D) {  // tAreaN -> tArea
            fix(d, d + 4);
            fix(d + 2, d + 6);
            out[pos] = static_cast<uint8_t>(p - 0x08);
        } else if (b == 0x3A) {  // 3-D references hold offsets inside shared formulas
            fix(d + 2, d + 4);
        } else if (b == 0x3B) {
            fix(d + 2, d + 6);
            fix(d + 4, d + 8);
        }
        pos += len;
    }
    return true;
}

namespace {

// The operands of a formula being rendered, kept as one text: in reverse
// Polish order an operator takes the operands pushed last, which are the
// tail of the text, so each step inserts its operator or call text where an
// operand starts instead of joining separate strings. Operand i runs from
// starts[i] to the next start (the last one to the end).
class OperandText {
public:
    explicit OperandText(std::string& out) : out_(out) {}
    size_t size() const { return size_; }
    // Starts a new operand; its text is what is appended to out next.
    std::string& push() {
        // Formulas rarely stack more than a few operands: those fit here,
        // deeper ones move to the heap.
        if (more_.empty() && size_ < std::size(inline_)) {
            inline_[size_] = static_cast<uint32_t>(out_.size());
        } else {
            if (more_.empty()) more_.assign(inline_, inline_ + size_);
            more_.push_back(static_cast<uint32_t>(out_.size()));
        }
        ++size_;
        return out_;
    }
    void push(std::string_view s) { push().append(s); }
    size_t start(size_t i) const { return more_.empty() ? inline_[i] : more_[i]; }
    // The last n operands become one, which starts where the first of them did.
    void join(size_t n) {
        size_ -= n - 1;
        if (!more_.empty()) more_.resize(size_);
    }

private:
    std::string& out_;
    uint32_t inline_[16];
    std::vector<uint32_t> more_;  // every start once the stack outgrew inline_
    size_t size_ = 0;
};

// Column letters of col (A, Z, AA, XFD) written backwards from end; returns their start.
char* putColName(char* end, uint32_t col) {
    char* p = end;
    uint32_t c = col + 1;
    while (c > 0) {
        *--p = static_cast<char>('A' + (c - 1) % 26);
        c = (c - 1) / 26;
    }
    return p;
}

void appendColName(std::string& out, uint32_t col) {
    char buf[8];
    char* e = buf + sizeof buf;
    char* p = putColName(e, col);
    out.append(p, static_cast<size_t>(e - p));
}

void appendNumber(std::string& out, uint32_t v) {
    char buf[12];
    out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

// A reference is built whole and appended once: they are most of a formula's
// tokens, and each append of a piece costs as much as the piece.
void appendCellRef(std::string& out, uint32_t row, uint32_t col, bool rowRel, bool colRel) {
    char buf[32];
    char* w = buf + 8;
    char* p = col < 26 ? w - 1 : putColName(w, col);
    if (col < 26) *p = static_cast<char>('A' + col);
    if (!colRel) *--p = '$';
    if (!rowRel) *w++ = '$';
    w = std::to_chars(w, buf + sizeof buf, row + 1).ptr;
    out.append(p, static_cast<size_t>(w - p));
}

void appendAreaRef(std::string& out, uint32_t r1, uint32_t r2, uint16_t c1raw, uint16_t c2raw) {
    bool r1Rel = c1raw & 0x8000, c1Rel = c1raw & 0x4000, r2Rel = c2raw & 0x8000, c2Rel = c2raw & 0x4000;
    uint32_t c1 = c1raw & 0x3FFF, c2 = c2raw & 0x3FFF;
    if (r1 == 0 && r2 == 0xFFFF) {  // whole columns
        if (!c1Rel) out += '$';
        appendColName(out, c1);
        out += ':';
        if (!c2Rel) out += '$';
        appendColName(out, c2);
        return;
    }
    if (c1 == 0 && c2 == 0xFF) {  // whole rows
        if (!r1Rel) out += '$';
        appendNumber(out, r1 + 1);
        out += ':';
        if (!r2Rel) out += '$';
        appendNumber(out, r2 + 1);
        return;
    }
    appendCellRef(out, r1, c1, r1Rel, c1Rel);
    out += ':';
    appendCellRef(out, r2, c2, r2Rel, c2Rel);
}

// Puts s into out at `at`, moving the rest along: the general insert also
// handles text from inside out itself, which operators and names never are.
void insertAt(std::string& out, size_t at, std::string_view s) {
    const size_t old = out.size();
    out.append(s);  // room, mostly overwritten by the move
    char* p = out.data();
    std::memmove(p + at + s.size(), p + at, old - at);
    std::memcpy(p + at, s.data(), s.size());
}

// The call's "name(" in front of operand `first` and a comma in front of each
// later one, every byte of the arguments moved once: operand first + i moves
// on by the name, the bracket and the i commas before it.
void spreadCall(std::string& out, const OperandText& st, size_t first, std::string_view name) {
    const size_t last = st.size() - 1, old = out.size();
    out.append(name.size() + 1 + (last - first), ',');
    char* p = out.data();
    size_t end = old;
    for (size_t i = last; i > first; --i) {
        const size_t from = st.start(i), by = name.size() + 1 + (i - first);
        std::memmove(p + from + by, p + from, end - from);
        p[from + by - 1] = ',';
        end = from;
    }
    const size_t from = st.start(first);
    std::memmove(p + from + name.size() + 1, p + from, end - from);
    std::memcpy(p + from, name.data(), name.size());
    p[from + name.size()] = '(';
}

// The text of a reference token (tRef, tRefN, tArea, tAreaN and their
// classes) at t for the cell (col, row).
void appendReference(std::string& out, const uint8_t* t, uint32_t col, uint32_t row) {
    const uint8_t b = baseToken(t[0]);
    const uint8_t* d = t + 1;
    if (b == 0x24 || b == 0x2C) {
        uint16_t rw = readU16(d), cl = readU16(d + 2);
        if (b == 0x2C) relocate(rw, cl, col, row);
        appendCellRef(out, rw, cl & 0x3FFF, cl & 0x8000, cl & 0x4000);
        return;
    }
    uint16_t r1 = readU16(d), r2 = readU16(d + 2), c1 = readU16(d + 4), c2 = readU16(d + 6);
    if (b == 0x2D) {
        relocate(r1, c1, col, row);
        relocate(r2, c2, col, row);
    }
    appendAreaRef(out, r1, r2, c1, c2);
}

// A formula's text with a hole where each of its references goes: the
// cells of a column mostly hold one formula over and over with other cell
// references, and everything else in its text follows from the token bytes
// that are not the references' rows and columns. Formulas that name a
// sheet, a defined name or an array constant also depend on the workbook
// and get no shape.
// A hole is kHole and then the reference's number plus kFirstHole, both
// ASCII: a code-page conversion leaves them as they are, so the converted
// shape is the shape of the converted text.
constexpr char kHole = '\x01';
constexpr uint8_t kFirstHole = 0x20;
// Longer formulas are rare and get no shape; this also bounds the text of
// a shape, and the number of its references (five bytes each) to a byte.
constexpr size_t kMaxShapeTokens = 256;
static_assert(kFirstHole + kMaxShapeTokens / 5 < 0x80);

struct Shape {
    std::vector<uint32_t> holes;  // token offset of reference i
    std::string text;             // the text, kHole and i where reference i goes
    std::string key;              // the tokens, the references' rows and columns zeroed
    std::string mask;             // 0xFF where a token byte must equal key, 0 elsewhere
    bool cacheable = true;        // false once a token turns out to depend on the workbook
    std::string converted;        // text after convertedBy, made on the first call that asks
    TextConvert convertedBy = nullptr;

    bool fits(std::span<const uint8_t> tokens) const {
        if (tokens.size() != key.size() || key.empty()) return false;
        const size_t n = tokens.size();
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t t, m, k;
            std::memcpy(&t, tokens.data() + i, 8);
            std::memcpy(&m, mask.data() + i, 8);
            std::memcpy(&k, key.data() + i, 8);
            if ((t & m) != k) return false;
        }
        for (; i < n; ++i)
            if ((tokens[i] & static_cast<uint8_t>(mask[i])) != static_cast<uint8_t>(key[i])) return false;
        return true;
    }

    // Keyed on tokens once their text was made with holes.
    void keep(std::span<const uint8_t> tokens) {
        key.assign(tokens.begin(), tokens.end());
        mask.assign(tokens.size(), '\xFF');
        for (uint32_t at : holes) {
            const size_t payload = baseToken(tokens[at]) == 0x24 || baseToken(tokens[at]) == 0x2C ? 4 : 8;
            for (size_t k = 1; k <= payload; ++k) key[at + k] = mask[at + k] = 0;
        }
    }

    // The text for a formula that fits the shape, at the cell (col, row),
    // converted when convert is given.
    void fill(std::span<const uint8_t> tokens, uint32_t col, uint32_t row, std::string& out, TextConvert convert) {
        if (convert && convertedBy != convert) {
            converted = text;
            convert(converted);
            convertedBy = convert;
        }
        const std::string& from = convert ? converted : text;
        const char* p = from.data();
        const char* end = p + from.size();
        while (p < end) {
            const char* h = static_cast<const char*>(std::memchr(p, kHole, static_cast<size_t>(end - p)));
            if (!h) {
                out.append(p, static_cast<size_t>(end - p));
                return;
            }
            out.append(p, static_cast<size_t>(h - p));
            appendReference(out, tokens.data() + holes[static_cast<uint8_t>(h[1]) - kFirstHole], col, row);
            p = h + 2;
        }
    }
};

// Appends the formula's text to out; false when the tokens cannot be read,
// with out then holding whatever was appended so far. With a shape, the
// references are left as holes in the text and listed in the shape; a token
// that depends on the workbook stops it there, with shape->cacheable false.
bool appendFormula(const Workbook& wb, std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
                   uint32_t col, uint32_t row, std::string& out, Shape* shape = nullptr) {
    OperandText st(out);
    Cursor ex(extra);
    std::string scratch;
    size_t pos = 0;
    while (pos < tokens.size()) {
        size_t len = tokenLength(tokens, pos);
        if (len == 0) return false;
        uint8_t p = tokens[pos];
        uint8_t b = baseToken(p);
        const uint8_t* d = tokens.data() + pos + 1;
        const size_t at = pos;
        pos += len;
        if (shape && (b == 0x20 || b == 0x23 || b == 0x39 || (b >= 0x3A && b <= 0x3D))) {
            shape->cacheable = false;
            return false;
        }
        if (p >= 0x03 && p <= 0x11) {
            static constexpr std::string_view ops[] = {"+", "-", "*", "/", "^", "&", "<", "<=",
                                                       "=", ">=", ">", "<>", " ", ",", ":"};
            if (st.size() < 2) return false;
            const std::string_view op = ops[p - 0x03];
            insertAt(out, st.start(st.size() - 1), op);
            st.join(2);
            continue;
        }
        switch (b) {
            case 0x12: case 0x13:
                if (st.size() == 0) return false;
                insertAt(out, st.start(st.size() - 1), b == 0x12 ? "+" : "-");
                break;
            case 0x14:
                if (st.size() == 0) return false;
                out += '%';
                break;
            case 0x15:
                if (st.size() == 0) return false;
                insertAt(out, st.start(st.size() - 1), "(");
                out += ')';
                break;
            case 0x16: st.push(); break;
            case 0x17: {
                // Converted straight into the text; only a string that holds
                // a quote goes round again to have it doubled.
                std::string& t = st.push();
                const size_t open = t.size();
                size_t cch = d[0];
                t += '"';
                if (d[1] & 1) appendUtf16le(t, d + 2, cch);
                else appendLatin1(t, d + 2, cch);
                if (shape && t.find(kHole, open + 1) != std::string::npos) {
                    shape->cacheable = false;
                    return false;
                }
                if (t.find('"', open + 1) != std::string::npos) {
                    scratch.assign(t, open + 1);
                    t.resize(open);
                    appendQuoted(t, scratch);
                } else {
                    t += '"';
                }
                break;
            }
            case 0x19:
                if (d[0] & 0x10) {  // SUM with one argument
                    if (st.size() == 0) return false;
                    insertAt(out, st.start(st.size() - 1), "SUM(");
                    out += ')';
                }
                break;
            case 0x1C: st.push(errorText(d[0])); break;
            case 0x1D: st.push(d[0] ? "TRUE" : "FALSE"); break;
            case 0x1E: appendNumber(st.push(), readU16(d)); break;
            case 0x1F: {
                Cursor c(d, 8);
                st.push(numberText(c.f64()));
                break;
            }
            case 0x20: {
                scratch.clear();
                if (!arrayConstant(ex, scratch)) return false;
                st.push(scratch);
                break;
            }
            case 0x21: case 0x22: {
                uint16_t idx;
                int argc;
                if (b == 0x21) {
                    idx = readU16(d);
                    argc = functionArgCount(idx);
                    if (argc < 0) return false;
                } else {
                    argc = d[0] & 0x7F;
                    idx = readU16(d + 1) & 0x7FFF;
                }
                size_t n = static_cast<size_t>(argc);
                if (st.size() < n) return false;
                size_t first = st.size() - n;
                // The call's text goes in front of its first argument; a
                // user-defined function's name is that first argument.
                const char* name = "";
                if (idx == 255) {
                    if (argc < 1) return false;
                } else {
                    name = functionName(idx);
                    if (!*name) return false;
                }
                size_t args = idx == 255 ? first + 1 : first;
                if (args == st.size()) {
                    if (n == 0) st.push();
                    out += name;
                    out += "()";
                } else {
                    spreadCall(out, st, args, name);
                    out += ')';
                }
                if (n > 0) st.join(n);
                break;
            }
            case 0x23: {
                uint16_t idx = readU16(d);
                if (idx == 0 || idx > wb.names.size()) st.push("#NAME?");
                else st.push(wb.names[idx - 1].name);
                break;
            }
            case 0x39: {
                uint16_t ixti = readU16(d), iname = readU16(d + 2);
                const ExternSheet* x = ixti < wb.externSheets.size() ? &wb.externSheets[ixti] : nullptr;
                const SupBook* sb = x && x->supbook < wb.supBooks.size() ? &wb.supBooks[x->supbook] : nullptr;
                if (sb && sb->internal && iname >= 1 && iname <= wb.names.size())
                    st.push(wb.names[iname - 1].name);
                else if (sb && !sb->internal && iname >= 1 && iname <= sb->externNames.size())
                    st.push(sb->externNames[iname - 1]);
                else
                    st.push("#NAME?");
                break;
            }
            case 0x24: case 0x2C: case 0x25: case 0x2D: {
                std::string& t = st.push();
                if (!shape) {
                    appendReference(t, tokens.data() + at, col, row);
                    break;
                }
                t += kHole;
                t += static_cast<char>(kFirstHole + shape->holes.size());
                shape->holes.push_back(static_cast<uint32_t>(at));
                break;
            }
            case 0x2A: case 0x2B: st.push("#REF!"); break;
            case 0x3A: case 0x3B: case 0x3C: case 0x3D: {
                bool ok;
                std::string prefix = sheetPrefix(wb, readU16(d), ok);
                std::string& t = st.push();
                t += prefix;
                if (!ok || b >= 0x3C) {
                    t += "#REF!";
                    break;
                }
                if (b == 0x3A) {
                    uint16_t cl = readU16(d + 4);
                    appendCellRef(t, readU16(d + 2), cl & 0x3FFF, cl & 0x8000, cl & 0x4000);
                } else {
                    appendAreaRef(t, readU16(d + 2), readU16(d + 4), readU16(d + 6), readU16(d + 8));
                }
                break;
            }
            case 0x26: case 0x27: case 0x28: case 0x29: case 0x2E: case 0x2F:
                break;  // evaluation hints; the operands follow as ordinary tokens
            default:
                return false;
        }
    }
    return st.size() == 1;
}

}  // namespace

std::string formulaToText(const Workbook& wb, std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
                          uint32_t col, uint32_t row) {
    std::string out;
    out.reserve(64);
    if (!appendFormula(wb, tokens, extra, col, row, out)) return "#FORMULA?";
    return out;
}

void appendFormulaText(const Workbook& wb, std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
                       uint32_t col, uint32_t row, std::string& out, TextConvert convert) {
    // The shapes met last, a few per thread: one slot per token count and
    // first and last byte, which a column's copies of a formula share.
    constexpr size_t kSlots = 16;
    struct Shapes {
        Shape kept[kSlots];
        Shape fresh;  // the one being made, which takes a slot's place when done
    };
    static thread_local Shapes shapes;  // one thread-local look-up per formula
    Shape& fresh = shapes.fresh;
    size_t start = out.size();
    if (!tokens.empty() && tokens.size() <= kMaxShapeTokens) {
        Shape& slot = shapes.kept[(tokens.size() * 7 + tokens.front() * 3 + tokens.back()) % kSlots];
        if (slot.fits(tokens)) {
            slot.fill(tokens, col, row, out, convert);
            return;
        }
        fresh.holes.clear();
        fresh.text.clear();
        fresh.cacheable = true;
        fresh.convertedBy = nullptr;
        bool ok = appendFormula(wb, tokens, extra, col, row, fresh.text, &fresh);
        if (ok) {
            fresh.keep(tokens);
            std::swap(slot, fresh);
            slot.fill(tokens, col, row, out, convert);
            return;
        }
        if (fresh.cacheable) {  // the tokens cannot be read, with holes or without
            out += "#FORMULA?";
            return;
        }
    }
    if (!convert) {
        if (!appendFormula(wb, tokens, extra, col, row, out)) {
            out.resize(start);
            out += "#FORMULA?";
        }
        return;
    }
    std::string text;
    if (!appendFormula(wb, tokens, extra, col, row, text)) text = "#FORMULA?";
    convert(text);
    out += text;
}

}  // namespace tabulix::biff
