#include "cfb/writer.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace tabulix::cfb
{
namespace
{

constexpr uint32_t kSector = 512;
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr uint32_t kHeaderDifat = 109;
constexpr uint32_t kIdsPerSector = kSector / 4;

void put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t sectorsFor(uint64_t bytes)
{
    return uint32_t((bytes + kSector - 1) / kSector);
}

// Directory order of sibling names: shorter names first, then by upper-cased
// UTF-16 units (simple upper-casing of the Latin range is what readers use).
bool nameLess(const std::u16string &a, const std::u16string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return x < y;
    }
    return false;
}

struct Layout {
    std::vector<uint32_t> start;  // first sector per stream
    std::vector<uint32_t> padded; // stored size per stream
    uint32_t dataSectors = 0;
    uint32_t dirStart = 0, dirSectors = 0;
    uint32_t fatStart = 0, fatSectors = 0;
    uint32_t difatStart = 0, difatSectors = 0;
    uint32_t total = 0;
};

bool plan(std::span<const OutStream> streams, Layout &l)
{
    for (const auto &s : streams) {
        if (s.name.empty() || s.name.size() > 31 || s.data.size() > 0xFFFFFE00ull)
            return false;
        uint32_t size = uint32_t(std::max<size_t>(s.data.size(), kMiniCutoff));
        l.start.push_back(l.dataSectors);
        l.padded.push_back(size);
        l.dataSectors += sectorsFor(size);
    }
    l.dirStart = l.dataSectors;
    l.dirSectors = sectorsFor(uint64_t(streams.size() + 1) * 128);
    uint32_t fixed = l.dataSectors + l.dirSectors;
    // The FAT must also map its own sectors and the DIFAT sectors: grow until it fits.
    uint32_t fat = 1, difat = 0;
    for (;;) {
        difat =
            fat > kHeaderDifat ? (fat - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
        uint64_t need = uint64_t(fixed) + fat + difat;
        if (uint64_t(fat) * kIdsPerSector >= need)
            break;
        ++fat;
    }
    l.fatStart = fixed;
    l.fatSectors = fat;
    l.difatStart = fixed + fat;
    l.difatSectors = difat;
    l.total = fixed + fat + difat;
    return true;
}

using Sink = std::function<bool(const uint8_t *, size_t)>;

bool emit(std::span<const OutStream> streams, const Sink &sink)
{
    Layout l;
    if (!plan(streams, l))
        return false;

    // Header.
    uint8_t h[kSector];
    std::memset(h, 0, sizeof h);
    static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, sig, 8);
    put16(h + 0x18, 0x003E);
    put16(h + 0x1A, 3);
    put16(h + 0x1C, 0xFFFE);
    put16(h + 0x1E, 9);
    put16(h + 0x20, 6);
    put32(h + 0x2C, l.fatSectors);
    put32(h + 0x30, l.dirStart);
    put32(h + 0x38, kMiniCutoff);
    put32(h + 0x3C, kEndOfChain); // no mini FAT
    put32(h + 0x40, 0);
    put32(h + 0x44, l.difatSectors ? l.difatStart : kEndOfChain);
    put32(h + 0x48, l.difatSectors);
    for (uint32_t i = 0; i < kHeaderDifat; ++i)
        put32(h + 0x4C + 4 * i, i < l.fatSectors ? l.fatStart + i : kFree);
    if (!sink(h, kSector))
        return false;

    // Stream data, each padded to whole sectors (and short ones to the cutoff).
    std::vector<uint8_t> zeros(kMiniCutoff, 0);
    for (size_t i = 0; i < streams.size(); ++i) {
        const auto &d = streams[i].data;
        if (!d.empty() && !sink(d.data(), d.size()))
            return false;
        size_t pad = size_t(sectorsFor(l.padded[i])) * kSector - d.size();
        while (pad > 0) {
            size_t n = std::min(pad, zeros.size());
            if (!sink(zeros.data(), n))
                return false;
            pad -= n;
        }
    }

    // Directory: root entry, then the streams as children of the root in a
    // balanced binary tree ordered by name, all nodes black.
    std::vector<uint8_t> dir(size_t(l.dirSectors) * kSector, 0);
    std::vector<size_t> order(streams.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return nameLess(streams[a].name, streams[b].name); });
    std::vector<uint32_t> left(streams.size(), kNoStream), right(streams.size(), kNoStream);
    std::function<uint32_t(size_t, size_t)> build = [&](size_t lo, size_t hi) -> uint32_t {
        if (lo >= hi)
            return kNoStream;
        size_t mid = (lo + hi) / 2;
        size_t s = order[mid];
        left[s] = build(lo, mid);
        right[s] = build(mid + 1, hi);
        return uint32_t(s + 1);
    };
    uint32_t rootChild = build(0, order.size());
    auto entry = [&](size_t idx, const std::u16string &name, uint8_t type, uint32_t l_, uint32_t r_,
                     uint32_t child, uint32_t start, uint32_t size) {
        uint8_t *e = dir.data() + idx * 128;
        for (size_t i = 0; i < name.size(); ++i)
            put16(e + 2 * i, uint16_t(name[i]));
        put16(e + 0x40, uint16_t((name.size() + 1) * 2));
        e[0x42] = type;
        e[0x43] = 1; // black
        put32(e + 0x44, l_);
        put32(e + 0x48, r_);
        put32(e + 0x4C, child);
        put32(e + 0x74, start);
        put32(e + 0x78, size);
    };
    entry(0, u"Root Entry", 5, kNoStream, kNoStream, rootChild, kEndOfChain, 0);
    for (size_t i = 0; i < streams.size(); ++i)
        entry(i + 1, streams[i].name, 2, left[i], right[i], kNoStream, l.start[i], l.padded[i]);
    for (size_t i = streams.size() + 1; i < size_t(l.dirSectors) * 4; ++i) {
        uint8_t *e = dir.data() + i * 128;
        put32(e + 0x44, kNoStream);
        put32(e + 0x48, kNoStream);
        put32(e + 0x4C, kNoStream);
    }
    if (!sink(dir.data(), dir.size()))
        return false;

    // FAT: chains of the streams and the directory, then the marks of the
    // FAT and DIFAT sectors themselves.
    std::vector<uint8_t> fat(size_t(l.fatSectors) * kSector, 0xFF);
    auto setFat = [&](uint32_t sector, uint32_t value) {
        put32(fat.data() + 4 * size_t(sector), value);
    };
    auto chain = [&](uint32_t first, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            setFat(first + i, i + 1 < count ? first + i + 1 : kEndOfChain);
    };
    for (size_t i = 0; i < streams.size(); ++i)
        chain(l.start[i], sectorsFor(l.padded[i]));
    chain(l.dirStart, l.dirSectors);
    for (uint32_t i = 0; i < l.fatSectors; ++i)
        setFat(l.fatStart + i, kFatSect);
    for (uint32_t i = 0; i < l.difatSectors; ++i)
        setFat(l.difatStart + i, kDifSect);
    if (!sink(fat.data(), fat.size()))
        return false;

    // DIFAT sectors for FAT sectors past the 109 listed in the header.
    if (l.difatSectors) {
        std::vector<uint8_t> difat(size_t(l.difatSectors) * kSector, 0xFF);
        uint32_t fatIndex = kHeaderDifat;
        for (uint32_t s = 0; s < l.difatSectors; ++s) {
            uint8_t *p = difat.data() + size_t(s) * kSector;
            for (uint32_t k = 0; k < kIdsPerSector - 1 && fatIndex < l.fatSectors; ++k, ++fatIndex)
                put32(p + 4 * k, l.fatStart + fatIndex);
            put32(p + 4 * (kIdsPerSector - 1),
                  s + 1 < l.difatSectors ? l.difatStart + s + 1 : kEndOfChain);
        }
        if (!sink(difat.data(), difat.size()))
            return false;
    }
    return true;
}

} // namespace

bool writeCompoundFile(std::FILE *out, std::span<const OutStream> streams)
{
    if (!out)
        return false;
    bool ok =
        emit(streams, [out](const uint8_t *p, size_t n) { return std::fwrite(p, 1, n, out) == n; });
    return ok && std::fflush(out) == 0;
}

std::vector<uint8_t> buildCompoundFile(std::span<const OutStream> streams)
{
    std::vector<uint8_t> out;
    bool ok = emit(streams, [&out](const uint8_t *p, size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    });
    if (!ok)
        out.clear();
    return out;
}

} // namespace tabulix::cfb
