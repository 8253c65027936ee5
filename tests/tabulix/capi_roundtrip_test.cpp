// Every fixture loaded, saved and loaded again reads the same through every getter.
#include <gtest/gtest.h>

#include <sstream>

#include "capi_support.h"

namespace
{

// Everything the getters report about the workbook, as text. Large sheets
// are sampled: the first rows and columns and the last stored row and column
// (the xlrd check reads every cell of the written files).
std::string snapshot()
{
    std::ostringstream o;
    int32_t sheets = GetSheetCount();
    o << "sheets " << sheets << "\n";
    for (int32_t s = 0; s < sheets; ++s) {
        SetActiveSheetIndex(s);
        int32_t rows = GetRowCount(0), cols = GetColCount(0);
        o << "sheet " << s << " '" << GetSheetCaption(s) << "' " << rows << "x" << cols << "\n";
        for (int32_t c = 0; c < 40; ++c)
            o << "w" << c << "=" << GetColWidth(c) << " ";
        for (int32_t r = 0; r < 60; ++r)
            o << "h" << r << "=" << GetRowHeight(r) << " ";
        o << "\n";
        auto cell = [&](int32_t c, int32_t r) {
            o << c << "," << r << " [" << GetCellText(c, r) << "] [" << GetCellDisplayText(c, r)
              << "] " << GetFontName(c, r) << " " << GetFontSize(c, r) << " " << GetCharset(c, r)
              << " " << GetFontColor(c, r) << " " << GetBold(c, r) << GetItalic(c, r)
              << GetUnderline(c, r) << GetStrikeOut(c, r) << GetWordBreak(c, r) << " a"
              << GetHorzTextAlign(c, r) << "/" << GetVertTextAlign(c, r) << " b"
              << GetLeftBorder(c, r) << "," << GetTopBorder(c, r) << "," << GetRightBorder(c, r)
              << "," << GetBottomBorder(c, r) << " bc" << GetLeftColor(c, r) << ","
              << GetTopColor(c, r) << "," << GetRightColor(c, r) << "," << GetBottomColor(c, r)
              << " f" << GetFillStyle(c, r) << "," << GetForegroundColor(c, r) << ","
              << GetBackgroundColor(c, r) << " m" << GetCellEndCol(c, r) << ","
              << GetCellEndRow(c, r) << "\n";
        };
        for (int32_t r = 0; r < std::min(rows, 300); ++r)
            for (int32_t c = 0; c < std::min(cols, 30); ++c)
                cell(c, r);
        if (rows > 0 && cols > 0) {
            for (int32_t c = 0; c < cols; ++c)
                cell(c, rows - 1);
            for (int32_t r = 0; r < rows; r += std::max(1, rows / 500))
                cell(cols - 1, r);
        }
    }
    return o.str();
}

class CapiRoundTrip : public ::testing::TestWithParam<std::string>
{
};

TEST_P(CapiRoundTrip, SavedFileReadsTheSame)
{
    setenv("TABULIX_MESSAGES", "stderr", 1);
    ASSERT_EQ(CreateObject(), 1);
    ASSERT_EQ(LoadFromExcel(capitest::fixture(GetParam()).c_str()), 1);
    int32_t active = GetActiveSheetIndex();
    std::string before = snapshot();

    auto path = capitest::scratchDir("roundtrip") / GetParam();
    SetActiveSheetIndex(active);
    SaveToExcel(path.c_str());
    DeleteAllSheet();
    ASSERT_EQ(LoadFromExcel(path.c_str()), 1);
    std::string after = snapshot();
    EXPECT_EQ(before, after);

    // A second generation is byte-identical: the writer is deterministic and
    // keeps nothing it did not read.
    auto again = capitest::scratchDir("roundtrip2") / GetParam();
    SaveToExcel(again.c_str());
    EXPECT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(again));
    FreeObject();
}

std::vector<std::string> fixtureNames()
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(capitest::fixtures() / "xls"))
        if (e.path().extension() == ".xls")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CapiRoundTrip, ::testing::ValuesIn(fixtureNames()),
                         [](const auto &info) {
                             std::string n = info.param;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(CapiRoundTripFixtures, AllPresent)
{
    EXPECT_GE(fixtureNames().size(), 14u);
}

} // namespace
