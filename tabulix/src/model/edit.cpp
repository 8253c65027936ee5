#include "model/edit.h"

namespace tabulix
{

size_t utf16Length(std::string_view utf8)
{
    size_t n = 0;
    for (unsigned char b : utf8) {
        if ((b & 0xC0) != 0x80)
            ++n; // a lead or ASCII byte starts a character
        if (b >= 0xF0)
            ++n; // beyond the BMP: a surrogate pair
    }
    return n;
}

bool sameSheetName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace tabulix
