// GetCellText conventions on the model: date, formula, percent and stored-text
// rules in their order, and the custom-slot exception for 164/165.
#include <gtest/gtest.h>

#include "model/workbook.h"

using namespace tabulix;

namespace {

uint16_t xfWithFormat(Workbook& wb, uint16_t fmt) {
    Xf x = xfAt(wb, 15);
    x.format = fmt;
    return findOrAddXf(wb, x).value();
}

void setFormula(Sheet& sh, uint32_t col, uint32_t row, std::vector<uint8_t> tokens, ResultKind kind, double num,
                uint32_t text = 0) {
    Formula f;
    f.tokenOffset = static_cast<uint32_t>(sh.formulaBytes.size());
    f.cce = static_cast<uint16_t>(tokens.size());
    f.result = kind;
    f.number = num;
    f.text = text;
    sh.formulaBytes.insert(sh.formulaBytes.end(), tokens.begin(), tokens.end());
    sh.formulas.push_back(f);
    Cell& c = sh.cells.upsert(col, row);
    c.kind = CellKind::Formula;
    c.ref = static_cast<uint32_t>(sh.formulas.size() - 1);
}

}  // namespace

TEST(EngineCellText, NumbersFollowTheRulesInOrder) {
    Workbook wb;
    initNewWorkbook(wb);
    wb.formats[164] = "yyyy-mm-dd";
    wb.formats[165] = "0.000";
    wb.formats[166] = "yyyy\"年\"m\"月\"d\"日\"";
    Sheet& sh = wb.sheets[0];
    struct Case {
        double value;
        uint16_t fmt;
        const char* text;
    };
    const Case cases[] = {
        {45356, 14, "2024/3/5 0:00:00"},
        {0.5, 20, "1899/12/30 12:00:00"},
        {36525.99998842592, 22, "1999/12/31 23:59:59"},
        {45356.25, 47, "2024/3/5 6:00:00"},
        {45356, 164, "2024/3/5 0:00:00"},   // slot 164 holding a date code
        {3, 165, "3"},                      // slot 165 holding 0.000 is not a date
        {45356, 166, "45356"},              // only 14-22, 45-47, 164 and 165 can be dates
        {-1, 14, "-1"},                     // negative serial falls through
        {2958466, 14, "2958466"},           // 10000-01-01 is past the range
        {0.25, 9, "25%"},
        {0.1234, 10, "12.34%"},
        {1e-9, 9, "1E-7%"},
        {-0.05, 9, "-5%"},
        {3.14159, 2, "3.14159"},
        {0.30000000000000004, 0, "0.3"},
        {1e20, 0, "1E20"},
    };
    uint32_t row = 0;
    for (const Case& c : cases) {
        setCellNumber(sh, 0, row, c.value);
        setCellXf(sh, 0, row, xfWithFormat(wb, c.fmt));
        EXPECT_EQ(cellText(wb, sh, 0, row), c.text) << c.value << " under format " << c.fmt;
        ++row;
    }
    wb.formats[164] = "General";
    EXPECT_EQ(cellText(wb, sh, 0, 4), "45356") << "General in slot 164 is not a date";
}

// The answers for slots 164/165 worked out at load must follow later changes
// of the codes in either direction, and a cleared slot falls back to built-in.
TEST(EngineCellText, SlotAnswersFollowEditsOfTheFormats) {
    Workbook wb;
    initNewWorkbook(wb);
    Sheet& sh = wb.sheets[0];
    wb.formats[164] = "General";
    wb.formats[165] = "yyyy-mm-dd";
    setCellNumber(sh, 0, 0, 45356);
    setCellXf(sh, 0, 0, xfWithFormat(wb, 164));
    setCellNumber(sh, 0, 1, 45356);
    setCellXf(sh, 0, 1, xfWithFormat(wb, 165));
    noteDateSlots(wb);
    EXPECT_EQ(cellText(wb, sh, 0, 0), "45356");
    EXPECT_EQ(cellText(wb, sh, 0, 1), "2024/3/5 0:00:00");

    wb.formats[164] = "yyyy-mm-dd";
    wb.formats[165] = "General";
    EXPECT_EQ(cellText(wb, sh, 0, 0), "2024/3/5 0:00:00") << "slot 164 became a date";
    EXPECT_EQ(cellText(wb, sh, 0, 1), "45356") << "slot 165 stopped being a date";

    noteDateSlots(wb);
    wb.formats.clear();
    EXPECT_EQ(cellText(wb, sh, 0, 0), "45356") << "no code in slot 164";
    Workbook copy = wb;
    copy.formats[165] = "h:mm";
    EXPECT_EQ(cellText(copy, copy.sheets[0], 0, 1), "2024/3/5 0:00:00") << "a copy edited after the load";
}

TEST(EngineCellText, OtherKindsAndTheRuleOrderForFormulas) {
    Workbook wb;
    initNewWorkbook(wb);
    Sheet& sh = wb.sheets[0];
    uint16_t date = xfWithFormat(wb, 14), percent = xfWithFormat(wb, 10);
    setCellText(wb, sh, 0, 0, "abc\tdef\n");
    setCellXf(sh, 0, 0, date);
    setCellXf(sh, 1, 0, date);  // formatted blank
    Cell& b = sh.cells.upsert(2, 0);
    b.kind = CellKind::Bool;
    b.ref = 1;
    b.xf = percent;
    Cell& e = sh.cells.upsert(3, 0);
    e.kind = CellKind::Error;
    e.ref = 0x2A;
    e.xf = date;
    // =1/8 cached 0.125: the date rule comes before the formula rule, the
    // formula rule before the percent rule.
    const std::vector<uint8_t> eighth = {0x1E, 1, 0, 0x1E, 8, 0, 0x06};
    setFormula(sh, 0, 1, eighth, ResultKind::Number, 45356);
    setCellXf(sh, 0, 1, date);
    setFormula(sh, 1, 1, eighth, ResultKind::Number, 0.125);
    setCellXf(sh, 1, 1, percent);
    setFormula(sh, 2, 1, eighth, ResultKind::Text, 0, wb.strings.add("x"));
    setCellXf(sh, 2, 1, date);

    EXPECT_EQ(cellText(wb, sh, 0, 0), "abc\tdef\n");
    EXPECT_EQ(cellText(wb, sh, 1, 0), "");
    EXPECT_EQ(cellText(wb, sh, 2, 0), "TRUE");
    EXPECT_EQ(cellText(wb, sh, 3, 0), "#N/A");
    EXPECT_EQ(cellText(wb, sh, 0, 1), "2024/3/5 0:00:00");
    EXPECT_EQ(cellText(wb, sh, 1, 1), "=1/8");
    EXPECT_EQ(cellText(wb, sh, 2, 1), "=1/8");
    EXPECT_EQ(cellText(wb, sh, 9, 9), "") << "absent cell";
    EXPECT_EQ(cellText(wb, sh, 300, 70000), "") << "outside the sheet";
}
