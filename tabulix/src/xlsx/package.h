// Reading Office Open XML workbooks (.xlsx, .xlsm) into the workbook model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "model/workbook.h"

namespace tabulix::xlsx
{

// A zip file by its first bytes: a local header, or the end record of an
// empty archive.
bool looksLikeZip(std::span<const uint8_t> data);

// NotWorkbook (workbook untouched) for a file that is no readable zip, has no
// workbook part or is a package of another kind; otherwise the workbook is
// cleared and read, and BrokenMidway keeps the sheets read before the failure.
// Shared strings and sheets declaring more than streamAbove bytes are read as
// they inflate, window bytes at a time, and never held whole; what is read,
// and every refusal, is the same either way. By default every one is: zlib a
// window at a time, kept in the cache, beats inflating whole into fresh
// memory even with libdeflate, and holds a fraction of the memory.
constexpr size_t kStreamPartsAbove = 0;
constexpr size_t kStreamWindow = size_t(256) << 10;
LoadStatus readPackage(std::span<const uint8_t> data, Workbook &wb, std::string *detail,
                       size_t streamAbove = kStreamPartsAbove, size_t window = kStreamWindow);

} // namespace tabulix::xlsx
