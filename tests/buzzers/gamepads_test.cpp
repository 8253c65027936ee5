#include "buzzers/gamepads.h"

#include "tests/buzzers/virtualpad.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace
{

constexpr int kWaitMs = 10000; // a wait, not a limit on how fast things must be

using Pads = QList<Gamepads::Pad>;

// Now on QElapsedTimer's clock, in milliseconds.
qint64 elapsedTimerMs()
{
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

// Waits until SDL's thread has pumped the pad's press in, without running the UI thread's
// events: whatever it posts stays undelivered.
bool seenWithoutEvents(const VirtualPad &pad, int button)
{
    for (int i = 0; i < kWaitMs; ++i) {
        if (pad.seenDown(button))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

QStringList idsOf(const Pads &pads)
{
    QStringList ids;
    for (const Gamepads::Pad &pad : pads)
        ids.append(pad.id);
    return ids;
}

class GamepadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(gamepads.start(&why)) << why.toStdString();
        ASSERT_TRUE(gamepads.running());
        before = idsOf(gamepads.pads()); // pads of the machine, if any: not ours
    }

    // Plugs `pad` in and waits until it is listed; returns its entry.
    Gamepads::Pad plug(VirtualPad &pad)
    {
        const QStringList known = idsOf(gamepads.pads());
        const int changes = padsChanged.size();
        const QString error = pad.plug();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        Gamepads::Pad found;
        const bool listed = QTest::qWaitFor(
            [&] {
                for (const Gamepads::Pad &p : gamepads.pads())
                    if (!known.contains(p.id)) {
                        found = p;
                        return true;
                    }
                return false;
            },
            kWaitMs);
        EXPECT_TRUE(listed) << "the plugged pad was not listed";
        EXPECT_GT(padsChanged.size(), changes);
        return found;
    }
    void unplug(VirtualPad &pad, const QString &id)
    {
        const int changes = padsChanged.size();
        pad.unplug();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !idsOf(gamepads.pads()).contains(id); }, kWaitMs))
            << "the unplugged pad stayed listed";
        EXPECT_GT(padsChanged.size(), changes);
    }

    Gamepads gamepads;
    QSignalSpy downs{&gamepads, &Gamepads::buttonDown};
    QSignalSpy padsChanged{&gamepads, &Gamepads::padsChanged};
    QStringList before;
    // "D id button" and "U id button", in the order delivered.
    QStringList log;
    QMetaObject::Connection logDowns =
        QObject::connect(&gamepads, &Gamepads::buttonDown, [this](const QString &id, int b) {
            log.append(QStringLiteral("D %1 %2").arg(id).arg(b));
        });
    QMetaObject::Connection logUps =
        QObject::connect(&gamepads, &Gamepads::buttonUp, [this](const QString &id, int b) {
            log.append(QStringLiteral("U %1 %2").arg(id).arg(b));
        });
};

TEST_F(GamepadsTest, PlugsInAndOutAndKeepsEachPadsId)
{
    VirtualPad first, second; // identical: same name, vendor and product
    VirtualPad other("Quizmara Other Pad", 0x0002);
    const Gamepads::Pad a = plug(first);
    const Gamepads::Pad b = plug(second);
    const Gamepads::Pad c = plug(other);
    EXPECT_EQ(a.name, QStringLiteral("Quizmara Test Pad"));
    EXPECT_EQ(c.name, QStringLiteral("Quizmara Other Pad"));
    EXPECT_EQ((std::set<QString>{a.id, b.id, c.id}.size()), 3u);
    EXPECT_NE(a.name, b.name) << "the host cannot tell identical pads apart";
    EXPECT_EQ(idsOf(gamepads.pads()), (before + QStringList{a.id, b.id, c.id}));

    // Each pad unplugged and plugged back while the others stay gets its own id back.
    struct Case {
        VirtualPad *pad;
        Gamepads::Pad was;
    } cases[] = {{&first, a}, {&second, b}, {&other, c}, {&first, a}};
    for (const Case &k : cases) {
        unplug(*k.pad, k.was.id);
        const Gamepads::Pad back = plug(*k.pad);
        EXPECT_EQ(back.id, k.was.id);
        EXPECT_EQ(back.name, k.was.name);
    }
    EXPECT_EQ(gamepads.pads().size(), before.size() + 3);
}

// One step on a pad, and the signal it must give, if any.
struct Step {
    int pad;
    enum { Button, Axis } kind;
    int which;    // button or axis
    double value; // 1/0 for a button, the travel for a trigger, the position for a stick
    char expect;  // 'D' buttonDown, 'U' buttonUp, 0 nothing
    int button;   // of the signal
};

TEST_F(GamepadsTest, EachPressGivesOneDownAndItsReleaseOneUp)
{
    VirtualPad pad0, pad1;
    const QString ids[] = {plug(pad0).id, plug(pad1).id};
    VirtualPad *pads[] = {&pad0, &pad1};
    constexpr int A = SDL_CONTROLLER_BUTTON_A, B = SDL_CONTROLLER_BUTTON_B;
    constexpr int Start = SDL_CONTROLLER_BUTTON_START;
    constexpr int LT = SDL_CONTROLLER_AXIS_TRIGGERLEFT, RT = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    const Step steps[] = {
        {0, Step::Button, A, 1, 'D', A},
        {1, Step::Button, A, 1, 'D', A}, // the same button on another pad
        {0, Step::Button, A, 1, 0, 0},   // still held
        {0, Step::Button, B, 1, 'D', B},
        {0, Step::Button, A, 0, 'U', A},
        {0, Step::Button, A, 1, 'D', A}, // pressed again
        {0, Step::Button, A, 0, 'U', A},
        {0, Step::Axis, LT, 0.3, 0, 0}, // not yet half-way
        {0, Step::Axis, LT, 0.6, 'D', Gamepads::LeftTrigger},
        {0, Step::Axis, LT, 1.0, 0, 0},
        {0, Step::Axis, LT, 0.4, 0, 0}, // eased off, still held
        {0, Step::Axis, LT, 0.9, 0, 0},
        {0, Step::Axis, LT, 0.1, 'U', Gamepads::LeftTrigger},
        {1, Step::Axis, RT, 1.0, 'D', Gamepads::RightTrigger},
        {1, Step::Axis, SDL_CONTROLLER_AXIS_LEFTX, 1.0, 0, 0}, // sticks are no buttons
        {1, Step::Axis, SDL_CONTROLLER_AXIS_RIGHTY, -1.0, 0, 0},
        {1, Step::Button, Start, 1, 'D', Start},
        {0, Step::Button, B, 0, 'U', B},
    };
    // The whole record must match after every step: a second buttonDown of a held button,
    // or a signal of a step that gives none, shows at the latest at the next step's wait.
    QStringList expected;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step &s = steps[i];
        VirtualPad &pad = *pads[s.pad];
        // Each step waits until SDL's thread has pumped it in: none is lost to the next.
        if (s.kind == Step::Button) {
            ASSERT_TRUE(pad.set(s.which, s.value != 0));
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return pad.seenDown(s.which) == (s.value != 0); }, kWaitMs));
        } else {
            const Sint16 value = s.which == LT || s.which == RT ? VirtualPad::travel(s.value)
                                                                : Sint16(s.value * 32767);
            ASSERT_TRUE(pad.setAxis(s.which, value));
            ASSERT_TRUE(QTest::qWaitFor([&] { return pad.seenAxis(s.which) == value; }, kWaitMs));
        }
        if (s.expect) {
            expected.append(QStringLiteral("%1 %2 %3").arg(s.expect).arg(ids[s.pad]).arg(s.button));
            // The comparison below tells what is missing.
            (void)QTest::qWaitFor([&] { return log.size() >= expected.size(); }, kWaitMs);
        }
        ASSERT_EQ(log, expected) << "after step " << i;
    }

    // Pad 1 pulled out with A, RT and Start held: their ups, in any order, come before the
    // pad goes.
    QObject::connect(&gamepads, &Gamepads::padsChanged, [&] {
        log.append(QStringLiteral("pads ") + idsOf(gamepads.pads()).join(','));
    });
    unplug(pad1, ids[1]);
    ASSERT_EQ(log.size(), expected.size() + 4) << log.join(';').toStdString();
    QStringList released = log.mid(expected.size(), 3);
    released.sort();
    EXPECT_EQ(released,
              (QStringList{QStringLiteral("U %1 %2").arg(ids[1]).arg(A),
                           QStringLiteral("U %1 %2").arg(ids[1]).arg(Gamepads::RightTrigger),
                           QStringLiteral("U %1 %2").arg(ids[1]).arg(Start)}));
    EXPECT_EQ(log.last(), QStringLiteral("pads ") + (before + QStringList{ids[0]}).join(','));
}

TEST_F(GamepadsTest, ThePressIsTimedWhenSeenNotWhenTheUiThreadGetsToIt)
{
    VirtualPad pad;
    const QString id = plug(pad).id;
    for (int round = 0; round < 3; ++round) {
        const int button = SDL_CONTROLLER_BUTTON_X + round;
        const qint64 beforeMs = elapsedTimerMs();
        const qint64 beforeNs = Gamepads::nowNs();
        ASSERT_TRUE(pad.set(button, true));
        // Keep the UI thread from the press until SDL's thread has taken it in, and then
        // some more.
        ASSERT_TRUE(seenWithoutEvents(pad, button));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const qint64 uiNs = Gamepads::nowNs();
        ASSERT_EQ(downs.size(), round);
        ASSERT_TRUE(QTest::qWaitFor([&] { return downs.size() == round + 1; }, kWaitMs));
        const qint64 afterNs = Gamepads::nowNs();
        const qint64 afterMs = elapsedTimerMs();

        const QList<QVariant> &args = downs.last();
        EXPECT_EQ(args[0].toString(), id);
        EXPECT_EQ(args[1].toInt(), button);
        const qint64 atNs = args[2].toLongLong();
        EXPECT_GE(atNs, beforeNs);
        EXPECT_LE(atNs, afterNs);
        EXPECT_LT(atNs, uiNs) << "timed on the UI thread, not at the press";
        // On QElapsedTimer's clock as well.
        EXPECT_GE(atNs / 1'000'000, beforeMs);
        EXPECT_LE(atNs / 1'000'000, afterMs);
    }
}

TEST_F(GamepadsTest, StopsWithAPadConnectedAndStartsAgain)
{
    auto pad = std::make_unique<VirtualPad>();
    const QString id = plug(*pad).id;
    // A press that SDL's thread has posted but the UI thread not yet delivered.
    ASSERT_TRUE(pad->set(SDL_CONTROLLER_BUTTON_A, true));
    ASSERT_TRUE(seenWithoutEvents(*pad, SDL_CONTROLLER_BUTTON_A));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int changes = padsChanged.size();
    gamepads.stop();
    pad->forget(); // SDL shut down, and its virtual pads with it
    EXPECT_FALSE(gamepads.running());
    EXPECT_TRUE(gamepads.pads().isEmpty());
    EXPECT_EQ(padsChanged.size(), changes + 1);
    gamepads.stop(); // again: nothing
    EXPECT_EQ(padsChanged.size(), changes + 1);
    QTest::qWait(100);
    EXPECT_TRUE(log.isEmpty()) << "a stopped Gamepads delivered " << log.join(';').toStdString();

    // Another Gamepads may start now; not both at once.
    {
        Gamepads other;
        QString why;
        ASSERT_TRUE(other.start(&why)) << why.toStdString();
        why.clear();
        EXPECT_FALSE(gamepads.start(&why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(gamepads.running());
    }

    QString why;
    ASSERT_TRUE(gamepads.start(&why)) << why.toStdString();
    EXPECT_TRUE(gamepads.running());
    pad = std::make_unique<VirtualPad>();
    EXPECT_EQ(plug(*pad).id, id) << "the same pad after a restart";
    ASSERT_TRUE(pad->set(SDL_CONTROLLER_BUTTON_B, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, kWaitMs));
    EXPECT_EQ(log, QStringList{QStringLiteral("D %1 %2").arg(id).arg(SDL_CONTROLLER_BUTTON_B)});
}

TEST(GamepadsLifetime, DestroyedWhileRunningWithAPadHeld)
{
    auto gamepads = std::make_unique<Gamepads>();
    ASSERT_TRUE(gamepads->start());
    QSignalSpy listed(gamepads.get(), &Gamepads::padsChanged);
    VirtualPad pad;
    ASSERT_TRUE(pad.plug().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gamepads->pads().isEmpty(); }, kWaitMs));
    ASSERT_TRUE(pad.set(SDL_CONTROLLER_BUTTON_A, true));
    ASSERT_TRUE(seenWithoutEvents(pad, SDL_CONTROLLER_BUTTON_A));
    gamepads.reset();
    pad.forget();
    QTest::qWait(50); // what it posted goes with it
    Gamepads next;
    QString why;
    EXPECT_TRUE(next.start(&why)) << why.toStdString();
}

TEST(GamepadButtonNames, EveryButtonHasItsOwnName)
{
    std::set<QString> names;
    std::vector<int> buttons;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        buttons.push_back(b);
    buttons.push_back(Gamepads::LeftTrigger);
    buttons.push_back(Gamepads::RightTrigger);
    for (int b : buttons) {
        const QString name = Gamepads::buttonName(b);
        EXPECT_FALSE(name.isEmpty()) << b;
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name.toStdString();
    }
    EXPECT_EQ(Gamepads::buttonName(SDL_CONTROLLER_BUTTON_A), QStringLiteral("A"));
    EXPECT_EQ(Gamepads::buttonName(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), QStringLiteral("LB"));
    EXPECT_EQ(Gamepads::buttonName(SDL_CONTROLLER_BUTTON_START), QStringLiteral("Start"));
}

} // namespace
