// Text typed into a cell: what it becomes (number, date/time or text) and
// which built-in number format fits it.
#pragma once

#include <string>
#include <string_view>

namespace tabulix {

struct ParsedInput {
    enum class Kind { Text, Number, DateTime } kind;
    double value;
    int builtinFormat;  // 0 when no format should be applied
    std::string text;
};

ParsedInput parseTypedInput(std::string_view utf8);

}  // namespace tabulix
