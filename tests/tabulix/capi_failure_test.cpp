// Every export without a workbook object returns its failure value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capi_support.h"

namespace
{

struct Case {
    const char *name;
    std::function<int32_t()> call;
    int32_t failure;
};

struct TextCase {
    const char *name;
    std::function<const char *()> call;
};

const std::vector<Case> &numberCases()
{
    static const std::vector<Case> cases = {
        {"showObject", [] { return showObject(); }, 0},
        {"FreeObject", [] { return FreeObject(); }, 0},
        {"LoadFromExcel", [] { return LoadFromExcel(capitest::fixture("bank-zh.xls").c_str()); },
         0},
        {"GetSheetCount", [] { return GetSheetCount(); }, 0},
        {"GetActiveSheetIndex", [] { return GetActiveSheetIndex(); }, -1},
        {"InsertSheet", [] { return InsertSheet("x"); }, 0},
        {"GetColCount", [] { return GetColCount(0); }, -1},
        {"GetRowCount", [] { return GetRowCount(0); }, -1},
        {"GetColWidth", [] { return GetColWidth(0); }, -1},
        {"GetRowHeight", [] { return GetRowHeight(0); }, -1},
        {"GetCellEndCol", [] { return GetCellEndCol(2, 3); }, -1},
        {"GetCellEndRow", [] { return GetCellEndRow(2, 3); }, -1},
        {"GetCharset", [] { return GetCharset(0, 0); }, -1},
        {"GetFontColor", [] { return GetFontColor(0, 0); }, -1},
        {"GetFontSize", [] { return GetFontSize(0, 0); }, -1},
        {"GetBold", [] { return GetBold(0, 0); }, 0},
        {"GetItalic", [] { return GetItalic(0, 0); }, 0},
        {"GetUnderline", [] { return GetUnderline(0, 0); }, 0},
        {"GetStrikeOut", [] { return GetStrikeOut(0, 0); }, 0},
        {"GetWordBreak", [] { return GetWordBreak(0, 0); }, 0},
        {"GetHorzTextAlign", [] { return GetHorzTextAlign(0, 0); }, -1},
        {"GetVertTextAlign", [] { return GetVertTextAlign(0, 0); }, -1},
        {"GetLeftBorder", [] { return GetLeftBorder(0, 0); }, -1},
        {"GetTopBorder", [] { return GetTopBorder(0, 0); }, -1},
        {"GetRightBorder", [] { return GetRightBorder(0, 0); }, -1},
        {"GetBottomBorder", [] { return GetBottomBorder(0, 0); }, -1},
        {"GetLeftColor", [] { return GetLeftColor(0, 0); }, -1},
        {"GetTopColor", [] { return GetTopColor(0, 0); }, -1},
        {"GetRightColor", [] { return GetRightColor(0, 0); }, -1},
        {"GetBottomColor", [] { return GetBottomColor(0, 0); }, -1},
        {"GetFillStyle", [] { return GetFillStyle(0, 0); }, -1},
        {"GetBackgroundColor", [] { return GetBackgroundColor(0, 0); }, -1},
        {"GetForegroundColor", [] { return GetForegroundColor(0, 0); }, -1},
    };
    return cases;
}

const std::vector<TextCase> &textCases()
{
    static const std::vector<TextCase> cases = {
        {"GetSheetCaption", [] { return GetSheetCaption(0); }},
        {"GetCellText", [] { return GetCellText(0, 0); }},
        {"GetCellDisplayText", [] { return GetCellDisplayText(0, 0); }},
        {"GetFontName", [] { return GetFontName(0, 0); }},
    };
    return cases;
}

// The setters must neither crash nor bring an object into being.
void callEverySetter()
{
    SaveToExcel((capitest::scratchDir("failure") / "never.xls").c_str());
    SetActiveSheetIndex(0);
    SetSheetCaption(0, "x");
    DeleteSheet(0);
    DeleteAllSheet();
    SetColWidth(0, 1, 100);
    SetRowHeight(0, 1, 100);
    SetCellEndColRow(0, 0, 1, 1);
    SetCellText(0, 0, "1");
    SetCharset(0, 0, 1);
    SetFontColor(0, 0, "1");
    SetFontName(0, 0, "Arial");
    SetFontSize(0, 0, 12);
    SetBold(0, 0, 1);
    SetItalic(0, 0, 1);
    SetUnderline(0, 0, 1);
    SetStrikeOut(0, 0, 1);
    SetWordBreak(0, 0, 1);
    SetHorzTextAlign(0, 0, haCENTER);
    SetVertTextAlign(0, 0, vaCENTER);
    SetLeftBorder(0, 0, lsThin);
    SetTopBorder(0, 0, lsThin);
    SetRightBorder(0, 0, lsThin);
    SetBottomBorder(0, 0, lsThin);
    SetLeftColor(0, 0, "1");
    SetTopColor(0, 0, "1");
    SetRightColor(0, 0, "1");
    SetBottomColor(0, 0, "1");
    SetFillStyle(0, 0, fsSolid);
    SetBackgroundColor(0, 0, "1");
    SetForegroundColor(0, 0, "1");
}

void expectAllFail(const char *when)
{
    for (const Case &c : numberCases())
        EXPECT_EQ(c.call(), c.failure) << c.name << " " << when;
    for (const TextCase &c : textCases()) {
        const char *t = c.call();
        ASSERT_NE(t, nullptr) << c.name << " " << when;
        EXPECT_STREQ(t, "") << c.name << " " << when;
    }
}

TEST(CapiFailure, EveryExportFailsWithoutAnObject)
{
    FreeObject(); // tests share one process: start from "no object"
    expectAllFail("before CreateObject");
    callEverySetter();
    expectAllFail("after the setters without an object");
    EXPECT_FALSE(std::filesystem::exists(capitest::scratchDir("failure") / "never.xls"));

    ASSERT_EQ(CreateObject(), 1);
    EXPECT_EQ(GetSheetCount(), 1);
    ASSERT_EQ(FreeObject(), 1);
    expectAllFail("after FreeObject");
}

} // namespace
