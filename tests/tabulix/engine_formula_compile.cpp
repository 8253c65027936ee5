// Formulas that arrive as text (.xlsx) compile to BIFF8 tokens that render
// back to the same text, and what the compiler cannot express is refused
// (the writer then stores the cached value).
#include <gtest/gtest.h>

#include "biff/formula.h"
#include "biff/formula_compile.h"
#include "model/workbook.h"

using namespace tabulix;

namespace
{

Workbook threeSheets()
{
    Workbook wb;
    initNewWorkbook(wb);
    addSheet(wb, "Data");
    addSheet(wb, "My Sheet");
    SupBook self;
    self.internal = true;
    wb.supBooks.push_back(self);
    for (uint16_t i = 0; i < 3; ++i)
        wb.externSheets.push_back({0, i, i});
    return wb;
}

int sheetIndex(const Workbook &wb, std::string_view name)
{
    for (size_t i = 0; i < wb.sheets.size(); ++i)
        if (wb.sheets[i].name == name)
            return int(i);
    return -1;
}

TEST(EngineFormulaCompile, CompiledTokensReadBackAsTheText)
{
    Workbook wb = threeSheets();
    auto index = [&](std::string_view n) { return sheetIndex(wb, n); };
    const char *formulas[] = {
        "A1+A2*2",
        "(A1+A2)*A3",
        "-A1+A2",
        "A2^3",
        "A2>A1",
        "A1<>B1",
        "A1<=1.5",
        "$A$1+A5",
        "A2*$F$1+C$2",
        "SUM($A$2:A7)",
        "AVERAGE(A1:A5)",
        "MAX(A1:A5)-MIN(A1:A5)",
        "ROUND(PI(),2)",
        "IF(A1>2,\"大\",\"小\")",
        "IF(ISERROR(A1/0),\"错误\",A1)",
        "IF(B8>50,TRUE,FALSE)",
        "CONCATENATE(\"ab\",\"中文\")",
        "\"公式\"&\"文本\"",
        "\"say \"\"hi\"\"\"",
        "UPPER(\"abc\")",
        "LEN(A1)",
        "DATE(2024,3,5)",
        "TEXT(A2,\"0\")",
        "Data!A1*2",
        "SUM(Data!A1:A3)",
        "'My Sheet'!B2",
        "1/0",
        "B1+0.5",
        "D1:D2*10",
        "A1%",
        "#N/A",
        "IV65536",
        "A1*1E-7",
        "SUM(A:A)",
        "SUM($B:C)",
        "SUM(2:$3)",
        "Data!A:B",
    };
    for (const char *f : formulas) {
        std::vector<uint8_t> tokens;
        ASSERT_TRUE(biff::compileFormula(f, index, tokens)) << f;
        EXPECT_EQ(biff::formulaToText(wb, tokens, {}, 0, 0), f) << f;
    }
}

TEST(EngineFormulaCompile, WhatBiff8CannotExpressIsRefused)
{
    Workbook wb = threeSheets();
    auto index = [&](std::string_view n) { return sheetIndex(wb, n); };
    const char *formulas[] = {
        "TaxRate*2",            // a defined name
        "_xlfn.STDEV.S(A1:A3)", // newer than BIFF8
        "IFERROR(A1,0)",        // not a BIFF8 function
        "SUM(A:IW)",            // whole columns past IV
        "SUM(1:65537)",         // whole rows past 65536
        "A:1",                  // neither columns nor rows
        "A65537",               // past BIFF8's rows
        "IW1",                  // past BIFF8's columns
        "Missing!A1",           // no such sheet
        "ROUND(1)",             // wrong argument count for a fixed function
        "SUM({1,2})",           // array constant
        "Table1[Col]",          // structured reference
        "[1]Sheet1!A1",         // another workbook
        "(A1",                  // unbalanced
        "A1+",                  //
        "",                     //
    };
    for (const char *f : formulas) {
        std::vector<uint8_t> tokens{1, 2, 3};
        EXPECT_FALSE(biff::compileFormula(f, index, tokens)) << f;
        EXPECT_TRUE(tokens.empty()) << f;
    }
    std::string longText = "\"" + std::string(256, 'x') + "\"";
    std::vector<uint8_t> tokens;
    EXPECT_FALSE(biff::compileFormula(longText, index, tokens)) << "a constant over 255 characters";
    std::string deep = std::string(1000, '(') + "1" + std::string(1000, ')');
    EXPECT_FALSE(biff::compileFormula(deep, index, tokens)) << "nesting is bounded";
}

} // namespace
