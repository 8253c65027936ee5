/*
 * Checks a wave player that writes each call to a log file and passes it on to another player. The
 * tests wrap a RecordingWavePlayer, which keeps the calls that reach it, and look at both ends:
 * the log read back through logLines, and the inner player's recorded calls.
 */
#include "common/cuelog.h"
#include "tests/support/fakes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// A file that can't be opened gives the same empty list as an empty one, so a missing log shows up
// as a failed comparison.
QStringList logLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(CueLog, WritesOneLinePerCallAtOnceAndForwardsEveryCall)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("cues.log"));
    RecordingWavePlayer inner;
    CueLogWavePlayer wave(inner, log);

    wave.play(dir.filePath(QStringLiteral("sound/倒计时.wav")), true);
    // Readable while the player lives: the tests read the log of a running program.
    EXPECT_EQ(logLines(log), QStringList{QStringLiteral("play 倒计时.wav loop")});
    wave.play(dir.filePath(QStringLiteral("sound/空白音效.wav")), false);
    wave.stop();

    EXPECT_EQ(logLines(log), (QStringList{QStringLiteral("play 倒计时.wav loop"),
                                          QStringLiteral("play 空白音效.wav once"),
                                          QStringLiteral("stop")}));
    // Stops the test here if a call got lost, since the indexing below would run past the end.
    ASSERT_EQ(inner.calls.size(), 3u);
    EXPECT_EQ(inner.calls[0].file, QStringLiteral("倒计时.wav"));
    EXPECT_TRUE(inner.calls[0].looped);
    EXPECT_EQ(inner.calls[1].file, QStringLiteral("空白音效.wav"));
    EXPECT_FALSE(inner.calls[1].looped);
    // A stop is recorded as a call with an empty file name, so its place after the two plays is
    // checked too.
    EXPECT_TRUE(inner.calls[2].file.isEmpty());
}

TEST(CueLog, AppendsToAnExistingLog)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("cues.log"));
    RecordingWavePlayer inner;
    {
        CueLogWavePlayer first(inner, log);
        first.play(QStringLiteral("/x/开题.wav"), false);
    }
    // The first player is gone by now. Opening the log afresh must keep its line; truncating would
    // leave only "stop".
    CueLogWavePlayer second(inner, log);
    second.stop();
    EXPECT_EQ(logLines(log), (QStringList{QStringLiteral("play 开题.wav once"),
                                          QStringLiteral("stop")}));
}

TEST(CueLog, AnUnwritableLogStillForwardsTheSound)
{
    QTemporaryDir dir;
    RecordingWavePlayer inner;
    CueLogWavePlayer wave(inner, dir.filePath(QStringLiteral("no/such/folder/cues.log")));
    wave.play(QStringLiteral("/x/开题.wav"), false);
    ASSERT_EQ(inner.calls.size(), 1u);
    EXPECT_EQ(inner.calls[0].file, QStringLiteral("开题.wav"));
}

} // namespace
