#include "show/buzzers.h"
#include "show/rollcall.h"

#include "common/installdir.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace
{

class BuzzerSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
    }
    QTemporaryDir dir;
    InstallDir install{dir.path()};
};

} // namespace

TEST_F(BuzzerSetupTest, TeachingKeysAndPadButtonsRefusesReservedAndTakenOnes)
{
    BuzzerSetup setup(install);
    for (int station = 1; station <= 12; ++station)
        EXPECT_EQ(setup.stationForKey(Qt::Key_F1 + station - 1), station);

    const PadButton padA{QStringLiteral("pad-1"), 0};
    struct Step {
        const char *name;
        int station;
        int key; // 0: teach padA instead
        bool ok, reserved;
        int takenBy;
    } steps[] = {
        {"a letter from a buzzer box", 3, Qt::Key_A, true, false, 0},
        {"the same key for another station", 4, Qt::Key_A, false, false, 3},
        {"another station's default key", 4, Qt::Key_F1, false, false, 1},
        {"teaching a station its own key again", 3, Qt::Key_A, true, false, 0},
        {"K opens the lot drawing", 5, Qt::Key_K, false, true, 0},
        {"Esc", 5, Qt::Key_Escape, false, true, 0},
        {"the score keys", 5, Qt::Key_Plus, false, true, 0},
        {"a modifier alone", 5, Qt::Key_Shift, false, true, 0},
        {"a digit", 5, Qt::Key_7, true, false, 0},
        {"a pad button", 6, 0, true, false, 0},
        {"the same pad button for another station", 7, 0, false, false, 6},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        const BuzzerSetup::Learned r =
            s.key ? setup.learnKey(s.station, s.key) : setup.learnPadButton(s.station, padA);
        EXPECT_EQ(r.ok, s.ok);
        EXPECT_EQ(r.reserved, s.reserved);
        EXPECT_EQ(r.takenBy, s.takenBy);
    }
    EXPECT_EQ(setup.stationForKey(Qt::Key_A), 3);
    EXPECT_EQ(setup.stationForKey(Qt::Key_F3), 0) << "station 3 gave up F3 for A";
    EXPECT_EQ(setup.stationForKey(Qt::Key_7), 5);
    EXPECT_EQ(setup.stationForPad(padA.pad, padA.button), 6);
    EXPECT_EQ(setup.key(6), int(Qt::Key_F6)) << "a pad button comes beside the key";
    EXPECT_EQ(setup.stationForKey(Qt::Key_K), 0);
}

TEST_F(BuzzerSetupTest, SavedSetupReadsBackAndAMissingFileMeansF1ToF12)
{
    BuzzerSetup setup(install);
    setup.load();
    EXPECT_EQ(setup.stationForKey(Qt::Key_F12), 12);
    EXPECT_FALSE(QFile::exists(install.path(QStringLiteral("data/buzzers.txt"))));

    // Two stations swap their keys; a pad with a space in its name; the fairer rules.
    const PadButton pad{QStringLiteral("USB Gamepad #2"), 11};
    ASSERT_TRUE(setup.learnKey(1, Qt::Key_Q).ok);
    ASSERT_TRUE(setup.learnKey(2, Qt::Key_F1).ok);
    ASSERT_TRUE(setup.learnKey(1, Qt::Key_F2).ok);
    ASSERT_TRUE(setup.learnPadButton(9, pad).ok);
    setup.setEarlyPress(EarlyPressRule::Lockout);
    setup.setReopenWithout(true);
    EXPECT_EQ(setup.phoneCreditMs(), BuzzerSetup::kDefaultPhoneCreditMs);
    setup.setPhoneCreditMs(100);
    ASSERT_TRUE(setup.save());

    BuzzerSetup again(install);
    again.load();
    EXPECT_EQ(again.fileText(), setup.fileText());
    EXPECT_EQ(again.stationForKey(Qt::Key_F1), 2);
    EXPECT_EQ(again.stationForKey(Qt::Key_F2), 1);
    EXPECT_EQ(again.stationForPad(pad.pad, pad.button), 9);
    EXPECT_EQ(again.earlyPress(), EarlyPressRule::Lockout);
    EXPECT_TRUE(again.reopenWithout());
    EXPECT_EQ(again.phoneCreditMs(), 100);
}

TEST_F(BuzzerSetupTest, ThePhonesCreditBoundFromTheFile)
{
    struct Case {
        const char *text;
        int ms;
    } cases[] = {
        {"phone-credit 0\n", 0},     {"phone-credit 250\n", 250},
        {"phone-credit 251\n", 60},  {"phone-credit -5\n", 60},
        {"phone-credit lots\n", 60}, {"", 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        BuzzerSetup setup(install);
        setup.readText(QString::fromUtf8(c.text));
        EXPECT_EQ(setup.phoneCreditMs(), c.ms);
    }
}

TEST_F(BuzzerSetupTest, AFileWrittenByHandIsReadSafely)
{
    struct Case {
        const char *name;
        const char *text;
        int station; // whose key is checked
        int key;     // what it should be (0: none)
    } cases[] = {
        {"a key by name", "3 key=A\n", 3, Qt::Key_A},
        {"a lowercase letter", "3 key=q\n", 3, Qt::Key_Q},
        {"a key by code", "3 key=0x1000010\n", 3, Qt::Key_Home},
        {"a reserved key is dropped", "3 key=K\n", 3, 0},
        {"a key claimed twice stays with the first", "3 key=A\n4 key=A\n", 4, 0},
        {"a station named twice: the first line holds", "3 key=A\n3 key=B\n", 3, Qt::Key_A},
        {"station 13 does not exist", "13 key=A\n", 3, Qt::Key_F3},
        {"nonsense lines are skipped", "hello\n3 key=?? pad=\n\n# 3 key=C\n", 3, 0},
        {"an unlisted station keeps its default", "3 key=A\n", 4, Qt::Key_F4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BuzzerSetup setup(install);
        setup.readText(QString::fromUtf8(c.text));
        EXPECT_EQ(setup.key(c.station), c.key);
        EXPECT_FALSE(setup.anyPadButton());
        EXPECT_EQ(setup.earlyPress(), EarlyPressRule::EndsBuzzIn);
    }
}

TEST(RollCall, FlagsFromScriptedPresses)
{
    enum class Do { Down, Up, Repeat, Together, Tick };
    struct Step {
        double at;
        Do what;
        int station = 0;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<int> silent, held;
        std::optional<std::vector<int>> came;
        std::vector<int> missed;
    } cases[] = {
        {"pressed and released: answered, nothing flagged",
         {{0, Do::Down, 1}, {0.1, Do::Up, 1}, {0.2, Do::Down, 2}, {0.3, Do::Up, 2}, {5, Do::Tick}},
         {3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {},
         std::nullopt,
         {}},
        {"a buzzer down for over a second is held (stuck, or pressed early)",
         {{0, Do::Down, 4}, {0.9, Do::Tick}, {1.1, Do::Tick}, {1.2, Do::Down, 5}, {1.3, Do::Tick}},
         {1, 2, 3, 6, 7, 8, 9, 10, 11, 12},
         {4},
         std::nullopt,
         {}},
        {"a held key seen only by its repeat is answered and held",
         {{0, Do::Repeat, 7}},
         {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12},
         {7},
         std::nullopt,
         {}},
        {"a release clears the held flag",
         {{0, Do::Down, 4}, {2, Do::Tick}, {2.1, Do::Up, 4}},
         {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12},
         {},
         std::nullopt,
         {}},
        {"pressed together: the keyboard passed only some of them",
         {{0, Do::Together},
          {0.5, Do::Down, 1},
          {0.5, Do::Down, 2},
          {0.51, Do::Down, 3},
          {0.6, Do::Up, 1},
          {0.6, Do::Up, 2},
          {0.6, Do::Up, 3},
          {3.1, Do::Tick}},
         {4, 5, 6, 7, 8, 9, 10, 11, 12},
         {},
         std::vector<int>{1, 2, 3},
         {4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"a press after the test's time is not counted in it",
         {{0, Do::Together},
          {1, Do::Down, 6},
          {1.1, Do::Up, 6},
          {3.0, Do::Tick},
          {3.2, Do::Down, 2},
          {3.3, Do::Tick}},
         {1, 3, 4, 5, 7, 8, 9, 10, 11, 12},
         {},
         std::vector<int>{6},
         {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RollCall check;
        for (const Step &s : c.steps) {
            switch (s.what) {
            case Do::Down:
                check.down(s.station, s.at);
                break;
            case Do::Up:
                check.up(s.station, s.at);
                break;
            case Do::Repeat:
                check.repeat(s.station, s.at);
                break;
            case Do::Together:
                check.startTogether(s.at);
                break;
            case Do::Tick:
                check.tick(s.at);
                break;
            }
        }
        EXPECT_EQ(check.silentStations(), c.silent);
        EXPECT_EQ(check.heldStations(), c.held);
        EXPECT_EQ(check.togetherCame(), c.came);
        EXPECT_EQ(check.togetherMissed(), c.missed);
        EXPECT_FALSE(check.togetherRunning());
    }
}

TEST(RollCall, SummaryNamesEveryFlag)
{
    RollCall check;
    for (int n = 1; n <= 12; ++n) {
        if (n != 4 && n != 9) {
            check.down(n, 0);
            if (n != 7)
                check.up(n, 0.1);
        }
    }
    check.tick(2);
    check.startTogether(3);
    check.down(1, 3.5);
    check.up(1, 3.6);
    check.tick(6.5);
    EXPECT_EQ(check.summary(),
              QStringLiteral("已响应 10/12 台。未响应：4号台、9号台。按住不放：7号台。"
                             "同时按下：收到 1号台、7号台，没有收到 "
                             "2号台、3号台、4号台、5号台、6号台、8号台、9号台、"
                             "10号台、11号台、12号台。"));
    EXPECT_EQ(check.stateText(7), QStringLiteral("按住不放"));
    EXPECT_EQ(check.stateText(1), QStringLiteral("正常"));
    EXPECT_EQ(check.stateText(2), QStringLiteral("同时按下时未收到"));
}
