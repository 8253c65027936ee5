// A1 formula text to BIFF8 tokens, for formulas that arrive as text (.xlsx).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tabulix::biff
{

// The EXTERNSHEET index of a sheet of this workbook named in a formula, or -1.
using SheetRefIndex = std::function<int(std::string_view sheetName)>;

// Compiles a formula (without the leading '=') into cell-formula tokens.
// Covers numbers, texts, booleans, error constants, cell and area references
// (relative, absolute and mixed, whole columns and rows; on this sheet or
// another sheet of the workbook), parentheses, the arithmetic, text and
// comparison operators, percent, unary signs and the built-in functions of
// BIFF8. Anything else fails and tokens is left empty: defined names,
// functions newer than BIFF8 (_xlfn.), references past IV65536, unions and
// intersections, array constants, structured and external references.
bool compileFormula(std::string_view text, const SheetRefIndex &sheetIndex,
                    std::vector<uint8_t> &tokens);

} // namespace tabulix::biff
