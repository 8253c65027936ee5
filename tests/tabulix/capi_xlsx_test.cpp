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

#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

namespace
{

// A package whose shared-strings part inflates to `inflated` bytes of one string, padded
// with a stored entry to `padding` bytes: a budget of 100 times the file would let it in.
void writePaddedBomb(const std::filesystem::path &out, size_t inflated, size_t padding)
{
    std::string head = "<sst><si><t>";
    std::string tail = "</t></si></sst>";
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(inflated / 500 + 4096, '\0');
    std::string chunk(1 << 20, 'x');
    uLong crc = crc32(0, nullptr, 0);
    size_t left = inflated - head.size() - tail.size();
    auto feed = [&](const std::string &s, size_t n, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(s.data()));
        z.avail_in = uInt(n);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(s.data()), uInt(n));
        do {
            if (z.total_out + 65536 > packed.size())
                packed.resize(packed.size() * 2);
            z.next_out = reinterpret_cast<Bytef *>(packed.data() + z.total_out);
            z.avail_out = uInt(packed.size() - z.total_out);
            deflate(&z, flush);
        } while (z.avail_in > 0 || (flush == Z_FINISH && z.avail_out == 0));
    };
    feed(head, head.size(), Z_NO_FLUSH);
    while (left > 0) {
        size_t n = std::min(left, chunk.size());
        feed(chunk, n, Z_NO_FLUSH);
        left -= n;
    }
    feed(tail, tail.size(), Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);

    struct Entry {
        std::string name, data;
        uint16_t method;
        uint32_t crc, size;
    };
    auto le = [](std::string &s, uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const std::string wbXml = "<workbook><sheets><sheet name=\"s\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string rels = "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"sheet1.xml\"/>"
                             "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sst.xml\"/></Relationships>";
    const std::string sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
    const std::string root = "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    auto stored = [](std::string name, const std::string &d) {
        return Entry{std::move(name), d, 0, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(d.data()), uInt(d.size()))),
                     uint32_t(d.size())};
    };
    std::vector<Entry> entries = {stored("_rels/.rels", root), stored("xl/workbook.xml", wbXml),
                                  stored("xl/_rels/workbook.xml.rels", rels),
                                  stored("xl/sheet1.xml", sheet),
                                  {"xl/sst.xml", packed, 8, uint32_t(crc), uint32_t(inflated)},
                                  stored("padding.bin", std::string(padding, ' '))};
    std::string file, central;
    for (const Entry &e : entries) {
        const uint32_t offset = uint32_t(file.size());
        for (std::string *s : {&file, &central}) {
            const bool c = s == &central;
            le(*s, c ? 0x02014b50 : 0x04034b50, 4);
            if (c)
                le(*s, 20, 2);
            le(*s, 20, 2);
            le(*s, 0, 2);
            le(*s, e.method, 2);
            le(*s, 0, 4);
            le(*s, e.crc, 4);
            le(*s, e.data.size(), 4);
            le(*s, e.size, 4);
            le(*s, e.name.size(), 2);
            le(*s, 0, 2);
            if (c) {
                le(*s, 0, 6); // comment length, disk, internal attributes
                le(*s, 0, 4); // external attributes
                le(*s, offset, 4);
            }
            s->append(e.name);
            if (!c)
                s->append(e.data);
        }
    }
    const uint32_t cdOffset = uint32_t(file.size());
    file += central;
    le(file, 0x06054b50, 4);
    le(file, 0, 4);
    le(file, entries.size(), 2);
    le(file, entries.size(), 2);
    le(file, central.size(), 4);
    le(file, cdOffset, 4);
    le(file, 0, 2);
    std::ofstream(out, std::ios::binary).write(file.data(), std::streamsize(file.size()));
}

// Every malformed file loads and is read whole in a child process held to 1 GiB of
// address space and 10 s of CPU time: a file cannot make the library take more.
TEST(CapiBadXlsxMemory, EveryMalformedFileStaysUnderOneGibAndTenSeconds)
{
    std::vector<std::filesystem::path> files;
    for (const char *dir : {"bad", "bad-xlsx"})
        for (const auto &e : std::filesystem::directory_iterator(capitest::fixtures() / dir))
            if (e.path().extension() != ".md")
                files.push_back(e.path());
    // 300 MB of one string behind 3 MB of padding: a budget of 100 times the file
    // would inflate it.
    const auto padded = capitest::scratchDir("memory") / "padded-bomb.xlsx";
    writePaddedBomb(padded, size_t(300) << 20, size_t(3) << 20);
    ASSERT_GT(std::filesystem::file_size(padded), size_t(3) << 20);
    files.push_back(padded);
    for (const auto &file : files) {
        SCOPED_TRACE(file.string());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit as{rlim_t(1) << 30, rlim_t(1) << 30}, cpu{10, 10};
            setrlimit(RLIMIT_AS, &as);
            setrlimit(RLIMIT_CPU, &cpu);
            setenv("TABULIX_MESSAGES", "stderr", 1);
            if (CreateObject() != 1)
                _exit(3);
            LoadFromExcel(file.c_str());
            for (int32_t s = 0; s < GetSheetCount(); ++s) {
                SetActiveSheetIndex(s);
                for (int32_t r = 0; r < GetRowCount(0); ++r)
                    for (int32_t c = 0; c < std::min(GetColCount(0), 16); ++c)
                        if (!GetCellText(c, r) || !GetCellDisplayText(c, r))
                            _exit(4);
            }
            FreeObject();
            _exit(0);
        }
        int status = 0;
        rusage use{};
        ASSERT_EQ(wait4(child, &status, 0, &use), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                    : "exit " + std::to_string(WEXITSTATUS(status)));
        EXPECT_LT(use.ru_utime.tv_sec + use.ru_stime.tv_sec, 10);
    }
    // The padded package is refused: its part is over the limit whatever the file's size.
    setenv("TABULIX_MESSAGES", "stderr", 1);
    ASSERT_EQ(CreateObject(), 1);
    EXPECT_EQ(LoadFromExcel(padded.c_str()), 0);
    EXPECT_NE(std::string(GetLoadDetail()).find("over the limit"), std::string::npos) << GetLoadDetail();
    FreeObject();
}

} // namespace
