// BIFF8 writer: the workbook model as an Excel 97-2003 Workbook stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tabulix
{
struct Workbook;
}

namespace tabulix::biff
{

// The Workbook stream of wb. Everything the model keeps is written: cells
// with their XFs, shared strings (CONTINUE-split as needed, with EXTSST),
// formulas with tokens and cached results, fonts, formats, XFs, styles,
// palette, sheet names, links and names, sizes, merges and window records.
std::vector<uint8_t> writeWorkbookStream(const Workbook &wb);

// Writes wb as a compound file at path (in the C runtime's file-name form).
// The file appears whole or not at all: the data goes to a temporary file
// beside it that is renamed over the target. Like a plain write, it refuses
// an existing target the caller may not write, and through a symbolic link it
// replaces the file the link names; a replaced file keeps its permission bits
// (and its owner where the caller may give it). A workbook without sheets is
// not a valid file, so it is refused. False with detail set on failure.
bool saveWorkbook(const Workbook &wb, const std::string &path, std::string *detail);

} // namespace tabulix::biff
