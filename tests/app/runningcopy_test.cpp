#include "app/runningcopy.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The second copy's request reaches the copy running on the same folder, and only that
// one: another folder has a meeting place of its own.
TEST(RunningCopy, ASecondCopyOnTheSameFolderBringsTheRunningOneToTheFront)
{
    QTemporaryDir folder, other;
    int toFront = 0;
    RunningCopy running(folder.path(), [&] { ++toFront; });
    EXPECT_NE(RunningCopy::meetingName(folder.path()), RunningCopy::meetingName(other.path()));
    // The same folder spelled another way meets at the same place.
    EXPECT_EQ(RunningCopy::meetingName(folder.path()),
              RunningCopy::meetingName(folder.path() + QStringLiteral("/./")));

    std::atomic<int> answered{-1}, otherAnswered{-1};
    std::thread second([&] {
        answered = RunningCopy::askToFront(folder.path());
        otherAnswered = RunningCopy::askToFront(other.path());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherAnswered != -1; }, 10000));
    second.join();
    QTest::qWait(50);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(otherAnswered, 0);
    EXPECT_EQ(toFront, 1);
}
