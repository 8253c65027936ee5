#include "app/randompick.h"
#include "show/boardstate.h"
#include "tests/app/tile_fixture.h"

#include <QAction>
#include <QTimer>

#include <set>

namespace
{

using namespace tiles;

// A board on which only `open` tiles are unused; the pick is started from its menu and
// then driven tick by tick.
struct PickBoard : BoardInstall {
    explicit PickBoard(const std::set<int> &open)
    {
        for (int k = 1; k <= 20; ++k)
            if (!open.count(k))
                install.contest().show().board().markUsed(k);
    }
    RandomPick &pick() { return RandomPick::of(install.contest()); }
    void startFromMenu()
    {
        main().findChild<QAction *>(QStringLiteral("RNDS"))->trigger();
        // Ticks are run by hand, not by the clock.
        pick().timer()->stop();
    }
    std::vector<int> disabledTiles()
    {
        std::vector<int> out;
        for (int k = 1; k <= 20; ++k)
            if (!tile(k)->isEnabled())
                out.push_back(k);
        return out;
    }
};

} // namespace

TEST(RandomPick, LightsOnlyUnusedTilesAndOpensTheLastOne)
{
    const std::set<int> open = {3, 7, 12};
    PickBoard b(open);
    b.startFromMenu();
    EXPECT_EQ(b.state().pickState, PickState::Running);
    EXPECT_EQ(b.pick().timer()->interval(), 100);
    EXPECT_EQ(b.install.wave.calls.size(), 1u);
    EXPECT_EQ(b.install.wave.played(), QStringList{QStringLiteral("随机选题.wav")});
    EXPECT_TRUE(b.install.wave.calls.back().looped);

    std::set<int> lit;
    for (int tick = 1; tick <= 17; ++tick) {
        SCOPED_TRACE(tick);
        b.pick().tick();
        // Host clicks are ignored while the pick runs.
        b.click(12);
        EXPECT_TRUE(b.pages().isEmpty());
        EXPECT_EQ(b.tile(12)->text(), QStringLiteral("12"));
        if (tick == 3) {
            // Starting again while it runs changes nothing.
            const int picked = b.state().pickedTile;
            b.main().findChild<QAction *>(QStringLiteral("RNDS"))->trigger();
            EXPECT_EQ(b.state().pickTicks, 3);
            EXPECT_EQ(b.state().pickedTile, picked);
        }
        const std::vector<int> disabled = b.disabledTiles();
        if (tick % 2 == 1) {
            ASSERT_EQ(disabled.size(), 1u);
            EXPECT_TRUE(open.count(disabled.front()));
            EXPECT_EQ(b.state().pickedTile, disabled.front());
            lit.insert(disabled.front());
        } else {
            EXPECT_TRUE(disabled.empty());
        }
    }
    EXPECT_EQ(b.install.wave.played().size(), 1);
    const int last = b.state().pickedTile;

    b.pick().tick();

    EXPECT_TRUE(b.disabledTiles().empty());
    EXPECT_EQ(b.state().pickState, PickState::Done);
    EXPECT_EQ(b.pick().timer()->interval(), 0);
    EXPECT_FALSE(b.pick().timer()->isActive());
    ASSERT_EQ(b.pages().size(), 1);
    EXPECT_EQ(b.state().openTileNumber, last);
    EXPECT_EQ(b.tile(last)->text(), kUsed);
    EXPECT_EQ(b.install.wave.played(),
              (QStringList{QStringLiteral("随机选题.wav"), QStringLiteral("空白音效.wav"),
                           QStringLiteral("开题.wav")}));
    EXPECT_GE(lit.size(), 2u) << "nine draws over three tiles";
}

TEST(RandomPick, TheOneTileWithAQuestionLeftTakesEveryDraw)
{
    // Tile 4's row has no question text and tiles 13 to 20 lie beyond the bank: they are
    // never picked, whether used or not.
    for (const std::set<int> &open : {std::set<int>{9}, std::set<int>{4, 9, 13, 16, 20}}) {
        SCOPED_TRACE(open.size());
        PickBoard b(open);
        b.startFromMenu();
        for (int tick = 1; tick <= 18; ++tick) {
            b.pick().tick();
            if (tick % 2 == 1)
                EXPECT_EQ(b.disabledTiles(), std::vector<int>{9}) << tick;
        }
        EXPECT_EQ(b.state().openTileNumber, 9);
        EXPECT_EQ(b.pages().size(), 1);
    }
}

TEST(RandomPick, RefusedStarts)
{
    const struct {
        const char *name;
        std::function<void(PickBoard &)> before;
    } cases[] = {
        {"every tile used", [](PickBoard &b) { b.install.contest().show().board().markUsed(5); }},
        {"board not showing", [](PickBoard &b) { b.main().showKindPicker(); }},
        {"tiles too small", [](PickBoard &b) { b.tile(1)->resize(60, 13); }},
        {"only tiles without a question left",
         [](PickBoard &b) {
             b.install.contest().show().board().markUsed(5);
             for (int k : {4, 13, 20})
                 b.tile(k)->setText(QString::number(k));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PickBoard b({5});
        c.before(b);
        b.startFromMenu();
        EXPECT_NE(b.state().pickState, PickState::Running);
        EXPECT_EQ(b.pick().timer()->interval(), 0);
        EXPECT_EQ(b.install.wave.played(), QStringList{QStringLiteral("惊讶.wav")});
    }
}

TEST(RandomPick, EndsEarlyOrRunsBlindWhenTheBoardChanges)
{
    {
        SCOPED_TRACE("last unused tile used up during the pick");
        PickBoard b({5});
        b.startFromMenu();
        b.pick().tick();
        b.pick().tick();
        b.install.contest().show().board().markUsed(5);
        b.install.wave.calls.clear();
        b.pick().tick();
        EXPECT_EQ(b.state().pickState, PickState::Done);
        EXPECT_EQ(b.pick().timer()->interval(), 0);
        EXPECT_EQ(b.install.wave.played(), QStringList{QStringLiteral("惊讶.wav")});
        EXPECT_TRUE(b.disabledTiles().empty());
    }
    {
        SCOPED_TRACE("board hidden during the pick");
        PickBoard b({5, 6});
        b.startFromMenu();
        b.pick().tick();
        b.pick().tick();
        b.main().showKindPicker();
        b.install.wave.calls.clear();
        for (int tick = 3; tick <= 18; ++tick)
            b.pick().tick();
        // Odd ticks only complain; the finish comes and its click is refused.
        EXPECT_EQ(b.install.wave.played(),
                  (QStringList(8, QStringLiteral("惊讶.wav")) +
                   QStringList{QStringLiteral("空白音效.wav"), QStringLiteral("惊讶.wav")}));
        EXPECT_EQ(b.state().pickState, PickState::Done);
        EXPECT_TRUE(b.pages().isEmpty());
        EXPECT_TRUE(b.disabledTiles().empty());
    }
}
