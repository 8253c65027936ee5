// Object, sheets, sizes, merged blocks and loading through the C interface.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "capi_support.h"

using capitest::fixture;
using capitest::gb;
using capitest::u8;

namespace
{

class CapiWorkbook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TABULIX_MESSAGES", "stderr", 1);
        ASSERT_EQ(CreateObject(), 1);
    }
    void TearDown() override { FreeObject(); }
};

TEST_F(CapiWorkbook, NewObjectHasOneEmptySheet)
{
    EXPECT_EQ(GetSheetCount(), 1);
    EXPECT_EQ(GetActiveSheetIndex(), 0);
    EXPECT_EQ(GetRowCount(0), 0);
    EXPECT_EQ(GetColCount(0), 0);
    const char *t = GetCellText(0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "");
}

TEST_F(CapiWorkbook, CreateObjectAgainStartsAFreshWorkbook)
{
    ASSERT_EQ(LoadFromExcel(fixture("sheets-zh.xls").c_str()), 1);
    SetActiveSheetIndex(2);
    ASSERT_EQ(CreateObject(), 1);
    EXPECT_EQ(GetSheetCount(), 1);
    EXPECT_EQ(GetActiveSheetIndex(), 0);
    EXPECT_EQ(GetRowCount(0), 0);
}

TEST_F(CapiWorkbook, DeleteAllSheetLeavesNoSheetAndRowCountFails)
{
    SetCellText(1, 1, "x");
    DeleteAllSheet();
    EXPECT_EQ(GetSheetCount(), 0);
    EXPECT_EQ(GetActiveSheetIndex(), 0);
    EXPECT_EQ(GetRowCount(0), -1);
    EXPECT_EQ(GetColCount(0), -1);
    EXPECT_STREQ(GetCellText(1, 1), "");
    EXPECT_EQ(GetFontSize(0, 0), -1);
    EXPECT_EQ(InsertSheet(gb("新表").c_str()), 1);
    EXPECT_EQ(GetRowCount(0), 0);
    EXPECT_EQ(u8(GetSheetCaption(0)), "新表");
}

// The bank import's order of calls with files the library cannot read.
TEST_F(CapiWorkbook, LoadMessagesGoToStandardErrorAndLoadNothing)
{
    struct Case {
        std::string path;
        std::string message;
    };
    std::string missing = (capitest::scratchDir("load") / "不存在.xls").string();
    const Case cases[] = {
        {capitest::badFixture("text-renamed.xls"), "tabulix: Invalid stream format\n"},
        {(capitest::fixtures() / "bad-xlsx" / "docx-renamed.xlsx").string(),
         "tabulix: Invalid stream format\n"},
        {capitest::badFixture("zero-length.xls"), "tabulix: Invalid stream format\n"},
        {missing, "tabulix: Invalid file " + missing + " name\n"},
        {capitest::badFixture("password.xls"), "tabulix: The workbook is protected with a password\n"},
        {(capitest::fixtures() / "bad-xlsx" / "password-agile.xlsx").string(),
         "tabulix: The workbook is protected with a password\n"},
    };
    for (const Case &c : cases) {
        DeleteAllSheet();
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadFromExcel(gb(c.path).c_str()), 1) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(GetSheetCount(), 0) << c.path;
        EXPECT_EQ(GetRowCount(0), -1) << c.path;
    }
    // Without DeleteAllSheet the earlier sheets stay.
    ASSERT_EQ(LoadFromExcel(fixture("bank-zh.xls").c_str()), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadFromExcel(gb(missing).c_str()), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetSheetCount(), 2);
    EXPECT_EQ(GetRowCount(0), 31);
}

// GetLoadResult tells the outcomes of a load apart, GetLoadDetail says where.
TEST_F(CapiWorkbook, LoadResultTellsHowTheLastLoadWent)
{
    const std::string bad = (capitest::fixtures() / "bad-xlsx").string() + "/";
    const struct {
        std::string path;
        int32_t result;
        const char *detailSays;
    } cases[] = {
        {fixture("bank-zh.xls"), 0, ""},
        {(capitest::scratchDir("result") / "gone.xls").string(), 1, "no file"},
        {capitest::badFixture("text-renamed.xls"), 2, "compound"},
        {capitest::badFixture("sst-index-row21.xls"), 3, "LABELSST"},
        {bad + "gbk-in-utf8-part.xlsx", 3, "not valid UTF-8"},
        {capitest::badFixture("password.xls"), 4, "password"},
        {bad + "password-agile.xlsx", 4, "password"},
        {fixture("bank-zh.xls"), 0, ""}, // a good load after a bad one forgets it
    };
    EXPECT_EQ(GetLoadResult(), 0); // nothing loaded yet
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        LoadFromExcel(c.path.c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(GetLoadResult(), c.result) << c.path;
        const std::string detail = GetLoadDetail();
        EXPECT_NE(detail.find(c.detailSays), std::string::npos) << c.path << ": " << detail;
        EXPECT_EQ(detail.empty(), c.result == 0) << c.path;
    }
    FreeObject();
    EXPECT_EQ(GetLoadResult(), -1);
    EXPECT_STREQ(GetLoadDetail(), "");
    CreateObject();
}

// A container that cannot be read is "not a workbook" (message, true); a
// workbook stream that breaks midway gives false and keeps what was read.
TEST_F(CapiWorkbook, BrokenFilesGiveTheirResultAndNeverBreakTheObject)
{
    struct Case {
        const char *name;
        int32_t result;
        bool message;
        int32_t sheets; // -1: not checked
    };
    const Case cases[] = {
        {"truncated.xls", 1, true, 0},          {"sector-loop.xls", 1, true, 0},
        {"fat-past-eof.xls", 1, true, 0},       {"stream-size-huge.xls", 1, true, 0},
        {"no-workbook-stream.xls", 1, true, 0}, {"record-past-end.xls", 0, false, 2},
        {"sst-overcount.xls", 0, false, -1},    {"huge-string.xls", 0, false, -1},
    };
    for (const Case &c : cases) {
        DeleteAllSheet();
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadFromExcel(capitest::badFixture(c.name).c_str()), c.result) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err == "tabulix: Invalid stream format\n", c.message) << c.name << ": " << err;
        int32_t sheets = GetSheetCount();
        if (c.sheets >= 0)
            EXPECT_EQ(sheets, c.sheets) << c.name;
        if (sheets > 0) {
            SetActiveSheetIndex(0);
            EXPECT_GE(GetRowCount(0), 0) << c.name;
            EXPECT_NE(GetCellText(0, 0), nullptr) << c.name;
        }
    }
    // The kept sheets of a broken file are readable.
    DeleteAllSheet();
    EXPECT_EQ(LoadFromExcel(capitest::badFixture("record-past-end.xls").c_str()), 0);
    SetActiveSheetIndex(0);
    EXPECT_EQ(u8(GetCellText(6, 0)), "题目");
}

TEST_F(CapiWorkbook, SheetsInsertRenameDeleteAndActiveIndex)
{
    ASSERT_EQ(LoadFromExcel(fixture("sheets-zh.xls").c_str()), 1);
    ASSERT_EQ(GetSheetCount(), 4);
    EXPECT_EQ(u8(GetSheetCaption(1)), "题库（二）");
    EXPECT_STREQ(GetSheetCaption(4), "");
    EXPECT_STREQ(GetSheetCaption(-1), "");

    SetActiveSheetIndex(2);
    SetActiveSheetIndex(4); // equal to the count: unchanged
    EXPECT_EQ(GetActiveSheetIndex(), 2);
    SetActiveSheetIndex(-1);
    EXPECT_EQ(GetActiveSheetIndex(), 2);

    EXPECT_EQ(InsertSheet(gb("第五").c_str()), 1);
    EXPECT_EQ(GetSheetCount(), 5);
    EXPECT_EQ(GetActiveSheetIndex(), 4);
    // Names a BIFF8 file cannot hold twice or at all are refused.
    EXPECT_EQ(InsertSheet(gb("第五").c_str()), 0);
    EXPECT_EQ(InsertSheet("SHEET 3"), 0);
    EXPECT_EQ(InsertSheet(""), 0);
    EXPECT_EQ(InsertSheet(std::string(32, 'a').c_str()), 0);
    EXPECT_EQ(GetSheetCount(), 5);

    SetSheetCaption(0, gb("首页").c_str());
    SetSheetCaption(1, gb("首页").c_str()); // taken: unchanged
    EXPECT_EQ(u8(GetSheetCaption(0)), "首页");
    EXPECT_EQ(u8(GetSheetCaption(1)), "题库（二）");

    DeleteSheet(1);
    DeleteSheet(9);
    EXPECT_EQ(GetSheetCount(), 4);
    EXPECT_EQ(u8(GetSheetCaption(1)), "Sheet 3");
}

TEST_F(CapiWorkbook, ColumnWidthsAndRowHeights)
{
    int32_t w3 = GetColWidth(3), w5 = GetColWidth(5);
    SetColWidth(5, 3, 4000); // last < first: nothing
    EXPECT_EQ(GetColWidth(3), w3);
    EXPECT_EQ(GetColWidth(5), w5);
    SetColWidth(1, 2, 4000);
    EXPECT_EQ(GetColWidth(1), 4000);
    EXPECT_EQ(GetColWidth(2), 4000);
    EXPECT_EQ(GetColWidth(3), w3);
    // Stops at the first column that fails (256 is past the last column).
    SetColWidth(254, 257, 3000);
    EXPECT_EQ(GetColWidth(254), 3000);
    EXPECT_EQ(GetColWidth(255), 3000);
    EXPECT_EQ(GetColWidth(256), -1);

    SetRowHeight(7, 6, 900);
    EXPECT_NE(GetRowHeight(6), 900);
    SetRowHeight(6, 7, 900);
    EXPECT_EQ(GetRowHeight(6), 900);
    EXPECT_EQ(GetRowHeight(7), 900);
    EXPECT_EQ(GetRowHeight(65536), -1);
    // Sizes alone store no cell.
    EXPECT_EQ(GetRowCount(0), 0);
}

TEST_F(CapiWorkbook, MergedBlocksAnswerOnlyAtTheirTopLeftCell)
{
    SetCellEndColRow(2, 3, 4, 6);
    struct Case {
        int32_t c, r, endCol, endRow;
    };
    const Case cases[] = {
        {2, 3, 4, 6}, // top-left cell of the block
        {3, 4, 3, 4}, // inside the block
        {4, 6, 4, 6}, // bottom-right
        {2, 2, 2, 2}, // above it
        {0, 0, 0, 0}, {9, 9, 9, 9},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetCellEndCol(c.c, c.r), c.endCol) << c.c << "," << c.r;
        EXPECT_EQ(GetCellEndRow(c.c, c.r), c.endRow) << c.c << "," << c.r;
    }
    EXPECT_EQ(GetCellEndCol(-1, 0), -1);
    // The getters answer on the whole .xlsx grid, as the cell getters do.
    EXPECT_EQ(GetCellEndRow(0, 70000), 70000);
    EXPECT_EQ(GetCellEndRow(0, 1048576), -1);
    EXPECT_EQ(GetCellEndCol(16384, 0), -1);

    ASSERT_EQ(LoadFromExcel(fixture("merged-sizes.xls").c_str()), 1);
    EXPECT_EQ(GetCellEndCol(0, 0), 3); // A1:D1
    EXPECT_EQ(GetCellEndRow(0, 2), 4); // A3:A5
    EXPECT_EQ(GetCellEndCol(2, 2), 4); // C3:E6
    EXPECT_EQ(GetCellEndRow(2, 2), 5);
}

TEST_F(CapiWorkbook, SaveWithoutSheetsWritesNothingAndReplacesWhole)
{
    auto dir = capitest::scratchDir("save");
    auto path = dir / "out.xls";
    std::ofstream(path) << "old";
    DeleteAllSheet();
    SaveToExcel(path.c_str());
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "old");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tabulix-tmp"));

    ASSERT_EQ(InsertSheet("S"), 1);
    SetCellText(0, 0, "ok");
    SaveToExcel(path.c_str());
    ASSERT_EQ(LoadFromExcel(path.c_str()), 1);
    EXPECT_STREQ(GetCellText(0, 0), "ok");
    // A folder that does not exist: nothing happens, nothing crashes.
    SaveToExcel((dir / "no" / "such" / "x.xls").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// Root may write any file: access() grants it, and the rename in a writable
// folder would succeed as well, so a save by root can never show a refusal.
// Saves that must be refused run in a forked child as an ordinary user: root
// drops to nobody there; an unprivileged test run already is one.
uid_t ordinaryUser()
{
    return geteuid() == 0 ? 65534 : geteuid();
}

bool saveAsOrdinaryUser(const std::filesystem::path &path)
{
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(ordinaryUser()) != 0 ||
                               setuid(ordinaryUser()) != 0))
            _exit(2);
        SaveToExcel(path.c_str());
        _exit(0);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string fileText(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A save replaces only what a plain write could change, keeps the mode bits
// (and the owner where it may), and through a link replaces the file the link
// names, with its temporary file beside that file.
TEST_F(CapiWorkbook, SaveWritesOnlyWhereAPlainWriteCouldAndFollowsLinks)
{
    const bool root = geteuid() == 0;
    const uid_t user = ordinaryUser();
    struct Case {
        const char *name;
        mode_t mode;   // of the existing file; 0: there is none
        bool userOwns; // else root owns it (root runs only)
        bool viaLink;  // saved through links/book.xls -> ../files/book.xls
        bool byUser;   // else saved by the test process itself (root runs only)
        bool saved;
    };
    const Case cases[] = {
        {"own 0600 file", 0600, true, false, true, true},
        {"own 0444 file", 0444, true, false, true, false},
        {"root's 0644 file in the user's folder", 0644, false, false, true, false},
        {"link to own 0640 file", 0640, true, true, true, true},
        {"link to own 0444 file", 0444, true, true, true, false},
        {"link to root's 0644 file", 0644, false, true, true, false},
        {"dangling link", 0, true, true, true, true},
        {"root saving the user's 0600 file", 0600, true, false, false, true},
        {"root saving a 0444 file", 0444, true, false, false, true},
    };
    SetCellText(0, 0, "new");
    const std::string cfbMagic = "\xD0\xCF\x11\xE0";
    int n = 0;
    for (const Case &c : cases) {
        if (!root && (!c.userOwns || !c.byUser))
            continue; // needs root to set up
        auto dir = capitest::scratchDir("save-modes") / std::to_string(n++);
        auto file = dir / "files" / "book.xls", link = dir / "links" / "book.xls";
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::create_directories(link.parent_path());
        for (const auto &d : {dir, file.parent_path(), link.parent_path()})
            ASSERT_EQ(chown(d.c_str(), user, user), 0) << c.name;
        if (c.mode) {
            std::ofstream(file) << "old";
            ASSERT_EQ(chown(file.c_str(), c.userOwns ? user : 0, c.userOwns ? user : 0), 0);
            ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        }
        if (c.viaLink)
            std::filesystem::create_symlink("../files/book.xls", link);

        const auto target = c.viaLink ? link : file;
        if (c.byUser)
            ASSERT_TRUE(saveAsOrdinaryUser(target)) << c.name;
        else
            SaveToExcel(target.c_str());

        struct stat st {
        };
        if (stat(file.c_str(), &st) != 0) {
            ADD_FAILURE() << c.name << ": no file where the link points";
            continue;
        }
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
        if (c.mode) {
            EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
            EXPECT_EQ(st.st_uid, c.userOwns ? user : 0) << c.name;
        }
        std::string content = fileText(file);
        if (c.saved)
            EXPECT_TRUE(content.rfind(cfbMagic, 0) == 0) << c.name << ": no workbook written";
        else
            EXPECT_TRUE(content == "old") << c.name << ": replaced";
        if (c.viaLink) {
            std::error_code ec;
            EXPECT_EQ(std::filesystem::read_symlink(link, ec).string(), "../files/book.xls")
                << c.name;
        }
        for (const auto &d : {file.parent_path(), link.parent_path()})
            for (const auto &e : std::filesystem::directory_iterator(d))
                EXPECT_EQ(e.path().filename().string().find(".tabulix-tmp"), std::string::npos)
                    << c.name << ": " << e.path();
    }
}

// Loading keeps the active index. Past the new sheets it names none, so every
// call on the active sheet fails (getters give their failure value, setters
// change nothing) until an index is set again or a file brings that sheet.
TEST_F(CapiWorkbook, LoadKeepsTheActiveIndexEvenPastTheNewSheets)
{
    ASSERT_EQ(LoadFromExcel(fixture("sheets-zh.xls").c_str()), 1);
    SetActiveSheetIndex(3);
    ASSERT_EQ(LoadFromExcel(fixture("bank-zh.xls").c_str()), 1);
    ASSERT_EQ(GetSheetCount(), 2);
    EXPECT_EQ(GetActiveSheetIndex(), 3);
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        int32_t failure;
    };
    const Case getters[] = {
        {"GetRowCount", [] { return GetRowCount(0); }, -1},
        {"GetColCount", [] { return GetColCount(0); }, -1},
        {"GetColWidth", [] { return GetColWidth(0); }, -1},
        {"GetRowHeight", [] { return GetRowHeight(0); }, -1},
        {"GetCellEndCol", [] { return GetCellEndCol(0, 0); }, -1},
        {"GetCellEndRow", [] { return GetCellEndRow(0, 0); }, -1},
        {"GetFontSize", [] { return GetFontSize(0, 0); }, -1},
        {"GetLeftColor", [] { return GetLeftColor(0, 0); }, -1},
        {"GetFillStyle", [] { return GetFillStyle(0, 0); }, -1},
        {"GetBold", [] { return GetBold(0, 0); }, 0},
    };
    for (const Case &c : getters)
        EXPECT_EQ(c.call(), c.failure) << c.name;
    EXPECT_STREQ(GetCellText(0, 0), "");
    EXPECT_STREQ(GetFontName(0, 0), "");
    SetCellText(0, 0, "x");
    SetColWidth(0, 0, 1234);
    SetCellEndColRow(0, 0, 2, 2);
    EXPECT_EQ(u8(GetSheetCaption(1)), "说明"); // calls naming their sheet still work
    for (int32_t s : {0, 1}) {
        SetActiveSheetIndex(s);
        EXPECT_STRNE(GetCellText(0, 0), "x") << s;
        EXPECT_NE(GetColWidth(0), 1234) << s;
        EXPECT_EQ(GetCellEndCol(0, 0), 0) << s;
    }

    // Kept also where it names a sheet, whatever sheet the file had active.
    ASSERT_EQ(LoadFromExcel(fixture("sheets-zh.xls").c_str()), 1);
    EXPECT_EQ(GetActiveSheetIndex(), 1);
    EXPECT_EQ(u8(GetCellText(0, 0)), "题库（二）的第一格");
    // Past the sheets of one file, then naming a sheet of the next again.
    SetActiveSheetIndex(3);
    ASSERT_EQ(LoadFromExcel(fixture("bank-zh.xls").c_str()), 1);
    ASSERT_EQ(LoadFromExcel(fixture("sheets-zh.xls").c_str()), 1);
    EXPECT_EQ(GetActiveSheetIndex(), 3);
    EXPECT_EQ(u8(GetCellText(0, 0)), "数据");
}

TEST_F(CapiWorkbook, ReturnedTextsAreLegacyCodePageAndOwnedUntilTheNextText)
{
    ASSERT_EQ(LoadFromExcel(fixture("bank-zh.xls").c_str()), 1);
    const char *first = GetCellText(0, 0);
    EXPECT_EQ(std::string(first), gb("选项A"));
    // Calls that return numbers keep the text.
    GetRowCount(0);
    GetBold(0, 0);
    EXPECT_EQ(std::string(first), gb("选项A"));
    // A Chinese path works as well.
    auto path = capitest::scratchDir("zh") / "题库副本.xls";
    SaveToExcel(gb(path.string()).c_str());
    ASSERT_TRUE(std::filesystem::exists(path));
    DeleteAllSheet();
    ASSERT_EQ(LoadFromExcel(gb(path.string()).c_str()), 1);
    EXPECT_EQ(u8(GetCellText(6, 0)), "题目");
}

} // namespace
