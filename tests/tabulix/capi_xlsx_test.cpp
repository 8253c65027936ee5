// .xlsx packages through the C interface: every fixture reads as its JSON
// says (texts through GB18030, counts, sheet names, merged blocks, sizes and
// every style getter on each cell), and every malformed package gives its
// documented result without harming the library object.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "capi_support.h"

using capitest::gb;
using capitest::u8;

namespace
{

std::string str(const QJsonValue &v)
{
    return v.toString().toStdString();
}

std::filesystem::path xlsxDir()
{
    return capitest::fixtures() / "xlsx";
}

// Differences between the interface and the JSON, one line each (capped).
// After a save, a cell's text is its saved_text where the JSON gives one.
std::vector<std::string> compare(const QJsonObject &doc, bool saved)
{
    std::vector<std::string> bad;
    auto mismatch = [&](const std::string &where, auto got, auto want) {
        if (bad.size() >= 20)
            return;
        std::ostringstream o;
        o << where << ": got " << got << ", want " << want;
        bad.push_back(o.str());
    };
    QJsonObject xfs = doc["xf"].toObject();
    QJsonArray sheets = doc["sheets"].toArray();
    if (GetSheetCount() != sheets.size())
        mismatch("sheet count", GetSheetCount(), sheets.size());
    for (int s = 0; s < sheets.size() && s < GetSheetCount(); ++s) {
        QJsonObject sh = sheets[s].toObject();
        SetActiveSheetIndex(s);
        std::string name = str(sh["name"]);
        if (u8(GetSheetCaption(s)) != name)
            mismatch("sheet name", u8(GetSheetCaption(s)), name);
        if (GetRowCount(0) != sh["row_count"].toInt())
            mismatch(name + " rows", GetRowCount(0), sh["row_count"].toInt());
        if (GetColCount(0) != sh["col_count"].toInt())
            mismatch(name + " cols", GetColCount(0), sh["col_count"].toInt());
        for (const QJsonValue &m : sh["merged"].toArray()) {
            QJsonArray b = m.toArray();
            int c1 = b[0].toInt(), r1 = b[1].toInt(), c2 = b[2].toInt(), r2 = b[3].toInt();
            std::string got =
                std::to_string(GetCellEndCol(c1, r1)) + "," + std::to_string(GetCellEndRow(c1, r1));
            if (got != std::to_string(c2) + "," + std::to_string(r2))
                mismatch(name + " merge at " + std::to_string(c1) + "," + std::to_string(r1), got,
                         std::to_string(c2) + "," + std::to_string(r2));
        }
        for (const QJsonValue &w : sh["col_widths"].toArray()) {
            QJsonArray a = w.toArray();
            for (int c = a[0].toInt(); c <= std::min(a[1].toInt(), 255); ++c)
                if (GetColWidth(c) != a[2].toInt())
                    mismatch(name + " width " + std::to_string(c), GetColWidth(c), a[2].toInt());
        }
        for (const QJsonValue &h : sh["row_heights"].toArray()) {
            QJsonArray a = h.toArray();
            for (int r = a[0].toInt(); r <= a[1].toInt(); ++r)
                if (GetRowHeight(r) != a[2].toInt())
                    mismatch(name + " height " + std::to_string(r), GetRowHeight(r), a[2].toInt());
        }
        for (const QJsonValue &cv : sh["cells"].toArray()) {
            QJsonObject cell = cv.toObject();
            int c = cell["c"].toInt(), r = cell["r"].toInt();
            std::string at = name + "!" + std::to_string(c) + "," + std::to_string(r);
            std::string text = u8(GetCellText(c, r));
            std::string want =
                str(saved && cell.contains("saved_text") ? cell["saved_text"] : cell["text"]);
            if (text != want)
                mismatch(at + " text", "'" + text.substr(0, 80) + "'",
                         "'" + want.substr(0, 80) + "'");
            QJsonObject xf = xfs[QString::number(cell["xf"].toInt())].toObject();
            if (xf.isEmpty()) {
                mismatch(at + " xf", cell["xf"].toInt(), "an XF the JSON describes");
                continue;
            }
            QJsonObject font = xf["font"].toObject(), align = xf["align"].toObject();
            QJsonObject border = xf["border"].toObject(), fill = xf["fill"].toObject();
            struct Prop {
                const char *what;
                int got, want;
            };
            const Prop props[] = {
                {"size", GetFontSize(c, r), (font["height"].toInt() + 10) / 20},
                {"bold", GetBold(c, r), font["bold"].toBool()},
                {"italic", GetItalic(c, r), font["italic"].toBool()},
                {"underline", GetUnderline(c, r), font["underline"].toInt() != 0},
                {"strike", GetStrikeOut(c, r), font["strike"].toBool()},
                {"font colour", GetFontColor(c, r), font["color"].toInt()},
                {"charset", GetCharset(c, r), font["charset"].toInt()},
                {"h", GetHorzTextAlign(c, r), align["h"].toInt()},
                {"v", GetVertTextAlign(c, r), align["v"].toInt()},
                {"wrap", GetWordBreak(c, r), align["wrap"].toBool()},
                {"left", GetLeftBorder(c, r), border["left"].toArray()[0].toInt()},
                {"top", GetTopBorder(c, r), border["top"].toArray()[0].toInt()},
                {"right", GetRightBorder(c, r), border["right"].toArray()[0].toInt()},
                {"bottom", GetBottomBorder(c, r), border["bottom"].toArray()[0].toInt()},
                {"left colour", GetLeftColor(c, r), border["left"].toArray()[1].toInt()},
                {"top colour", GetTopColor(c, r), border["top"].toArray()[1].toInt()},
                {"right colour", GetRightColor(c, r), border["right"].toArray()[1].toInt()},
                {"bottom colour", GetBottomColor(c, r), border["bottom"].toArray()[1].toInt()},
                {"fill", GetFillStyle(c, r), fill["style"].toInt()},
                {"fill fg", GetForegroundColor(c, r), fill["fg"].toInt()},
                {"fill bg", GetBackgroundColor(c, r), fill["bg"].toInt()},
            };
            for (const Prop &p : props)
                if (p.got != p.want)
                    mismatch(at + " " + p.what, p.got, p.want);
            if (u8(GetFontName(c, r)) != str(font["name"]))
                mismatch(at + " font", u8(GetFontName(c, r)), str(font["name"]));
        }
    }
    return bad;
}

class CapiXlsxFixtures : public ::testing::TestWithParam<std::string>
{
};

TEST_P(CapiXlsxFixtures, ReadAsTheJsonSaysBeforeAndAfterSavingAsXls)
{
    setenv("TABULIX_MESSAGES", "stderr", 1);
    std::filesystem::path file = xlsxDir() / GetParam();
    QFile json(
        QString::fromStdString(std::filesystem::path(file).replace_extension(".json").string()));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << json.fileName().toStdString();
    QJsonObject doc = QJsonDocument::fromJson(json.readAll()).object();
    ASSERT_FALSE(doc.isEmpty());

    ASSERT_EQ(CreateObject(), 1);
    DeleteAllSheet();
    ASSERT_EQ(LoadFromExcel(file.c_str()), 1);
    for (const std::string &d : compare(doc, false))
        ADD_FAILURE() << "loaded: " << d;

    // BIFF8 cannot hold cells past IV65536: that save is refused (tested below).
    if (!doc["package"].toObject()["beyond_biff8"].toBool()) {
        auto saved = capitest::scratchDir("xlsx-saved") / (GetParam() + ".xls");
        SaveToExcel(saved.c_str());
        DeleteAllSheet();
        ASSERT_EQ(LoadFromExcel(saved.c_str()), 1);
        for (const std::string &d : compare(doc, true))
            ADD_FAILURE() << "saved: " << d;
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
    int32_t sheets = GetSheetCount();
    for (int32_t s = 0; s < sheets; ++s) {
        SetActiveSheetIndex(s);
        int32_t rows = GetRowCount(0);
        EXPECT_GE(rows, 0);
        for (int32_t r = 0; r < std::min(rows, 40); ++r)
            EXPECT_NE(GetCellText(0, r), nullptr);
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
