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

bool PieceCursor::normalize() {
    while (idx_ < pieces_.size() && off_ >= pieces_[idx_].size()) {
        if (idx_ + 1 >= pieces_.size()) return false;
        ++idx_;
        off_ = 0;
    }
    return idx_ < pieces_.size();
}

bool PieceCursor::atEnd() { return !normalize(); }

uint8_t PieceCursor::u8() {
    if (failed_ || !normalize()) {
        failed_ = true;
        return 0;
    }
    return pieces_[idx_][off_++];
}

uint16_t PieceCursor::u16() {
    uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
}

uint32_t PieceCursor::u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
}

bool PieceCursor::skip(size_t n) {
    while (n > 0 && !failed_) {
        if (!normalize()) {
            failed_ = true;
            break;
        }
        size_t take = std::min(n, pieces_[idx_].size() - off_);
        off_ += take;
        n -= take;
    }
    return !failed_;
}

bool PieceCursor::chars(uint32_t cch, bool high, std::string& out) {
    uint32_t pendingHigh = 0;
    while (cch > 0 && !failed_) {
        if (idx_ >= pieces_.size()) {
            failed_ = true;
            break;
        }
        if (off_ >= pieces_[idx_].size()) {
            if (idx_ + 1 >= pieces_.size()) {
                failed_ = true;
                break;
            }
            ++idx_;
            off_ = 0;
            high = (u8() & 1) != 0;
            continue;
        }
        auto piece = pieces_[idx_];
        size_t width = high ? 2 : 1;
        size_t avail = (piece.size() - off_) / width;
        size_t take = std::min<size_t>(cch, avail);
        if (take == 0) {  // half a UTF-16 unit before the part ends
            failed_ = true;
            break;
        }
        if (high) appendUtf16le(out, piece.data() + off_, take, &pendingHigh);
        else appendLatin1(out, piece.data() + off_, take);
        off_ += take * width;
        cch -= static_cast<uint32_t>(take);
    }
    if (pendingHigh) appendUtf8(out, 0xFFFD);
    return !failed_;
}

bool PieceCursor::richString(std::string& out) {
    // A string that lies whole inside the current part, as most do: read
    // without a bounds check per byte. Anything else, from the same place,
    // by the general path below.
    if (!failed_ && idx_ < pieces_.size() && off_ + 3 <= pieces_[idx_].size()) {
        const std::span<const uint8_t> piece = pieces_[idx_];
        const uint8_t* p = piece.data() + off_;
        const uint32_t n = static_cast<uint32_t>(p[0] | (p[1] << 8));
        const uint8_t flags = p[2];
        size_t head = 3;
        uint64_t runs = 0, ext = 0;
        if (flags & 0x08) head += 2;
        if (flags & 0x04) head += 4;
        if (off_ + head <= piece.size()) {
            if (flags & 0x08) runs = 4 * static_cast<size_t>(p[3] | (p[4] << 8));
            if (flags & 0x04) {
                const uint8_t* e = p + ((flags & 0x08) ? 5 : 3);
                ext = static_cast<uint32_t>(e[0] | (e[1] << 8) | (e[2] << 16)) | (static_cast<uint32_t>(e[3]) << 24);
            }
            const uint64_t bytes = (flags & 1) ? 2 * uint64_t(n) : n;
            const uint64_t end = off_ + head + bytes;
            if (end + runs + ext <= piece.size()) {
                if (flags & 1) appendUtf16le(out, p + head, n);
                else appendLatin1(out, p + head, n);
                off_ = static_cast<size_t>(end + runs + ext);
                return true;
            }
        }
    }
    uint16_t cch = u16();
    uint8_t flags = u8();
    uint16_t runs = (flags & 0x08) ? u16() : 0;
    uint32_t ext = (flags & 0x04) ? u32() : 0;
    if (failed_) return false;
    if (!chars(cch, flags & 1, out)) return false;
    if (!skip(static_cast<size_t>(runs) * 4)) return false;
    return skip(ext);
}

}  // namespace tabulix::biff
