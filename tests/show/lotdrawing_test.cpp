/*
 * Runs the lot drawing through start, tick and stop and compares its captions, signals, recorded
 * cues and stored lot. The first test takes one object through a table of cases, so each begins
 * with a reset; the second drops a running drawing and checks what survives that and a reset. A
 * lot needs a start, at least one tick that shows a number, and a stop.
 */
#include "show/lotdrawing.h"

#include "common/installdir.h"
#include "show/cueplayer.h"
#include "tests/support/fakes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The lot drawing alone, over a throw-away install folder: no window, no timer.
class LotDrawingTest : public ::testing::Test
{
protected:
    // Cues played since the set-up, as "file" or "file (looped)"; "" for a stop.
    QStringList cues() const
    {
        QStringList out;
        for (const auto &c : wave.calls)
            out.append(c.file + (c.looped ? QStringLiteral(" (looped)") : QString()));
        return out;
    }

    // The order of these members matters: they are built from top to bottom, and the later ones
    // are constructed from those above them.
    QTemporaryDir dir;
    InstallDir install{dir.path()};
    RecordingWavePlayer wave;
    CuePlayer cuePlayer{install, wave};
    SeededRandom random;
    LotDrawing lots{install, cuePlayer, random};
};

TEST_F(LotDrawingTest, AStopOnADrawnNumberIsTheLot)
{
    const QString drum = QStringLiteral("对抗鼓.wav (looped)");
    const QString dong = QStringLiteral("dong.wav");
    struct Case {
        const char *name;
        bool sound;
        const char *largest, *smallest;
        int ticks;
        QStringList cues;
        int reversedReports;
        bool lot;
    };
    const Case cases[] = {
        {"drawn with sound", true, "1500", "1", 3, {drum, dong}, 0, true},
        {"drawn in silence", false, "1500", "1", 3, {}, 0, true},
        {"stopped before the first tick", true, "1500", "1", 0, {drum, dong}, 0, false},
        // No number fits one digit: the caption stays "开始".
        {"bounds the wrong way round", true, "9", "20", 3, {drum, dong}, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The silent case turns the sound off and nothing in this loop turns it on again, yet the
        // next case expects both cues: reset() has to restore it.
        lots.reset();
        wave.calls.clear();
        lots.setLargestText(QString::fromLatin1(c.largest));
        lots.setSmallestText(QString::fromLatin1(c.smallest));
        if (!c.sound)
            lots.setSoundOn(false);
        wave.calls.clear();
        QSignalSpy drawing(&lots, &LotDrawing::drawingChanged);
        QSignalSpy reversed(&lots, &LotDrawing::boundsReversed);
        QSignalSpy drawn(&lots, &LotDrawing::lotDrawn);

        lots.startStop();
        for (int i = 0; i < c.ticks; ++i)
            lots.tick();
        lots.startStop();

        EXPECT_FALSE(lots.drawing());
        EXPECT_EQ(cues(), c.cues);
        // One report for the start and one for the stop, whether or not a lot came of it.
        EXPECT_EQ(drawing.size(), 2);
        EXPECT_EQ(reversed.size(), c.reversedReports);
        ASSERT_EQ(drawn.size(), c.lot ? 1 : 0);
        if (c.lot) {
            EXPECT_NE(lots.caption(), QStringLiteral("开始"));
            EXPECT_EQ(drawn[0][0].toString(), lots.caption());
            EXPECT_EQ(drawn[0][1].toDouble(), 1.0);
            EXPECT_EQ(drawn[0][2].toDouble(), 1500.0);
            ASSERT_TRUE(lots.lastLot().has_value());
            EXPECT_EQ(lots.lastLot()->caption, lots.caption());
        } else {
            EXPECT_EQ(lots.caption(), QStringLiteral("开始"));
        }
    }
}

TEST_F(LotDrawingTest, AbandonedDrawingIsNoLotAndResetKeepsTheLastOne)
{
    lots.startStop();
    lots.tick();
    lots.startStop();
    ASSERT_TRUE(lots.lastLot().has_value());
    const QString lot = lots.lastLot()->caption;

    // Set up after the first lot, so its count covers the abandoned drawing alone.
    QSignalSpy drawn(&lots, &LotDrawing::lotDrawn);
    // 30 differs from the 1500 expected after reset(), so the check there shows that the bound was
    // put back.
    lots.setLargestText(QStringLiteral("30"));
    lots.startStop();
    lots.tick();
    wave.calls.clear();
    lots.abandon();
    EXPECT_FALSE(lots.drawing());
    EXPECT_TRUE(wave.calls.empty()); // the drum goes on
    EXPECT_EQ(drawn.size(), 0);

    lots.reset();
    EXPECT_EQ(lots.caption(), QStringLiteral("开始"));
    EXPECT_EQ(lots.largestText(), QStringLiteral("1500"));
    EXPECT_EQ(lots.resultPointSize(), 80.0);
    ASSERT_TRUE(lots.lastLot().has_value());
    EXPECT_EQ(lots.lastLot()->caption, lot);
}

} // namespace
