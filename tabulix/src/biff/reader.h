// Reads a BIFF8 Workbook stream into the model.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/workbook.h"

namespace tabulix::biff {

// NotWorkbook (workbook untouched) when the stream does not start with a
// BIFF8 workbook BOF; otherwise the workbook is cleared and filled, and a
// failure midway gives BrokenMidway with the sheets read so far.
// mapping, when not empty, is the read-only file mapping the stream may lie
// in: the pages of it read for good are handed back while loading.
LoadStatus readWorkbook(std::span<const uint8_t> stream, Workbook& wb, std::string* detail,
                        std::span<const uint8_t> mapping = {});

// RK number: 30-bit integer or the high bits of a double, optionally / 100.
double decodeRk(uint32_t rk);

}  // namespace tabulix::biff
