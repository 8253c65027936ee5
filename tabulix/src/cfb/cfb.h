// Compound file (OLE2 structured storage) constants shared by the reader and
// the writer, and the reader's entry points.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabulix::cfb {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint32_t kDirEntrySize = 128;

enum class EntryType : uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };

struct DirEntry {
    std::string name;     // UTF-8
    EntryType type = EntryType::Unused;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
};

enum class Status { Ok, NotCompound, Corrupt, NoStream, Encrypted };

bool hasSignature(std::span<const uint8_t> file);

// Reads a compound file held in memory. Every sector chain is walked once by
// one bounded walker; no allocation is sized from a claimed count alone.
class Reader {
public:
    Status open(std::span<const uint8_t> file, std::string* detail);
    const std::vector<DirEntry>& entries() const { return dir_; }
    // Top-level stream whose name equals one of the given names, ignoring
    // ASCII case; -1 when none.
    int findTopLevel(std::initializer_list<std::string_view> names) const;
    // The stream's bytes. When its sectors are contiguous in the file the
    // span points into the file; otherwise into scratch.
    Status read(int entry, std::span<const uint8_t>& out, std::vector<uint8_t>& scratch,
                std::string* detail);

private:
    bool walk(const std::vector<uint32_t>& table, std::vector<uint8_t>& claimed, uint32_t start,
              std::vector<uint32_t>& chain, const char* what, std::string* detail);
    std::span<const uint8_t> sector(uint32_t id) const;

    std::span<const uint8_t> file_;
    uint32_t sectorSize_ = 512;
    uint32_t sectorCount_ = 0;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint8_t> claimed_;
    std::vector<uint8_t> miniClaimed_;
    std::vector<uint32_t> miniStreamChain_;
    uint64_t miniStreamSize_ = 0;
    std::vector<DirEntry> dir_;
    int major_ = 3;
};

// Convenience: the workbook stream ("Workbook", else "Book") of a file.
// Encrypted: no workbook stream, but the streams of an Office package
// encrypted with a password (an .xlsx saved with a password to open it).
Status readWorkbookStream(std::span<const uint8_t> file, std::span<const uint8_t>& out,
                          std::vector<uint8_t>& scratch, std::string* detail);

}  // namespace tabulix::cfb
