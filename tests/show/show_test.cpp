#include "common/installdir.h"
#include "common/textfile.h"
#include "questions/questiontable.h"
#include "show/boardstate.h"
#include "show/settings.h"
#include "show/show.h"
#include "tests/support/fakes.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct ShowFixture : ShowFakes {
    ShowFixture() : show(tmp.path(), seams())
    {
        QDir(tmp.path()).mkpath(QStringLiteral("data"));
        // No settings screen: the show loads its settings itself (defaults here).
        show.settings();
    }
    QTemporaryDir tmp;
    Show show;
};

} // namespace

TEST(Show, TileChoiceFollowsTheMarkAndTheBankRow)
{
    // Rows 0-2: a question, a row without question text, a question. Range starts at 1,
    // so tile n stands for row n - 1.
    const QString bank = QStringLiteral("甲\t乙\t\t\t\tA\t第一题\r\n"
                                        "甲\t乙\t\t\t\tA\t  \r\n"
                                        "甲\t乙\t\t\t\tB\t第三题");
    struct Case {
        int tile;
        bool used;
        Show::TileChoice expected;
    };
    const Case cases[] = {
        {1, false, Show::TileChoice::Open},       {1, true, Show::TileChoice::Used},
        {2, false, Show::TileChoice::NoQuestion}, {3, false, Show::TileChoice::Open},
        {4, false, Show::TileChoice::NoQuestion}, // beyond the bank
        {4, true, Show::TileChoice::Used},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tile);
        ShowFixture f;
        f.show.setBankTable(buildQuestionTable(bank));
        if (c.used)
            f.show.board().markUsed(c.tile);
        EXPECT_EQ(f.show.chooseTile(c.tile), c.expected);
    }

    // A later range start moves every tile down the bank.
    ShowFixture f;
    f.show.setBankTable(buildQuestionTable(bank));
    f.show.settings().setNumberText(ShowSettings::Number::RangeStart, QStringLiteral("2"));
    EXPECT_EQ(f.show.chooseTile(1), Show::TileChoice::NoQuestion);
    EXPECT_EQ(f.show.chooseTile(2), Show::TileChoice::Open);
}

TEST(Show, SettingsEditsTakeEffectAtOnceAndSaveTheirFiles)
{
    ShowFixture f;
    ShowSettings &s = f.show.settings();
    QSignalSpy changed(&s, &ShowSettings::changed);
    // Numbers are kept as their field shows them: any text becomes the number it starts with.
    s.setNumberText(ShowSettings::Number::Columns, QStringLiteral("7.9"));
    s.setNumberText(ShowSettings::Number::Rows, QStringLiteral("-3"));
    EXPECT_EQ(s.boardColumns(), 7);
    EXPECT_EQ(s.numberText(ShowSettings::Number::Rows), QStringLiteral("3"));
    EXPECT_EQ(changed.count(), 2);
    s.setNumberText(ShowSettings::Number::Columns, QStringLiteral("7"));
    EXPECT_EQ(changed.count(), 2); // the same value is no change

    struct Case {
        const char *columns, *rows, *start, *end;
        ShowSettings::SaveResult result;
    };
    const Case cases[] = {
        {"21", "20", "1", "20", ShowSettings::SaveResult::TooManyTiles},
        {"5", "4", "9", "3", ShowSettings::SaveResult::BadRange},
        {"0", "4", "1", "20", ShowSettings::SaveResult::Saved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.columns);
        s.setNumberText(ShowSettings::Number::Columns, QLatin1String(c.columns));
        s.setNumberText(ShowSettings::Number::Rows, QLatin1String(c.rows));
        s.setNumberText(ShowSettings::Number::RangeStart, QLatin1String(c.start));
        s.setNumberText(ShowSettings::Number::RangeEnd, QLatin1String(c.end));
        EXPECT_EQ(s.save(), c.result);
    }
    // Saved with a board side of 0 made 1, in the files the next start reads.
    EXPECT_EQ(readTextFile(f.show.dir().path(QStringLiteral("data/chang.txt"))),
              QStringLiteral("1"));
    ShowFakes next;
    Show again(f.tmp.path(), next.seams());
    EXPECT_EQ(again.settings().boardColumns(), 1);
    EXPECT_EQ(again.settings().rangeEnd(), 20);
}
