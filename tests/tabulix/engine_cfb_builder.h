// Test helper: builds small compound files and BIFF8 streams byte by byte so
// tests can place exactly the structure (or fault) they need.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testcfb {

using Bytes = std::vector<uint8_t>;

struct Built {
    Bytes file;
    uint32_t sectorSize = 512;
    // First sector and sector count of each stream stored in the FAT (empty
    // for mini streams), so tests can patch chains.
    std::vector<std::pair<uint32_t, uint32_t>> bigChains;
    uint32_t fatSector = 0;  // first FAT sector id
    uint32_t miniFatSector = 0xFFFFFFFE;

    uint32_t fatEntry(uint32_t sector) const;
    void setFatEntry(uint32_t sector, uint32_t value);
    void setMiniFatEntry(uint32_t index, uint32_t value);
    uint8_t* sectorData(uint32_t id) { return file.data() + (static_cast<size_t>(id) + 1) * sectorSize; }
};

// A compound file (version 3 with 512-byte sectors or version 4 with 4096)
// holding the given top-level streams; streams under 4096 bytes go to the
// mini stream.
Built build(const std::vector<std::pair<std::string, Bytes>>& streams, unsigned sectorShift = 9);

// BIFF8 pieces.
void put16(Bytes& b, uint32_t v);
void put32(Bytes& b, uint32_t v);
void putF64(Bytes& b, double v);
void record(Bytes& stream, uint16_t id, const Bytes& data);
Bytes bof(uint16_t type);                          // 0x0005 globals, 0x0010 worksheet
Bytes shortString(const std::string& latin1);      // 8-bit count, compressed
Bytes unicodeString16(const std::u16string& s);    // 16-bit count, UTF-16

// A workbook stream: globals (the given records, then BOUNDSHEETs) and one
// worksheet substream per entry of sheets (its cell records), offsets filled in.
Bytes workbookStream(const Bytes& globalRecords, const std::vector<std::pair<std::string, Bytes>>& sheets);

}  // namespace testcfb
