// Texts cross the C interface in the legacy code page: GB18030 here, the
// system ANSI code page on Windows. Inside the library everything is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tabulix::capi
{

// Appends the legacy-code-page form of utf8 to out. Characters the code page
// cannot hold become '?'; bytes that are not valid UTF-8 become U+FFFD.
void appendLegacy(std::string_view utf8, std::string &out);
std::string toLegacy(std::string_view utf8);

// UTF-8 form of a legacy-code-page text; null reads as empty. Bytes that are
// not valid in the code page become U+FFFD.
std::string fromLegacy(const char *text);

// Path for the C runtime's file functions: UTF-8 on POSIX, unchanged ANSI on
// Windows (where the caller's ANSI path is what fopen expects).
std::string nativePath(const char *legacyPath);

} // namespace tabulix::capi
