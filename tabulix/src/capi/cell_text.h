// Display text of a cell (what a sheet shows), in UTF-8; shared by the
// GetCellDisplayText export and the workbook window.
#pragma once

#include <cstdint>
#include <string>

namespace tabulix
{
struct Workbook;
struct Sheet;
} // namespace tabulix

namespace tabulix::capi
{

std::string displayText(const Workbook &wb, const Sheet &sh, uint32_t col, uint32_t row);

} // namespace tabulix::capi
