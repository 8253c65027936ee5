#pragma once

#include <QElapsedTimer>
#include <QTest>

#include <functional>

// Runs the program's events until `done` holds, at most `timeoutMs`; true when it held.
// (Qt's QTRY_ macros report to QTest, which a gtest test never hears of: a failure there
// would end the test early and let it pass.)
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Fails the test (and ends it) when `cond` does not come true within `ms`.
#define ASSERT_SOON(cond, ms) ASSERT_TRUE(waitUntil([&] { return bool(cond); }, (ms))) << #cond
