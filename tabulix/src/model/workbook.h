// In-memory model of a BIFF8 workbook: sheets with sparse cells, shared text
// pool, fonts, number formats, XF records, palette and the workbook-wide
// records that formulas need. Plain data plus a small API; no I/O here except
// the load entry points at the bottom.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tabulix {

constexpr uint32_t kMaxRows = 65536;
constexpr uint32_t kMaxCols = 256;
// The grid of an .xlsx sheet. Cells read from .xlsx may lie anywhere on it;
// those past BIFF8's grid are kept apart (CellStore::putFar) and never saved.
constexpr uint32_t kXlsxRows = 1048576;
constexpr uint32_t kXlsxCols = 16384;

// All texts of a workbook live in one buffer and are referenced by index, so
// loading a large shared string table costs two allocations, not one per string.
class StringPool {
public:
    uint32_t add(std::string_view utf8);
    // For a loader that decodes a text straight into the pool: what it
    // appends to openText() after its size at the start becomes the next
    // text at closeText(start), or is taken back with dropText(start).
    std::string& openText() { return data_; }
    uint32_t closeText(size_t start) {
        offsets_.push_back(static_cast<uint32_t>(start));
        return static_cast<uint32_t>(offsets_.size() - 1);
    }
    void dropText(size_t start) { data_.resize(start); }
    // Inline: the C interface looks a text up on every text cell it reads.
    std::string_view get(uint32_t index) const {
        if (index >= offsets_.size()) return {};
        size_t begin = offsets_[index];
        size_t end = index + 1 < offsets_.size() ? offsets_[index + 1] : data_.size();
        return std::string_view(data_).substr(begin, end - begin);
    }
    uint32_t size() const { return static_cast<uint32_t>(offsets_.size()); }
    void clear();
    void reserve(size_t strings, size_t bytes);
    // For a loader about to fill what reserve() set aside: that memory in
    // large pages where the system has them, so filling it takes a few
    // hundred page faults instead of thousands.
    void adviseLargePages() const;
    // Texts are only ever appended, so an index names the same text until the
    // pool is cleared; the stamp changes then (and in every copy), so what is
    // kept per index elsewhere can tell it no longer applies.
    uint64_t stamp() const { return stamp_.value; }

private:
    struct Stamp {
        uint64_t value = next();
        Stamp() = default;
        Stamp(const Stamp&) : value(next()) {}
        Stamp& operator=(const Stamp&) {
            value = next();
            return *this;
        }
        static uint64_t next();
    };
    std::string data_;
    std::vector<uint32_t> offsets_;  // start of string i; end is offsets_[i+1] or data_.size()
    Stamp stamp_;
};

// ---- workbook-wide formatting -------------------------------------------

struct Font {
    uint16_t height = 200;        // twips (1/20 pt)
    uint16_t options = 0;         // raw grbit: bit 1 italic, bit 3 strike-out, others kept
    uint16_t color = 0x7FFF;      // palette index, 0x7FFF = automatic
    uint16_t weight = 400;        // 700 = bold
    uint16_t escapement = 0;      // 0 none, 1 superscript, 2 subscript
    uint8_t underline = 0;        // 0 none, 1 single, 2 double, 0x21/0x22 accounting
    uint8_t family = 0;
    uint8_t charset = 0;          // 134 = GB2312
    std::string name = "Arial";   // UTF-8

    bool italic() const { return (options & 0x02) != 0; }
    bool strike() const { return (options & 0x08) != 0; }
    bool bold() const { return weight >= 700; }
    bool operator==(const Font&) const = default;
};

// One XF record. Decoded fields are what the accessors read and write; the
// raw fields carry the bits nobody edits so that a rewrite keeps them.
struct Xf {
    uint16_t font = 0;            // BIFF font index (4 is never used)
    uint16_t format = 0;          // number format index
    uint16_t protection = 0x0001; // raw: bit 0 locked, bit 1 hidden, bit 2 style XF, bits 4-15 parent XF
    uint8_t hAlign = 0;           // BIFF: 0 general, 1 left, 2 center, 3 right, 4 fill, 5 justify, 6 center-across, 7 distributed
    uint8_t vAlign = 2;           // BIFF: 0 top, 1 center, 2 bottom, 3 justify, 4 distributed
    bool wrap = false;
    bool justLast = false;        // raw bit 7 of the alignment byte
    uint8_t rotation = 0;         // raw
    uint8_t indent = 0;           // raw byte: indent, shrink-to-fit, reading order
    uint8_t usedAttributes = 0;   // raw byte: which attribute groups differ from the parent
    // Borders indexed left 0, top 1, right 2, bottom 3.
    std::array<uint8_t, 4> borderStyle{};    // BIFF line style 0-13
    std::array<uint16_t, 4> borderColor{};   // palette index
    uint8_t diagFlags = 0;        // bit 0 down, bit 1 up
    uint8_t diagStyle = 0;
    uint16_t diagColor = 0;
    bool hasXfExt = false;        // raw
    uint8_t pattern = 0;          // BIFF fill pattern 0-18
    uint16_t patternColor = 64;   // foreground of the fill
    uint16_t patternBgColor = 65; // background of the fill
    bool sxButton = false;        // raw

    bool isStyle() const { return (protection & 0x0004) != 0; }
    uint16_t parent() const { return static_cast<uint16_t>(protection >> 4); }
    bool operator==(const Xf&) const = default;
};

// Cell records name their XF, and an XF its font, with 16-bit indices, so
// neither table can grow past this many entries.
constexpr size_t kMaxXfs = 0x10000;
constexpr size_t kMaxFonts = 0x10000;

struct FontHash {
    size_t operator()(const Font &f) const;
};
struct XfHash {
    size_t operator()(const Xf &x) const;
};

// Finds the first entry of a style table equal to a value without scanning
// the table. Loaders append to the tables directly and resets replace them,
// so each lookup first takes in the entries appended since the last one, and
// a hit is checked against the table before it is trusted.
template <class T, class Hash> class TableIndex
{
public:
    // Index of the first entry below limit that equals v and that usable(i)
    // accepts, or -1.
    template <class Usable>
    int64_t find(const std::vector<T> &table, const T &v, size_t limit, Usable usable)
    {
        if (indexed_ > table.size())
            clear();
        // A second round only follows a rebuild, after which every hit holds.
        for (;;) {
            for (size_t end = std::min(table.size(), limit); indexed_ < end; ++indexed_)
                if (usable(indexed_))
                    first_.emplace(table[indexed_], static_cast<uint32_t>(indexed_));
            auto it = first_.find(v);
            if (it == first_.end())
                return -1;
            if (it->second < table.size() && table[it->second] == v && usable(it->second))
                return it->second;
            clear(); // the table was replaced under the index
        }
    }
    void clear()
    {
        first_.clear();
        indexed_ = 0;
    }

private:
    std::unordered_map<T, uint32_t, Hash> first_;
    size_t indexed_ = 0; // table entries taken in so far
};

struct ExternSheet {              // one XTI entry of EXTERNSHEET
    uint16_t supbook = 0;
    uint16_t firstSheet = 0;      // 0xFFFE / 0xFFFF: deleted or workbook-level
    uint16_t lastSheet = 0;
};

struct SupBook {
    std::vector<uint8_t> raw;     // record data, written back unchanged
    bool internal = false;        // the workbook itself
    bool addIn = false;           // add-in functions
    std::vector<std::string> sheetNames;  // external workbooks only
    std::string url;              // external workbooks only
    // EXTERNNAME records that follow this SUPBOOK (add-in functions such as
    // EDATE, names in other workbooks): names for tNameX, raw data to write back.
    std::vector<std::string> externNames;
    std::vector<std::vector<uint8_t>> externNameRaw;
};

struct DefinedName {
    std::string name;             // UTF-8; built-in names get their Excel spelling (Print_Area ...)
    uint16_t sheet = 0;           // itab: 0 global, else 1-based sheet index
    bool builtin = false;
    std::vector<uint8_t> raw;     // whole record data, written back unchanged
    std::vector<uint8_t> tokens;  // the name's formula tokens (rgce)
};

// ---- cells --------------------------------------------------------------

enum class CellKind : uint8_t { Blank, Number, Text, Bool, Error, Formula };
enum class ResultKind : uint8_t { Number, Text, Bool, Error, Empty };

// 16 bytes; cells of a sheet sit in one sorted vector keyed by (row, column).
struct Cell {
    uint32_t key = 0;             // row << 8 | column
    uint16_t xf = 15;
    CellKind kind = CellKind::Blank;
    // kTypedDate: a Number that an .xlsx file typed as a date (t="d"); it
    // reads as a date whatever its number format, until the cell is edited.
    uint8_t flags = 0;
    static constexpr uint8_t kTypedDate = 1;
    union {
        double number;            // Number
        uint32_t ref;             // Text: pool index; Formula: index in Sheet::formulas; Bool: 0/1; Error: BIFF code
    };

    Cell() : number(0) {}
    uint32_t row() const { return key >> 8; }
    uint16_t col() const { return static_cast<uint16_t>(key & 0xFF); }
    static uint32_t makeKey(uint32_t col, uint32_t row) { return (row << 8) | (col & 0xFF); }
};

struct Formula {
    uint32_t tokenOffset = 0;     // into Sheet::formulaBytes
    uint16_t cce = 0;             // length of the token stream (rgce)
    uint16_t extraLength = 0;     // array constants data after the tokens (rgcb)
    uint16_t options = 0;         // raw grbit (always-calc etc.); the shared bit is cleared once expanded
    ResultKind result = ResultKind::Number;
    uint8_t resultByte = 0;       // Bool 0/1 or error code
    double number = 0;            // Number result
    uint32_t text = 0;            // Text result: pool index
    // A1 text (without '=') of a formula read from .xlsx, which carries no
    // tokens; kNoSource for formulas read from BIFF.
    static constexpr uint32_t kNoSource = 0xFFFFFFFF;
    uint32_t source = kNoSource;  // pool index
};

struct Merge {
    // Blocks read from .xlsx may reach past BIFF8's IV65536 (the sheet is then
    // beyondBiff8 and never saved); blocks of BIFF8 sheets fit 16 bits.
    uint32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    bool contains(uint32_t c, uint32_t r) const { return c >= c1 && c <= c2 && r >= r1 && r <= r2; }
    bool operator==(const Merge&) const = default;
};

struct ColInfo {                  // one COLINFO run
    uint16_t first = 0, last = 0;
    uint16_t width = 0;           // 1/256 of a character
    uint16_t xf = 15;
    uint16_t options = 0;         // raw: hidden, outline level, collapsed
};

struct RowInfo {                  // one ROW record
    uint16_t row = 0;
    uint16_t height = 255;        // twips; raw bit 15 kept in heightFlags
    uint16_t heightFlags = 0;     // bit 15 of the stored height (default height)
    uint16_t xf = 15;
    uint32_t options = 0x100;     // raw grbit (custom height 0x40, formatted 0x80 ...)
};

// Sparse cell storage: one sorted vector, appends in (row, column) order are
// O(1), lookups O(log n). Out-of-order inserts go to a small sorted side
// buffer that is merged in once it grows, so column-by-column filling stays fast.
class CellStore {
public:
    const Cell* find(uint32_t col, uint32_t row) const;
    Cell* find(uint32_t col, uint32_t row);
    // Inserts a cell at the given place or returns the existing one.
    Cell& upsert(uint32_t col, uint32_t row);
    // Loader path: cells appended in any order, duplicates allowed (last wins
    // after finishLoad()).
    [[gnu::always_inline]] void appendRaw(const Cell& c) {
        if (!cells_.empty() && cells_.back().key >= c.key) unsorted_ = true;
        cells_.push_back(c);
    }
    void finishLoad();
    // A cell past BIFF8's grid (from .xlsx): found by find(), left out of
    // all() and size(), which only cover what BIFF8 can hold.
    void putFar(uint32_t col, uint32_t row, const Cell& c);
    void reserve(size_t n) { cells_.reserve(n); }
    // Room for about n cells past BIFF8's grid, so a big sheet's cells are
    // not copied over and over (and held twice) as their vector grows.
    void reserveFar(size_t n) { farRows_.reserve(n); }
    // As StringPool::adviseLargePages, for what the two reserves set aside.
    void adviseLargePages() const;
    size_t capacity() const { return cells_.capacity() + side_.capacity(); }
    void clear();
    size_t size() const;
    // Every cell in (row, column) order. Inline: the C interface asks for it
    // on every cell lookup.
    std::span<const Cell> all() const {
        if (!side_.empty()) flush();
        return cells_;
    }

private:
    // Cells past row 65,536 in BIFF8's 256 columns fit Cell::key (a row below
    // 2^20 shifted by 8); those right of column IV keep a wider key.
    struct WideCell {
        uint64_t key;  // row << 14 | column
        Cell cell;
    };
    void flush() const;
    void sortFar() const;
    mutable std::vector<Cell> cells_;
    mutable std::vector<Cell> side_;
    bool unsorted_ = false;
    mutable size_t hint_ = 0;  // where the last lookup landed in cells_
    // Both sorted by key once sortFar() has run. A loader appends in reading
    // order, which is already sorted for a sheet written row by row. (A map
    // here cost about 64 bytes a cell on a sheet of a million rows.)
    mutable std::vector<Cell> farRows_;
    mutable std::vector<WideCell> farWide_;
    mutable bool farUnsorted_ = false;
    mutable size_t farHint_ = 0;   // as hint_, in farRows_
    mutable size_t wideHint_ = 0;  // and in farWide_
};

struct Sheet {
    std::string name;             // UTF-8
    uint8_t visibility = 0;       // BOUNDSHEET hidden state
    uint8_t type = 0;             // BOUNDSHEET sheet type (0 worksheet)
    CellStore cells;
    std::vector<Formula> formulas;
    std::vector<uint8_t> formulaBytes;
    std::vector<Merge> merges;
    std::vector<ColInfo> colInfos;    // sorted, non-overlapping
    std::vector<RowInfo> rowInfos;    // sorted by row
    bool hasDefColWidth = false;      // a DEFCOLWIDTH record was read
    uint16_t defColWidth = 8;         // DEFCOLWIDTH, characters
    bool hasStandardWidth = false;
    uint16_t standardWidth = 0;       // STANDARDWIDTH, 1/256 character
    bool hasDefaultRowHeight = false; // a DEFAULTROWHEIGHT record was read
    uint16_t defaultRowHeight = 255;  // DEFAULTROWHEIGHT, twips
    uint16_t defaultRowFlags = 0;
    std::vector<uint8_t> window2;     // raw WINDOW2 data, empty when none was read
    // A cell or merged block past IV65536 (read from .xlsx): BIFF8 cannot
    // hold the sheet, so it is not saved.
    bool beyondBiff8 = false;
    // One more than the last row / column index holding a stored cell.
    uint32_t rowCount = 0;
    uint32_t colCount = 0;

    std::span<const uint8_t> tokens(const Formula& f) const {
        return {formulaBytes.data() + f.tokenOffset, f.cce};
    }
    std::span<const uint8_t> extra(const Formula& f) const {
        return {formulaBytes.data() + f.tokenOffset + f.cce, f.extraLength};
    }
};

struct Workbook {
    std::vector<Sheet> sheets;
    uint32_t activeSheet = 0;
    bool date1904 = false;
    uint16_t codepage = 1200;
    std::vector<uint8_t> window1;     // raw WINDOW1 data, empty when none was read

    // fonts[i] is the font with BIFF index i; fonts[4] is a placeholder that
    // is never written (BIFF has no font 4). Use fontAt()/addFont().
    std::vector<Font> fonts;
    std::map<uint16_t, std::string> formats;  // FORMAT records: index -> code (UTF-8)
    std::vector<Xf> xfs;
    std::array<uint32_t, 56> palette{};       // 0x00RRGGBB for colour indices 8..63
    bool paletteCustom = false;               // a PALETTE record was read or a colour set
    std::vector<std::vector<uint8_t>> styles; // raw STYLE record data
    std::vector<ExternSheet> externSheets;
    std::vector<SupBook> supBooks;
    std::vector<DefinedName> names;
    StringPool strings;
    // Lookups by value behind findOrAddFont / findOrAddXf.
    TableIndex<Font, FontHash> fontIndex;
    TableIndex<Xf, XfHash> xfIndex;
    // isDateFormatIndex's answer for the custom slots 164 and 165, worked out
    // once after a load (noteDateSlots) instead of scanning the code for every
    // number read. Each answer keeps the code it came from and is used only
    // while the slot still holds that code, so later edits of formats cannot
    // make it stale.
    struct DateSlot {
        bool known = false;
        bool date = false;
        std::string code;
    };
    std::array<DateSlot, 2> dateSlots;
};

// ---- construction and clearing ------------------------------------------

// The default new workbook: one empty sheet "Sheet1", default fonts, the 15
// style XFs plus one cell XF (index 15), default palette, Normal style.
void initNewWorkbook(Workbook& wb);
// No sheets, all workbook-wide data back to defaults (styles too), active 0.
void clearWorkbook(Workbook& wb);
// Fonts, XFs, palette and styles set back to their defaults.
void resetStyles(Workbook& wb);
const std::array<uint32_t, 56>& defaultPalette();

// ---- lookups ------------------------------------------------------------

const Font& fontAt(const Workbook& wb, uint16_t fontIndex);   // font 0 for bad indices
const Xf& xfAt(const Workbook& wb, uint16_t xfIndex);         // XF 15 (or a default) for bad indices
// Format code of an index: the workbook's FORMAT record, else the built-in code.
std::string formatCode(const Workbook& wb, uint16_t formatIndex);
// True when GetCellText's date rule applies to this format index.
bool isDateFormatIndex(const Workbook& wb, uint16_t formatIndex);
// Works out the answers for slots 164/165 from the current formats (after a load).
void noteDateSlots(Workbook& wb);
// RGB of a colour index (0..7 fixed colours, 8..63 palette); 0 for others.
uint32_t colorRgb(const Workbook& wb, uint16_t colorIndex);

const Cell* cellAt(const Sheet& sh, uint32_t col, uint32_t row);
uint16_t cellXf(const Sheet& sh, uint32_t col, uint32_t row);        // 15 for absent cells
std::string_view cellString(const Workbook& wb, const Cell& c);      // Text cells only

// GetCellText conventions (date, formula, percent, stored text).
std::string cellText(const Workbook& wb, const Sheet& sh, uint32_t col, uint32_t row);
// The same for a cell already found at (col, row), appended to out.
// convertFormula, when given, converts a formula's text (the only one that is
// not ASCII) on its way out; it must leave ASCII as it is.
void appendCellText(const Workbook& wb, const Sheet& sh, const Cell& cell, uint32_t col, uint32_t row,
                    std::string& out, void (*convertFormula)(std::string&) = nullptr);
// "=..." in A1 syntax; empty when the cell holds no formula.
std::string formulaText(const Workbook& wb, const Sheet& sh, const Formula& f, uint32_t col, uint32_t row);
std::string errorText(uint8_t code);   // "#DIV/0!" ...

// The merged block whose area holds the cell, or null.
const Merge* mergeAt(const Sheet& sh, uint32_t col, uint32_t row);
uint16_t colWidth(const Sheet& sh, uint32_t col);   // COLINFO width or the sheet default (1/256 char)
uint16_t rowHeight(const Sheet& sh, uint32_t row);  // ROW height or DEFAULTROWHEIGHT (twips)

// ---- mutation -----------------------------------------------------------

Sheet& addSheet(Workbook& wb, std::string name);
bool deleteSheet(Workbook& wb, uint32_t index);
// Stores text / number / blank keeping the cell's XF (15 for a new cell).
void setCellText(Workbook& wb, Sheet& sh, uint32_t col, uint32_t row, std::string_view utf8);
void setCellNumber(Sheet& sh, uint32_t col, uint32_t row, double v);
void setCellBlank(Sheet& sh, uint32_t col, uint32_t row);
void setCellXf(Sheet& sh, uint32_t col, uint32_t row, uint16_t xf);  // makes a blank cell if absent
// Returns the BIFF index of an equal font, adding one when none exists;
// nothing when a new one is needed and the table is full (kMaxFonts).
std::optional<uint16_t> findOrAddFont(Workbook &wb, const Font &f);
// Returns the index of an equal cell XF, adding one when none exists; edit a
// copy of a cell's XF and store the result so no other cell changes. Nothing
// when a new one is needed and the table is full (kMaxXfs).
std::optional<uint16_t> findOrAddXf(Workbook &wb, const Xf &xf);
void addMerge(Sheet& sh, const Merge& m);
void setColWidth(Sheet& sh, uint32_t col, uint16_t width);
void setRowHeight(Sheet& sh, uint32_t row, uint16_t height);

// ---- loading --------------------------------------------------------------

enum class LoadStatus { Ok, NoFile, NotWorkbook, Encrypted, BrokenMidway };

// NoFile, NotWorkbook and Encrypted (a workbook saved with a password to open
// it, which cannot be read without the password) leave the workbook untouched. Otherwise the workbook
// is cleared and read; BrokenMidway keeps the sheets read so far. detail gets
// where and what failed (stream, offset, record id, expectation). The path
// is in the platform's own file-name encoding (UTF-8 here, ANSI on Windows).
LoadStatus loadWorkbook(const std::string& path, Workbook& wb, std::string* detail);
LoadStatus loadWorkbookFromMemory(std::span<const uint8_t> data, Workbook& wb, std::string* detail);

}  // namespace tabulix
