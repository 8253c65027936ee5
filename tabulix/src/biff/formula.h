// BIFF8 formula tokens: A1 text rendering and shared-formula expansion.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tabulix {
struct Workbook;
}

namespace tabulix::biff {

// The formula in Excel's A1 syntax without the leading "=". col/row are the
// cell the tokens belong to (for relative tokens that were not expanded).
// Tokens that cannot be decoded give "#FORMULA?" in their place.
std::string formulaToText(const Workbook& wb, std::span<const uint8_t> tokens,
                          std::span<const uint8_t> extra, uint32_t col, uint32_t row);

// A conversion of a whole text (to a code page) that leaves ASCII as it is
// and converts each character on its own.
using TextConvert = void (*)(std::string&);

// The same text appended to out, which may already hold a prefix ("="), and
// converted by convert when given. The shapes of the last few formulas are
// kept (per thread): a formula that differs from one of them only in its
// references' rows and columns gets its text from the shape, converted once
// per shape. Only tokens that need nothing of the workbook make a shape, so
// a kept one never goes stale.
void appendFormulaText(const Workbook& wb, std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
                       uint32_t col, uint32_t row, std::string& out, TextConvert convert = nullptr);

// Rewrites the tokens of a shared formula for the cell (col, row): relative
// tRefN/tAreaN (and their 3-D forms) become plain references. False when the
// token stream is malformed.
bool expandSharedTokens(std::span<const uint8_t> tokens, uint32_t col, uint32_t row,
                        std::vector<uint8_t>& out);

// Byte length of the token at pos (including the token byte); 0 when
// unknown or truncated.
size_t tokenLength(std::span<const uint8_t> tokens, size_t pos);

// Built-in function name by index (empty for unknown) and its fixed argument
// count (-1 when it takes a variable number).
const char* functionName(uint16_t index);
int functionArgCount(uint16_t index);

// "Sheet1", "'Sheet 3'": a sheet name as formulas show it.
std::string quoteSheetName(const std::string& name);

}  // namespace tabulix::biff
