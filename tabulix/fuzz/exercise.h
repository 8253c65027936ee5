// What every fuzz target does with its bytes: load them, then ask the workbook
// every kind of question, so that whatever was loaded must answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "model/workbook.h"

inline int loadAndQuery(std::span<const uint8_t> bytes) {
    tabulix::Workbook wb;
    std::string detail;
    tabulix::loadWorkbookFromMemory(bytes, wb, &detail);
    size_t sink = detail.size();
    for (const tabulix::Sheet& sh : wb.sheets) {
        for (const tabulix::Cell& c : sh.cells.all()) {
            sink += tabulix::cellText(wb, sh, c.col(), c.row()).size();
            if (tabulix::mergeAt(sh, c.col(), c.row())) ++sink;
        }
        sink += tabulix::colWidth(sh, 0) + tabulix::rowHeight(sh, 0);
    }
    for (const tabulix::Xf& x : wb.xfs) {
        sink += tabulix::fontAt(wb, x.font).name.size();
        sink += tabulix::formatCode(wb, x.format).size();
    }
    return sink == static_cast<size_t>(-1);
}
