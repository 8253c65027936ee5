#include "app/initcommands.h"
#include "tests/app/tile_fixture.h"

#include <QAction>
#include <QDir>

namespace
{

using namespace tiles;

void trigger(MainScreen &main, const char *menu)
{
    main.findChild<QAction *>(QLatin1String(menu))->trigger();
}

QStringList markerFiles(TestInstall &install)
{
    QStringList out;
    for (const char *folder : {"文字题", "图片题", "音视频题", "自定义题"}) {
        const QString f = QString::fromUtf8(folder);
        for (const QString &name : install.contest().dir().listFiles(f, QStringLiteral("*.已答")))
            out.append(f + QLatin1Char('/') + name);
    }
    return out;
}

} // namespace

TEST(InitCommands, KindInitialisationPaths)
{
    const struct {
        const char *menu;
        ButtonArray &(MainScreen::*tiles)();
        const char *question;
        const char *notShown;
        QStringList questionFiles; // stay
        QStringList markers;       // go
    } kinds[] = {
        {"fomrntd",
         &MainScreen::pictureTiles,
         "是否要“初始化图片题”？",
         "请先运行“图片题列表”",
         {QStringLiteral("图片题/猫.bmp"), QStringLiteral("图片题/猫.bmp.txt")},
         {QStringLiteral("图片题/猫.bmp.已答"), QStringLiteral("图片题/狗.BMP.已答")}},
        {"PPPUD",
         &MainScreen::mediaTiles,
         "是否要“初始化音视频题”？",
         "请先运行“音视频题列表”",
         {QStringLiteral("音视频题/歌.mp3"), QStringLiteral("音视频题/歌.mp3.txt")},
         {QStringLiteral("音视频题/歌.mp3.已答")}},
        {"chudwei",
         &MainScreen::customTiles,
         "是否要“初始化自定义题”？",
         "请先运行“自定义题列表”",
         {QStringLiteral("自定义题/文档.doc")},
         {QStringLiteral("自定义题/文档.doc.已答")}},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.menu);
        TestInstall install;
        MainScreen &main = install.contest().mainScreen();
        main.resize(800, 600);
        main.show();
        const QString otherKinds = QStringLiteral("文字题/题库.txt.已答");
        for (const QString &f : k.questionFiles + k.markers + QStringList{otherKinds})
            install.writeFile(f, "已答");
        ButtonArray &tiles = (main.*k.tiles)();
        tiles.at(2)->setEnabled(false); // an answered question
        install.wave.calls.clear();

        // Board not shown: the surprise cue and the message, nothing else.
        trigger(main, k.menu);
        EXPECT_EQ(install.wave.played(), QStringList{QStringLiteral("惊讶.wav")});
        EXPECT_EQ(install.prompter.messages, QStringList{QString::fromUtf8(k.notShown)});
        EXPECT_TRUE(install.prompter.questions.isEmpty());
        EXPECT_EQ(markerFiles(install).size(), k.markers.size() + 1);

        // Cancelled.
        tiles.at(1)->show();
        tiles.at(2)->show();
        install.wave.calls.clear();
        install.prompter.answers.push_back(false);
        trigger(main, k.menu);
        EXPECT_EQ(install.prompter.questions, QStringList{QString::fromUtf8(k.question)});
        EXPECT_EQ(markerFiles(install).size(), k.markers.size() + 1);
        EXPECT_FALSE(tiles.at(2)->isEnabled());
        EXPECT_TRUE(install.wave.played().isEmpty());

        // Confirmed: the kind's markers go, its questions and the other kinds' markers stay.
        trigger(main, k.menu);
        EXPECT_EQ(markerFiles(install), QStringList{otherKinds});
        for (const QString &f : k.questionFiles)
            EXPECT_TRUE(install.exists(f)) << f.toStdString();
        EXPECT_TRUE(tiles.at(2)->isEnabled());
        EXPECT_EQ(install.wave.played(), QStringList{QStringLiteral("打开.wav")});

        // Confirmed with no marker left.
        tiles.at(2)->setEnabled(false);
        trigger(main, k.menu);
        EXPECT_TRUE(tiles.at(2)->isEnabled());
        EXPECT_EQ(install.wave.played().size(), 2);
        EXPECT_EQ(install.prompter.messages.size(), 1);
    }
}

TEST(InitCommands, CurrentBankPaths)
{
    BoardInstall b;
    b.click(2);
    b.install.wave.calls.clear();
    ASSERT_TRUE(b.markerExists());
    MainScreen &main = b.main();

    // Too many tiles.
    b.set("Text6", QStringLiteral("20"));
    b.set("Text7", QStringLiteral("21"));
    trigger(main, "fuwei");
    EXPECT_EQ(b.install.prompter.messages,
              QStringList{
                  QStringLiteral("参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。")});
    b.set("Text6", QStringLiteral("5"));
    b.set("Text7", QStringLiteral("4"));

    // Board not showing: only the surprise cue.
    main.showKindPicker();
    trigger(main, "fuwei");
    EXPECT_EQ(b.install.wave.played(), QStringList{QStringLiteral("惊讶.wav")});
    EXPECT_EQ(b.install.prompter.messages.size(), 1);
    EXPECT_TRUE(b.install.prompter.questions.isEmpty());
    EXPECT_TRUE(b.markerExists());

    // Cancelled.
    b.pick();
    b.install.prompter.answers.push_back(false);
    trigger(main, "fuwei");
    EXPECT_EQ(b.install.prompter.questions,
              QStringList{QStringLiteral("是否要“初始化当前题库”？")});
    EXPECT_TRUE(b.markerExists());
    EXPECT_EQ(b.tile(2)->text(), kUsed);
    EXPECT_TRUE(b.install.wave.played().isEmpty());

    // Confirmed: every tile of the range open again, the marker gone.
    trigger(main, "fuwei");
    EXPECT_FALSE(b.markerExists());
    EXPECT_EQ(b.captions(), numbered(1, 20));
    EXPECT_FALSE(b.answeredLook(2));
    EXPECT_EQ(b.install.wave.played(), QStringList{QStringLiteral("打开.wav")});
    EXPECT_TRUE(b.install.prompter.messages.isEmpty());
}

TEST(InitCommands, AllKindsPaths)
{
    const QString success = QStringLiteral("已全部初始化成功！");
    const QStringList markers = {
        QStringLiteral("图片题/猫.bmp.已答"), QStringLiteral("音视频题/歌.mp3.已答"),
        QStringLiteral("自定义题/文档.doc.已答"), QStringLiteral("文字题/常识竞赛.txt.已答"),
        QStringLiteral("文字题/另一题库.XLS.已答")};
    const struct {
        const char *name;
        bool confirm;
        QStringList markers;
        bool blockedMarker; // a folder named like a marker, which no deletion removes
        QString message;
    } cases[] = {
        {"cancelled", false, markers, false, {}},
        {"no markers", true, {}, false, success},
        {"markers of every kind", true, markers, false, success},
        {"a marker that cannot be deleted", true, markers, true,
         QStringLiteral(
             "初始化未全部完成！以下“已答”记录未能删除，相应题目仍为已答：\n图片题/坏.bmp.已答")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BoardInstall b;
        b.click(2);
        QFile::remove(b.install.path(QStringLiteral("文字题/常识竞赛.txt.已答")));
        for (const QString &m : c.markers)
            b.install.writeFile(m, "x");
        b.install.writeFile(QStringLiteral("图片题/猫.bmp"), "BM");
        if (c.blockedMarker)
            QDir(b.install.path(QStringLiteral("图片题"))).mkdir(QStringLiteral("坏.bmp.已答"));
        MainScreen &main = b.main();
        ButtonArray *arrays[] = {&main.textTiles(), &main.bankButtons(), &main.pictureTiles(),
                                 &main.mediaTiles(), &main.customTiles()};
        for (ButtonArray *a : arrays) {
            a->at(0)->setEnabled(false);
            a->at(401)->setEnabled(false);
        }
        b.install.prompter.answers.push_back(c.confirm);

        trigger(main, "faall");

        EXPECT_EQ(b.install.prompter.questions,
                  QStringList{QStringLiteral("是否要初始化所有类型题目？（包括：文字题、图片题、音"
                                             "视频题、自定义题，且不可恢复！）")});
        EXPECT_EQ(b.install.prompter.messages,
                  c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(markerFiles(b.install).size(), c.confirm ? 0 : c.markers.size());
        EXPECT_TRUE(b.install.exists(QStringLiteral("图片题/猫.bmp")));
        for (ButtonArray *a : arrays) {
            EXPECT_EQ(a->at(0)->isEnabled(), c.confirm) << a->name().toStdString();
            EXPECT_EQ(a->at(401)->isEnabled(), c.confirm) << a->name().toStdString();
        }
        EXPECT_EQ(main.kindPickerShowing(), c.confirm);
        // The text board's captions are left to the next build.
        EXPECT_EQ(b.tile(2)->text(), kUsed);
    }
}
