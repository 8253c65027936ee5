#include "setup/rollcallscreen.h"
#include "show/buzzers.h"
#include "tests/support/fakes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

class RollCallScreenTest : public ::testing::Test
{
protected:
    void key(QEvent::Type type, int qtKey, bool autoRepeat = false)
    {
        QKeyEvent e(type, qtKey, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&screen, &e);
    }
    void press(int qtKey)
    {
        key(QEvent::KeyPress, qtKey);
        key(QEvent::KeyRelease, qtKey);
    }
    QString tile(int n) const
    {
        return screen.findChild<QLabel *>(QStringLiteral("station%1").arg(n))->text();
    }

    TestInstall install;
    BuzzerSetup buzzers{install.contest().dir()};
    RollCallScreen screen{buzzers, install.clock};
};

} // namespace

TEST_F(RollCallScreenTest, StationsLightAndHeldKeysAreFlagged)
{
    screen.show();
    EXPECT_TRUE(tile(1).endsWith(QStringLiteral("未响应")));
    press(Qt::Key_F1);
    EXPECT_TRUE(tile(1).endsWith(QStringLiteral("正常"))) << tile(1).toStdString();
    // A key held since before the screen opened is seen by its repeats alone.
    key(QEvent::KeyPress, Qt::Key_F5, true);
    EXPECT_TRUE(tile(5).endsWith(QStringLiteral("按住不放")));
    EXPECT_TRUE(screen.statusText().contains(QStringLiteral("按住不放：5号台")));
    key(QEvent::KeyRelease, Qt::Key_F5);
    EXPECT_TRUE(tile(5).endsWith(QStringLiteral("正常")));
    // A key that is no station's buzzer is named, so the host can teach it.
    press(Qt::Key_Q);
    EXPECT_TRUE(screen.statusText().contains(QStringLiteral("未分配的按键：按键 Q")));
    EXPECT_TRUE(screen.statusText().startsWith(QStringLiteral("已响应 2/12 台。")));
}

TEST_F(RollCallScreenTest, TeachingTakesTheNextKeyOrButtonAndSavesIt)
{
    screen.show();
    QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("learn3")), Qt::LeftButton);
    EXPECT_EQ(screen.statusText(), QStringLiteral("请按第3号抢答器（Esc 取消）"));
    key(QEvent::KeyPress, Qt::Key_A, true); // a repeat is not the press
    EXPECT_EQ(screen.learning(), 3);
    press(Qt::Key_A);
    EXPECT_EQ(screen.learning(), 0);
    EXPECT_EQ(buzzers.stationForKey(Qt::Key_A), 3);
    EXPECT_TRUE(install.readFile(QStringLiteral("data/buzzers.txt")).contains("3 key=A\n"));
    EXPECT_TRUE(tile(3).contains(QStringLiteral("按键 A")));

    struct Case {
        const char *name;
        int station, qtKey;
        QString message;
    } refusals[] = {
        {"a key taken", 4, Qt::Key_A, QStringLiteral("按键 A已是3号台的抢答器，没有改动。")},
        {"a key kept for the host", 4, Qt::Key_K,
         QStringLiteral("按键 K留给主持人使用，请换一个键。")},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.name);
        screen.learn(c.station);
        press(c.qtKey);
        EXPECT_TRUE(screen.statusText().startsWith(c.message)) << screen.statusText().toStdString();
        EXPECT_EQ(buzzers.key(c.station), int(Qt::Key_F4));
    }
    // Esc gives up the teaching; the screen stays open.
    screen.learn(6);
    press(Qt::Key_Escape);
    EXPECT_EQ(screen.learning(), 0);
    EXPECT_TRUE(screen.isVisible());
    EXPECT_EQ(buzzers.key(6), int(Qt::Key_F6));

    // A game pad's button, then its presses light the station.
    screen.learn(8);
    screen.padDown(QStringLiteral("pad-1"), QStringLiteral("手柄1"), 2, QStringLiteral("X"));
    EXPECT_EQ(buzzers.stationForPad(QStringLiteral("pad-1"), 2), 8);
    screen.padUp(QStringLiteral("pad-1"), 2);
    screen.padDown(QStringLiteral("pad-1"), QStringLiteral("手柄1"), 2, QStringLiteral("X"));
    EXPECT_TRUE(tile(8).endsWith(QStringLiteral("按下")));

    // The rules are saved as they are chosen.
    auto *early = screen.findChild<QComboBox *>(QStringLiteral("earlyPressRule"));
    early->setCurrentIndex(1);
    emit early->activated(1);
    screen.findChild<QCheckBox *>(QStringLiteral("reopenRule"))->setChecked(true);
    // The phones' credit bound: 60 ms shown until the host picks another (0: off).
    auto *credit = screen.findChild<QComboBox *>(QStringLiteral("phoneCredit"));
    ASSERT_TRUE(credit);
    EXPECT_EQ(credit->currentData().toInt(), BuzzerSetup::kDefaultPhoneCreditMs);
    EXPECT_TRUE(credit->currentText().contains(QStringLiteral("60")));
    const int off = credit->findData(0);
    ASSERT_GE(off, 0);
    credit->setCurrentIndex(off);
    emit credit->activated(off);
    BuzzerSetup reread(install.contest().dir());
    reread.load();
    EXPECT_EQ(reread.earlyPress(), EarlyPressRule::Lockout);
    EXPECT_TRUE(reread.reopenWithout());
    EXPECT_EQ(reread.phoneCreditMs(), 0);
    EXPECT_EQ(reread.stationForPad(QStringLiteral("pad-1"), 2), 8);
}
