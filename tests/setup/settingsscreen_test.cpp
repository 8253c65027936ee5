#include "app/mainscreen.h"
#include "common/artwork.h"
#include "common/textfile.h"
#include "setup/settingsscreen.h"
#include "show/settings.h"
#include "show/show.h"
#include "stage/contest.h"
#include "tests/support/fakes.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace
{

const QString kTooMany =
    QStringLiteral("参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。");
const QString kBadRange = QStringLiteral("注：“题目范围”出错！保存设置没有成功！");

QLineEdit *field(QWidget &screen, const char *name)
{
    auto *f = screen.findChild<QLineEdit *>(QLatin1String(name));
    EXPECT_NE(f, nullptr) << name;
    return f;
}

QCheckBox *check(QWidget &screen, const char *name)
{
    auto *c = screen.findChild<QCheckBox *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

QStringList dataFiles(const TestInstall &install)
{
    return QDir(install.path(QStringLiteral("data"))).entryList(QDir::Files, QDir::Name);
}

struct Expected {
    int columns = 5, rows = 4, rangeStart = 1, rangeEnd = 20, answerSeconds = 15,
        warningSeconds = 10;
    bool countdownWarning = true, autoCountdown = false, keyboardBuzzIn = true;
    QString face = QStringLiteral("宋体");
    double size = 30;
    bool bold = true, italic = false;
    std::optional<QColor> color; // none: the system's button-text colour
};

struct LoadCase {
    const char *name;
    std::vector<std::pair<const char *, QByteArray>> files; // in data/
    Expected expected;
};

} // namespace

TEST(SettingsLoad, DefaultsAndHandEditedFiles)
{
    const LoadCase cases[] = {
        {"empty data folder", {}, {}},
        // A value that is not one the field can hold keeps its default (no 0, no sign
        // dropped); the table of damaged values is SettingsLoad.DamagedNumbersReadAsTheirDefaults.
        {"negative columns", {{"chang.txt", "-6"}}, {}},
        {"letter in columns", {{"chang.txt", "x"}}, {}},
        {"regular 12.5 pt",
         {{"dFontBold.txt", "False"}, {"dFontSize.txt", "12.5"}},
         {.size = 12.5, .bold = false}},
        {"garbage keeps every default",
         {{"check1.txt", "abc"},
          {"check2.txt", "yes"},
          {"dao13.txt", ""},
          {"dFontBold.txt", "maybe"},
          {"dFontItalic.txt", "?"},
          {"dFontSize.txt", "big"},
          {"dcolor.txt", "red"},
          {"dfontname.txt", "  "}},
         {}},
        {"spaces and line ends",
         {{"zhong.txt", " 7\r\n"},
          {"check1.txt", "0\r\n"},
          {"dFontItalic.txt", " True \n"},
          {"dcolor.txt", "255\r\n"},
          {"dfontname.txt", "黑体\r\n"}},
         {.answerSeconds = 7,
          .countdownWarning = false,
          .face = QStringLiteral("黑体"),
          .italic = true,
          .color = QColor(255, 0, 0)}},
        // A file over 64 KiB is no value: its default stays, as for a missing file.
        {"files over 64 KiB",
         {{"chang.txt", QByteArray("7") + QByteArray(64 * 1024, ' ')},
          {"dfontname.txt", encodeLegacyText(QStringLiteral("黑体")) + QByteArray(64 * 1024, ' ')},
          {"dFontSize.txt", QByteArray("12") + QByteArray(64 * 1024 - 2, ' ')}},
         {.size = 12}},
        {"every file, legacy-encoded face",
         {{"chang.txt", "8"},
          {"kuan.txt", "9"},
          {"youxiao.txt", "3"},
          {"daozhi.txt", "33"},
          {"zhong.txt", "44"},
          {"dao.txt", "6.5"},
          {"check1.txt", "0"},
          {"check2.txt", "1"},
          {"dao13.txt", "0"},
          {"dfontname.txt", encodeLegacyText(QStringLiteral("楷体_GB2312"))},
          {"dFontSize.txt", "18"},
          {"dFontBold.txt", "0"},
          {"dFontItalic.txt", "-1"},
          {"dcolor.txt", "16711680"}},
         {.columns = 8,
          .rows = 9,
          .rangeStart = 3,
          .rangeEnd = 33,
          .answerSeconds = 44,
          .warningSeconds = 6,
          .countdownWarning = false,
          .autoCountdown = true,
          .keyboardBuzzIn = false,
          .face = QStringLiteral("楷体_GB2312"),
          .size = 18,
          .bold = false,
          .italic = true,
          .color = QColor(0, 0, 255)}},
    };

    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestInstall install;
        for (const auto &[file, bytes] : c.files)
            install.writeFile(QStringLiteral("data/") + QLatin1String(file), bytes);
        Contest &contest = install.contest();
        ASSERT_FALSE(contest.hasSettings());
        const int reseedsBefore = install.random.reseeds;
        SettingsScreen &s = contest.settings();
        const Expected &e = c.expected;

        // The fields themselves hold the normalised text; every reader sees the same.
        const std::pair<const char *, int> numbers[] = {
            {"Text6", e.columns},   {"Text7", e.rows},          {"Text11", e.rangeStart},
            {"Text13", e.rangeEnd}, {"Text8", e.answerSeconds}, {"Text9", e.warningSeconds},
        };
        for (const auto &[name, value] : numbers)
            EXPECT_EQ(field(s, name)->text(), QString::number(value)) << name;
        EXPECT_EQ(s.boardColumns(), e.columns);
        EXPECT_EQ(s.boardRows(), e.rows);
        EXPECT_EQ(s.rangeStart(), e.rangeStart);
        EXPECT_EQ(s.rangeEnd(), e.rangeEnd);
        EXPECT_EQ(s.answerSeconds(), e.answerSeconds);
        EXPECT_EQ(s.warningSeconds(), e.warningSeconds);
        EXPECT_EQ(s.countdownWarning(), e.countdownWarning);
        EXPECT_EQ(s.autoCountdown(), e.autoCountdown);
        EXPECT_EQ(s.keyboardBuzzIn(), e.keyboardBuzzIn);

        const QFont font = s.questionFont();
        EXPECT_EQ(font.family(), e.face);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), e.size);
        EXPECT_EQ(font.bold(), e.bold);
        EXPECT_EQ(font.italic(), e.italic);
        EXPECT_EQ(s.questionFontColor(), e.color.value_or(QPalette().color(QPalette::ButtonText)));
        auto *holder = s.findChild<QLabel *>(QStringLiteral("Label18"));
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->font(), font);

        EXPECT_TRUE(s.currentBankName().isEmpty());
        EXPECT_FALSE(s.isVisible());
        EXPECT_EQ(contest.state().settingsLoading, SettingsLoading::Loaded);
        auto *loadingLabel = contest.mainScreen().findChild<QLabel *>(QStringLiteral("Label1"));
        ASSERT_NE(loadingLabel, nullptr);
        EXPECT_TRUE(loadingLabel->isHidden());
        EXPECT_EQ(install.random.reseeds, reseedsBefore + 1);
        // Loading reads; it never writes.
        EXPECT_EQ(dataFiles(install).size(), qsizetype(c.files.size()));
    }
}

// What a power cut, a bad copy or a hand edit leaves in a whole-number file: each reads
// as its field's default (or its value when that is one the field may hold), the settings
// screen names the files it replaced, nothing writes them over until the host saves, and
// the host's save puts the values on screen into them.
TEST(SettingsLoad, DamagedNumbersReadAsTheirDefaults)
{
    const char *const files[] = {"chang.txt",  "kuan.txt",  "youxiao.txt",
                                 "daozhi.txt", "zhong.txt", "dao.txt"};
    const char *const fields[] = {"Text6", "Text7", "Text11", "Text13", "Text8", "Text9"};
    const int defaults[] = {5, 4, 1, 20, 15, 10};
    constexpr int D = -1; // the default
    const struct {
        const char *what;
        QByteArray bytes;
        int reads[6]; // chang, kuan, youxiao, daozhi, zhong, dao
    } cases[] = {
        {"empty (a power cut on a FAT stick)", "", {D, D, D, D, D, D}},
        {"spaces and a line end only", " \r\n", {D, D, D, D, D, D}},
        {"garbage", "abc", {D, D, D, D, D, D}},
        {"a number with garbage after it", "12abc", {D, D, D, D, D, D}},
        {"binary", QByteArray("\x00\x01\xff\xfe\x80", 5), {D, D, D, D, D, D}},
        {"negative", "-7", {D, D, D, D, D, D}},
        {"zero", "0", {D, D, D, D, D, 0}},
        {"in range everywhere", "12", {12, 12, 12, 12, 12, 12}},
        {"a fraction, rounded down", "6.5", {6, 6, 6, 6, 6, 6}},
        {"past the board's side", "401", {D, D, 401, 401, 401, 401}},
        {"past an hour", "3601", {D, D, 3601, 3601, D, D}},
        {"too large for any field", "99999999999999999999", {D, D, D, D, D, D}},
        {"10 MB of digits", QByteArray(10 * 1024 * 1024, '7'), {D, D, D, D, D, D}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestInstall install;
        for (const char *file : files)
            install.writeFile(QStringLiteral("data/") + QLatin1String(file), c.bytes);
        SettingsScreen &s = install.contest().settings();
        QStringList replaced;
        for (int i = 0; i < 6; ++i) {
            const int expected = c.reads[i] == D ? defaults[i] : c.reads[i];
            EXPECT_EQ(field(s, fields[i])->text(), QString::number(expected)) << files[i];
            if (c.reads[i] == D)
                replaced << QLatin1String(files[i]);
        }
        auto *note = s.findChild<QLabel *>(QStringLiteral("replacedNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(!note->isHidden(), !replaced.isEmpty());
        for (const QString &file : replaced)
            EXPECT_TRUE(note->text().contains(file)) << file.toStdString();

        // The board's own writes leave the damaged files alone.
        install.contest().show().settings().saveBoardSettings();
        for (int i = 0; i < 6; ++i)
            if (c.reads[i] == D)
                EXPECT_EQ(install.readFile(QStringLiteral("data/") + QLatin1String(files[i])),
                          c.bytes)
                    << files[i];
        // The host's save writes what the screen shows, and the note goes.
        if (qint64(s.boardColumns()) * s.boardRows() <= 400 && s.rangeStart() <= s.rangeEnd()) {
            ASSERT_TRUE(s.saveSettings());
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(install.readFile(QStringLiteral("data/") + QLatin1String(files[i])),
                          field(s, fields[i])->text().toLatin1())
                    << files[i];
            EXPECT_TRUE(note->isHidden());
        }
    }
}

TEST(SettingsLoad, PicturesAreRecognisedByContent)
{
    TestInstall install;
    QImage bmp(7, 5, QImage::Format_RGB32);
    bmp.fill(QColor(10, 200, 30));
    QByteArray bmpBytes;
    QBuffer buffer(&bmpBytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(bmp.save(&buffer, "BMP"));
    install.writeFile(QStringLiteral("image/未答题图.jpg"), bmpBytes);
    install.writeFile(QStringLiteral("image/已答题图.jpg"), "not a picture at all");
    // No background file: the built-in one stays.

    SettingsScreen &s = install.contest().settings();
    const QImage unanswered = s.unansweredPicture();
    EXPECT_EQ(unanswered.size(), QSize(7, 5));
    EXPECT_EQ(unanswered.pixelColor(3, 2), QColor(10, 200, 30));
    EXPECT_EQ(s.answeredPicture(), builtinPicture(Artwork::AnsweredTile));
    EXPECT_EQ(s.backgroundPicture(), builtinPicture(Artwork::MainBackground));
    EXPECT_EQ(s.questionPagePicture(), builtinPicture(Artwork::QuestionPageBackground));
    EXPECT_FALSE(s.answeredPicture().isNull());

    auto *preview = s.findChild<QLabel *>(QStringLiteral("Image2"));
    ASSERT_NE(preview, nullptr);
    // The preview shows the loaded picture, held at the preview's own size.
    const QImage shown = preview->pixmap().toImage();
    EXPECT_EQ(shown.size(), preview->size());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(10, 200, 30));
}

TEST(NumericFields, NormaliseEveryChange)
{
    TestInstall install;
    SettingsScreen &s = install.contest().settings();
    for (const char *name : {"Text6", "Text7", "Text8", "Text9", "Text11", "Text13"}) {
        SCOPED_TRACE(name);
        QLineEdit *f = field(s, name);
        f->setText(QStringLiteral("7.9"));
        EXPECT_EQ(f->text(), QStringLiteral("7"));
        f->selectAll();
        f->insert(QStringLiteral("-3.7")); // a paste
        EXPECT_EQ(f->text(), QStringLiteral("4"));
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Backspace);
        EXPECT_EQ(f->text(), QStringLiteral("0"));
        f->selectAll();
        QTest::keyClicks(f, QStringLiteral("-"));
        EXPECT_EQ(f->text(), QStringLiteral("0"));
        QTest::keyClicks(f, QStringLiteral("12x"));
        EXPECT_EQ(f->text(), QStringLiteral("12"));
    }
}

TEST(SaveSettings, ChecksComeBeforeAnyWrite)
{
    const struct {
        int columns, rows, start, end;
        QString message; // empty: saved
    } cases[] = {
        {21, 20, 1, 20, kTooMany},
        {20, 20, 1, 20, {}},
        {401, 1, 1, 20, kTooMany},
        {5, 4, 30, 20, kBadRange},
        {5, 4, 20, 20, {}},
        {21, 20, 30, 20, kTooMany},
        {2147483647, 2147483647, 1, 20, kTooMany},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.columns << "x" << c.rows << " " << c.start << ".." << c.end);
        TestInstall install;
        SettingsScreen &s = install.contest().settings();
        field(s, "Text6")->setText(QString::number(c.columns));
        field(s, "Text7")->setText(QString::number(c.rows));
        field(s, "Text11")->setText(QString::number(c.start));
        field(s, "Text13")->setText(QString::number(c.end));

        EXPECT_EQ(s.saveSettings(), c.message.isEmpty());
        EXPECT_EQ(install.prompter.messages,
                  c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(dataFiles(install).size(), c.message.isEmpty() ? 9 : 0);
    }
}

TEST(SaveSettings, WritesTheNineFilesFromTheFields)
{
    TestInstall install;
    install.writeFile(QStringLiteral("data/chang.txt"), "old content that is longer");
    SettingsScreen &s = install.contest().settings();
    field(s, "Text6")->setText(QStringLiteral("0"));
    field(s, "Text7")->setText(QStringLiteral("5"));
    field(s, "Text11")->setText(QStringLiteral("3"));
    field(s, "Text13")->setText(QStringLiteral("17"));
    field(s, "Text8")->setText(QStringLiteral("25"));
    field(s, "Text9")->setText(QStringLiteral("8"));
    check(s, "Check1")->setChecked(false);
    check(s, "Check2")->setChecked(true);
    check(s, "Check3")->setChecked(false);

    // Through the button, as the host saves.
    auto *save = s.findChild<QPushButton *>(QStringLiteral("saveButton"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("保存"));
    QTest::mouseClick(save, Qt::LeftButton);

    EXPECT_TRUE(install.prompter.messages.isEmpty());
    EXPECT_EQ(field(s, "Text6")->text(), QStringLiteral("1"));
    const std::pair<const char *, QByteArray> written[] = {
        {"daozhi.txt", "17"}, {"dao13.txt", "0"},  {"check1.txt", "0"},
        {"check2.txt", "1"},  {"chang.txt", "1"},  {"kuan.txt", "5"},
        {"youxiao.txt", "3"}, {"zhong.txt", "25"}, {"dao.txt", "8"},
    };
    for (const auto &[file, bytes] : written)
        EXPECT_EQ(install.readFile(QStringLiteral("data/") + QLatin1String(file)), bytes) << file;
    EXPECT_EQ(dataFiles(install).size(), 9);

    // What was saved is what the next run loads.
    SettingsScreen &again = install.restartContest().settings();
    EXPECT_EQ(again.boardColumns(), 1);
    EXPECT_EQ(again.boardRows(), 5);
    EXPECT_EQ(again.rangeStart(), 3);
    EXPECT_EQ(again.rangeEnd(), 17);
    EXPECT_EQ(again.answerSeconds(), 25);
    EXPECT_EQ(again.warningSeconds(), 8);
    EXPECT_FALSE(again.countdownWarning());
    EXPECT_TRUE(again.autoCountdown());
    EXPECT_FALSE(again.keyboardBuzzIn());
}

// A save that cannot write (disk full, read-only folder) says so: the new values are in
// use for this run but not saved.
TEST(SaveSettings, StopsAtTheFirstFailingWriteAndSaysSo)
{
    TestInstall install;
    SettingsScreen &s = install.contest().settings();

    // chang.txt cannot be written: the four files before it stay, the rest are not tried.
    ASSERT_TRUE(QDir().mkpath(install.path(QStringLiteral("data/chang.txt"))));
    EXPECT_FALSE(s.saveSettings());
    ASSERT_EQ(install.prompter.messages.size(), 1);
    EXPECT_TRUE(install.prompter.messages[0].startsWith(QStringLiteral("设置没有保存")));
    EXPECT_EQ(dataFiles(install),
              (QStringList{"check1.txt", "check2.txt", "dao13.txt", "daozhi.txt"}));

    // No data folder at all.
    ASSERT_TRUE(QDir(install.path(QStringLiteral("data"))).removeRecursively());
    EXPECT_FALSE(s.saveSettings());
    EXPECT_FALSE(s.writeSetting(QStringLiteral("dao.txt"), QStringLiteral("1")));
    EXPECT_EQ(install.prompter.messages.size(), 2);
    EXPECT_FALSE(install.exists(QStringLiteral("data")));
}

TEST(SettingsScreenWindow, ClosingHidesAndKeepsUnsavedValues)
{
    TestInstall install;
    Contest &contest = install.contest();
    SettingsScreen &s = contest.settings();
    const int reseeds = install.random.reseeds;
    s.show();
    field(s, "Text8")->setText(QStringLiteral("33"));
    check(s, "Check2")->setChecked(true);

    EXPECT_FALSE(s.close());
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(&contest.settings(), &s);
    EXPECT_EQ(s.answerSeconds(), 33);
    EXPECT_TRUE(s.autoCountdown());
    EXPECT_EQ(s.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(s.windowTitle(), QStringLiteral("参数设置 | 文字题库加载"));
    EXPECT_EQ(install.random.reseeds, reseeds); // never reloaded
    EXPECT_TRUE(dataFiles(install).isEmpty());
}
