// Fuzz entry for the workbook loader: any bytes must load or be refused
// without crashing, hanging or unbounded allocation, and whatever was loaded
// must answer every query.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "model/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tabulix::Workbook wb;
    std::string detail;
    tabulix::loadWorkbookFromMemory(std::span<const uint8_t>(data, size), wb, &detail);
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
