// The exported functions. Every export runs inside one error barrier so that
// no exception crosses the C boundary; failures turn into the documented
// failure values.
#include "tabulix.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "biff/writer.h"
#include "capi/cell_text.h"
#include "capi/legacy_text.h"
#include "capi/ui.h"
#include "model/edit.h"
#include "model/input.h"
#include "model/workbook.h"

using namespace tabulix;
using namespace tabulix::capi;

namespace
{

struct Failure {
}; // any export-level failure: no object, bad index, bad address

struct Object {
    Workbook wb;
    // The current cell handle: released and re-acquired by every cell call,
    // forgotten by DeleteAllSheet.
    bool hasCell = false;
    uint32_t cellCol = 0, cellRow = 0;
    // Where the last cell lookup landed; bank imports read cells in storage
    // order, so the next cell is nearly always at or just after it.
    size_t hint = 0;
    UiWindow *window = nullptr;
    // How the last LoadFromExcel went, for GetLoadResult and GetLoadDetail.
    int32_t loadResult = 0;
    std::string loadDetail;

    ~Object()
    {
        if (window)
            uiDestroyWindow(window);
    }
};

std::unique_ptr<Object> &currentObject()
{
    static std::unique_ptr<Object> object;
    return object;
}

// What currentObject() holds, as a plain pointer every call can read without
// going through the static's guard; set and cleared with it.
Object *liveObject = nullptr;

[[noreturn]] [[gnu::noinline]] [[gnu::cold]] void fail()
{
    throw Failure{};
}

// The checks every cell call makes come inline: a bank import makes hundreds
// of thousands of calls, each of which did little else than go through them.
[[gnu::always_inline]] inline Object &object()
{
    if (!liveObject)
        fail();
    return *liveObject;
}

[[gnu::always_inline]] inline Sheet &activeSheet(Object &o)
{
    if (o.wb.activeSheet >= o.wb.sheets.size())
        fail();
    return o.wb.sheets[o.wb.activeSheet];
}

// Returned texts live here until the next call that returns text.
std::string &textSlot()
{
    static std::string slot;
    return slot;
}

const char *kEmpty = "";

// Text cells' legacy texts, kept per pooled text once read again. Kept beside
// the slot rather than in the object: a text returned before FreeObject, a
// load or DeleteAllSheet stays valid until the next call that returns text.
LegacyTextCache &legacyTexts()
{
    static LegacyTextCache cache;
    return cache;
}

const char *giveText(std::string_view utf8)
{
    std::string &s = textSlot();
    s.clear();
    appendLegacy(utf8, s);
    return s.c_str();
}

template <class R, class F> R barrier(R fail, F &&f) noexcept
{
    try {
        return f();
    } catch (...) {
        return fail;
    }
}

template <class F> void barrierVoid(F &&f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

bool flag(int32_t v)
{
    return (v & 0xFF) != 0;
}

[[gnu::always_inline]] inline uint32_t checkedIndex(int32_t v, uint32_t limit)
{
    if (v < 0 || uint32_t(v) >= limit)
        fail();
    return uint32_t(v);
}

// ---- load messages ------------------------------------------------------

// Headless hosts and tests must never block on a modal box: the messages go
// to standard error when asked to (TABULIX_MESSAGES=stderr) or when there is
// no display to show a box on.
bool messagesToStderr()
{
    const char *mode = std::getenv("TABULIX_MESSAGES");
    if (mode && std::strcmp(mode, "stderr") == 0)
        return true;
    if (mode && std::strcmp(mode, "box") == 0)
        return false;
    const char *qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && (std::strncmp(qpa, "offscreen", 9) == 0 || std::strncmp(qpa, "minimal", 7) == 0))
        return true;
#ifndef _WIN32
    const char *x = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!w || !*w) && !qpa)
        return true;
#endif
    return false;
}

// The numbers GetLoadResult documents.
int32_t loadResultCode(LoadStatus status)
{
    switch (status) {
    case LoadStatus::Ok:
        return 0;
    case LoadStatus::NoFile:
        return 1;
    case LoadStatus::NotWorkbook:
        return 2;
    case LoadStatus::BrokenMidway:
        return 3;
    case LoadStatus::Encrypted:
        return 4;
    }
    return 3;
}

void reportLoadMessage(const std::string &utf8)
{
    if (messagesToStderr() || !uiMessageBox(utf8))
        std::fprintf(stderr, "tabulix: %s\n", utf8.c_str());
}

// ---- cells --------------------------------------------------------------

struct CellRef {
    Object &o;
    Workbook &wb;
    Sheet &sh;
    uint32_t col, row;
};

// Releases the previous handle, then takes one for (col, row) of the active sheet.
[[gnu::always_inline]] inline CellRef acquireCell(int32_t col, int32_t row)
{
    Object &o = object();
    o.hasCell = false;
    Sheet &sh = activeSheet(o);
    // Getters answer on the whole .xlsx grid; setters stay within BIFF8's (cellSetter).
    uint32_t c = checkedIndex(col, kXlsxCols), r = checkedIndex(row, kXlsxRows);
    o.hasCell = true;
    o.cellCol = c;
    o.cellRow = r;
    return {o, o.wb, sh, c, r};
}

[[gnu::always_inline]] inline const Cell *findCell(CellRef &ref)
{
    if (ref.col >= kMaxCols || ref.row >= kMaxRows)
        return ref.sh.cells.find(ref.col, ref.row);
    auto cells = ref.sh.cells.all();
    uint32_t key = Cell::makeKey(ref.col, ref.row);
    size_t lo = 0, hi = cells.size();
    size_t i = ref.o.hint;
    if (i < cells.size() && cells[i].key <= key) {
        size_t end = std::min(cells.size(), i + 8);
        while (i < end && cells[i].key < key)
            ++i;
        if (i < end || i == cells.size()) {
            ref.o.hint = i;
            return i < cells.size() && cells[i].key == key ? &cells[i] : nullptr;
        }
        lo = i;
    }
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (cells[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    ref.o.hint = lo;
    return lo < cells.size() && cells[lo].key == key ? &cells[lo] : nullptr;
}

const Xf &xfOf(CellRef &c)
{
    return xfAt(c.wb, cellXf(c.sh, c.col, c.row));
}
const Font &fontOf(CellRef &c)
{
    return fontAt(c.wb, xfOf(c).font);
}

// The XF index a cell would have after the change, adding the XF when it is
// new; fails when the style table is full, and the cell keeps its style.
template <class F> uint16_t changedXf(CellRef &c, F &&change)
{
    Xf x = xfAt(c.wb, cellXf(c.sh, c.col, c.row));
    change(x);
    std::optional<uint16_t> idx = findOrAddXf(c.wb, x);
    if (!idx)
        throw Failure{};
    return *idx;
}

// Style edits work on a copy of the cell's XF so no other cell changes.
template <class F> void editXf(CellRef &c, F &&change)
{
    uint16_t idx = changedXf(c, change);
    if (idx != cellXf(c.sh, c.col, c.row))
        setCellXf(c.sh, c.col, c.row, idx);
}

template <class F> void editFont(CellRef &c, F &&change)
{
    size_t fonts = c.wb.fonts.size();
    try {
        editXf(c, [&](Xf &x) {
            Font f = fontAt(c.wb, x.font);
            change(f);
            std::optional<uint16_t> idx = findOrAddFont(c.wb, f);
            if (!idx)
                throw Failure{};
            x.font = *idx;
        });
    } catch (...) {
        // A font added for an XF that could not be had would be written unused.
        c.wb.fonts.resize(std::min(fonts, c.wb.fonts.size()));
        throw;
    }
}

// A whole decimal number, optionally signed, nothing else.
bool parseWhole(const char *text, int64_t &out)
{
    if (!text)
        return false;
    const char *p = text;
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    if (!*p)
        return false;
    int64_t v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > 0x7FFFFFFFll + 1)
            return false;
    }
    out = neg ? -v : v;
    return out >= -0x80000000ll && out <= 0x7FFFFFFFll;
}

bool parseColor(const char *text, uint16_t &color)
{
    int64_t v = 0;
    if (!parseWhole(text, v))
        return false;
    color = static_cast<uint16_t>(v & 0xFFFF);
    return true;
}

// Library values of alignment, border and fill, from the BIFF values kept in
// the model and back.
int32_t horzToLibrary(uint8_t biff)
{
    return biff == 6 ? 2 : biff == 7 ? 5 : biff;
}
int32_t vertToLibrary(uint8_t biff)
{
    return biff == 4 ? 3 : biff;
}

int32_t fillToLibrary(uint8_t pattern)
{
    switch (pattern) {
    case 0:
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return 1;
    case 4:
        return 3;
    case 17:
        return 4;
    case 18:
        return 5;
    default:
        return pattern >= 5 && pattern <= 16 ? pattern + 1 : pattern;
    }
}

uint8_t fillToBiff(uint8_t style)
{
    static const uint8_t map[18] = {1, 3, 2, 4, 17, 18, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return map[style];
}

template <class Get> int32_t cellGetter(int32_t col, int32_t row, Get &&get)
{
    return barrier<int32_t>(-1, [&] {
        CellRef c = acquireCell(col, row);
        return int32_t(get(c));
    });
}

template <class Get> int32_t cellFlagGetter(int32_t col, int32_t row, Get &&get)
{
    return barrier<int32_t>(0, [&] {
        CellRef c = acquireCell(col, row);
        return get(c) ? 1 : 0;
    });
}

template <class Set> void cellSetter(int32_t col, int32_t row, Set &&set)
{
    barrierVoid([&] {
        CellRef c = acquireCell(col, row);
        if (c.col >= kMaxCols || c.row >= kMaxRows)
            throw Failure{};
        set(c);
    });
}

void setBorderStyle(int32_t col, int32_t row, int side, int32_t value)
{
    cellSetter(col, row, [&](CellRef &c) {
        uint8_t v = uint8_t(value & 0xFF);
        if (v > lsNone)
            return;
        editXf(c, [&](Xf &x) { x.borderStyle[side] = v; });
    });
}

void setBorderColor(int32_t col, int32_t row, int side, const char *text)
{
    cellSetter(col, row, [&](CellRef &c) {
        uint16_t color = 0;
        if (!parseColor(text, color))
            return;
        editXf(c, [&](Xf &x) { x.borderColor[side] = color; });
    });
}

// Sheet names must fit a BOUNDSHEET record and stay unique.
bool validSheetName(const Workbook &wb, const std::string &name, int skip)
{
    if (name.empty() || utf16Length(name) > 31)
        return false;
    for (size_t i = 0; i < wb.sheets.size(); ++i)
        if (int(i) != skip && sameSheetName(wb.sheets[i].name, name))
            return false;
    return true;
}

} // namespace

extern "C" {

// ---- object, load and save --------------------------------------------------

int32_t TABULIX_CALL CreateObject(void)
{
    return barrier<int32_t>(0, [] {
        auto fresh = std::make_unique<Object>();
        initNewWorkbook(fresh->wb);
        // Set first, as the unique_ptr is: an old object's window being
        // destroyed below already sees the new one.
        liveObject = fresh.get();
        currentObject() = std::move(fresh);
        legacyTexts().release();
        return 1;
    });
}

int32_t TABULIX_CALL showObject(void)
{
    return barrier<int32_t>(0, [] {
        Object &o = object();
        UiWindow *w = uiShowWorkbook(o.window, &o.wb);
        if (!w)
            return 0;
        o.window = w;
        return 1;
    });
}

int32_t TABULIX_CALL FreeObject(void)
{
    return barrier<int32_t>(0, [] {
        object();
        liveObject = nullptr;
        currentObject().reset();
        legacyTexts().release();
        return 1;
    });
}

int32_t TABULIX_CALL LoadFromExcel(const char *path)
{
    return barrier<int32_t>(0, [&] {
        Object &o = object();
        o.hasCell = false;
        o.hint = 0;
        uint32_t active = o.wb.activeSheet;
        std::string detail;
        // What the old texts cached goes before the new workbook is read.
        legacyTexts().release();
        LoadStatus status = loadWorkbook(nativePath(path), o.wb, &detail);
        o.loadResult = loadResultCode(status);
        o.loadDetail = status == LoadStatus::Ok ? std::string() : detail;
        switch (status) {
        case LoadStatus::Encrypted:
            reportLoadMessage("The workbook is protected with a password");
            return 1;
        case LoadStatus::NoFile: {
            std::string msg = "Invalid file %s name";
            msg.replace(msg.find("%s"), 2, fromLegacy(path));
            reportLoadMessage(msg);
            return 1;
        }
        case LoadStatus::NotWorkbook:
            reportLoadMessage("Invalid stream format");
            return 1;
        default:
            break;
        }
        // Loading replaces the content but not the active index, even when it
        // is past the new sheets: sheet calls then fail until it is set again.
        o.wb.activeSheet = active;
        return status == LoadStatus::Ok ? 1 : 0;
    });
}

int32_t TABULIX_CALL GetLoadResult(void)
{
    return barrier<int32_t>(-1, [] { return object().loadResult; });
}

const char *TABULIX_CALL GetLoadDetail(void)
{
    return barrier<const char *>(kEmpty, [] { return giveText(object().loadDetail); });
}

void TABULIX_CALL SaveToExcel(const char *path)
{
    barrierVoid([&] {
        Object &o = object();
        std::string detail;
        biff::saveWorkbook(o.wb, nativePath(path), &detail);
    });
}

// ---- sheets -------------------------------------------------------------------

int32_t TABULIX_CALL GetSheetCount(void)
{
    return barrier<int32_t>(0, [] { return int32_t(object().wb.sheets.size()); });
}

int32_t TABULIX_CALL GetActiveSheetIndex(void)
{
    return barrier<int32_t>(-1, [] { return int32_t(object().wb.activeSheet); });
}

void TABULIX_CALL SetActiveSheetIndex(int32_t index)
{
    barrierVoid([&] {
        Object &o = object();
        uint32_t i = checkedIndex(index, uint32_t(o.wb.sheets.size()));
        if (i != o.wb.activeSheet)
            o.hasCell = false;
        o.wb.activeSheet = i;
    });
}

const char *TABULIX_CALL GetSheetCaption(int32_t index)
{
    return barrier<const char *>(kEmpty, [&] {
        Object &o = object();
        return giveText(o.wb.sheets[checkedIndex(index, uint32_t(o.wb.sheets.size()))].name);
    });
}

void TABULIX_CALL SetSheetCaption(int32_t index, const char *name)
{
    barrierVoid([&] {
        Object &o = object();
        uint32_t i = checkedIndex(index, uint32_t(o.wb.sheets.size()));
        std::string n = fromLegacy(name);
        if (!validSheetName(o.wb, n, int(i)))
            return;
        o.wb.sheets[i].name = std::move(n);
    });
}

void TABULIX_CALL DeleteSheet(int32_t index)
{
    barrierVoid([&] {
        Object &o = object();
        uint32_t i = checkedIndex(index, uint32_t(o.wb.sheets.size()));
        if (i == o.wb.activeSheet)
            o.hasCell = false;
        deleteSheet(o.wb, i);
    });
}

void TABULIX_CALL DeleteAllSheet(void)
{
    barrierVoid([] {
        Object &o = object();
        o.hasCell = false; // forgotten, not released: its storage goes now
        clearWorkbook(o.wb);
        legacyTexts().release();
        o.wb.activeSheet = 0;
    });
}

int32_t TABULIX_CALL InsertSheet(const char *name)
{
    return barrier<int32_t>(0, [&] {
        Object &o = object();
        std::string n = fromLegacy(name);
        if (!validSheetName(o.wb, n, -1))
            return 0;
        addSheet(o.wb, std::move(n));
        o.wb.activeSheet = uint32_t(o.wb.sheets.size() - 1);
        o.hasCell = false;
        return 1;
    });
}

// ---- sizes ---------------------------------------------------------------------

int32_t TABULIX_CALL GetColCount(int32_t)
{
    return barrier<int32_t>(-1, [] { return int32_t(activeSheet(object()).colCount); });
}

int32_t TABULIX_CALL GetRowCount(int32_t)
{
    return barrier<int32_t>(-1, [] { return int32_t(activeSheet(object()).rowCount); });
}

int32_t TABULIX_CALL GetColWidth(int32_t col)
{
    return barrier<int32_t>(-1, [&] {
        Sheet &sh = activeSheet(object());
        return int32_t(colWidth(sh, checkedIndex(col, kMaxCols)));
    });
}

int32_t TABULIX_CALL GetRowHeight(int32_t row)
{
    return barrier<int32_t>(-1, [&] {
        Sheet &sh = activeSheet(object());
        return int32_t(rowHeight(sh, checkedIndex(row, kMaxRows)));
    });
}

void TABULIX_CALL SetColWidth(int32_t first, int32_t last, int32_t width)
{
    barrierVoid([&] {
        Sheet &sh = activeSheet(object());
        for (int32_t c = first; c <= last; ++c) {
            uint32_t col = checkedIndex(c, kMaxCols);
            if (width < 0 || width > 0xFFFF)
                throw Failure{};
            setColWidth(sh, col, uint16_t(width));
        }
    });
}

void TABULIX_CALL SetRowHeight(int32_t first, int32_t last, int32_t height)
{
    barrierVoid([&] {
        Sheet &sh = activeSheet(object());
        for (int32_t r = first; r <= last; ++r) {
            uint32_t row = checkedIndex(r, kMaxRows);
            // ROW records keep the height in 15 bits.
            if (height < 0 || height > 0x7FFF)
                throw Failure{};
            setRowHeight(sh, row, uint16_t(height));
        }
    });
}

// ---- merged blocks -----------------------------------------------------------

void TABULIX_CALL SetCellEndColRow(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    barrierVoid([&] {
        Sheet &sh = activeSheet(object());
        uint32_t c1 = checkedIndex(col1, kMaxCols), r1 = checkedIndex(row1, kMaxRows);
        uint32_t c2 = checkedIndex(col2, kMaxCols), r2 = checkedIndex(row2, kMaxRows);
        // Like a selection, the block is the same whichever corner comes first.
        Merge m{uint16_t(std::min(c1, c2)), uint16_t(std::min(r1, r2)), uint16_t(std::max(c1, c2)),
                uint16_t(std::max(r1, r2))};
        if (m.c1 == m.c2 && m.r1 == m.r2)
            return;
        addMerge(sh, m);
    });
}

int32_t TABULIX_CALL GetCellEndCol(int32_t col, int32_t row)
{
    return barrier<int32_t>(-1, [&] {
        Sheet &sh = activeSheet(object());
        // The whole .xlsx grid, as the cell getters.
        uint32_t c = checkedIndex(col, kXlsxCols), r = checkedIndex(row, kXlsxRows);
        const Merge *m = mergeAt(sh, c, r);
        return int32_t(m && m->c1 == c && m->r1 == r ? m->c2 : c);
    });
}

int32_t TABULIX_CALL GetCellEndRow(int32_t col, int32_t row)
{
    return barrier<int32_t>(-1, [&] {
        Sheet &sh = activeSheet(object());
        // The whole .xlsx grid, as the cell getters.
        uint32_t c = checkedIndex(col, kXlsxCols), r = checkedIndex(row, kXlsxRows);
        const Merge *m = mergeAt(sh, c, r);
        return int32_t(m && m->c1 == c && m->r1 == r ? m->r2 : r);
    });
}

// ---- file dialog -----------------------------------------------------------------

const char *TABULIX_CALL MyOpenDialog(const char *folder, const char *title, const char *filter,
                                      const char *ext, int32_t open)
{
    return barrier<const char *>(kEmpty, [&] {
        std::string chosen = uiFileDialog(fromLegacy(folder), fromLegacy(title), fromLegacy(filter),
                                          fromLegacy(ext), flag(open));
        return giveText(chosen);
    });
}

// ---- cell content -------------------------------------------------------------------

const char *TABULIX_CALL GetCellText(int32_t col, int32_t row)
{
    return barrier<const char *>(kEmpty, [&] {
        CellRef c = acquireCell(col, row);
        const Cell *cell = findCell(c);
        if (!cell || cell->kind == CellKind::Blank)
            return kEmpty;
        // Text cells are the bulk of a question bank and need no rule but the last.
        if (cell->kind == CellKind::Text)
            return legacyTexts().get(c.wb.strings, cell->ref);
        // Numbers, dates and formulas are written straight into the slot.
        // Only a formula's text can hold more than ASCII (its strings,
        // sheet and defined names), and it is converted on its way there
        // (a column's copies of one formula share one conversion): the
        // other texts are digits and words.
        std::string &out = textSlot();
        out.clear();
        appendCellText(c.wb, c.sh, *cell, c.col, c.row, out, makeLegacy);
        return out.c_str();
    });
}

const char *TABULIX_CALL GetCellDisplayText(int32_t col, int32_t row)
{
    return barrier<const char *>(kEmpty, [&] {
        CellRef c = acquireCell(col, row);
        const Cell *cell = findCell(c);
        if (cell && cell->kind == CellKind::Text)
            return legacyTexts().get(c.wb.strings, cell->ref);
        return giveText(displayText(c.wb, c.sh, c.col, c.row));
    });
}

// "No number format" is General, whether as the built-in format 0 or as a custom slot
// holding "General" (as some writers store it).
static bool hasNoNumberFormat(const Workbook &wb, uint16_t format)
{
    if (format == 0)
        return true;
    std::string code = formatCode(wb, format);
    for (char &ch : code)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return code == "general";
}

void TABULIX_CALL SetCellText(int32_t col, int32_t row, const char *text)
{
    cellSetter(col, row, [&](CellRef &c) {
        std::string utf8 = fromLegacy(text);
        if (utf8.empty()) {
            // Typing nothing clears the content; the cell's style stays.
            if (cellAt(c.sh, c.col, c.row))
                setCellBlank(c.sh, c.col, c.row);
            return;
        }
        ParsedInput in = parseTypedInput(utf8);
        if (in.kind == ParsedInput::Kind::Text) {
            setCellText(c.wb, c.sh, c.col, c.row, in.text);
            return;
        }
        double value = in.value;
        // Typed dates come as 1900-system serials; a 1904-system workbook counts its days
        // from 1904-01-01. A time of day alone (below 1) is the same in both systems, and
        // a date before 1904 cannot be a serial there: it stays the text typed.
        if (in.kind == ParsedInput::Kind::DateTime && c.wb.date1904 && value >= 1) {
            value -= 1462;
            if (value < 0) {
                setCellText(c.wb, c.sh, c.col, c.row, utf8);
                return;
            }
        }
        // The style comes first: when it cannot be had, the cell stays as it was.
        bool format = in.builtinFormat != 0 && hasNoNumberFormat(c.wb, xfOf(c).format);
        uint16_t xf = format ? changedXf(c, [&](Xf &x) { x.format = uint16_t(in.builtinFormat); })
                             : cellXf(c.sh, c.col, c.row);
        setCellNumber(c.sh, c.col, c.row, value);
        setCellXf(c.sh, c.col, c.row, xf);
    });
}

// ---- font ----------------------------------------------------------------------------

int32_t TABULIX_CALL GetCharset(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return fontOf(c).charset; });
}
void TABULIX_CALL SetCharset(int32_t col, int32_t row, int32_t value)
{
    cellSetter(col, row, [&](CellRef &c) {
        editFont(c, [&](Font &f) { f.charset = uint8_t(value & 0xFF); });
    });
}

int32_t TABULIX_CALL GetFontColor(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return fontOf(c).color; });
}
void TABULIX_CALL SetFontColor(int32_t col, int32_t row, const char *color)
{
    cellSetter(col, row, [&](CellRef &c) {
        uint16_t v = 0;
        if (!parseColor(color, v))
            return;
        editFont(c, [&](Font &f) { f.color = v; });
    });
}

const char *TABULIX_CALL GetFontName(int32_t col, int32_t row)
{
    return barrier<const char *>(kEmpty, [&] {
        CellRef c = acquireCell(col, row);
        return giveText(fontOf(c).name);
    });
}
void TABULIX_CALL SetFontName(int32_t col, int32_t row, const char *name)
{
    cellSetter(col, row, [&](CellRef &c) {
        std::string n = fromLegacy(name);
        // FONT records hold at most 255 characters; a face needs a name.
        if (n.empty() || utf16Length(n) > 255)
            return;
        editFont(c, [&](Font &f) { f.name = n; });
    });
}

int32_t TABULIX_CALL GetFontSize(int32_t col, int32_t row)
{
    // Heights are twentieths of a point; half points round up (10.5 -> 11).
    return cellGetter(col, row, [](CellRef &c) { return (fontOf(c).height + 10) / 20; });
}
void TABULIX_CALL SetFontSize(int32_t col, int32_t row, int32_t size)
{
    cellSetter(col, row, [&](CellRef &c) {
        if (size < 1 || size > 409)
            return;
        editFont(c, [&](Font &f) { f.height = uint16_t(size * 20); });
    });
}

int32_t TABULIX_CALL GetBold(int32_t col, int32_t row)
{
    return cellFlagGetter(col, row, [](CellRef &c) { return fontOf(c).bold(); });
}
void TABULIX_CALL SetBold(int32_t col, int32_t row, int32_t on)
{
    cellSetter(col, row,
               [&](CellRef &c) { editFont(c, [&](Font &f) { f.weight = flag(on) ? 700 : 400; }); });
}

int32_t TABULIX_CALL GetItalic(int32_t col, int32_t row)
{
    return cellFlagGetter(col, row, [](CellRef &c) { return fontOf(c).italic(); });
}
void TABULIX_CALL SetItalic(int32_t col, int32_t row, int32_t on)
{
    cellSetter(col, row, [&](CellRef &c) {
        editFont(c, [&](Font &f) {
            f.options = uint16_t(flag(on) ? f.options | 0x02 : f.options & ~0x02);
        });
    });
}

int32_t TABULIX_CALL GetUnderline(int32_t col, int32_t row)
{
    return cellFlagGetter(col, row, [](CellRef &c) { return fontOf(c).underline != 0; });
}
void TABULIX_CALL SetUnderline(int32_t col, int32_t row, int32_t on)
{
    cellSetter(col, row, [&](CellRef &c) {
        // An existing underline kind (double, accounting) stays when set again.
        editFont(c, [&](Font &f) { f.underline = flag(on) ? (f.underline ? f.underline : 1) : 0; });
    });
}

int32_t TABULIX_CALL GetStrikeOut(int32_t col, int32_t row)
{
    return cellFlagGetter(col, row, [](CellRef &c) { return fontOf(c).strike(); });
}
void TABULIX_CALL SetStrikeOut(int32_t col, int32_t row, int32_t on)
{
    cellSetter(col, row, [&](CellRef &c) {
        editFont(c, [&](Font &f) {
            f.options = uint16_t(flag(on) ? f.options | 0x08 : f.options & ~0x08);
        });
    });
}

// ---- alignment -----------------------------------------------------------------------

int32_t TABULIX_CALL GetWordBreak(int32_t col, int32_t row)
{
    return cellFlagGetter(col, row, [](CellRef &c) { return xfOf(c).wrap; });
}
void TABULIX_CALL SetWordBreak(int32_t col, int32_t row, int32_t on)
{
    cellSetter(col, row, [&](CellRef &c) { editXf(c, [&](Xf &x) { x.wrap = flag(on); }); });
}

int32_t TABULIX_CALL GetHorzTextAlign(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return horzToLibrary(xfOf(c).hAlign); });
}
void TABULIX_CALL SetHorzTextAlign(int32_t col, int32_t row, TcxHorzTextAlign value)
{
    cellSetter(col, row, [&](CellRef &c) {
        uint8_t v = uint8_t(value & 0xFF);
        if (v > haJUSTIFY)
            return;
        editXf(c, [&](Xf &x) { x.hAlign = v; });
    });
}

int32_t TABULIX_CALL GetVertTextAlign(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return vertToLibrary(xfOf(c).vAlign); });
}
void TABULIX_CALL SetVertTextAlign(int32_t col, int32_t row, TcxVertTextAlign value)
{
    cellSetter(col, row, [&](CellRef &c) {
        uint8_t v = uint8_t(value & 0xFF);
        if (v > vaJUSTIFY)
            return;
        editXf(c, [&](Xf &x) { x.vAlign = v; });
    });
}

// ---- borders -------------------------------------------------------------------------

int32_t TABULIX_CALL GetLeftBorder(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return xfOf(c).borderStyle[0]; });
}
void TABULIX_CALL SetLeftBorder(int32_t col, int32_t row, TcxSSEdgeLineStyle style)
{
    setBorderStyle(col, row, 0, style);
}
int32_t TABULIX_CALL GetTopBorder(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return xfOf(c).borderStyle[1]; });
}
void TABULIX_CALL SetTopBorder(int32_t col, int32_t row, TcxSSEdgeLineStyle style)
{
    setBorderStyle(col, row, 1, style);
}
int32_t TABULIX_CALL GetRightBorder(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return xfOf(c).borderStyle[2]; });
}
void TABULIX_CALL SetRightBorder(int32_t col, int32_t row, TcxSSEdgeLineStyle style)
{
    setBorderStyle(col, row, 2, style);
}
int32_t TABULIX_CALL GetBottomBorder(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return xfOf(c).borderStyle[3]; });
}
void TABULIX_CALL SetBottomBorder(int32_t col, int32_t row, TcxSSEdgeLineStyle style)
{
    setBorderStyle(col, row, 3, style);
}

int32_t TABULIX_CALL GetLeftColor(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return xfOf(c).borderColor[0]; });
}
void TABULIX_CALL SetLeftColor(int32_t col, int32_t row, const char *color)
{
    setBorderColor(col, row, 0, color);
}
int32_t TABULIX_CALL GetTopColor(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return xfOf(c).borderColor[1]; });
}
void TABULIX_CALL SetTopColor(int32_t col, int32_t row, const char *color)
{
    setBorderColor(col, row, 1, color);
}
int32_t TABULIX_CALL GetRightColor(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return xfOf(c).borderColor[2]; });
}
void TABULIX_CALL SetRightColor(int32_t col, int32_t row, const char *color)
{
    setBorderColor(col, row, 2, color);
}
int32_t TABULIX_CALL GetBottomColor(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return xfOf(c).borderColor[3]; });
}
void TABULIX_CALL SetBottomColor(int32_t col, int32_t row, const char *color)
{
    setBorderColor(col, row, 3, color);
}

// ---- fill ------------------------------------------------------------------------------

int32_t TABULIX_CALL GetFillStyle(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return fillToLibrary(xfOf(c).pattern); });
}
void TABULIX_CALL SetFillStyle(int32_t col, int32_t row, TcxSSFillStyle style)
{
    cellSetter(col, row, [&](CellRef &c) {
        uint8_t v = uint8_t(style & 0xFF);
        if (v > fsThinThickCrossHatch)
            return;
        editXf(c, [&](Xf &x) { x.pattern = fillToBiff(v); });
    });
}

int32_t TABULIX_CALL GetBackgroundColor(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return xfOf(c).patternBgColor; });
}
void TABULIX_CALL SetBackgroundColor(int32_t col, int32_t row, const char *color)
{
    cellSetter(col, row, [&](CellRef &c) {
        uint16_t v = 0;
        if (!parseColor(color, v))
            return;
        editXf(c, [&](Xf &x) { x.patternBgColor = v; });
    });
}

int32_t TABULIX_CALL GetForegroundColor(int32_t col, int32_t row)
{
    return cellGetter(col, row, [](CellRef &c) { return xfOf(c).patternColor; });
}
void TABULIX_CALL SetForegroundColor(int32_t col, int32_t row, const char *color)
{
    cellSetter(col, row, [&](CellRef &c) {
        uint16_t v = 0;
        if (!parseColor(color, v))
            return;
        editXf(c, [&](Xf &x) { x.patternColor = v; });
    });
}

} // extern "C"
