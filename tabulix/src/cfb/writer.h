// Writing a compound file (OLE2 structured storage, version 3, 512-byte
// sectors) whose root storage holds a few streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tabulix::cfb
{

struct OutStream {
    std::u16string name;           // e.g. u"Workbook"; at most 31 UTF-16 units
    std::span<const uint8_t> data; // at most 4 GiB - 1
};

// Streams shorter than the 4096-byte mini-stream cutoff are padded with zero
// bytes up to it, so every stream lives in regular sectors and no mini FAT is
// needed; BIFF readers stop at the EOF record and ignore the padding.
constexpr uint32_t kMiniCutoff = 4096;

// Writes the container to a byte sink. Returns false when the sink fails or
// the input cannot be represented (name too long, stream too large).
bool writeCompoundFile(std::FILE *out, std::span<const OutStream> streams);

// The same into memory (tests, small files).
std::vector<uint8_t> buildCompoundFile(std::span<const OutStream> streams);

} // namespace tabulix::cfb
