// Unicode strings inside BIFF8 records, including strings whose characters
// continue in a CONTINUE record (which then restarts with an option byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/cursor.h"

namespace tabulix::biff {

// Reads cch characters starting in the given form (high = UTF-16). pieces
// are the offsets where CONTINUE data begins (may be null).
bool readChars(Cursor& c, const std::vector<uint32_t>* pieces, uint32_t cch, bool high, std::string& out);

// XLUnicodeString: 16-bit count, option byte, characters (rich-text runs and
// phonetic data, when flagged, are skipped).
bool readUnicodeString(Cursor& c, const std::vector<uint32_t>* pieces, std::string& out);
// ShortXLUnicodeString: 8-bit count, option byte, characters.
bool readShortUnicodeString(Cursor& c, std::string& out);

}  // namespace tabulix::biff
