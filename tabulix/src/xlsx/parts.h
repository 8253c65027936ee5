// The part readers of the .xlsx loader: each reads one part's XML into the
// model and reports the first problem in detail.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/workbook.h"

namespace tabulix::xlsx
{

class XmlReader;

// Theme colours by index (0 lt1, 1 dk1, 2 lt2, 3 dk2, 4-9 accents, 10 hlink,
// 11 folHlink) as 0xRRGGBB; -1 where the theme gives none.
using ThemeColors = std::array<int32_t, 12>;

bool readTheme(std::string_view xml, ThemeColors &out, std::string *detail);
// Fonts, number formats, fills, borders and cellXfs. cellXfs entry i becomes
// XF 15 + i, after the 15 style XFs BIFF requires; xfCount gets the number
// of cellXfs entries a cell may name.
bool readStyles(std::string_view xml, const ThemeColors *theme, Workbook &wb, uint32_t &xfCount,
                std::string *detail);
// Adds every <si> text to the workbook's pool; out[i] is the pool index of item i.
// x reads a part of (about) size bytes, e.g. one streamed. quick: plain items
// are read straight from the bytes (false: the general reader reads every one,
// which tests compare against).
bool readSharedStrings(XmlReader &x, size_t size, Workbook &wb, std::vector<uint32_t> &out,
                       std::string *detail, bool quick = true);

struct SheetInputs {
    const std::vector<uint32_t> *sharedStrings = nullptr; // null: the package has no table
    uint32_t xfCount = 1;
    bool quick = true; // plain cells read straight from the bytes, as for the strings
};
bool readSheet(XmlReader &x, size_t size, const SheetInputs &in, Workbook &wb, Sheet &sh,
               std::string *detail);

// ---- helpers shared by the readers and tested on their own ----------------

// Where s stops being UTF-8 (npos: nowhere), as invalidUtf8At answers, but
// sixteen bytes at a time through markup and runs of three-byte characters.
size_t firstNonUtf8(std::string_view s);
// "A1" ... "XFD1048576" (with optional '$') to 0-based column and row.
bool parseCellRef(std::string_view ref, uint32_t &col, uint32_t &row);
// A formula's text with every relative reference moved by (dc, dr), as a
// copied formula; '$' parts stay. References that fall off the sheet become #REF!.
std::string shiftFormula(std::string_view formula, int32_t dc, int32_t dr);
// ISO 8601 date/time text as "yyyy/M/d H:mm:ss"; false when it is not one.
bool isoDateText(std::string_view iso, std::string &out);
// The same as a serial number of the workbook's date system.
bool isoDateSerial(std::string_view iso, bool date1904, double &serial);
// Palette index of an RGB colour: the nearest colour of the palette (indices
// 8-63), ties to the lower index.
uint16_t nearestPaletteIndex(const Workbook &wb, uint32_t rgb);

} // namespace tabulix::xlsx
