#include "engine_cfb_builder.h"

#include <cstring>

namespace testcfb {

namespace {
constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;

void set32(Bytes& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const Bytes& b, size_t off) {
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}
}  // namespace

uint32_t Built::fatEntry(uint32_t sector) const {
    uint32_t per = sectorSize / 4;
    return get32(file, (static_cast<size_t>(fatSector + sector / per) + 1) * sectorSize + 4 * (sector % per));
}

void Built::setFatEntry(uint32_t sector, uint32_t value) {
    uint32_t per = sectorSize / 4;
    set32(file, (static_cast<size_t>(fatSector + sector / per) + 1) * sectorSize + 4 * (sector % per), value);
}

void Built::setMiniFatEntry(uint32_t index, uint32_t value) {
    set32(file, (static_cast<size_t>(miniFatSector) + 1) * sectorSize + 4 * index, value);
}

Built build(const std::vector<std::pair<std::string, Bytes>>& streams, unsigned shift) {
    Built out;
    const uint32_t ss = 1u << shift;
    out.sectorSize = ss;
    auto sectorsFor = [&](size_t n) { return static_cast<uint32_t>((n + ss - 1) / ss); };

    // Mini stream content.
    Bytes mini;
    std::vector<uint32_t> miniFat;
    std::vector<uint32_t> startOf(streams.size(), kEnd);
    for (size_t i = 0; i < streams.size(); ++i) {
        const Bytes& d = streams[i].second;
        if (d.size() >= 4096 || d.empty()) continue;
        uint32_t first = static_cast<uint32_t>(mini.size() / 64);
        uint32_t n = static_cast<uint32_t>((d.size() + 63) / 64);
        for (uint32_t k = 0; k < n; ++k) miniFat.push_back(k + 1 < n ? first + k + 1 : kEnd);
        mini.insert(mini.end(), d.begin(), d.end());
        mini.resize(static_cast<size_t>(first + n) * 64, 0);
        startOf[i] = first;
    }
    uint32_t dirEntries = static_cast<uint32_t>(streams.size() + 1);
    uint32_t dirSectors = sectorsFor(dirEntries * 128);
    uint32_t miniFatSectors = sectorsFor(miniFat.size() * 4);
    uint32_t miniSectors = sectorsFor(mini.size());
    uint32_t bigSectors = 0;
    for (auto& s : streams)
        if (s.second.size() >= 4096) bigSectors += sectorsFor(s.second.size());
    uint32_t other = dirSectors + miniFatSectors + miniSectors + bigSectors;
    uint32_t fatSectors = 1;
    while (fatSectors * (ss / 4) < other + fatSectors) ++fatSectors;

    std::vector<uint32_t> fat(static_cast<size_t>(fatSectors) * (ss / 4), kFree);
    uint32_t next = 0;
    out.fatSector = 0;
    for (uint32_t i = 0; i < fatSectors; ++i) fat[next++] = kFatSect;
    auto chain = [&](uint32_t n) {
        uint32_t first = next;
        for (uint32_t k = 0; k < n; ++k, ++next) fat[next] = k + 1 < n ? next + 1 : kEnd;
        return n ? first : kEnd;
    };
    uint32_t dirStart = chain(dirSectors);
    uint32_t miniFatStart = chain(miniFatSectors);
    out.miniFatSector = miniFatStart;
    uint32_t miniStart = chain(miniSectors);
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].second.size() < 4096) continue;
        uint32_t n = sectorsFor(streams[i].second.size());
        startOf[i] = chain(n);
        out.bigChains.push_back({startOf[i], n});
    }
    uint32_t total = next;

    out.file.assign(static_cast<size_t>(total + 1) * ss, 0);
    Bytes& f = out.file;
    const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(f.data(), sig, 8);
    f[0x18] = 0x3E;
    f[0x1A] = shift == 12 ? 4 : 3;
    f[0x1C] = 0xFE;
    f[0x1D] = 0xFF;
    f[0x1E] = static_cast<uint8_t>(shift);
    f[0x20] = 6;
    set32(f, 0x2C, fatSectors);
    set32(f, 0x30, dirStart);
    set32(f, 0x38, 4096);
    set32(f, 0x3C, miniFatSectors ? miniFatStart : kEnd);
    set32(f, 0x40, miniFatSectors);
    set32(f, 0x44, kEnd);
    set32(f, 0x48, 0);
    for (uint32_t i = 0; i < 109; ++i) set32(f, 0x4C + 4 * i, i < fatSectors ? i : kFree);
    auto sec = [&](uint32_t id) { return static_cast<size_t>(id + 1) * ss; };
    for (size_t i = 0; i < fat.size(); ++i) set32(f, sec(static_cast<uint32_t>(i / (ss / 4))) + 4 * (i % (ss / 4)), fat[i]);
    for (size_t i = 0; i < miniFat.size(); ++i) set32(f, sec(miniFatStart) + 4 * i, miniFat[i]);
    for (size_t i = miniFat.size(); i < static_cast<size_t>(miniFatSectors) * ss / 4; ++i)
        set32(f, sec(miniFatStart) + 4 * i, kFree);
    if (!mini.empty()) std::memcpy(f.data() + sec(miniStart), mini.data(), mini.size());
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].second.size() >= 4096)
            std::memcpy(f.data() + sec(startOf[i]), streams[i].second.data(), streams[i].second.size());

    auto dirEntry = [&](uint32_t idx, const std::string& name, uint8_t type, uint32_t right, uint32_t child,
                        uint32_t start, uint64_t size) {
        size_t off = sec(dirStart + idx * 128 / ss) + (idx * 128) % ss;
        for (size_t k = 0; k < name.size(); ++k) f[off + 2 * k] = static_cast<uint8_t>(name[k]);
        f[off + 0x40] = static_cast<uint8_t>(2 * (name.size() + 1));
        f[off + 0x42] = type;
        f[off + 0x43] = 1;
        set32(f, off + 0x44, kFree);
        set32(f, off + 0x48, right);
        set32(f, off + 0x4C, child);
        set32(f, off + 0x74, start);
        set32(f, off + 0x78, static_cast<uint32_t>(size));
    };
    dirEntry(0, "Root Entry", 5, kFree, streams.empty() ? kFree : 1, miniSectors ? miniStart : kEnd, mini.size());
    for (size_t i = 0; i < streams.size(); ++i) {
        uint32_t idx = static_cast<uint32_t>(i + 1);
        dirEntry(idx, streams[i].first, 2, i + 1 < streams.size() ? idx + 1 : kFree, kFree, startOf[i],
                 streams[i].second.size());
    }
    for (uint32_t idx = dirEntries; idx < dirSectors * ss / 128; ++idx) {
        size_t off = sec(dirStart + idx * 128 / ss) + (idx * 128) % ss;
        set32(f, off + 0x44, kFree);
        set32(f, off + 0x48, kFree);
        set32(f, off + 0x4C, kFree);
    }
    return out;
}

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putF64(Bytes& b, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}
void record(Bytes& s, uint16_t id, const Bytes& data) {
    put16(s, id);
    put16(s, static_cast<uint32_t>(data.size()));
    s.insert(s.end(), data.begin(), data.end());
}
Bytes bof(uint16_t type) {
    Bytes b;
    put16(b, 0x0600);
    put16(b, type);
    put16(b, 0x0DBB);
    put16(b, 0x07CC);
    put32(b, 0);
    put32(b, 0x06);
    return b;
}
Bytes shortString(const std::string& s) {
    Bytes b{static_cast<uint8_t>(s.size()), 0};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
Bytes unicodeString16(const std::u16string& s) {
    Bytes b;
    put16(b, static_cast<uint32_t>(s.size()));
    b.push_back(1);
    for (char16_t c : s) put16(b, c);
    return b;
}

Bytes workbookStream(const Bytes& globals, const std::vector<std::pair<std::string, Bytes>>& sheets) {
    Bytes s;
    record(s, 0x0809, bof(0x0005));
    s.insert(s.end(), globals.begin(), globals.end());
    std::vector<size_t> offsetAt;
    for (auto& sh : sheets) {
        Bytes d;
        put32(d, 0);
        d.push_back(0);
        d.push_back(0);
        Bytes name = shortString(sh.first);
        d.insert(d.end(), name.begin(), name.end());
        offsetAt.push_back(s.size() + 4);
        record(s, 0x0085, d);
    }
    record(s, 0x000A, {});
    for (size_t i = 0; i < sheets.size(); ++i) {
        uint32_t at = static_cast<uint32_t>(s.size());
        for (int k = 0; k < 4; ++k) s[offsetAt[i] + k] = static_cast<uint8_t>(at >> (8 * k));
        record(s, 0x0809, bof(0x0010));
        s.insert(s.end(), sheets[i].second.begin(), sheets[i].second.end());
        record(s, 0x000A, {});
    }
    return s;
}

}  // namespace testcfb
