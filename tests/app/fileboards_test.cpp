/*
 * Shows the picture, audio-video and custom question boards on a real main screen and checks what
 * a host would see and hear. A test writes question files into its install, opens a board from the
 * picker, a menu item or showBoard, finds a tile by its caption and clicks it. It then compares
 * tiles, marker files, the question page, sounds, messages and opened documents with what is
 * expected. The fakes in the install record sounds, messages and documents over the whole test, so
 * a test clears a record before a step it wants to judge alone.
 */
#include "app/fileboards.h"
#include "app/listview.h"
#include "app/mainscreen.h"
#include "common/textfile.h"
#include "page/questionpage.h"
#include "questions/markers.h"
#include "setup/settingsscreen.h"
#include "tests/support/fakes.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace
{

// Encodes a small picture in memory. The format is chosen apart from the file name, so a test can
// store PNG or GIF content under a ".bmp" name.
QByteArray pictureBytes(const char *format)
{
    if (qstrcmp(format, "GIF") == 0) // Qt reads GIF but does not write it: a 1 x 1 picture
        return QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c"
                                   "000000000100010000020144003b");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

// What can be seen of one tile. Comparing vectors of these checks the number of tiles and their
// order as well as each caption and state.
struct Tile {
    QString caption;
    bool enabled;
    bool operator==(const Tile &o) const { return caption == o.caption && enabled == o.enabled; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Tile. Without it a failed comparison would not print readable captions.
void PrintTo(const Tile &t, std::ostream *os)
{
    *os << t.caption.toStdString() << (t.enabled ? "" : " (disabled)");
}

class FileBoardsTest : public ::testing::Test
{
protected:
    // A fixed window size gives each test the same starting layout, and the zero pause keeps the
    // dissolve from slowing the tests down.
    void SetUp() override
    {
        main.resize(1200, 900);
        // Shown before the tests resize it: Qt holds back the resize event of a hidden widget, and
        // the layout checks need it at once.
        main.show();
        boards.dissolvePauseMs = 0;
    }
    // Kinds other than Picture and Media fall through to the custom tiles, so a new FileKind would
    // need its own branch here.
    ButtonArray &tiles(FileKind kind)
    {
        return kind == FileKind::Picture ? main.pictureTiles()
               : kind == FileKind::Media ? main.mediaTiles()
                                         : main.customTiles();
    }
    // Reads the board from tile 1 up to the first tile that is missing or hidden. A tile behind a
    // gap is therefore left out, and a board with a gap fails the comparison.
    std::vector<Tile> shown(FileKind kind)
    {
        std::vector<Tile> out;
        for (int k = 1; k < ButtonArray::Size; ++k) {
            TileButton *b = tiles(kind).existing(k);
            if (!b || b->isHidden())
                break;
            out.push_back({b->text(), b->isEnabled()});
        }
        return out;
    }
    // Finds the number of the visible tile with exactly this caption, upper and lower case
    // included. It looks past gaps, unlike shown(). Tile numbers start at 1, so 0 means not found
    // and must not be passed on to existing().
    int tileOf(FileKind kind, const QString &caption)
    {
        for (int k = 1; k < ButtonArray::Size; ++k) {
            TileButton *b = tiles(kind).existing(k);
            if (b && !b->isHidden() && b->text() == caption)
                return k;
        }
        return 0;
    }
    // The one-byte default is for files whose name or presence matters to the test and whose
    // content does not.
    void put(const QString &rel, const QByteArray &bytes = "x") { install.writeFile(rel, bytes); }

    // The order of these members matters: each reference below is initialised from one above it,
    // and install must outlive them all.
    TestInstall install;
    Contest &contest = install.contest();
    MainScreen &main = contest.mainScreen();
    FileBoards &boards = FileBoards::of(contest);
};

} // namespace

TEST_F(FileBoardsTest, BuildersListTheirFoldersAndDisableAnsweredTiles)
{
    // Picture: ".bmp" files only, captions without it; markers matched without regard to case.
    put(QStringLiteral("图片题/找不同.bmp"), pictureBytes("BMP"));
    // The answer file ends in ".txt", so it must not become a tile of its own.
    put(QStringLiteral("图片题/找不同.bmp.txt"), encodeLegacyText(QStringLiteral("三处")));
    put(QStringLiteral("图片题/找不同.bmp.已答"), encodeLegacyText(QStringLiteral("已答")));
    // PNG bytes under an upper-case ".BMP": the list goes by the name, without regard to case, and
    // not by the content.
    put(QStringLiteral("图片题/Two.BMP"), pictureBytes("PNG"));
    put(QStringLiteral("图片题/three.bmp"), pictureBytes("JPEG"));
    put(QStringLiteral("图片题/THREE.BMP.已答"));
    put(QStringLiteral("图片题/notes.txt"));
    put(QStringLiteral("图片题/photo.jpg"));
    // Audio-video: the four patterns, full names as captions.
    put(QStringLiteral("音视频题/猜歌名.mp3"));
    // An answer beside the medium, with no marker: the tile has to stay enabled.
    put(QStringLiteral("音视频题/猜歌名.mp3.txt"));
    put(QStringLiteral("音视频题/Clip.AVI"));
    put(QStringLiteral("音视频题/Clip.AVI.已答"));
    put(QStringLiteral("音视频题/b.wav"));
    put(QStringLiteral("音视频题/c.mpeg"));
    // Not one of the four patterns, so no tile is expected for it.
    put(QStringLiteral("音视频题/tune.ogg"));
    // Custom: everything but markers, including a marker left without its document.
    put(QStringLiteral("自定义题/doc.txt"));
    put(QStringLiteral("自定义题/doc.txt.已答"));
    put(QStringLiteral("自定义题/page.html"));
    put(QStringLiteral("自定义题/gone.ppt.已答"));

    // Tiles are expected in an order that ignores case: "three" comes before "Two", although by
    // character code "T" (84) would come before "t" (116).
    struct Case {
        FileKind kind;
        std::vector<Tile> tiles;
        QString title;
    } cases[] = {
        {FileKind::Picture,
         {{QStringLiteral("three"), false},
          {QStringLiteral("Two"), true},
          {QStringLiteral("找不同"), false}},
         QStringLiteral("Quizmara  -  图片题列表")},
        {FileKind::Media,
         {{QStringLiteral("b.wav"), true},
          {QStringLiteral("c.mpeg"), true},
          {QStringLiteral("Clip.AVI"), false},
          {QStringLiteral("猜歌名.mp3"), true}},
         QStringLiteral("Quizmara  -  音视频题")},
        {FileKind::Custom,
         {{QStringLiteral("doc.txt"), false}, {QStringLiteral("page.html"), true}},
         QStringLiteral("Quizmara  -  自定义题")},
    };
    for (const Case &c : cases) {
        install.wave.calls.clear();
        // Picker items 1, 2 and 3 stand for pictures, media and custom, one above the FileKind
        // value.
        main.kindPickerClicked(int(c.kind) + 1);
        EXPECT_EQ(shown(c.kind), c.tiles) << int(c.kind);
        EXPECT_EQ(main.windowTitle(), c.title);
        // Only the custom board greets with the open cue.
        EXPECT_EQ(install.wave.played().contains(QStringLiteral("打开.wav")),
                  c.kind == FileKind::Custom);
        // The other views are gone.
        for (FileKind other : {FileKind::Picture, FileKind::Media, FileKind::Custom})
            EXPECT_EQ(tiles(other).firstShowing(), other == c.kind);
        EXPECT_FALSE(main.kindPickerShowing());

        // A resize lays the board out for the new size; answered tiles stay disabled.
        const int before = tiles(c.kind).existing(1)->height();
        main.resize(900, 700);
        EXPECT_LT(tiles(c.kind).existing(1)->height(), before);
        EXPECT_EQ(shown(c.kind), c.tiles) << int(c.kind);
        // Back to the starting size, so that the next kind measures its "before" height in the
        // large window.
        main.resize(1200, 900);
    }
}

// One file must still give exactly one enabled tile: the 900 positions asked for by the settings
// may change neither the list nor the title.
TEST_F(FileBoardsTest, BoardSettingsLargerThanTheTileArrayStillShowTheBoard)
{
    // 30 x 30 tiles in the settings: the dissolve draws tile numbers the array does not have.
    put(QStringLiteral("图片题/找不同.bmp"), pictureBytes("BMP"));
    for (const char *f : {"Text6", "Text7"})
        contest.settings().findChild<QLineEdit *>(QLatin1String(f))->setText(QStringLiteral("30"));
    boards.showBoard(FileKind::Picture);
    EXPECT_EQ(shown(FileKind::Picture), (std::vector<Tile>{{QStringLiteral("找不同"), true}}));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara  -  图片题列表"));
}

TEST_F(FileBoardsTest, CustomFolderOfMarkersOnlyHasNoTiles)
{
    put(QStringLiteral("自定义题/old.doc.已答"));
    // With no tiles to look at, the window title is what proves that the menu item opened the
    // board.
    main.findChild<QAction *>(QStringLiteral("sjhiu"))->trigger();
    EXPECT_TRUE(shown(FileKind::Custom).empty());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara  -  自定义题"));
}

TEST_F(FileBoardsTest, PictureClickMarksTheTileAndShowsThePictureWithItsAnswer)
{
    put(QStringLiteral("图片题/Two.BMP"), pictureBytes("PNG")); // PNG content, bitmap name
    // The answer's name differs from the picture's in case only, and must still be found for
    // "Two.BMP".
    put(QStringLiteral("图片题/two.bmp.TXT"), encodeLegacyText(QStringLiteral("两处不同")));
    // Has no answer file, so the text that asks the host to announce the answer is expected
    // instead.
    put(QStringLiteral("图片题/four.bmp"), pictureBytes("GIF"));
    put(QStringLiteral("图片题/gone.bmp"), pictureBytes("BMP"));
    main.findChild<QAction *>(QStringLiteral("picte"))->trigger();

    struct Case {
        QString caption;
        QString answer;
    } cases[] = {{QStringLiteral("Two"), QStringLiteral("两处不同")},
                 {QStringLiteral("four"), QStringLiteral("请主持人公布答案！")}};
    QuestionPage *previous = nullptr;
    for (const Case &c : cases) {
        install.wave.calls.clear();
        const int k = tileOf(FileKind::Picture, c.caption);
        ASSERT_GT(k, 0);
        main.pictureTiles().existing(k)->click();
        EXPECT_FALSE(main.pictureTiles().existing(k)->isEnabled());
        // The marker is looked up by the tile's caption, which has no ".bmp".
        EXPECT_TRUE(questionMarkerExists(contest.dir(), MarkerKind::Picture, c.caption));
        EXPECT_EQ(contest.state().answerText, c.answer);
        EXPECT_EQ(contest.state().countdownWarnArmed, CountdownWarnArmed::Armed);
        QuestionPage *page = boards.lastPage();
        ASSERT_TRUE(page && page->isVisible());
        EXPECT_EQ(page->parentWidget(), &main);
        QLabel *image = page->questionPicture();
        EXPECT_TRUE(image->isVisible());
        EXPECT_FALSE(image->pixmap().isNull()) << c.caption.toStdString();
        EXPECT_EQ(install.wave.played(), QStringList{QStringLiteral("开题.wav")});
        // The page of the question before was closed.
        if (previous)
            EXPECT_TRUE(previous->isHidden());
        // Kept for the next round and for the vanished file below. Both ask the closed page
        // whether it is hidden, so they rely on the object still existing after it is closed.
        previous = page;
        page->revealAnswer();
        EXPECT_EQ(page->questionText(), QStringLiteral("正确答案：") + c.answer);
    }

    // The file vanished after the board was built: surprise, and the tile stays open.
    QFile::remove(install.path(QStringLiteral("图片题/gone.bmp")));
    // The tile was built while the file existed, so it can still be clicked. The failed click must
    // leave no marker, yet it still closes the page of the question before.
    install.wave.calls.clear();
    const int k = tileOf(FileKind::Picture, QStringLiteral("gone"));
    main.pictureTiles().existing(k)->click();
    EXPECT_TRUE(main.pictureTiles().existing(k)->isEnabled());
    EXPECT_FALSE(questionMarkerExists(contest.dir(), MarkerKind::Picture, QStringLiteral("gone")));
    EXPECT_EQ(install.wave.played(), QStringList{QStringLiteral("惊讶.wav")});
    EXPECT_TRUE(previous->isHidden());
}

TEST_F(FileBoardsTest, MediaClickLoadsTheMediumStoppedWithItsAnswer)
{
    put(QStringLiteral("音视频题/猜歌名.mp3"));
    // This answer is written as UTF-8, while the picture answers go through encodeLegacyText; both
    // encodings have to be read correctly.
    put(QStringLiteral("音视频题/猜歌名.mp3.txt"), QStringLiteral("茉莉花").toUtf8());
    put(QStringLiteral("音视频题/gone.wav"));
    main.findChild<QAction *>(QStringLiteral("SAMK"))->trigger();
    install.wave.calls.clear();

    const int k = tileOf(FileKind::Media, QStringLiteral("猜歌名.mp3"));
    main.mediaTiles().existing(k)->click();
    EXPECT_FALSE(main.mediaTiles().existing(k)->isEnabled());
    EXPECT_TRUE(install.exists(QStringLiteral("音视频题/猜歌名.mp3.已答")));
    EXPECT_EQ(contest.state().answerText, QStringLiteral("茉莉花")); // UTF-8 answer file
    QuestionPage *page = boards.lastPage();
    ASSERT_TRUE(page && page->isVisible());
    EXPECT_TRUE(page->player()->isVisible());
    // The medium is a one-byte file, so the test checks the path, the volume and the visible
    // player, not playback.
    EXPECT_EQ(page->mediaPath(), install.path(QStringLiteral("音视频题/猜歌名.mp3")));
    EXPECT_EQ(page->mediaVolume(), 95);
    EXPECT_TRUE(install.wave.calls.empty()); // nothing sounds over the medium

    QFile::remove(install.path(QStringLiteral("音视频题/gone.wav")));
    const int g = tileOf(FileKind::Media, QStringLiteral("gone.wav"));
    main.mediaTiles().existing(g)->click();
    // A missing medium is reported with a message, where a missing picture plays a cue.
    EXPECT_EQ(install.prompter.messages,
              QStringList{QStringLiteral("题目没找到，请检查该题是否存在？")});
    EXPECT_TRUE(main.mediaTiles().existing(g)->isEnabled());
    EXPECT_FALSE(install.exists(QStringLiteral("音视频题/gone.wav.已答")));
}

TEST_F(FileBoardsTest, CustomClickWritesTheMarkerAndOpensTheDocumentThroughTheShell)
{
    put(QStringLiteral("自定义题/规则 说明.html"));
    put(QStringLiteral("自定义题/gone.txt"));
    main.kindPickerClicked(3);

    const int k = tileOf(FileKind::Custom, QStringLiteral("规则 说明.html"));
    main.customTiles().existing(k)->click();
    EXPECT_EQ(install.shell.documents,
              QStringList{install.path(QStringLiteral("自定义题/规则 说明.html"))});
    // The whole content of the marker is compared, not just its presence.
    EXPECT_EQ(install.readFile(QStringLiteral("自定义题/规则 说明.html.已答")),
              encodeLegacyText(QStringLiteral("已答")));
    EXPECT_FALSE(main.customTiles().existing(k)->isEnabled());
    EXPECT_FALSE(boards.lastPage()); // custom questions never use the page

    QFile::remove(install.path(QStringLiteral("自定义题/gone.txt")));
    const int g = tileOf(FileKind::Custom, QStringLiteral("gone.txt"));
    main.customTiles().existing(g)->click();
    // Still the one document from the first click: the missing file never reached the shell, and
    // the last check shows that no message came up either.
    EXPECT_EQ(install.shell.documents.size(), 1);
    EXPECT_TRUE(main.customTiles().existing(g)->isEnabled());
    EXPECT_FALSE(install.exists(QStringLiteral("自定义题/gone.txt.已答")));
    EXPECT_TRUE(install.prompter.messages.isEmpty());
}

TEST_F(FileBoardsTest, HelpMenusShowTheirNotes)
{
    const struct {
        const char *menu;
        QString text;
    } cases[] = {
        {"rensub",
         QStringLiteral("格式如下：如题目是“找不同.bmp”、则“正确答案”是“找不同.bmp."
                        "txt”，二个文件均放在安装目录“图片题”文夹下。\r注：题目限BMP格式。")},
        {"dfedddd", QStringLiteral("格式如下：如题目是“猜歌名.mp3”、则“正确答案”是“猜歌名.mp3."
                                   "txt”，二个文件均放在安装目录“音视频题”文夹下。\r注：题目限mp3、"
                                   "wav、avi、mpeg格式。")},
        {"atuot", QStringLiteral("将题目文件，放在安装目录“自定义题”文夹下。格式不限，“自定义题”正"
                                 "确答案需主持人公布。")},
    };
    for (const auto &c : cases) {
        // Cleared for each item, so that one click must give exactly one note.
        install.prompter.messages.clear();
        main.findChild<QAction *>(QLatin1String(c.menu))->trigger();
        EXPECT_EQ(install.prompter.messages, QStringList{c.text}) << c.menu;
    }
}

TEST_F(FileBoardsTest, ADocumentNothingCanOpenGetsAMessageNotAChooser)
{
    put(QStringLiteral("自定义题/决赛规则.xyz"));
    main.kindPickerClicked(3);
    const int k = tileOf(FileKind::Custom, QStringLiteral("决赛规则.xyz"));
    ASSERT_GT(k, 0);

    // Known at once: the message names the file and what to do.
    install.shell.result = false;
    main.customTiles().existing(k)->click();
    ASSERT_EQ(install.prompter.messages.size(), 1);
    const QString said = install.prompter.messages.front();
    EXPECT_TRUE(said.contains(QStringLiteral("决赛规则.xyz"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("“.xyz”"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("安装"))) << said.toStdString();

    // Found out later by the desktop: the same message through the shell's report.
    install.prompter.messages.clear();
    // The handler has to be hooked up already by the program; the test only calls it, as the
    // desktop shell would do later.
    ASSERT_TRUE(install.shell.noProgram);
    install.shell.noProgram(install.path(QStringLiteral("自定义题/决赛规则.xyz")));
    EXPECT_EQ(install.prompter.messages, QStringList{said});
}

TEST_F(FileBoardsTest, AMarkerThatCannotBeWrittenIsToldOncePerRun)
{
    put(QStringLiteral("图片题/甲.bmp"), pictureBytes("BMP"));
    put(QStringLiteral("图片题/乙.bmp"), pictureBytes("BMP"));
    // Where the markers should go, folders stand: the writes fail as on a read-only medium.
    for (const char *m : {"图片题/甲.bmp.已答", "图片题/乙.bmp.已答"})
        ASSERT_TRUE(QDir().mkpath(install.path(QString::fromUtf8(m))));
    // A folder in the marker's place does not count as an answer, so both tiles start enabled. The
    // test depends on that, because Qt ignores click() on a disabled button.
    main.kindPickerClicked(1);
    EXPECT_TRUE(install.prompter.messages.isEmpty()); // the folder itself takes new files
    for (const char *caption : {"甲", "乙"}) {
        const int k = tileOf(FileKind::Picture, QString::fromUtf8(caption));
        ASSERT_GT(k, 0);
        install.clock.t += 5;
        main.pictureTiles().existing(k)->click();
        EXPECT_FALSE(main.pictureTiles().existing(k)->isEnabled())
            << caption; // marked all the same
    }
    // Two markers failed but one message is expected, and it names the folder with the separators
    // of the platform.
    ASSERT_EQ(install.prompter.messages.size(), 1);
    EXPECT_TRUE(install.prompter.messages.front().contains(
        QDir::toNativeSeparators(install.path(QStringLiteral("图片题")))))
        << install.prompter.messages.front().toStdString();

    // A folder that refuses new files is told before the board is used, also once.
    TestInstall other;
    // A second install is needed because the first has already given its one message.
    other.contest().checkMarkerFolder(other.path(QStringLiteral("不存在")));
    other.contest().checkMarkerFolder(other.path(QStringLiteral("自定义题")));
    EXPECT_EQ(other.prompter.messages.size(), 1);
}

// A folder with more questions than a readable column holds: the column shows as many as
// fit at a readable size, and the host hears how many there are and the limit; a click
// on a shown one opens its own file.
TEST_F(FileBoardsTest, AFolderOfManyFilesShowsWhatFitsReadablyAndNamesTheLimit)
{
    for (const int count : {5, 400, 5000}) {
        SCOPED_TRACE(count);
        // Removes the files of the round before; otherwise the round with 400 would still contain
        // older ones and the counts would depend on the order of the rounds.
        QDir(install.path(QStringLiteral("图片题"))).removeRecursively();
        // The numbers are padded to four digits, so 7 becomes "第0007题" and sorting by name matches
        // sorting by number up to 4999.
        for (int i = 0; i < count; ++i)
            put(QStringLiteral("图片题/第%1题.bmp").arg(i, 4, 10, QLatin1Char('0')));
        install.prompter.messages.clear();
        boards.showBoard(FileKind::Picture);
        const std::vector<Tile> tilesShown = shown(FileKind::Picture);
        // The limit is asked of the program and not written down here, since it depends on the
        // window. If it were 30, the 5 files would all show, and 400 would be cut to 30 with a
        // message.
        const int limit = listRowsThatFit(main, tiles(FileKind::Picture));
        EXPECT_GE(limit, 10); // a 1200 x 900 window holds a useful column
        EXPECT_EQ(int(tilesShown.size()), qMin(count, limit));
        // Counts from 1 because tile numbers do: the first entry of the vector is tile 1.
        for (size_t k = 1; k <= tilesShown.size(); ++k)
            EXPECT_GE(tiles(FileKind::Picture).existing(int(k))->font().pointSize(),
                      kReadableListPoints);
        if (count > limit) {
            ASSERT_EQ(install.prompter.messages.size(), 1);
            EXPECT_TRUE(install.prompter.messages[0].contains(QString::number(count)));
            EXPECT_TRUE(install.prompter.messages[0].contains(QString::number(limit)));
        } else {
            EXPECT_TRUE(install.prompter.messages.isEmpty());
        }
        // When the list is cut, it is the end that is dropped; the first file stays on top.
        EXPECT_EQ(tilesShown.front().caption, QStringLiteral("第0000题"));
    }
}
