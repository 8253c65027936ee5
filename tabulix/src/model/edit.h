// Small helpers for edits made through the C interface.
#pragma once

#include <cstddef>
#include <string_view>

namespace tabulix
{

// Length of a UTF-8 text in UTF-16 code units (BIFF limits count those).
size_t utf16Length(std::string_view utf8);

// Sheet names compare without regard to ASCII case, as in Excel.
bool sameSheetName(std::string_view a, std::string_view b);

} // namespace tabulix
