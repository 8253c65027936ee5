// Malformed files are refused with the right status; the workbook is left
// untouched when nothing was read and stays usable when reading broke midway.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "model/workbook.h"

using namespace tabulix;

namespace {

std::string badDir() {
    const char* env = std::getenv("TABULIX_FIXTURES");
    return std::string(env ? env : TABULIX_FIXTURES_DIR) + "/bad/";
}

// A workbook whose content shows whether a failed load touched it.
Workbook marked() {
    Workbook wb;
    initNewWorkbook(wb);
    wb.sheets[0].name = "before";
    setCellText(wb, wb.sheets[0], 1, 2, "kept");
    return wb;
}

bool untouched(const Workbook& wb) {
    return wb.sheets.size() == 1 && wb.sheets[0].name == "before" && cellText(wb, wb.sheets[0], 1, 2) == "kept";
}

struct BadCase {
    const char* file;
    LoadStatus status;
};

}  // namespace

TEST(EngineBadInputs, RefusedWithTheFittingStatus) {
    const BadCase cases[] = {
        // Not a workbook stream at all: nothing is read.
        {"text-renamed.xls", LoadStatus::NotWorkbook},
        {"zero-length.xls", LoadStatus::NotWorkbook},
        {"../bad-xlsx/docx-renamed.xlsx", LoadStatus::NotWorkbook},  // a zip package of another kind
        {"no-workbook-stream.xls", LoadStatus::NotWorkbook},
        // The container cannot yield the workbook stream.
        {"truncated.xls", LoadStatus::NotWorkbook},
        {"sector-loop.xls", LoadStatus::NotWorkbook},
        {"fat-past-eof.xls", LoadStatus::NotWorkbook},
        {"stream-size-huge.xls", LoadStatus::NotWorkbook},
        // The stream is BIFF8 and breaks while being read.
        {"sst-overcount.xls", LoadStatus::BrokenMidway},
        {"huge-string.xls", LoadStatus::BrokenMidway},
        {"record-past-end.xls", LoadStatus::BrokenMidway},
        {"sst-index-row21.xls", LoadStatus::BrokenMidway},
        // Saved with a password to open them: recognised, never read.
        {"password.xls", LoadStatus::Encrypted},
        {"../bad-xlsx/password-agile.xlsx", LoadStatus::Encrypted},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(std::filesystem::exists(badDir() + c.file));
        Workbook wb = marked();
        std::string detail;
        EXPECT_EQ(loadWorkbook(badDir() + c.file, wb, &detail), c.status);
        EXPECT_FALSE(detail.empty());
        if (c.status == LoadStatus::NotWorkbook || c.status == LoadStatus::Encrypted) {
            EXPECT_TRUE(untouched(wb));
        } else {
            EXPECT_FALSE(untouched(wb));
            // Whatever was read still answers.
            for (const Sheet& sh : wb.sheets)
                for (const Cell& cell : sh.cells.all()) cellText(wb, sh, cell.col(), cell.row());
        }
    }
}

TEST(EngineBadInputs, MissingFileLeavesTheWorkbookAlone) {
    Workbook wb = marked();
    std::string detail;
    EXPECT_EQ(loadWorkbook(badDir() + "does-not-exist.xls", wb, &detail), LoadStatus::NoFile);
    EXPECT_TRUE(untouched(wb));
    EXPECT_EQ(loadWorkbook(badDir(), wb, &detail), LoadStatus::NoFile) << "a folder is not a file";
    EXPECT_TRUE(untouched(wb));
}

TEST(EngineBadInputs, BrokenMidwayKeepsTheSheetsReadSoFar) {
    // The last record of the last sheet runs past the end: the first sheet is whole.
    Workbook wb = marked();
    std::string detail;
    ASSERT_EQ(loadWorkbook(badDir() + "record-past-end.xls", wb, &detail), LoadStatus::BrokenMidway);
    ASSERT_GE(wb.sheets.size(), 1u);
    EXPECT_EQ(wb.sheets[0].name, "题库");
    EXPECT_EQ(cellText(wb, wb.sheets[0], 0, 0), "选项A");
    EXPECT_EQ(wb.sheets[0].rowCount, 31u);
    // The failure says where it happened.
    EXPECT_NE(detail.find("offset"), std::string::npos) << detail;
    EXPECT_NE(detail.find("65535"), std::string::npos) << detail;
}

TEST(EngineBadInputs, FuzzFindingsStayFixed) {
    // Inputs the fuzzer once broke the loader with. Each must load or be
    // refused, and nothing may be sized from a claimed count: the cells
    // reserved for a sheet stay below the number of bytes in the file.
    const char* src = std::getenv("TABULIX_SOURCE_DIR");
    std::filesystem::path dir = std::filesystem::path(src ? src : TABULIX_SOURCE_DIR_DEFAULT) / "tests/tabulix/data/crashes";
    size_t seen = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(e.path().filename().string());
        Workbook wb;
        std::string detail;
        LoadStatus st = loadWorkbook(e.path().string(), wb, &detail);
        EXPECT_NE(st, LoadStatus::NoFile);
        size_t bytes = std::filesystem::file_size(e.path());
        for (const Sheet& sh : wb.sheets) EXPECT_LE(sh.cells.capacity(), bytes) << sh.name;
        ++seen;
    }
    EXPECT_GE(seen, 1u);
}
