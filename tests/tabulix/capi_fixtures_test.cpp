// Every fixture read through the C interface gives what its JSON says: cell
// texts (through GB18030), counts, sheet names, merged blocks, sizes, fonts,
// alignment, borders and fills. Checked before and after a save, so the
// written file is held to the same expectations.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "capi_json_compare.h"
#include "capi_support.h"

using capitest::u8;

namespace
{

class CapiFixtures : public ::testing::TestWithParam<std::string>
{
};

TEST_P(CapiFixtures, ReadAsTheJsonSaysBeforeAndAfterSaving)
{
    setenv("TABULIX_MESSAGES", "stderr", 1);
    std::string xls = capitest::fixture(GetParam());
    QJsonObject doc;
    ASSERT_NO_FATAL_FAILURE(capitest::readFixtureJson(xls, doc));

    ASSERT_EQ(CreateObject(), 1);
    ASSERT_EQ(LoadFromExcel(xls.c_str()), 1);
    capitest::expectAsJson(doc, false);

    auto saved = capitest::scratchDir("fixtures") / GetParam();
    SaveToExcel(saved.c_str());
    DeleteAllSheet();
    ASSERT_EQ(LoadFromExcel(saved.c_str()), 1);
    capitest::expectAsJson(doc, true);
    FreeObject();
}

std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(capitest::fixtures() / "xls"))
        if (e.path().extension() == ".xls")
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(All, CapiFixtures, ::testing::ValuesIn(names()), [](const auto &info) {
    std::string n = info.param;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

} // namespace
