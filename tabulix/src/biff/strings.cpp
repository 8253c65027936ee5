#include "biff/strings.h"

#include <algorithm>

#include "io/utf.h"

namespace tabulix::biff {

bool readChars(Cursor& c, const std::vector<uint32_t>* pieces, uint32_t cch, bool high, std::string& out) {
    size_t k = 0, n = 0;
    if (pieces) {
        n = pieces->size();
        k = static_cast<size_t>(std::lower_bound(pieces->begin(), pieces->end(), c.pos()) - pieces->begin());
    }
    uint32_t pendingHigh = 0;
    while (cch > 0) {
        while (k < n && (*pieces)[k] < c.pos()) ++k;
        size_t limit = k < n ? (*pieces)[k] : c.size();
        size_t avail = limit - c.pos();
        size_t width = high ? 2 : 1;
        size_t take = std::min<size_t>(cch, avail / width);
        const uint8_t* p = c.here();
        if (high) appendUtf16le(out, p, take, &pendingHigh);
        else appendLatin1(out, p, take);
        c.skip(take * width);
        cch -= static_cast<uint32_t>(take);
        if (cch == 0) break;
        if (k >= n || c.pos() != limit) {
            c.fail();
            return false;
        }
        // Characters go on in the next CONTINUE record, which starts with
        // its own option byte: the width may change mid-string.
        high = (c.u8() & 1) != 0;
        ++k;
    }
    if (pendingHigh) appendUtf8(out, 0xFFFD);
    return c.ok();
}

bool readUnicodeString(Cursor& c, const std::vector<uint32_t>* pieces, std::string& out) {
    uint16_t cch = c.u16();
    uint8_t flags = c.u8();
    uint16_t runs = (flags & 0x08) ? c.u16() : 0;
    uint32_t ext = (flags & 0x04) ? c.u32() : 0;
    if (!c.ok()) return false;
    if (!readChars(c, pieces, cch, flags & 1, out)) return false;
    if (!c.skip(static_cast<size_t>(runs) * 4)) return false;
    return c.skip(ext);
}

bool readShortUnicodeString(Cursor& c, std::string& out) {
    uint8_t cch = c.u8();
    uint8_t flags = c.u8();
    if (!c.ok()) return false;
    return readChars(c, nullptr, cch, flags & 1, out);
}

}  // namespace tabulix::biff
