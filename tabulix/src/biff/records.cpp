#include "biff/records.h"

#include <algorithm>
#include <array>

#include "io/cursor.h"

namespace tabulix::biff {

namespace {
constexpr RecordInfo kRecords[] = {
    {rec::FORMULA, "FORMULA", 22},
    {rec::EOF_, "EOF", 0},
    {rec::EXTERNSHEET, "EXTERNSHEET", 2},
    {rec::EXTERNNAME, "EXTERNNAME", 8},
    {rec::NAME, "NAME", 14},
    {rec::DATEMODE, "DATEMODE", 2},
    {rec::FONT, "FONT", 16},
    {rec::CONTINUE, "CONTINUE", 0},
    {rec::WINDOW1, "WINDOW1", 18},
    {rec::CODEPAGE, "CODEPAGE", 2},
    {rec::DEFCOLWIDTH, "DEFCOLWIDTH", 2},
    {rec::COLINFO, "COLINFO", 10},
    {rec::BOUNDSHEET, "BOUNDSHEET", 8},
    {rec::PALETTE, "PALETTE", 2},
    {rec::STANDARDWIDTH, "STANDARDWIDTH", 2},
    {rec::MULRK, "MULRK", 6},
    {rec::MULBLANK, "MULBLANK", 6},
    {rec::RSTRING, "RSTRING", 9},
    {rec::XF, "XF", 20},
    {rec::MERGEDCELLS, "MERGEDCELLS", 2},
    {rec::SST, "SST", 8},
    {rec::LABELSST, "LABELSST", 10},
    {rec::EXTSST, "EXTSST", 2},
    {rec::SUPBOOK, "SUPBOOK", 4},
    {rec::DIMENSIONS, "DIMENSIONS", 0},
    {rec::BLANK, "BLANK", 6},
    {rec::NUMBER, "NUMBER", 14},
    {rec::LABEL, "LABEL", 9},
    {rec::BOOLERR, "BOOLERR", 8},
    {rec::STRING, "STRING", 3},
    {rec::ROW, "ROW", 16},
    {rec::ARRAY, "ARRAY", 14},
    {rec::DEFAULTROWHEIGHT, "DEFAULTROWHEIGHT", 4},
    {rec::WINDOW2, "WINDOW2", 10},
    {rec::RK, "RK", 10},
    {rec::STYLE, "STYLE", 4},
    {rec::FORMAT, "FORMAT", 5},
    {rec::SHRFMLA, "SHRFMLA", 10},
    {rec::BOF, "BOF", 8},
};
}  // namespace

// Looked up for every record: a direct table over the id range in use,
// built when the library is compiled.
constexpr auto kRecordTable = [] {
    std::array<uint8_t, 0x1000> t{};
    for (size_t i = 0; i < std::size(kRecords); ++i) t[kRecords[i].id] = static_cast<uint8_t>(i + 1);
    return t;
}();

const RecordInfo* recordInfo(uint16_t id) {
    if (id >= kRecordTable.size() || kRecordTable[id] == 0) return nullptr;
    return &kRecords[kRecordTable[id] - 1];
}

constexpr std::array<uint8_t, 0x1000> kMinLengthById = [] {
    std::array<uint8_t, 0x1000> t{};
    for (const RecordInfo& info : kRecords) t[info.id] = static_cast<uint8_t>(info.minLength);
    return t;
}();

std::string hex(uint32_t v, int digits) {
    static const char* d = "0123456789ABCDEF";
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = d[v & 0xF];
    return "0x" + s;
}

std::string recordName(uint16_t id) {
    const RecordInfo* r = recordInfo(id);
    return r ? std::string(r->name) + " (" + hex(id) + ")" : hex(id);
}

bool RecordReader::nextSlow(Record& r) {
    if (pos_ + 4 > stream_.size()) {
        if (pos_ < stream_.size()) error_ = "stream ends inside a record header at offset " + std::to_string(pos_);
        return false;
    }
    const uint8_t* p = stream_.data() + pos_;
    uint16_t id = readU16(p);
    uint16_t len = readU16(p + 2);
    if (pos_ + 4 + len > stream_.size()) {
        error_ = "record " + recordName(id) + " at offset " + std::to_string(pos_) + " claims " +
                 std::to_string(len) + " bytes, " + std::to_string(stream_.size() - pos_ - 4) + " remain";
        return false;
    }
    r.id = id;
    r.offset = pos_;
    r.pieces = nullptr;
    r.spans = nullptr;
    size_t dataStart = pos_ + 4;
    pos_ = dataStart + len;
    if (id == rec::SST) {
        r.data = stream_.subspan(dataStart, len);
        spans_.assign(1, r.data);
        while (pos_ + 4 <= stream_.size() && readU16(stream_.data() + pos_) == rec::CONTINUE) {
            uint16_t clen = readU16(stream_.data() + pos_ + 2);
            if (pos_ + 4 + clen > stream_.size()) {
                error_ = "CONTINUE at offset " + std::to_string(pos_) + " claims " + std::to_string(clen) +
                         " bytes, " + std::to_string(stream_.size() - pos_ - 4) + " remain";
                return false;
            }
            spans_.push_back(stream_.subspan(pos_ + 4, clen));
            pos_ += 4 + clen;
        }
        r.spans = &spans_;
        return true;
    }
    // Cheap peek: most records stand alone.
    if (pos_ + 4 > stream_.size() || readU16(stream_.data() + pos_) != rec::CONTINUE) {
        r.data = stream_.subspan(dataStart, len);
        return true;
    }
    // Size the joined buffer once so long tables are copied exactly once.
    size_t total = len;
    for (size_t q = pos_; q + 4 <= stream_.size() && readU16(stream_.data() + q) == rec::CONTINUE;) {
        size_t clen = readU16(stream_.data() + q + 2);
        total += clen;
        q += 4 + clen;
    }
    joined_.clear();
    joined_.reserve(total);
    joined_.assign(stream_.begin() + static_cast<std::ptrdiff_t>(dataStart),
                   stream_.begin() + static_cast<std::ptrdiff_t>(dataStart + len));
    pieces_.clear();
    while (pos_ + 4 <= stream_.size() && readU16(stream_.data() + pos_) == rec::CONTINUE) {
        uint16_t clen = readU16(stream_.data() + pos_ + 2);
        if (pos_ + 4 + clen > stream_.size()) {
            error_ = "CONTINUE at offset " + std::to_string(pos_) + " claims " + std::to_string(clen) +
                     " bytes, " + std::to_string(stream_.size() - pos_ - 4) + " remain";
            return false;
        }
        pieces_.push_back(static_cast<uint32_t>(joined_.size()));
        joined_.insert(joined_.end(), stream_.begin() + static_cast<std::ptrdiff_t>(pos_ + 4),
                       stream_.begin() + static_cast<std::ptrdiff_t>(pos_ + 4 + clen));
        pos_ += 4 + clen;
    }
    r.data = joined_;
    r.pieces = &pieces_;
    return true;
}

}  // namespace tabulix::biff
