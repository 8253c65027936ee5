#include "cfb/cfb.h"

#include <algorithm>
#include <cstring>

#include "io/cursor.h"
#include "io/utf.h"

namespace tabulix::cfb {

namespace {

void setDetail(std::string* detail, std::string text) {
    if (detail) *detail = "compound file: " + std::move(text);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool hasSignature(std::span<const uint8_t> file) {
    return file.size() >= 8 && std::memcmp(file.data(), kSignature, 8) == 0;
}

std::span<const uint8_t> Reader::sector(uint32_t id) const {
    uint64_t off = (static_cast<uint64_t>(id) + 1) * sectorSize_;
    if (off >= file_.size()) return {};
    uint64_t n = std::min<uint64_t>(sectorSize_, file_.size() - off);
    return file_.subspan(static_cast<size_t>(off), static_cast<size_t>(n));
}

// The one chain walker: every sector a chain visits is checked against the
// table bound and marked, so a loop, two chains sharing a sector or a link
// out of range all stop here.
bool Reader::walk(const std::vector<uint32_t>& table, std::vector<uint8_t>& claimed, uint32_t start,
                  std::vector<uint32_t>& chain, const char* what, std::string* detail) {
    chain.clear();
    uint32_t cur = start;
    while (cur != kEndOfChain) {
        if (cur >= table.size() || cur >= claimed.size()) {
            setDetail(detail, std::string(what) + " chain: sector " + std::to_string(cur) +
                                  " is out of range (" + std::to_string(table.size()) + " sectors)");
            return false;
        }
        if (claimed[cur]) {
            setDetail(detail, std::string(what) + " chain: sector " + std::to_string(cur) +
                                  " is used twice (loop or overlapping chains)");
            return false;
        }
        claimed[cur] = 1;
        chain.push_back(cur);
        cur = table[cur];
    }
    return true;
}

Status Reader::open(std::span<const uint8_t> file, std::string* detail) {
    file_ = file;
    if (!hasSignature(file)) {
        setDetail(detail, "no compound file signature");
        return Status::NotCompound;
    }
    if (file.size() < 512) {
        setDetail(detail, "header truncated at " + std::to_string(file.size()) + " bytes");
        return Status::Corrupt;
    }
    Cursor h(file.subspan(0, 512));
    h.seek(0x1A);
    major_ = h.u16();
    uint16_t byteOrder = h.u16();
    uint16_t shift = h.u16();
    uint16_t miniShift = h.u16();
    if (byteOrder != 0xFFFE || !((major_ == 3 && shift == 9) || (major_ == 4 && shift == 12)) ||
        miniShift != 6) {
        setDetail(detail, "unsupported header (version " + std::to_string(major_) + ", sector shift " +
                              std::to_string(shift) + ", mini shift " + std::to_string(miniShift) + ")");
        return Status::Corrupt;
    }
    sectorSize_ = 1u << shift;
    h.seek(0x2C);
    uint32_t fatSectors = h.u32();
    uint32_t dirStart = h.u32();
    h.u32();  // transaction signature
    uint32_t cutoff = h.u32();
    uint32_t miniFatStart = h.u32();
    uint32_t miniFatSectors = h.u32();
    uint32_t difatStart = h.u32();
    uint32_t difatSectors = h.u32();
    (void)miniFatSectors;
    if (cutoff != kMiniStreamCutoff) {
        setDetail(detail, "mini stream cutoff " + std::to_string(cutoff) + ", expected 4096");
        return Status::Corrupt;
    }
    if (file.size() < sectorSize_) {
        setDetail(detail, "file shorter than one sector");
        return Status::Corrupt;
    }
    uint64_t body = file.size() - sectorSize_;
    if (body / sectorSize_ >= kMaxRegSect) {
        setDetail(detail, "file too large");
        return Status::Corrupt;
    }
    sectorCount_ = static_cast<uint32_t>((body + sectorSize_ - 1) / sectorSize_);
    claimed_.assign(sectorCount_, 0);

    // FAT sector list: 109 header slots, then the DIFAT chain.
    if (fatSectors > sectorCount_) {
        setDetail(detail, "header claims " + std::to_string(fatSectors) + " FAT sectors, file has " +
                              std::to_string(sectorCount_) + " sectors");
        return Status::Corrupt;
    }
    std::vector<uint32_t> fatIds;
    fatIds.reserve(fatSectors);
    h.seek(0x4C);
    for (uint32_t i = 0; i < kHeaderDifatEntries && fatIds.size() < fatSectors; ++i) fatIds.push_back(h.u32());
    uint32_t perDifat = sectorSize_ / 4 - 1;
    uint32_t dif = difatStart;
    uint32_t difSeen = 0;
    while (fatIds.size() < fatSectors) {
        if (dif == kEndOfChain || dif == kFreeSect || dif >= sectorCount_ || claimed_[dif]) {
            setDetail(detail, "DIFAT chain broken at sector " + std::to_string(dif) + " after " +
                                  std::to_string(fatIds.size()) + " of " + std::to_string(fatSectors) +
                                  " FAT sectors");
            return Status::Corrupt;
        }
        claimed_[dif] = 1;
        ++difSeen;
        auto s = sector(dif);
        if (s.size() < sectorSize_) {
            setDetail(detail, "DIFAT sector " + std::to_string(dif) + " past end of file");
            return Status::Corrupt;
        }
        for (uint32_t i = 0; i < perDifat && fatIds.size() < fatSectors; ++i) fatIds.push_back(readU32(s.data() + 4 * i));
        dif = readU32(s.data() + 4 * perDifat);
    }
    (void)difatSectors;
    (void)difSeen;

    // The FAT only needs entries for sectors that exist.
    uint32_t perSector = sectorSize_ / 4;
    fat_.assign(std::min<uint64_t>(static_cast<uint64_t>(fatIds.size()) * perSector, sectorCount_), kFreeSect);
    for (size_t i = 0; i < fatIds.size(); ++i) {
        uint32_t id = fatIds[i];
        if (id >= sectorCount_ || claimed_[id]) {
            setDetail(detail, "FAT sector " + std::to_string(i) + " is sector " + std::to_string(id) +
                                  ", out of range or used twice");
            return Status::Corrupt;
        }
        claimed_[id] = 1;
        auto s = sector(id);
        for (uint32_t j = 0; j < perSector; ++j) {
            uint64_t idx = static_cast<uint64_t>(i) * perSector + j;
            if (idx >= fat_.size()) break;
            fat_[idx] = (4 * j + 4 <= s.size()) ? readU32(s.data() + 4 * j) : kFreeSect;
        }
    }

    // Directory.
    std::vector<uint32_t> chain;
    if (!walk(fat_, claimed_, dirStart, chain, "directory", detail)) return Status::Corrupt;
    if (chain.empty()) {
        setDetail(detail, "empty directory");
        return Status::Corrupt;
    }
    dir_.clear();
    uint32_t perDirSector = sectorSize_ / kDirEntrySize;
    dir_.reserve(chain.size() * perDirSector);
    for (uint32_t id : chain) {
        auto s = sector(id);
        for (uint32_t k = 0; k < perDirSector; ++k) {
            DirEntry e;
            if ((k + 1) * kDirEntrySize <= s.size()) {
                const uint8_t* p = s.data() + k * kDirEntrySize;
                uint16_t nameBytes = readU16(p + 0x40);
                if (nameBytes > 64) nameBytes = 64;
                size_t units = nameBytes / 2;
                while (units > 0 && readU16(p + 2 * (units - 1)) == 0) --units;
                appendUtf16le(e.name, p, units);
                e.type = static_cast<EntryType>(p[0x42]);
                e.left = readU32(p + 0x44);
                e.right = readU32(p + 0x48);
                e.child = readU32(p + 0x4C);
                e.start = readU32(p + 0x74);
                e.size = readU32(p + 0x78);
                if (major_ == 4) e.size |= static_cast<uint64_t>(readU32(p + 0x7C)) << 32;
            }
            dir_.push_back(std::move(e));
        }
    }
    if (dir_[0].type != EntryType::Root) {
        setDetail(detail, "first directory entry is not the root");
        return Status::Corrupt;
    }

    // Mini FAT and mini stream, read lazily only as far as chains and sizes
    // agree with the file.
    miniFat_.clear();
    miniStreamChain_.clear();
    miniStreamSize_ = 0;
    if (miniFatStart != kEndOfChain && miniFatStart != kFreeSect) {
        if (!walk(fat_, claimed_, miniFatStart, chain, "mini FAT", detail)) return Status::Corrupt;
        miniFat_.reserve(chain.size() * perSector);
        for (uint32_t id : chain) {
            auto s = sector(id);
            for (uint32_t j = 0; j < perSector; ++j)
                miniFat_.push_back(4 * j + 4 <= s.size() ? readU32(s.data() + 4 * j) : kFreeSect);
        }
        const DirEntry& root = dir_[0];
        if (root.start != kEndOfChain && root.start != kFreeSect) {
            if (!walk(fat_, claimed_, root.start, miniStreamChain_, "mini stream", detail))
                return Status::Corrupt;
            uint64_t cap = static_cast<uint64_t>(miniStreamChain_.size()) * sectorSize_;
            miniStreamSize_ = std::min<uint64_t>(root.size, cap);
        }
    }
    uint64_t miniSectors = (miniStreamSize_ + kMiniSectorSize - 1) / kMiniSectorSize;
    if (miniFat_.size() > miniSectors) miniFat_.resize(static_cast<size_t>(miniSectors));
    miniClaimed_.assign(miniFat_.size(), 0);
    return Status::Ok;
}

int Reader::findTopLevel(std::initializer_list<std::string_view> names) const {
    if (dir_.empty()) return -1;
    std::vector<uint8_t> seen(dir_.size(), 0);
    std::vector<uint32_t> stack;
    if (dir_[0].child < dir_.size()) stack.push_back(dir_[0].child);
    int found[4] = {-1, -1, -1, -1};
    while (!stack.empty()) {
        uint32_t i = stack.back();
        stack.pop_back();
        if (i >= dir_.size() || seen[i]) continue;
        seen[i] = 1;
        const DirEntry& e = dir_[i];
        if (e.type == EntryType::Stream) {
            int k = 0;
            for (std::string_view n : names) {
                if (k < 4 && found[k] < 0 && equalsNoCase(e.name, n)) found[k] = static_cast<int>(i);
                ++k;
            }
        }
        if (e.left < dir_.size()) stack.push_back(e.left);
        if (e.right < dir_.size()) stack.push_back(e.right);
    }
    for (int f : found)
        if (f >= 0) return f;
    return -1;
}

Status Reader::read(int entry, std::span<const uint8_t>& out, std::vector<uint8_t>& scratch,
                    std::string* detail) {
    out = {};
    if (entry < 0 || static_cast<size_t>(entry) >= dir_.size()) return Status::NoStream;
    const DirEntry& e = dir_[entry];
    std::vector<uint32_t> chain;
    if (e.size < kMiniStreamCutoff) {
        if (e.size == 0) return Status::Ok;
        if (!walk(miniFat_, miniClaimed_, e.start, chain, ("mini stream of '" + e.name + "'").c_str(), detail))
            return Status::Corrupt;
        if (static_cast<uint64_t>(chain.size()) * kMiniSectorSize < e.size) {
            setDetail(detail, "stream '" + e.name + "' claims " + std::to_string(e.size) +
                                  " bytes, its mini chain holds " + std::to_string(chain.size() * kMiniSectorSize));
            return Status::Corrupt;
        }
        scratch.assign(static_cast<size_t>(e.size), 0);
        uint32_t perSector = sectorSize_ / kMiniSectorSize;
        size_t done = 0;
        for (uint32_t m : chain) {
            if (done >= e.size) break;
            uint32_t big = m / perSector;
            if (big >= miniStreamChain_.size()) {
                setDetail(detail, "mini sector " + std::to_string(m) + " outside the mini stream");
                return Status::Corrupt;
            }
            auto s = sector(miniStreamChain_[big]);
            size_t off = (m % perSector) * kMiniSectorSize;
            size_t n = std::min<size_t>(kMiniSectorSize, e.size - done);
            if (off + n > s.size()) {
                setDetail(detail, "mini sector " + std::to_string(m) + " past end of file");
                return Status::Corrupt;
            }
            std::memcpy(scratch.data() + done, s.data() + off, n);
            done += n;
        }
        out = scratch;
        return Status::Ok;
    }
    if (!walk(fat_, claimed_, e.start, chain, ("stream '" + e.name + "'").c_str(), detail)) return Status::Corrupt;
    uint64_t cap = static_cast<uint64_t>(chain.size()) * sectorSize_;
    if (cap < e.size) {
        setDetail(detail, "stream '" + e.name + "' claims " + std::to_string(e.size) +
                              " bytes, its chain holds " + std::to_string(cap));
        return Status::Corrupt;
    }
    size_t size = static_cast<size_t>(e.size);
    bool contiguous = true;
    for (size_t i = 1; i < chain.size() && contiguous; ++i) contiguous = chain[i] == chain[0] + i;
    uint64_t first = (static_cast<uint64_t>(chain[0]) + 1) * sectorSize_;
    if (contiguous && first + size <= file_.size()) {
        out = file_.subspan(static_cast<size_t>(first), size);
        return Status::Ok;
    }
    scratch.resize(size);
    size_t done = 0;
    for (uint32_t id : chain) {
        if (done >= size) break;
        auto s = sector(id);
        size_t n = std::min<size_t>(sectorSize_, size - done);
        if (s.size() < n) {
            setDetail(detail, "stream '" + e.name + "' sector " + std::to_string(id) + " past end of file");
            return Status::Corrupt;
        }
        std::memcpy(scratch.data() + done, s.data(), n);
        done += n;
    }
    out = scratch;
    return Status::Ok;
}

Status readWorkbookStream(std::span<const uint8_t> file, std::span<const uint8_t>& out,
                          std::vector<uint8_t>& scratch, std::string* detail) {
    Reader r;
    Status st = r.open(file, detail);
    if (st != Status::Ok) return st;
    int idx = r.findTopLevel({"Workbook", "Book"});
    if (idx < 0 && r.findTopLevel({"EncryptedPackage"}) >= 0 && r.findTopLevel({"EncryptionInfo"}) >= 0) {
        setDetail(detail, "an Office package encrypted with a password");
        return Status::Encrypted;
    }
    if (idx < 0) {
        setDetail(detail, "no Workbook or Book stream");
        return Status::NoStream;
    }
    return r.read(idx, out, scratch, detail);
}

}  // namespace tabulix::cfb
