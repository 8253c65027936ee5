#include "capi/cell_text.h"

#include "model/numfmt.h"
#include "model/workbook.h"

namespace tabulix::capi
{
namespace
{

constexpr uint16_t kTextFormat = 49; // "@"

std::string numberDisplay(const Workbook &wb, uint16_t format, double v)
{
    if (format == kTextFormat)
        return numberText(v);
    return formatNumber(v, formatCode(wb, format), wb.date1904);
}

} // namespace

std::string displayText(const Workbook &wb, const Sheet &sh, uint32_t col, uint32_t row)
{
    const Cell *c = cellAt(sh, col, row);
    if (!c)
        return {};
    uint16_t format = xfAt(wb, c->xf).format;
    switch (c->kind) {
    case CellKind::Blank:
        return {};
    case CellKind::Number:
        return numberDisplay(wb, format, c->number);
    case CellKind::Text:
        return std::string(cellString(wb, *c));
    case CellKind::Bool:
        return c->ref ? "TRUE" : "FALSE";
    case CellKind::Error:
        return errorText(static_cast<uint8_t>(c->ref));
    case CellKind::Formula: {
        if (c->ref >= sh.formulas.size())
            return {};
        const Formula &f = sh.formulas[c->ref];
        switch (f.result) {
        case ResultKind::Number:
            return numberDisplay(wb, format, f.number);
        case ResultKind::Text:
            return std::string(wb.strings.get(f.text));
        case ResultKind::Bool:
            return f.resultByte ? "TRUE" : "FALSE";
        case ResultKind::Error:
            return errorText(f.resultByte);
        case ResultKind::Empty:
            return {};
        }
    }
    }
    return {};
}

} // namespace tabulix::capi
