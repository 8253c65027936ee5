// Text typed into a cell: what it becomes (number, date/time or text) and
// which built-in number format fits it.
#pragma once

#include <string>
#include <string_view>

namespace tabulix {

struct ParsedInput {
    enum class Kind { Text, Number, DateTime } kind;
    double value;       // numbers; dates as 1900-system serials (subtract 1462 for 1904 workbooks)
    int builtinFormat;  // 0 when no format should be applied
    std::string text;   // Text: what the cell stores; otherwise the input as typed
};

// Rules and their reasons are described in input.cpp.
ParsedInput parseTypedInput(std::string_view utf8);

}  // namespace tabulix
