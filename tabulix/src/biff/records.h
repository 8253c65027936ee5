// BIFF8 record ids and the record iterator (CONTINUE records joined).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tabulix::biff {

namespace rec {
constexpr uint16_t FORMULA = 0x0006, EOF_ = 0x000A, CALCCOUNT = 0x000C, CALCMODE = 0x000D;
constexpr uint16_t EXTERNNAME = 0x0023, EXTERNSHEET = 0x0017, NAME = 0x0018, DATEMODE = 0x0022, FONT = 0x0031;
constexpr uint16_t CONTINUE = 0x003C, WINDOW1 = 0x003D, CODEPAGE = 0x0042, DEFCOLWIDTH = 0x0055;
constexpr uint16_t COLINFO = 0x007D, BOUNDSHEET = 0x0085, PALETTE = 0x0092, STANDARDWIDTH = 0x0099;
constexpr uint16_t MULRK = 0x00BD, MULBLANK = 0x00BE, RSTRING = 0x00D6, XF = 0x00E0;
constexpr uint16_t MERGEDCELLS = 0x00E5, SST = 0x00FC, LABELSST = 0x00FD, EXTSST = 0x00FF;
constexpr uint16_t SUPBOOK = 0x01AE, DIMENSIONS = 0x0200, BLANK = 0x0201, NUMBER = 0x0203;
constexpr uint16_t LABEL = 0x0204, BOOLERR = 0x0205, STRING = 0x0207, ROW = 0x0208;
constexpr uint16_t ARRAY = 0x0221, DEFAULTROWHEIGHT = 0x0225, WINDOW2 = 0x023E, RK = 0x027E;
constexpr uint16_t STYLE = 0x0293, FORMAT = 0x041E, SHRFMLA = 0x04BC, BOF = 0x0809;
}  // namespace rec

struct RecordInfo {
    uint16_t id;
    const char* name;
    uint16_t minLength;  // shortest data a well-formed record has
};

// The records this reader decodes; null for others.
const RecordInfo* recordInfo(uint16_t id);
std::string recordName(uint16_t id);  // "LABELSST (0x00FD)" or "0x1234"

struct Record {
    uint16_t id = 0;
    size_t offset = 0;                 // stream offset of the record header
    std::span<const uint8_t> data;     // joined with following CONTINUE records
    // Offsets inside data where each CONTINUE record's data begins.
    const std::vector<uint32_t>* pieces = nullptr;
    // SST only: it is not joined (it can be megabytes); data is the record's
    // own part and spans holds it followed by every CONTINUE part.
    const std::vector<std::span<const uint8_t>>* spans = nullptr;
};

class RecordReader {
public:
    explicit RecordReader(std::span<const uint8_t> stream) : stream_(stream) {}
    // False at end of stream or on a malformed header (error() then says why).
    // Inline for the common case of a record that stands alone: a sheet is
    // hundreds of thousands of them.
    [[gnu::always_inline]] bool next(Record& r) {
        const size_t n = stream_.size();
        if (pos_ + 8 <= n) {
            const uint8_t* p = stream_.data() + pos_;
            uint16_t id = static_cast<uint16_t>(p[0] | (p[1] << 8));
            size_t len = static_cast<size_t>(p[2] | (p[3] << 8));
            size_t end = pos_ + 4 + len;
            if (id != rec::SST && end + 4 <= n) {
                const uint8_t* q = stream_.data() + end;
                if (static_cast<uint16_t>(q[0] | (q[1] << 8)) != rec::CONTINUE) {
                    r.id = id;
                    r.offset = pos_;
                    r.pieces = nullptr;
                    r.spans = nullptr;
                    r.data = stream_.subspan(pos_ + 4, len);
                    pos_ = end;
                    return true;
                }
            }
        }
        return nextSlow(r);
    }
    void seek(size_t offset) { pos_ = offset; }
    size_t pos() const { return pos_; }
    const std::string& error() const { return error_; }

private:
    bool nextSlow(Record& r);
    std::span<const uint8_t> stream_;
    size_t pos_ = 0;
    std::vector<uint8_t> joined_;
    std::vector<uint32_t> pieces_;
    std::vector<std::span<const uint8_t>> spans_;
    std::string error_;
};

// Shortest well-formed data of each record id below 0x1000 (0 for records
// this reader does not decode), checked for every record read.
extern const std::array<uint8_t, 0x1000> kMinLengthById;

// True when the record is one this reader decodes and holds less data than
// the shortest well-formed one.
inline bool shorterThanItsMinimum(const Record& r) {
    return r.id < kMinLengthById.size() && r.data.size() < kMinLengthById[r.id];
}

std::string hex(uint32_t v, int digits = 4);

}  // namespace tabulix::biff
