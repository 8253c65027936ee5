#include "model/workbook.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "biff/formula.h"
#include "io/release.h"
#include "model/numfmt.h"

namespace tabulix {

// ---- StringPool -------------------------------------------------------------

void StringPool::adviseLargePages() const {
    tabulix::adviseLargePages(data_.data(), data_.capacity());
    tabulix::adviseLargePages(offsets_.data(), offsets_.capacity() * sizeof(uint32_t));
}

uint32_t StringPool::add(std::string_view utf8) {
    offsets_.push_back(static_cast<uint32_t>(data_.size()));
    data_.append(utf8);
    return static_cast<uint32_t>(offsets_.size() - 1);
}

uint64_t StringPool::Stamp::next() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

void StringPool::clear() {
    stamp_.value = Stamp::next();
    data_.clear();
    data_.shrink_to_fit();
    offsets_.clear();
    offsets_.shrink_to_fit();
}

void StringPool::reserve(size_t strings, size_t bytes) {
    offsets_.reserve(offsets_.size() + strings);
    data_.reserve(data_.size() + bytes);
}


// ---- CellStore --------------------------------------------------------------

namespace {
struct KeyLess {
    bool operator()(const Cell& c, uint32_t k) const { return c.key < k; }
    bool operator()(uint32_t k, const Cell& c) const { return k < c.key; }
    bool operator()(const Cell& a, const Cell& b) const { return a.key < b.key; }
};

template <class V>
auto findIn(V& v, uint32_t key) -> decltype(v.data()) {
    auto it = std::lower_bound(v.begin(), v.end(), key, KeyLess{});
    if (it != v.end() && it->key == key) return &*it;
    return nullptr;
}

// Readers mostly walk the grid in order, so a lookup first tries where the last
// one landed (hint) and the entry after it; a key between the two is known to be
// missing without a search. Any hint works on any sorted, unique v: it is only
// a guess, checked against the keys. keyOf gives an entry's key.
template <class V, class Key, class KeyOf>
auto findNear(V& v, Key key, size_t& hint, KeyOf keyOf) -> decltype(v.data()) {
    const size_t n = v.size();
    const size_t h = hint;
    if (h < n) {
        const Key at = keyOf(v[h]);
        if (at == key) return &v[h];
        if (at < key) {
            if (h + 1 == n) return nullptr;
            const Key next = keyOf(v[h + 1]);
            if (next > key) return nullptr;
            if (next == key) {
                hint = h + 1;
                return &v[h + 1];
            }
        }
    }
    auto it = std::lower_bound(v.begin(), v.end(), key,
                               [&](const auto& e, Key k) { return keyOf(e) < k; });
    hint = static_cast<size_t>(it - v.begin());
    if (it != v.end() && keyOf(*it) == key) return &*it;
    return nullptr;
}

struct CellKey {
    uint32_t operator()(const Cell& c) const { return c.key; }
};
struct WideKey {
    template <class W>
    uint64_t operator()(const W& w) const { return w.key; }
};
}  // namespace

const Cell* CellStore::find(uint32_t col, uint32_t row) const {
    if (col >= kMaxCols || row >= kMaxRows) {
        if (farUnsorted_) sortFar();
        if (col < kMaxCols) return findNear(farRows_, Cell::makeKey(col, row), farHint_, CellKey{});
        const WideCell* w = findNear(farWide_, uint64_t(row) << 14 | col, wideHint_, WideKey{});
        return w ? &w->cell : nullptr;
    }
    const uint32_t key = Cell::makeKey(col, row);
    if (const Cell* c = findNear(cells_, key, hint_, CellKey{})) return c;
    return findIn(side_, key);
}

Cell* CellStore::find(uint32_t col, uint32_t row) {
    return const_cast<Cell*>(static_cast<const CellStore*>(this)->find(col, row));
}

Cell& CellStore::upsert(uint32_t col, uint32_t row) {
    uint32_t key = Cell::makeKey(col, row);
    if (side_.empty() && (cells_.empty() || cells_.back().key < key)) {
        Cell c;
        c.key = key;
        cells_.push_back(c);
        return cells_.back();
    }
    if (Cell* c = findIn(cells_, key)) return *c;
    auto it = std::lower_bound(side_.begin(), side_.end(), key, KeyLess{});
    if (it != side_.end() && it->key == key) return *it;
    Cell c;
    c.key = key;
    it = side_.insert(it, c);
    if (side_.size() > 1024 && side_.size() * 8 > cells_.size()) {
        flush();
        return *findIn(cells_, key);
    }
    return *it;
}

void CellStore::flush() const {
    if (side_.empty()) return;
    size_t mid = cells_.size();
    cells_.insert(cells_.end(), side_.begin(), side_.end());
    std::inplace_merge(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(mid), cells_.end(), KeyLess{});
    side_.clear();
}

void CellStore::finishLoad() {
    sortFar();
    if (!unsorted_) return;
    std::stable_sort(cells_.begin(), cells_.end(), KeyLess{});
    // Equal keys: the record read last wins.
    size_t out = 0;
    for (size_t i = 0; i < cells_.size(); ++i) {
        if (i + 1 < cells_.size() && cells_[i + 1].key == cells_[i].key) continue;
        cells_[out++] = cells_[i];
    }
    cells_.resize(out);
    unsorted_ = false;
}

void CellStore::putFar(uint32_t col, uint32_t row, const Cell& c) {
    if (col >= kXlsxCols || row >= kXlsxRows) return;
    if (col < kMaxCols) {
        const uint32_t key = Cell::makeKey(col, row);
        if (!farRows_.empty() && farRows_.back().key >= key) farUnsorted_ = true;
        farRows_.push_back(c);
        farRows_.back().key = key;
        return;
    }
    const uint64_t key = uint64_t(row) << 14 | col;
    if (!farWide_.empty() && farWide_.back().key >= key) farUnsorted_ = true;
    farWide_.push_back({key, c});
}

namespace {
// Sorts by key; of the entries put at one place, the one put last stays.
template <class T, class Key>
void sortKeepingLast(std::vector<T>& v, Key key) {
    std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    size_t out = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i + 1 < v.size() && key(v[i + 1]) == key(v[i])) continue;
        v[out++] = v[i];
    }
    v.resize(out);
}
}  // namespace

void CellStore::sortFar() const {
    if (!farUnsorted_) return;
    sortKeepingLast(farRows_, [](const Cell& c) { return c.key; });
    sortKeepingLast(farWide_, [](const WideCell& w) { return w.key; });
    farUnsorted_ = false;
}

void CellStore::adviseLargePages() const {
    tabulix::adviseLargePages(cells_.data(), cells_.capacity() * sizeof(Cell));
    tabulix::adviseLargePages(farRows_.data(), farRows_.capacity() * sizeof(Cell));
}

void CellStore::clear() {
    cells_.clear();
    side_.clear();
    farRows_.clear();
    farRows_.shrink_to_fit();
    farWide_.clear();
    farWide_.shrink_to_fit();
    farUnsorted_ = false;
    unsorted_ = false;
}

size_t CellStore::size() const { return cells_.size() + side_.size(); }


// ---- defaults -----------------------------------------------------------------

const std::array<uint32_t, 56>& defaultPalette() {
    static const std::array<uint32_t, 56> p = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
    return p;
}

void resetStyles(Workbook& wb) {
    wb.fonts.assign(5, Font{});
    wb.fontIndex.clear();
    wb.formats.clear();
    wb.xfs.clear();
    wb.xfIndex.clear();
    Xf normal;
    normal.protection = 0xFFF5;  // locked, style XF, no parent
    wb.xfs.push_back(normal);
    for (int i = 1; i < 15; ++i) {
        Xf s = normal;
        s.usedAttributes = 0xF4;
        wb.xfs.push_back(s);
    }
    Xf cell;
    cell.protection = 0x0001;
    wb.xfs.push_back(cell);
    wb.palette = defaultPalette();
    wb.paletteCustom = false;
    wb.styles.clear();
    wb.styles.push_back({0x00, 0x80, 0x00, 0xFF});  // built-in Normal on XF 0
}

void clearWorkbook(Workbook& wb) {
    wb.sheets.clear();
    wb.activeSheet = 0;
    wb.date1904 = false;
    wb.codepage = 1200;
    wb.window1.clear();
    wb.externSheets.clear();
    wb.supBooks.clear();
    wb.names.clear();
    wb.strings.clear();
    resetStyles(wb);
}

void initNewWorkbook(Workbook& wb) {
    clearWorkbook(wb);
    addSheet(wb, "Sheet1");
}

// ---- lookups -------------------------------------------------------------------

const Font& fontAt(const Workbook& wb, uint16_t fontIndex) {
    static const Font fallback;
    if (fontIndex < wb.fonts.size() && fontIndex != 4) return wb.fonts[fontIndex];
    return wb.fonts.empty() ? fallback : wb.fonts[0];
}

const Xf& xfAt(const Workbook& wb, uint16_t xfIndex) {
    static const Xf fallback;
    if (xfIndex < wb.xfs.size()) return wb.xfs[xfIndex];
    if (wb.xfs.size() > 15) return wb.xfs[15];
    return fallback;
}

std::string formatCode(const Workbook& wb, uint16_t formatIndex) {
    auto it = wb.formats.find(formatIndex);
    if (it != wb.formats.end()) return it->second;
    return std::string(builtinFormatCode(formatIndex));
}

bool isDateFormatIndex(const Workbook& wb, uint16_t f) {
    if ((f >= 14 && f <= 22) || (f >= 45 && f <= 47)) return true;
    // Other writers put any format into the first two custom slots, so they
    // count only when their code really is a date or time format.
    if (f == 164 || f == 165) {
        auto it = wb.formats.find(f);
        std::string_view code = it != wb.formats.end() ? std::string_view(it->second) : builtinFormatCode(f);
        const Workbook::DateSlot& slot = wb.dateSlots[f - 164];
        if (slot.known && slot.code == code) return slot.date;
        return isDateTimeFormat(code);
    }
    return false;
}

void noteDateSlots(Workbook& wb) {
    for (uint16_t f : {uint16_t{164}, uint16_t{165}}) {
        Workbook::DateSlot& slot = wb.dateSlots[f - 164];
        auto it = wb.formats.find(f);
        slot.code = it != wb.formats.end() ? std::string_view(it->second) : builtinFormatCode(f);
        slot.date = isDateTimeFormat(slot.code);
        slot.known = true;
    }
}

uint32_t colorRgb(const Workbook& wb, uint16_t colorIndex) {
    static const uint32_t fixed[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                      0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    if (colorIndex < 8) return fixed[colorIndex];
    if (colorIndex < 64) return wb.palette[colorIndex - 8];
    return 0;
}

const Cell* cellAt(const Sheet& sh, uint32_t col, uint32_t row) { return sh.cells.find(col, row); }

uint16_t cellXf(const Sheet& sh, uint32_t col, uint32_t row) {
    const Cell* c = sh.cells.find(col, row);
    return c ? c->xf : 15;
}

std::string_view cellString(const Workbook& wb, const Cell& c) {
    return c.kind == CellKind::Text ? wb.strings.get(c.ref) : std::string_view{};
}

std::string errorText(uint8_t code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        default: return "#N/A";
    }
}

namespace {
void appendFormulaOf(const Workbook& wb, const Sheet& sh, const Formula& f, uint32_t col, uint32_t row,
                     std::string& out, biff::TextConvert convert = nullptr) {
    out += '=';
    if (f.source == Formula::kNoSource) {
        biff::appendFormulaText(wb, sh.tokens(f), sh.extra(f), col, row, out, convert);
    } else if (!convert) {
        out += wb.strings.get(f.source);
    } else {
        std::string text(wb.strings.get(f.source));
        convert(text);
        out += text;
    }
}
}  // namespace

std::string formulaText(const Workbook& wb, const Sheet& sh, const Formula& f, uint32_t col, uint32_t row) {
    std::string out;
    out.reserve(64);
    appendFormulaOf(wb, sh, f, col, row, out);
    return out;
}

std::string cellText(const Workbook& wb, const Sheet& sh, uint32_t col, uint32_t row) {
    std::string out;
    if (const Cell* c = sh.cells.find(col, row)) appendCellText(wb, sh, *c, col, row, out);
    return out;
}

void appendCellText(const Workbook& wb, const Sheet& sh, const Cell& cell, uint32_t col, uint32_t row,
                    std::string& out, void (*convertFormula)(std::string&)) {
    const Cell* c = &cell;
    uint16_t fmt = xfAt(wb, c->xf).format;
    const Formula* f = nullptr;
    bool isNum = false;
    double num = 0;
    if (c->kind == CellKind::Number) {
        isNum = true;
        num = c->number;
    } else if (c->kind == CellKind::Formula && c->ref < sh.formulas.size()) {
        f = &sh.formulas[c->ref];
        if (f->result == ResultKind::Number) {
            isNum = true;
            num = f->number;
        }
    }
    bool typedDate = (c->flags & Cell::kTypedDate) != 0;
    // Formats below 14 (General, the number and percent formats) are never dates.
    if (isNum && (typedDate || (fmt >= 14 && isDateFormatIndex(wb, fmt))) &&
        appendShortDateTimeText(num, wb.date1904, out))
        return;
    if (f) return appendFormulaOf(wb, sh, *f, col, row, out, convertFormula);
    switch (c->kind) {
        case CellKind::Number:
            appendNumberText(fmt == 9 || fmt == 10 ? num * 100 : num, out);
            if (fmt == 9 || fmt == 10) out += '%';
            return;
        case CellKind::Text: out += wb.strings.get(c->ref); return;
        case CellKind::Bool: out += c->ref ? "TRUE" : "FALSE"; return;
        case CellKind::Error: out += errorText(static_cast<uint8_t>(c->ref)); return;
        default: return;
    }
}

const Merge* mergeAt(const Sheet& sh, uint32_t col, uint32_t row) {
    for (const Merge& m : sh.merges)
        if (m.contains(col, row)) return &m;
    return nullptr;
}

uint16_t colWidth(const Sheet& sh, uint32_t col) {
    for (const ColInfo& ci : sh.colInfos)
        if (col >= ci.first && col <= ci.last) return ci.width;
    if (sh.hasStandardWidth) return sh.standardWidth;
    return static_cast<uint16_t>(std::min<uint32_t>(sh.defColWidth * 256u, 0xFFFF));
}

uint16_t rowHeight(const Sheet& sh, uint32_t row) {
    auto it = std::lower_bound(sh.rowInfos.begin(), sh.rowInfos.end(), row,
                               [](const RowInfo& r, uint32_t v) { return r.row < v; });
    if (it != sh.rowInfos.end() && it->row == row) return it->height;
    return sh.defaultRowHeight;
}

// ---- mutation -------------------------------------------------------------------

Sheet& addSheet(Workbook& wb, std::string name) {
    wb.sheets.emplace_back();
    wb.sheets.back().name = std::move(name);
    return wb.sheets.back();
}

bool deleteSheet(Workbook& wb, uint32_t index) {
    if (index >= wb.sheets.size()) return false;
    wb.sheets.erase(wb.sheets.begin() + index);
    if (wb.activeSheet >= wb.sheets.size() && wb.activeSheet > 0)
        wb.activeSheet = wb.sheets.empty() ? 0 : static_cast<uint32_t>(wb.sheets.size() - 1);
    else if (wb.activeSheet > index)
        --wb.activeSheet;
    return true;
}

namespace {
Cell& touch(Sheet& sh, uint32_t col, uint32_t row) {
    Cell& c = sh.cells.upsert(col, row);
    c.flags = 0;
    sh.rowCount = std::max(sh.rowCount, row + 1);
    sh.colCount = std::max(sh.colCount, col + 1);
    return c;
}
}  // namespace

void setCellText(Workbook& wb, Sheet& sh, uint32_t col, uint32_t row, std::string_view utf8) {
    if (col >= kMaxCols || row >= kMaxRows) return;
    uint32_t idx = wb.strings.add(utf8);
    Cell& c = touch(sh, col, row);
    c.kind = CellKind::Text;
    c.ref = idx;
}

void setCellNumber(Sheet& sh, uint32_t col, uint32_t row, double v) {
    if (col >= kMaxCols || row >= kMaxRows) return;
    Cell& c = touch(sh, col, row);
    c.kind = CellKind::Number;
    c.number = v;
}

void setCellBlank(Sheet& sh, uint32_t col, uint32_t row) {
    if (col >= kMaxCols || row >= kMaxRows) return;
    Cell& c = touch(sh, col, row);
    c.kind = CellKind::Blank;
    c.number = 0;
}

void setCellXf(Sheet& sh, uint32_t col, uint32_t row, uint16_t xf) {
    if (col >= kMaxCols || row >= kMaxRows) return;
    Cell* existing = sh.cells.find(col, row);
    if (existing) {
        existing->xf = xf;
        return;
    }
    Cell& c = touch(sh, col, row);
    c.kind = CellKind::Blank;
    c.xf = xf;
}

namespace
{
void mix(size_t &h, uint64_t v)
{
    h ^= std::hash<uint64_t>{}(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
}
} // namespace

size_t FontHash::operator()(const Font &f) const
{
    size_t h = std::hash<std::string>{}(f.name);
    mix(h, uint64_t(f.height) | uint64_t(f.options) << 16 | uint64_t(f.color) << 32 |
               uint64_t(f.weight) << 48);
    mix(h, uint64_t(f.escapement) | uint64_t(f.underline) << 16 | uint64_t(f.family) << 24 |
               uint64_t(f.charset) << 32);
    return h;
}

size_t XfHash::operator()(const Xf &x) const
{
    size_t h = 0;
    mix(h, uint64_t(x.font) | uint64_t(x.format) << 16 | uint64_t(x.protection) << 32 |
               uint64_t(x.hAlign) << 48 | uint64_t(x.vAlign) << 56);
    mix(h, uint64_t(x.wrap) | uint64_t(x.justLast) << 1 | uint64_t(x.hasXfExt) << 2 |
               uint64_t(x.sxButton) << 3 | uint64_t(x.rotation) << 8 | uint64_t(x.indent) << 16 |
               uint64_t(x.usedAttributes) << 24 | uint64_t(x.diagFlags) << 32 |
               uint64_t(x.diagStyle) << 40 | uint64_t(x.pattern) << 48);
    uint64_t styles = 0;
    for (uint8_t s : x.borderStyle)
        styles = styles << 8 | s;
    mix(h, styles | uint64_t(x.diagColor) << 32);
    mix(h, uint64_t(x.borderColor[0]) | uint64_t(x.borderColor[1]) << 16 |
               uint64_t(x.borderColor[2]) << 32 | uint64_t(x.borderColor[3]) << 48);
    mix(h, uint64_t(x.patternColor) | uint64_t(x.patternBgColor) << 16);
    return h;
}

std::optional<uint16_t> findOrAddFont(Workbook &wb, const Font &f)
{
    int64_t found = wb.fontIndex.find(wb.fonts, f, kMaxFonts, [](size_t i) { return i != 4; });
    if (found >= 0)
        return static_cast<uint16_t>(found);
    while (wb.fonts.size() < 5)
        wb.fonts.push_back(wb.fonts.empty() ? Font{} : wb.fonts[0]);
    if (wb.fonts.size() >= kMaxFonts)
        return std::nullopt;
    wb.fonts.push_back(f);
    return static_cast<uint16_t>(wb.fonts.size() - 1);
}

std::optional<uint16_t> findOrAddXf(Workbook &wb, const Xf &xf)
{
    int64_t found =
        wb.xfIndex.find(wb.xfs, xf, kMaxXfs, [&](size_t i) { return !wb.xfs[i].isStyle(); });
    if (found >= 0)
        return static_cast<uint16_t>(found);
    // Past the last index a cell record can name, a new XF would make the
    // cell read another cell's style.
    if (wb.xfs.size() >= kMaxXfs)
        return std::nullopt;
    wb.xfs.push_back(xf);
    return static_cast<uint16_t>(wb.xfs.size() - 1);
}

void addMerge(Sheet& sh, const Merge& m) {
    Merge n = m;
    if (n.c1 > n.c2) std::swap(n.c1, n.c2);
    if (n.r1 > n.r2) std::swap(n.r1, n.r2);
    // A new block replaces the blocks it overlaps.
    std::erase_if(sh.merges, [&](const Merge& o) {
        return !(o.c2 < n.c1 || o.c1 > n.c2 || o.r2 < n.r1 || o.r1 > n.r2);
    });
    sh.merges.push_back(n);
}

void setColWidth(Sheet& sh, uint32_t col, uint16_t width) {
    if (col >= kMaxCols) return;
    std::vector<ColInfo> out;
    out.reserve(sh.colInfos.size() + 2);
    bool placed = false;
    for (const ColInfo& ci : sh.colInfos) {
        if (col < ci.first || col > ci.last) {
            if (!placed && ci.first > col) {
                ColInfo n;
                n.first = n.last = static_cast<uint16_t>(col);
                n.width = width;
                out.push_back(n);
                placed = true;
            }
            out.push_back(ci);
            continue;
        }
        // Split the run around the column.
        if (ci.first < col) {
            ColInfo a = ci;
            a.last = static_cast<uint16_t>(col - 1);
            out.push_back(a);
        }
        ColInfo mid = ci;
        mid.first = mid.last = static_cast<uint16_t>(col);
        mid.width = width;
        out.push_back(mid);
        placed = true;
        if (ci.last > col) {
            ColInfo b = ci;
            b.first = static_cast<uint16_t>(col + 1);
            out.push_back(b);
        }
    }
    if (!placed) {
        ColInfo n;
        n.first = n.last = static_cast<uint16_t>(col);
        n.width = width;
        out.push_back(n);
    }
    sh.colInfos = std::move(out);
}

void setRowHeight(Sheet& sh, uint32_t row, uint16_t height) {
    if (row >= kMaxRows) return;
    auto it = std::lower_bound(sh.rowInfos.begin(), sh.rowInfos.end(), row,
                               [](const RowInfo& r, uint32_t v) { return r.row < v; });
    if (it == sh.rowInfos.end() || it->row != row) {
        RowInfo r;
        r.row = static_cast<uint16_t>(row);
        it = sh.rowInfos.insert(it, r);
    }
    it->height = height;
    it->options |= 0x40;  // custom height
}

}  // namespace tabulix
