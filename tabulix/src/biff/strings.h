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

// Reads across a record and its CONTINUE parts without joining them.
class PieceCursor {
public:
    explicit PieceCursor(const std::vector<std::span<const uint8_t>>& pieces) : pieces_(pieces) {}
    bool ok() const { return !failed_; }
    bool atEnd();
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    bool skip(size_t n);
    // cch characters; when they cross into the next part, that part starts
    // with a fresh option byte.
    bool chars(uint32_t cch, bool high, std::string& out);
    // XLUnicodeRichExtendedString as stored in the shared string table.
    bool richString(std::string& out);
    size_t piece() const { return idx_; }
    size_t offset() const { return off_; }

private:
    bool normalize();
    const std::vector<std::span<const uint8_t>>& pieces_;
    size_t idx_ = 0, off_ = 0;
    bool failed_ = false;
};

}  // namespace tabulix::biff
