/*
 * Checks the drawing of lot numbers at two levels. The first tests feed texts and fixed random
 * fractions straight into the arithmetic and field functions. The rest build a LotDrawScreen on a
 * TestInstall, whose recorded wave calls, counted reseeds, canned answers and data folder stand in
 * for the real surroundings. They press buttons or call startStop() and drawTick() themselves,
 * then compare captions, sounds and files. Settings are read while the screen is being built, so a
 * test that wants saved values must write its files before open().
 */
#include "app/mainscreen.h"
#include "lots/lotdrawscreen.h"
#include "show/lotdrawing.h"
#include "tests/support/fakes.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>

// GoogleTest looks this overload up through the argument's type, so it has to sit in the global
// namespace beside QString and not in the unnamed one below. With it a failed comparison prints
// the text itself in quotes.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace
{

// Compared character for character with the message the prompter recorded, so the wording here and
// on the screen must change together.
const QString kWarning = QStringLiteral("结果可能异常，原因：最小的数字 大于 最大的数字");

// Chains the three functions a tick depends on: both texts become numbers, r picks a value between
// them, and the caption is formed from it. The largest bound goes in a second time as text,
// because the padding width comes from its characters and not from its value. An empty result
// means the caption stays as it was.
std::optional<QString> draw(const QString &largest, const QString &smallest, double r)
{
    return lotCaption(largest, lotValue(lotFieldValue(largest), lotFieldValue(smallest), r));
}

} // namespace

TEST(LotArithmetic, CaptionIsTheDrawnNumberPaddedToTheLargestNumbersWidth)
{
    struct Case {
        const char *largest, *smallest;
        double r;
        std::optional<QString> caption;
    };
    // A one followed by 400 zeros is far above the largest double, which is about 1.8 times ten to
    // the 308th, so this text has digits but no finite value.
    const QString huge = QStringLiteral("1") + QString(400, u'0');
    // The expected captions follow smallest + floor(r * (largest - smallest + 1)). For 1500 and 1
    // with r = 0.0276 that is 1 + floor(41.4) = 42, padded to four digits as 0042. With r =
    // 0.9999999 the product stays just under 1500, so the top number is reached but not passed.
    // Bounds 9 and 20 with r = 0 give 20, which is longer than the single digit of 9.
    const Case cases[] = {
        {"1500", "1", 0.0, QStringLiteral("0001")},
        {"1500", "1", 0.9999999, QStringLiteral("1500")},
        {"1500", "1", 0.5, QStringLiteral("0751")},
        {"1500", "1", 0.0276, QStringLiteral("0042")},
        {"10", "1", 0.95, QStringLiteral("10")},
        {"7", "7", 0.0, QStringLiteral("7")},
        {"7", "7", 0.9999999, QStringLiteral("7")},
        {" 99 ", "1", 0.0, QStringLiteral("01")}, // width of the trimmed text
        {"0", "1", 0.5, QStringLiteral("1")},
        // Bounds the wrong way round: a number longer than the largest one's text
        // leaves the caption as it was.
        {"9", "20", 0.0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.largest) + " / " + c.smallest + " r=" + std::to_string(c.r));
        EXPECT_EQ(draw(QString::fromLatin1(c.largest), QString::fromLatin1(c.smallest), c.r),
                  c.caption);
    }
    // Digits beyond a double's range make no number to show.
    EXPECT_EQ(draw(huge, QStringLiteral("1"), 0.5), std::nullopt);
    // Zero is tried as well as 0.5 because the two behave differently in floating point: half of
    // an infinite span is still infinite, while zero times it is not a number. Neither may produce
    // a caption.
    EXPECT_EQ(draw(huge, QStringLiteral("1"), 0.0), std::nullopt);
}

TEST(LotArithmetic, EveryNumberBetweenTheBoundsComesUpAndNoOther)
{
    // The fixed seed makes the run repeatable. With 600 draws over six numbers the chance of one
    // never turning up is about ten to the minus 47th, so a missing number points at the
    // arithmetic.
    SeededRandom random(7);
    std::set<double> seen;
    for (int i = 0; i < 600; ++i)
        seen.insert(lotValue(6, 1, random.next()));
    // Comparing whole sets catches both kinds of error at once: a bound that is never drawn leaves
    // an element out, and a fraction or a number outside 1 to 6 adds one.
    EXPECT_EQ(seen, (std::set<double>{1, 2, 3, 4, 5, 6}));
}

TEST(LotArithmetic, FieldRules)
{
    struct Case {
        const char *typed, *bound, *fontSize;
    };
    // The two functions treat the same text differently. A bound is kept as typed while its
    // leading number is positive and otherwise becomes 0, so "-3" gives "0". A font size is
    // rewritten as its number and capped at 140, so "0080" gives "80" and "140.5" gives "140". It
    // has no lower limit at this point, which is why "-3" and "0.5" pass.
    const Case cases[] = {
        {"1500", "1500", "140"},
        {"", "0", "0"},
        {"abc", "0", "0"},
        {"-3", "0", "-3"},
        {"0", "0", "0"},
        {"12abc", "12abc", "12"}, // a bound keeps what was typed while its value is positive
        {" 36pt", " 36pt", "36"},
        {"0080", "0080", "80"},
        {"0.5", "0.5", "0.5"},
        {"5", "5", "5"},
        {"140", "140", "140"},
        {"140.5", "140.5", "140"},
        {"200", "200", "140"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(lotBoundFieldText(QString::fromLatin1(c.typed)), QString::fromLatin1(c.bound));
        EXPECT_EQ(lotFontSizeFieldText(QString::fromLatin1(c.typed)),
                  QString::fromLatin1(c.fontSize));
    }
}

// Opens one screen per test on a fresh install and reaches its controls by object name, so
// renaming a control breaks these lookups at run time and not when compiling.
class LotDrawScreenTest : public ::testing::Test
{
protected:
    // The first call to contest() and the construction of the screen both happen here, so the
    // fields already hold the loaded settings when this returns, without the screen being shown.
    LotDrawScreen &open()
    {
        Contest &contest = install.contest();
        screen = new LotDrawScreen(contest, &contest.mainScreen());
        return *screen;
    }
    template <typename T> T *control(const char *name) const
    {
        T *w = screen->findChild<T *>(QString::fromLatin1(name));
        // The object name goes into the failure message because a null pointer alone would not
        // tell which control is missing.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char *name) const { return control<QLineEdit>(name)->text(); }
    void setText(const char *name, const QString &value)
    {
        control<QLineEdit>(name)->setText(value);
    }
    QString caption() const { return control<QPushButton>("Command1")->text(); }
    bool ticked() const { return control<QCheckBox>("Check1")->isChecked(); }
    // Wave calls made since `from`, as "file" or "file (looped)".
    QStringList soundsSince(size_t from) const
    {
        // The recorder keeps growing over a test. Taking calls.size() before an action and passing
        // it here separates the sounds of that action from whatever was played earlier.
        QStringList out;
        for (size_t i = from; i < install.wave.calls.size(); ++i)
            out.append(install.wave.calls[i].file +
                       (install.wave.calls[i].looped ? QStringLiteral(" (looped)") : QString()));
        return out;
    }

    TestInstall install;
    LotDrawScreen *screen = nullptr; // owned by the main screen
};

TEST_F(LotDrawScreenTest, DrawingRunsBetweenTwoClicksWithDrumAndDong)
{
    LotDrawScreen &s = open();
    EXPECT_EQ(text("Text1"), QStringLiteral("1500"));
    EXPECT_EQ(text("Text3"), QStringLiteral("1"));
    EXPECT_EQ(text("Text2"), QStringLiteral("80"));
    EXPECT_TRUE(ticked());
    EXPECT_EQ(caption(), QStringLiteral("开始"));
    QTimer *timer = control<QTimer>("Timer1");
    EXPECT_FALSE(timer->isActive());

    // Both counters are read after opening, so the numbers checked below belong to the clicks
    // alone.
    const size_t before = install.wave.calls.size();
    const int reseeds = install.random.reseeds;
    control<QPushButton>("Command1")->click();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 30);
    EXPECT_EQ(soundsSince(before), QStringList{QStringLiteral("对抗鼓.wav (looped)")});
    EXPECT_EQ(install.random.reseeds, reseeds + 1);

    std::set<QString> shown;
    // The ticks are made by calling drawTick() directly. No event loop runs in this test, so the
    // 30 ms timer adds none of its own and the loop makes exactly 50 draws.
    for (int i = 0; i < 50; ++i) {
        s.drawTick();
        const QString c = caption();
        // Four digits because the largest number is "1500": even a drawn 7 has to read 0007.
        ASSERT_EQ(c.size(), 4) << c.toStdString();
        const int v = c.toInt();
        ASSERT_TRUE(v >= 1 && v <= 1500) << c.toStdString();
        shown.insert(c);
    }
    // Fifty draws out of 1500 repeat a number less than once on average, so asking for more than
    // 40 different ones leaves ample room for chance.
    EXPECT_GT(shown.size(), 40u); // the number really changes from tick to tick

    // Stopping must keep the number that was last on show. A draw made during the stop would
    // change the caption after the audience has seen it.
    const QString result = caption();
    control<QPushButton>("Command1")->click();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(caption(), result);
    EXPECT_EQ(soundsSince(before),
              (QStringList{QStringLiteral("对抗鼓.wav (looped)"), QStringLiteral("dong.wav")}));
    // The generator is reseeded by the stopping click as well as by the starting one, hence two
    // more than before.
    EXPECT_EQ(install.random.reseeds, reseeds + 2);
    EXPECT_EQ(control<QPushButton>("Command1")->font().pointSizeF(), 80.0);
    EXPECT_TRUE(install.prompter.messages.isEmpty());
    // Every start and stop keeps the settings.
    EXPECT_EQ(install.readFile(QStringLiteral("data/R1.txt")), QByteArray("1500"));
}

TEST_F(LotDrawScreenTest, UntickingTheSoundBoxStopsTheDrumAndSilencesTheDrawing)
{
    LotDrawScreen &s = open();
    s.startStop();
    const size_t before = install.wave.calls.size();
    control<QCheckBox>("Check1")->click();
    EXPECT_FALSE(ticked());
    // Silencing is itself a wave call with its own file, so it counts as one entry in
    // soundsSince().
    EXPECT_EQ(soundsSince(before), QStringList{QStringLiteral("空白音效.wav")});
    EXPECT_TRUE(s.isDrawing()); // the drawing itself goes on

    s.startStop(); // stop
    s.startStop(); // start
    // The count is still one after a stop and a start, so neither the dong nor the drum was played
    // while the box was unticked.
    EXPECT_EQ(soundsSince(before).size(), 1);

    // Ticking starts nothing, not even while drawing; the sound comes with the next click.
    control<QCheckBox>("Check1")->click();
    EXPECT_EQ(soundsSince(before).size(), 1);
    s.startStop();
    EXPECT_EQ(soundsSince(before).last(), QStringLiteral("dong.wav"));
    s.startStop();
    EXPECT_EQ(soundsSince(before).last(), QStringLiteral("对抗鼓.wav (looped)"));
}

TEST_F(LotDrawScreenTest, SavedUntickedSoundBoxMakesASilentDrawing)
{
    install.writeFile(QStringLiteral("data/RC.txt"), "0");
    // Building the contest before taking the mark keeps whatever it plays during its own start out
    // of the comparison.
    install.contest();
    const size_t before = install.wave.calls.size();
    LotDrawScreen &s = open(); // loading an unticked box stops no sound either
    EXPECT_FALSE(ticked());
    s.startStop();
    s.drawTick();
    s.startStop();
    EXPECT_EQ(soundsSince(before), QStringList());
}

TEST_F(LotDrawScreenTest, FieldChecksAndTheWrongWayRoundWarning)
{
    LotDrawScreen &s = open();
    // Setting the text runs the field check at once, so the corrected value can be read back on
    // the next line.
    setText("Text2", QStringLiteral("200"));
    EXPECT_EQ(text("Text2"), QStringLiteral("140"));
    setText("Text2", QStringLiteral("5"));
    EXPECT_EQ(text("Text2"), QStringLiteral("5")); // allowed until the next start
    setText("Text1", QString());
    EXPECT_EQ(text("Text1"), QStringLiteral("0"));
    setText("Text3", QStringLiteral("-2"));
    EXPECT_EQ(text("Text3"), QStringLiteral("0"));
    setText("Text3", QStringLiteral("1"));

    // Starting applies what typing let through: size 5 is raised to 10. The bounds are now 0 and
    // 1, the wrong way round, which brings up the warning.
    s.startStop();
    EXPECT_EQ(text("Text2"), QStringLiteral("10"));
    EXPECT_EQ(control<QPushButton>("Command1")->font().pointSizeF(), 10.0);
    EXPECT_EQ(install.prompter.messages, QStringList{kWarning});
    EXPECT_TRUE(s.isDrawing()); // the warning does not stop the start

    // Largest 9, smallest 20: every number is too long for one digit.
    setText("Text1", QStringLiteral("9"));
    setText("Text3", QStringLiteral("20"));
    const QString before = caption();
    for (int i = 0; i < 5; ++i)
        s.drawTick();
    EXPECT_EQ(caption(), before);
}

TEST_F(LotDrawScreenTest, ClosingSavesAllFourFilesEvenWhenNothingChanged)
{
    LotDrawScreen &s = open();
    s.show();
    s.startStop();
    s.close();
    EXPECT_FALSE(s.isDrawing());
    EXPECT_EQ(install.readFile(QStringLiteral("data/R1.txt")), QByteArray("1500"));
    EXPECT_EQ(install.readFile(QStringLiteral("data/R2.txt")), QByteArray("80"));
    EXPECT_EQ(install.readFile(QStringLiteral("data/R3.txt")), QByteArray("1"));
    EXPECT_EQ(install.readFile(QStringLiteral("data/RC.txt")), QByteArray("1"));
}

TEST_F(LotDrawScreenTest, SavedSettingsComeBackThroughTheFieldChecks)
{
    // Files spelled in another case are the same files.
    install.writeFile(QStringLiteral("data/r1.txt"), "88");
    // The stored 200 passes through the same check as typed text and shows as 140. The save
    // further down then writes 140 back to the file.
    install.writeFile(QStringLiteral("data/R2.TXT"), "200");
    install.writeFile(QStringLiteral("data/r3.txt"), "5");
    install.writeFile(QStringLiteral("data/rc.txt"), "0");
    LotDrawScreen &s = open();
    EXPECT_EQ(text("Text1"), QStringLiteral("88"));
    EXPECT_EQ(text("Text2"), QStringLiteral("140"));
    EXPECT_EQ(text("Text3"), QStringLiteral("5"));
    EXPECT_FALSE(ticked());

    setText("Text1", QStringLiteral("99"));
    control<QPushButton>("Command2")->click();
    EXPECT_EQ(install.readFile(QStringLiteral("data/r1.txt")), QByteArray("99"));
    EXPECT_EQ(install.readFile(QStringLiteral("data/R2.TXT")), QByteArray("140"));
    EXPECT_EQ(install.readFile(QStringLiteral("data/rc.txt")), QByteArray("0"));
    // Four files mean that saving wrote into the spellings already there. A second R1.txt beside
    // r1.txt would raise the count on a file system that tells case apart.
    EXPECT_EQ(QDir(install.path(QStringLiteral("data"))).entryList(QDir::Files).size(), 4);
}

TEST_F(LotDrawScreenTest, LoadingEndsSilentlyAtTheFirstBadFile)
{
    struct Case {
        const char *name;
        bool r2Unreadable;
        QByteArray rc;
        QString text1, text2, text3;
        bool ticked;
    };
    // The results show the reading order R1, R2, R3, RC. A bad RC leaves the three fields loaded
    // and the box at its ticked default. An unreadable R2 keeps the 88 from R1 but leaves
    // everything after it at the defaults 80, 1 and ticked, although R3 and RC are good.
    const Case cases[] = {
        {"RC not a number", false, "x", "88", "36", "5", true},
        {"RC out of range", false, "7", "88", "36", "5", true},
        {"R2 unreadable", true, "0", "88", "80", "1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own install, since the files of one case would otherwise be read by
        // the next.
        TestInstall fresh;
        fresh.writeFile(QStringLiteral("data/R1.txt"), "88");
        if (c.r2Unreadable)
            ASSERT_TRUE(QDir().mkpath(fresh.path(QStringLiteral("data/R2.txt"))));
        else
            fresh.writeFile(QStringLiteral("data/R2.txt"), "36");
        fresh.writeFile(QStringLiteral("data/R3.txt"), "5");
        fresh.writeFile(QStringLiteral("data/RC.txt"), c.rc);
        Contest &contest = fresh.contest();
        auto *s = new LotDrawScreen(contest, &contest.mainScreen());
        auto field = [s](const char *n) {
            return s->findChild<QLineEdit *>(QString::fromLatin1(n))->text();
        };
        EXPECT_EQ(field("Text1"), c.text1);
        EXPECT_EQ(field("Text2"), c.text2);
        EXPECT_EQ(field("Text3"), c.text3);
        EXPECT_EQ(s->findChild<QCheckBox *>(QStringLiteral("Check1"))->isChecked(), c.ticked);
    }
}

TEST_F(LotDrawScreenTest, SavingEndsAtTheFirstFailedWrite)
{
    // A directory under the file's name makes opening it for writing fail on any platform. R1
    // comes before it and is written; R3 and RC come after it and must not appear.
    ASSERT_TRUE(QDir().mkpath(install.path(QStringLiteral("data/R2.txt"))));
    LotDrawScreen &s = open();
    s.saveSettings();
    EXPECT_EQ(install.readFile(QStringLiteral("data/R1.txt")), QByteArray("1500"));
    EXPECT_FALSE(install.exists(QStringLiteral("data/R3.txt")));
    EXPECT_FALSE(install.exists(QStringLiteral("data/RC.txt")));
}

TEST_F(LotDrawScreenTest, EachOpeningFromTheMenuStartsFromTheDesignStateAndTheSavedSettings)
{
    MainScreen &main = install.contest().mainScreen();
    QAction *item = main.findChild<QAction *>(QStringLiteral("chongjiag"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    screen = main.findChild<LotDrawScreen *>();
    ASSERT_NE(screen, nullptr);
    setText("Text1", QStringLiteral("30"));
    setText("Text2", QStringLiteral("120"));
    screen->startStop();
    for (int i = 0; i < 5; ++i)
        screen->drawTick();
    screen->startStop();
    ASSERT_NE(caption(), QStringLiteral("开始"));
    screen->close();
    // A closed screen is only marked for deletion. Delivering the deferred deletes here makes sure
    // the findChild() below meets the new screen and not the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    item->trigger();
    screen = main.findChild<LotDrawScreen *>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(caption(), QStringLiteral("开始"));
    // The saved size is 120, yet the button is back at 80: the size field takes effect at a start,
    // not at opening.
    EXPECT_EQ(control<QPushButton>("Command1")->font().pointSize(), 80);
    EXPECT_EQ(text("Text1"), QStringLiteral("30")); // saved when it closed
    EXPECT_EQ(text("Text2"), QStringLiteral("120"));
    EXPECT_FALSE(screen->isDrawing());
}

TEST_F(LotDrawScreenTest, EndingTheProgramSavesNothingFurther)
{
    LotDrawScreen &s = open();
    s.show();
    setText("Text1", QStringLiteral("99"));
    // The answer has to be queued before requestClose(), which asks its question during the call.
    install.prompter.answers.push_back(true); // "是否关闭软件": OK
    install.contest().mainScreen().requestClose();
    EXPECT_FALSE(s.isVisible());
    // The edited 99 was never written, so ending the program takes the screen away without the
    // save that close() makes.
    EXPECT_FALSE(install.exists(QStringLiteral("data/R1.txt")));
}
