#include "app/mainscreen.h"
#include "app/widgets.h"
#include "common/artwork.h"
#include "setup/settingsscreen.h"
#include "tests/support/fakes.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

QStringList dataFiles(const TestInstall &install)
{
    return QDir(install.path(QStringLiteral("data"))).entryList(QDir::Files, QDir::Name);
}

QPushButton *buttonCaptioned(QWidget &w, const QString &caption)
{
    for (auto *b : w.findChildren<QPushButton *>()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

Prompter::FontChoice fontChoice(const QString &face, double size, bool bold, bool italic,
                                QColor color = QColor())
{
    QFont f(face);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    return {f, color};
}

// A picture with a few distinct colours, so that a swapped or re-encoded picture shows.
QImage testPicture(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 40));
    for (int y = 0; y < size.height() / 2; ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixelColor(x, y, QColor(20, 60, 220));
    return img;
}

bool samePixels(const QImage &a, const QImage &b)
{
    return !a.isNull() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(SettingsScreenDesign, EveryControlCarriesItsCaption)
{
    TestInstall install;
    SettingsScreen &s = install.contest().settings();
    for (const char *caption :
         {"保存", "选择", "字体字号", "未答题图", "已答题图", "主背景图", "1、打开",
          "2、添加到题库", "删除、添加、修改 题库", "添加 + 生成题板"})
        EXPECT_NE(buttonCaptioned(s, QString::fromUtf8(caption)), nullptr) << caption;
    int removers = 0, helpers = 0;
    for (auto *b : s.findChildren<QPushButton *>()) {
        removers += b->text() == QStringLiteral("删");
        helpers += b->text() == QStringLiteral("*");
    }
    EXPECT_EQ(removers, 3);
    EXPECT_EQ(helpers, 2);
    QStringList labels;
    for (auto *l : s.findChildren<QLabel *>())
        labels << l->text();
    for (const char *text : {"题板分布：", "乘", "题目范围：", "至", "按纽字体：", "答题总倒计时：",
                             "秒", "路径：", "名称：", "答案", "注：RBG模式500K以下"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    auto *holder = s.findChild<QLabel *>(QStringLiteral("Label18"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->text(), QStringLiteral("字样"));
    s.show();
    EXPECT_FALSE(holder->isVisible());
    auto *menuItem = s.findChild<QAction *>(QStringLiteral("ticme"));
    ASSERT_NE(menuItem, nullptr);
    EXPECT_EQ(menuItem->text(), QStringLiteral("题目模版样式"));
}

TEST(SettingsScreenDesign, HelpButtonsShowTheirNotes)
{
    TestInstall install;
    SettingsScreen &s = install.contest().settings();
    s.findChild<QPushButton *>(QStringLiteral("boardHelpButton"))->click();
    s.findChild<QPushButton *>(QStringLiteral("tileFontHelpButton"))->click();
    EXPECT_EQ(install.prompter.messages,
              (QStringList{QStringLiteral("注：一屏最多显示400题"),
                           QStringLiteral("注：仅需选择字体。所选择的字体前面不要带“@”，另：字号"
                                          "大小是自动缩放的。")}));
}

TEST(FontChoosers, QuestionFontIsAppliedWrittenInOrderAndLoadedBack)
{
    TestInstall install;
    SettingsScreen &s = install.contest().settings();
    auto *button = buttonCaptioned(s, QStringLiteral("字体字号"));
    ASSERT_NE(button, nullptr);

    // Cancelled: nothing changes. The dialog starts from the current question font.
    button->click();
    ASSERT_TRUE(install.prompter.lastFontInitial.has_value());
    EXPECT_EQ(install.prompter.lastFontInitial->font.family(), QStringLiteral("宋体"));
    EXPECT_EQ(install.prompter.lastFontInitial->font.pointSizeF(), 30);
    EXPECT_TRUE(dataFiles(install).isEmpty());
    EXPECT_EQ(s.questionFont().family(), QStringLiteral("宋体"));

    install.prompter.fonts.push_back(
        fontChoice(QStringLiteral("黑体"), 12.5, false, true, QColor(0, 0, 255)));
    button->click();
    EXPECT_EQ(s.questionFont().family(), QStringLiteral("黑体"));
    EXPECT_EQ(s.questionFont().pointSizeF(), 12.5);
    EXPECT_FALSE(s.questionFont().bold());
    EXPECT_TRUE(s.questionFont().italic());
    EXPECT_EQ(s.questionFontColor(), QColor(0, 0, 255));
    const std::pair<const char *, QByteArray> written[] = {
        {"dcolor.txt", "16711680"},  {"dfontname.txt", "\xBA\xDA\xCC\xE5"}, // 黑体 in GBK
        {"dFontItalic.txt", "True"}, {"dFontSize.txt", "12.5"},
        {"dFontBold.txt", "False"},
    };
    for (const auto &[file, bytes] : written)
        EXPECT_EQ(install.readFile(QStringLiteral("data/") + QLatin1String(file)), bytes) << file;
    EXPECT_EQ(dataFiles(install).size(), 5);
    EXPECT_TRUE(install.prompter.messages.isEmpty());

    SettingsScreen &again = install.restartContest().settings();
    EXPECT_EQ(again.questionFont().family(), QStringLiteral("黑体"));
    EXPECT_EQ(again.questionFont().pointSizeF(), 12.5);
    EXPECT_TRUE(again.questionFont().italic());
    EXPECT_EQ(again.questionFontColor(), QColor(0, 0, 255));
}

// A failing write stops the rest, and the host hears that nothing more was saved.
TEST(FontChoosers, AFailingWriteStopsTheRestAndSaysSo)
{
    const struct {
        const char *blocked; // made a folder, so it cannot be written
        QStringList before;  // files written before it
    } cases[] = {
        {"dcolor.txt", {}},
        {"dFontSize.txt", {"dFontItalic.txt", "dcolor.txt", "dfontname.txt"}},
        {"dFontBold.txt", {"dFontItalic.txt", "dFontSize.txt", "dcolor.txt", "dfontname.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.blocked);
        TestInstall install;
        SettingsScreen &s = install.contest().settings();
        ASSERT_TRUE(QDir().mkpath(install.path(QStringLiteral("data/") + c.blocked)));
        install.prompter.fonts.push_back(fontChoice(QStringLiteral("楷体"), 20, true, false));
        EXPECT_FALSE(s.chooseQuestionFont());
        EXPECT_EQ(dataFiles(install), c.before);
        ASSERT_EQ(install.prompter.messages.size(), 1);
        EXPECT_TRUE(install.prompter.messages[0].startsWith(QStringLiteral("设置没有保存")));
        // The font itself is taken before the files are written.
        EXPECT_EQ(s.questionFont().family(), QStringLiteral("楷体"));
    }
}

TEST(FontChoosers, TileFontGoesToEveryTileAndItsFilesThenTheSizeIsFitted)
{
    TestInstall install;
    Contest &contest = install.contest();
    SettingsScreen &s = contest.settings();
    ButtonArray &tiles = contest.mainScreen().textTiles();
    tiles.at(3);
    auto *button = buttonCaptioned(s, QStringLiteral("选择"));
    ASSERT_NE(button, nullptr);

    button->click(); // cancelled
    EXPECT_TRUE(dataFiles(install).isEmpty());
    ASSERT_TRUE(install.prompter.lastFontInitial.has_value());
    EXPECT_EQ(install.prompter.lastFontInitial->font.family(),
              tiles.templateButton()->font().family());

    // The tile font files: a failure at FontItalic.txt keeps fontname.txt and stops there.
    ASSERT_TRUE(QDir().mkpath(install.path(QStringLiteral("data/FontItalic.txt"))));
    install.prompter.fonts.push_back(fontChoice(QStringLiteral("楷体"), 9, true, true));
    EXPECT_FALSE(s.chooseTileFont());
    EXPECT_EQ(dataFiles(install), QStringList{QStringLiteral("fontname.txt")});
    ASSERT_TRUE(QDir(install.path(QStringLiteral("data/FontItalic.txt"))).removeRecursively());

    install.prompter.fonts.push_back(fontChoice(QStringLiteral("黑体"), 9, true, true));
    button->click();
    for (TileButton *t : {tiles.templateButton(), tiles.existing(3)}) {
        EXPECT_EQ(t->font().family(), QStringLiteral("黑体"));
        EXPECT_TRUE(t->font().bold());
        EXPECT_TRUE(t->font().italic());
        // The size is fitted to the tiles, never the dialog's.
        EXPECT_NE(t->font().pointSize(), 9);
    }
    EXPECT_EQ(install.readFile(QStringLiteral("data/fontname.txt")), "\xBA\xDA\xCC\xE5");
    EXPECT_EQ(install.readFile(QStringLiteral("data/FontItalic.txt")), "True");
    EXPECT_EQ(install.readFile(QStringLiteral("data/FontBold.txt")), "True");
    EXPECT_EQ(install.readFile(QStringLiteral("data/FontSize.txt")),
              QByteArray::number(tiles.templateButton()->font().pointSize()));
    EXPECT_EQ(dataFiles(install).size(), 4);
}

TEST(PictureChoosers, AJpegIsStoredAsABitmapUnderItsJpgNameAndLoadedBack)
{
    const struct {
        const char *button;
        SettingsScreen::Picture which;
        const char *file;
        QString filter;
    } cases[] = {
        {"未答题图", SettingsScreen::Picture::Unanswered, "未答题图.jpg",
         QStringLiteral("图片文件*.jpg;*.bmp;*.gif|*.jpg;*.bmp;*.gif")},
        {"已答题图", SettingsScreen::Picture::Answered, "已答题图.jpg",
         QStringLiteral("图片文件*.jpg;*.bmp;*.gif|*.jpg;*.bmp;*.gif")},
        {"主背景图", SettingsScreen::Picture::Background, "主背景图.jpg",
         QStringLiteral("图片文件*.jpg;*.bmp|*.jpg;*.bmp")},
    };
    auto picture = [](SettingsScreen &s, SettingsScreen::Picture which) {
        switch (which) {
        case SettingsScreen::Picture::Unanswered:
            return s.unansweredPicture();
        case SettingsScreen::Picture::Answered:
            return s.answeredPicture();
        case SettingsScreen::Picture::Background:
            return s.backgroundPicture();
        }
        return QImage();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TestInstall install;
        // The chosen file is a JPEG whatever its name says.
        const QString chosen = install.path(QStringLiteral("incoming/photo.bmp"));
        QDir().mkpath(install.path(QStringLiteral("incoming")));
        ASSERT_TRUE(testPicture(QSize(40, 30)).save(chosen, "JPG"));
        const QImage decoded(chosen, "JPG");
        SettingsScreen &s = install.contest().settings();
        install.prompter.files.push_back(chosen);
        buttonCaptioned(s, QString::fromUtf8(c.button))->click();

        EXPECT_TRUE(install.prompter.messages.isEmpty());
        EXPECT_EQ(install.prompter.fileFilters, QStringList{c.filter});
        EXPECT_TRUE(samePixels(picture(s, c.which), decoded));
        const QString stored = QStringLiteral("image/") + QString::fromUtf8(c.file);
        EXPECT_TRUE(install.readFile(stored).startsWith("BM"));
        EXPECT_EQ(QDir(install.path(QStringLiteral("image"))).entryList(QDir::Files).size(), 1);

        SettingsScreen &again = install.restartContest().settings();
        EXPECT_TRUE(samePixels(picture(again, c.which), decoded));

        // "删": the file goes and the built-in picture is back; a second click does nothing.
        again.removePicture(c.which);
        EXPECT_FALSE(install.exists(stored));
        const Artwork builtin[] = {Artwork::UnansweredTile, Artwork::AnsweredTile,
                                   Artwork::MainBackground};
        EXPECT_EQ(picture(again, c.which), builtinPicture(builtin[int(c.which)]));
        again.removePicture(c.which);
        EXPECT_EQ(picture(again, c.which), builtinPicture(builtin[int(c.which)]));
    }
}

TEST(PictureChoosers, FailuresShowTheMessageAndKeepWhatWasLoaded)
{
    const QString bad = QStringLiteral("图片格式无效（需RBG模式），或图片损坏！");
    TestInstall install;
    SettingsScreen &s = install.contest().settings();
    const QImage before = s.unansweredPicture();

    // Cancelled, then a file that is no picture: nothing changes.
    EXPECT_FALSE(s.choosePicture(SettingsScreen::Picture::Unanswered));
    install.writeFile(QStringLiteral("incoming/fake.jpg"), "no picture here");
    install.prompter.files.push_back(install.path(QStringLiteral("incoming/fake.jpg")));
    EXPECT_FALSE(s.choosePicture(SettingsScreen::Picture::Unanswered));
    EXPECT_EQ(install.prompter.messages, (QStringList{bad, bad}));
    EXPECT_EQ(s.unansweredPicture(), before);
    EXPECT_FALSE(install.exists(QStringLiteral("image/未答题图.jpg")));

    // The picture folder is gone: the save fails, the chosen picture stays in use, and
    // "删" (no file to delete) leaves it on screen.
    ASSERT_TRUE(QDir(install.path(QStringLiteral("image"))).removeRecursively());
    const QString chosen = install.path(QStringLiteral("incoming/ok.bmp"));
    ASSERT_TRUE(testPicture(QSize(9, 7)).save(chosen, "BMP"));
    install.prompter.files.push_back(chosen);
    EXPECT_FALSE(s.choosePicture(SettingsScreen::Picture::Unanswered));
    EXPECT_EQ(install.prompter.messages.size(), 3);
    EXPECT_TRUE(samePixels(s.unansweredPicture(), testPicture(QSize(9, 7))));
    s.findChild<QPushButton *>(QStringLiteral("unansweredDeleteButton"))->click();
    EXPECT_TRUE(samePixels(s.unansweredPicture(), testPicture(QSize(9, 7))));
    EXPECT_EQ(install.prompter.messages.size(), 3);
}
