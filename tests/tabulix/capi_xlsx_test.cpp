// .xlsx packages through the C interface: every fixture reads as its JSON
// says (texts through GB18030, counts, sheet names, merged blocks, sizes and
// every style getter on each cell), and every malformed package gives its
// documented result without harming the library object.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QJsonObject>

#include <algorithm>
#include <fstream>

#include "capi_json_compare.h"
#include "capi_support.h"

using capitest::gb;
using capitest::u8;

namespace
{

std::filesystem::path xlsxDir()
{
    return capitest::fixtures() / "xlsx";
}

class CapiXlsxFixtures : public ::testing::TestWithParam<std::string>
{
};

TEST_P(CapiXlsxFixtures, ReadAsTheJsonSaysBeforeAndAfterSavingAsXls)
{
    setenv("TABULIX_MESSAGES", "stderr", 1);
    std::filesystem::path file = xlsxDir() / GetParam();
    QJsonObject doc;
    ASSERT_NO_FATAL_FAILURE(capitest::readFixtureJson(file, doc));

    ASSERT_EQ(CreateObject(), 1);
    DeleteAllSheet();
    ASSERT_EQ(LoadFromExcel(file.c_str()), 1);
    capitest::expectAsJson(doc, false);

    // BIFF8 cannot hold cells past IV65536: that save is refused (tested below).
    if (!doc["package"].toObject()["beyond_biff8"].toBool()) {
        auto saved = capitest::scratchDir("xlsx-saved") / (GetParam() + ".xls");
        SaveToExcel(saved.c_str());
        DeleteAllSheet();
        ASSERT_EQ(LoadFromExcel(saved.c_str()), 1);
        capitest::expectAsJson(doc, true);
    }
    FreeObject();
}

std::vector<std::string> fixtureNames()
{
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(xlsxDir()))
        if (e.path().extension() == ".xlsx" || e.path().extension() == ".xlsm")
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string testName(const std::string &file)
{
    std::string n = file;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(All, CapiXlsxFixtures, ::testing::ValuesIn(fixtureNames()),
                         [](const auto &info) { return testName(info.param); });

// A package is recognised by its content, not its name.
TEST(CapiXlsx, PackageNamedXlsLoadsAsXlsx)
{
    auto copy = capitest::scratchDir("xlsx-named-xls") / "bank.xls";
    std::filesystem::copy_file(xlsxDir() / "bank-zh.xlsx", copy,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(CreateObject(), 1);
    DeleteAllSheet();
    EXPECT_EQ(LoadFromExcel(copy.c_str()), 1);
    EXPECT_EQ(u8(GetSheetCaption(0)), "题库");
    EXPECT_EQ(GetRowCount(0), 31);
    // gnumeric's package under an .xls name, once refused as a newer format.
    DeleteAllSheet();
    EXPECT_EQ(LoadFromExcel(capitest::badFixture("xlsx-renamed.xls").c_str()), 1);
    EXPECT_GT(GetSheetCount(), 0);
    FreeObject();
}

// Cells past IV65536 answer every getter, but BIFF8 cannot hold them: a save
// writes nothing rather than dropping them, and setters leave them alone.
TEST(CapiXlsx, CellsPastBiff8AreReadButNeverSaved)
{
    setenv("TABULIX_MESSAGES", "stderr", 1);
    ASSERT_EQ(CreateObject(), 1);
    ASSERT_EQ(LoadFromExcel((xlsxDir() / "far-cells.xlsx").c_str()), 1);
    SetActiveSheetIndex(1);
    EXPECT_EQ(u8(GetCellText(256, 0)), "IW1");
    EXPECT_EQ(u8(GetCellText(0, 0)), "A1") << "IW1 must not alias column A";
    EXPECT_STREQ(GetCellText(300, 70000), "");
    EXPECT_EQ(GetFontSize(16383, 1048575), 11);
    EXPECT_STREQ(GetCellText(16384, 0), "");
    EXPECT_EQ(GetFontSize(16384, 0), -1) << "past XFD is outside any sheet";
    SetCellText(16383, 1048575, "2");
    EXPECT_EQ(u8(GetCellText(16383, 1048575)), "1");

    auto dir = capitest::scratchDir("far-save");
    auto existing = dir / "existing.xls", fresh = dir / "fresh.xls";
    {
        std::ofstream(existing) << "old content";
    }
    SaveToExcel(existing.c_str());
    SaveToExcel(fresh.c_str());
    EXPECT_FALSE(std::filesystem::exists(fresh));
    std::ifstream in(existing);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "old content");

    // Without the far sheet the rest saves and reads back.
    DeleteSheet(1);
    SaveToExcel(fresh.c_str());
    DeleteAllSheet();
    ASSERT_EQ(LoadFromExcel(fresh.c_str()), 1);
    EXPECT_EQ(u8(GetCellText(255, 65535)), "65536");
    FreeObject();
}

// ---- malformed packages ------------------------------------------------------

enum class Outcome { NotWorkbook, Fails };

struct BadCase {
    const char *file;
    Outcome outcome;
};

const BadCase kBadCases[] = {
    {"truncated.xlsx", Outcome::NotWorkbook},
    {"no-workbook-part.xlsx", Outcome::NotWorkbook},
    {"docx-renamed.xlsx", Outcome::NotWorkbook},
    {"sheet-not-wellformed.xlsx", Outcome::Fails},
    {"sst-index-out-of-range.xlsx", Outcome::Fails},
    {"style-index-out-of-range.xlsx", Outcome::Fails},
    {"bad-cell-ref.xlsx", Outcome::Fails},
    {"missing-sheet-part.xlsx", Outcome::Fails},
    {"unsupported-method.xlsx", Outcome::Fails},
    {"bomb-declared-size.xlsx", Outcome::Fails},
    {"bomb-deflate.xlsx", Outcome::Fails},
    {"billion-laughs.xlsx", Outcome::Fails},
    {"deep-nesting.xlsx", Outcome::Fails},
    {"gbk-in-utf8-part.xlsx", Outcome::Fails},
    {"external-entity.xlsx", Outcome::Fails},
    {"broken-relationship.xlsx", Outcome::Fails},
    {"password-agile.xlsx", Outcome::NotWorkbook}, // recognised, refused, the sheets kept
};

class CapiBadXlsx : public ::testing::TestWithParam<BadCase>
{
};

TEST_P(CapiBadXlsx, GivesItsResultAndTheObjectStillAnswers)
{
    setenv("TABULIX_MESSAGES", "stderr", 1);
    const BadCase &c = GetParam();
    std::string file = (capitest::fixtures() / "bad-xlsx" / c.file).string();
    ASSERT_EQ(CreateObject(), 1);
    // A sheet of our own shows whether the failed load replaced the workbook.
    DeleteAllSheet();
    ASSERT_EQ(InsertSheet(gb("before").c_str()), 1);
    SetCellText(2, 1, gb("kept").c_str());

    int32_t result = LoadFromExcel(file.c_str());
    if (c.outcome == Outcome::NotWorkbook) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(GetSheetCount(), 1);
        EXPECT_EQ(u8(GetSheetCaption(0)), "before");
        EXPECT_EQ(u8(GetCellText(2, 1)), "kept");
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_NE(u8(GetSheetCaption(0)), "before")
            << "a package that fails midway still replaces the workbook";
    }
    // Every cell of what was loaded is read through each text getter, as a
    // bank import does.
    int32_t sheets = GetSheetCount();
    for (int32_t s = 0; s < sheets; ++s) {
        SetActiveSheetIndex(s);
        int32_t rows = GetRowCount(0), cols = GetColCount(0);
        EXPECT_GE(rows, 0);
        for (int32_t r = 0; r < std::min(rows, 200); ++r)
            for (int32_t col = 0; col < std::min(cols, 16); ++col) {
                EXPECT_NE(GetCellText(col, r), nullptr);
                EXPECT_NE(GetCellDisplayText(col, r), nullptr);
            }
    }
    FreeObject();
}

INSTANTIATE_TEST_SUITE_P(All, CapiBadXlsx, ::testing::ValuesIn(kBadCases),
                         [](const auto &info) { return testName(info.param.file); });

// The overcounted directory is either refused or read as far as it goes.
TEST(CapiBadXlsxDirectory, OvercountedEntriesStopAtTheDirectoryEnd)
{
    setenv("TABULIX_MESSAGES", "stderr", 1);
    ASSERT_EQ(CreateObject(), 1);
    DeleteAllSheet();
    std::string file = (capitest::fixtures() / "bad-xlsx" / "eocd-overcount.xlsx").string();
    EXPECT_EQ(LoadFromExcel(file.c_str()), 1);
    if (GetSheetCount() > 0) {
        SetActiveSheetIndex(0);
        EXPECT_EQ(u8(GetSheetCaption(0)), "题库");
        EXPECT_EQ(GetRowCount(0), 31);
    }
    FreeObject();
}

// Inflating the 1 GiB part or expanding the entities must not be tried: the
// process stays far below what either would take.
TEST(CapiBadXlsxMemory, BombsAreRefusedWithoutHoldingTheirSize)
{
    setenv("TABULIX_MESSAGES", "stderr", 1);
    ASSERT_EQ(CreateObject(), 1);
    for (const char *f : {"bomb-deflate.xlsx", "bomb-declared-size.xlsx", "billion-laughs.xlsx"})
        EXPECT_EQ(LoadFromExcel((capitest::fixtures() / "bad-xlsx" / f).c_str()), 0) << f;
    FreeObject();
    rusage use{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &use), 0);
    EXPECT_LT(use.ru_maxrss, 512L * 1024) << "peak resident size in KiB";
}

} // namespace

namespace
{

// Packages other readers trip over, each read whole.
TEST(CapiXlsxExtra, MergedBlocksPastColumnIVAreKeptForTheGetters)
{
    setenv("TABULIX_MESSAGES", "stderr", 1);
    ASSERT_EQ(CreateObject(), 1);
    ASSERT_EQ(LoadFromExcel((capitest::fixtures() / "xlsx-extra" / "merge-past-iv.xlsx").c_str()), 1);
    SetActiveSheetIndex(0);
    const struct {
        int32_t col, row, endCol, endRow;
    } cases[] = {
        {250, 100, 260, 101}, // IQ101:JA102, across column IV (255)
        {251, 100, 251, 100}, // inside the block, not its top-left cell
        {1, 1, 2, 2},         // B2:C3
        {0, 0, 0, 0},
        {300, 5000, 300, 5000}, // past BIFF8's grid, in no block
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetCellEndCol(c.col, c.row), c.endCol) << c.col << "," << c.row;
        EXPECT_EQ(GetCellEndRow(c.col, c.row), c.endRow) << c.col << "," << c.row;
    }
    EXPECT_EQ(u8(GetCellText(250, 100)), "跨过IV列");
    // Such a sheet cannot be written as BIFF8: nothing is saved.
    const auto out = capitest::scratchDir("merge-past-iv") / "out.xls";
    SaveToExcel(out.c_str());
    EXPECT_FALSE(std::filesystem::exists(out));
    FreeObject();
}

TEST(CapiXlsxExtra, Zip64PackagesReadAsTheirPlainTwin)
{
    setenv("TABULIX_MESSAGES", "stderr", 1);
    auto texts = [](const std::filesystem::path &file) {
        std::vector<std::string> out;
        EXPECT_EQ(LoadFromExcel(file.c_str()), 1) << file;
        EXPECT_EQ(GetLoadResult(), 0) << GetLoadDetail();
        SetActiveSheetIndex(0);
        for (int32_t r = 0; r < GetRowCount(0); ++r)
            for (int32_t c = 0; c < 8; ++c)
                out.push_back(GetCellText(c, r));
        return out;
    };
    ASSERT_EQ(CreateObject(), 1);
    const auto zip64 = texts(capitest::fixtures() / "xlsx-extra" / "zip64.xlsx");
    const auto plain = texts(xlsxDir() / "bank-zh.xlsx");
    EXPECT_EQ(zip64.size(), 31u * 8);
    EXPECT_TRUE(zip64 == plain);
    FreeObject();
}

} // namespace
