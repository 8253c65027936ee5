#include "app/mainscreen.h"
#include "sound/cueplayer.h"
#include "tests/support/fakes.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Walks a menu depth-first: "name|caption|shortcut" per item, "-" per separator.
void walk(const QMenu *menu, QStringList &out)
{
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            out.append(QStringLiteral("-"));
            continue;
        }
        out.append(a->objectName() + QLatin1Char('|') + a->text() + QLatin1Char('|') +
                   a->shortcut().toString(QKeySequence::PortableText));
        if (a->menu())
            walk(a->menu(), out);
    }
}

} // namespace

TEST(MainScreenMenus, TreeMatchesTheDesignedNamesCaptionsAndShortcuts)
{
    TestInstall install;
    MainScreen &main = install.contest().mainScreen();
    QStringList got;
    for (QAction *top : main.menuBar()->actions()) {
        got.append(top->objectName() + QLatin1Char('|') + top->text() + QLatin1Char('|'));
        walk(top->menu(), got);
    }
    const QStringList expected =
        QString::fromUtf8(
            "wen|菜单|\n"
            "SHUDE|主画面|Ctrl+T\n-\n"
            "scdtb|参数设置 | 文字题库加载|\n"
            "qiangdaqijiance|抢答器检测|\n"
            "zhuchirenkongzhitai|主持人控制台|\n"
            "wenpzi|文字题|\nTIKU|直接选择题库|\nwuke|无|\n-\nshuzjku|文字题库列表|Ctrl+W\n"
            "jianchatiku|检查题库|\ndaandan|打印答案单|\n"
            "fuwei|初始化“当前文字题库”|\n-\n"
            "tutu|图片题|\nrensub|备注说明|\n-\npicte|图片题列表|Ctrl+P\nfomrntd|初始化图片题|\n"
            "MTVS|音视频题|\ndfedddd|备注说明|\n-\nSAMK|音视频题列表|Ctrl+M\nPPPUD|初始化音视频题|"
            "\n"
            "zdinyi|自定义题|\natuot|说明|\n-\nsjhiu|自定义填列表|\nchudwei|初始化自定义填|\n-\n"
            "faall|初始化所有题目(不可恢复)|\n-\n"
            "bisaibaogao|比赛报告|\n"
            "jifen|记分|\nbifen|比分|\n"
            "saet5|暂停播放|Ctrl+Z\n"
            "sonde3|即时音效|\n"
            "sanlinag|闪亮登场|\ncaoren|隆重登场|\n-\n"
            "huandhu|欢呼|\nzhong|众人鼓掌|Ctrl+G\nguzhang|鼓掌(10人左右)|\nqjshe|轻松喝彩|\n"
            "qihong|起哄|\ndacaog|倒彩加鼓掌|\n-\n"
            "gund|鼓|Ctrl+D\nzhuxu|作嘘|\njingya|惊讶|\nyiwei|意外|\ngioxoa|怪笑|\n-\n"
            "duikang|对抗鼓（循环）|\nlalao|啦啦啦（循环）|\n-\n"
            "dingyi1|自定义1（循环）|Ctrl+A\ndzhoi2|自定义2（单播一次）|Ctrl+B\n"
            "jingying|静音|\n-\n"
            "guangfang|官方网站|\nyingwenzhongwen|English / 中文|\ngusb|关闭|\n"
            "chti|随机选择|\nRNDS|文字题随机选题|Ctrl+R\nchongjiag|抽签|Ctrl+K")
            .split(QLatin1Char('\n'));
    EXPECT_EQ(got, expected);
}

TEST(MainScreenStartUp, CaptionThenOpenCueAndKindPickerAfterTheTimer)
{
    TestInstall install;
    MainScreen &main = install.contest().mainScreen();
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara V3.3"));
    EXPECT_EQ(main.startupTimer()->interval(), 500);
    main.resize(1024, 768);
    main.show();
    EXPECT_FALSE(main.kindPickerShowing());
    main.startupTick();
    EXPECT_TRUE(main.kindPickerShowing());
    EXPECT_FALSE(main.startupTimer()->isActive());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quizmara  -  主画面"));
    EXPECT_EQ(install.wave.played(), QStringList{QStringLiteral("打开.wav")});
    // The first resize read the settings and hid the loading label; the settings screen,
    // costly to build, waits until something needs it.
    EXPECT_TRUE(install.contest().show().settingsLoaded());
    EXPECT_FALSE(install.contest().hasSettings());
    QWidget *loading = main.findChild<QWidget *>(QStringLiteral("Label1"));
    EXPECT_TRUE(loading->isHidden());
    // Shown again (a bank loading), it comes sized to its caption, in its place.
    main.setLoadingLabelVisible(true);
    EXPECT_FALSE(loading->isHidden());
    EXPECT_EQ(loading->size(), loading->sizeHint());
    EXPECT_EQ(loading->pos(), QPoint(40, 40));
}

TEST(MainScreenStartUp, SavedMuteCaptionSilencesTheOpenCue)
{
    TestInstall install;
    install.writeFile(QStringLiteral("data/daozhis.txt"), QStringLiteral("静音√").toUtf8());
    MainScreen &main = install.contest().mainScreen();
    EXPECT_EQ(main.findChild<QAction *>(QStringLiteral("jingying"))->text(), QStringLiteral("静音√"));
    main.show();
    main.startupTick();
    EXPECT_TRUE(main.kindPickerShowing());
    EXPECT_TRUE(install.wave.calls.empty());
}

TEST(MainScreenStartUp, RestoresTheTileFontFromItsFiles)
{
    TestInstall install;
    install.writeFile(QStringLiteral("data/fontname.txt"), QStringLiteral("黑体").toUtf8());
    install.writeFile(QStringLiteral("data/FontSize.txt"), "36.5");
    install.writeFile(QStringLiteral("data/FontBold.txt"), "True");
    MainScreen &main = install.contest().mainScreen();
    for (int i : {0, 1, 405}) {
        const QFont f = main.textTiles().at(i)->font();
        EXPECT_EQ(f.family(), QStringLiteral("黑体"));
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 36.5);
        EXPECT_TRUE(f.bold());
        EXPECT_FALSE(f.italic());
    }
}

TEST(MainScreenStartUp, AnOversizedTileFontFileIsIgnored)
{
    TestInstall install;
    install.writeFile(QStringLiteral("data/fontname.txt"),
                      QStringLiteral("黑体").toUtf8() + QByteArray(64 * 1024, ' '));
    install.writeFile(QStringLiteral("data/FontSize.txt"), "36.5");
    const QFont f = install.contest().mainScreen().textTiles().at(1)->font();
    EXPECT_EQ(f.family(), QStringLiteral("宋体"));
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 36.5);
}

TEST(MainScreenStartUp, StartDeletesWhatAKilledWriteLeftAndNothingElse)
{
    TestInstall install;
    const QString stale = QStringLiteral("data/.chang.txt.quizmara-0000002a.tmp");
    const QString others[] = {QStringLiteral("data/chang.txt"),
                              QStringLiteral("文字题/.~lock.题目.xls#")};
    install.writeFile(stale, "6");
    for (const QString &rel : others)
        install.writeFile(rel, "6");
    install.contest().start();
    EXPECT_FALSE(install.exists(stale));
    for (const QString &rel : others)
        EXPECT_TRUE(install.exists(rel)) << rel.toStdString();
}

TEST(MainScreenKindPicker, FourCentredPicturesOfOneSixthHeightAtTwoSizes)
{
    TestInstall install;
    MainScreen &main = install.contest().mainScreen();
    for (QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
        main.resize(size);
        main.show();
        main.showKindPicker();
        const int h = main.scaleHeight() / 6;
        const int w = h * 5250 / 1500;
        const int outer = main.frameGeometry().width() * 15;
        for (int i = 0; i < 4; ++i) {
            const QRect g = main.kindPicture(i)->geometry();
            EXPECT_EQ(g.height(), h / 15) << i;
            EXPECT_EQ(g.width(), w / 15) << i;
            EXPECT_EQ(g.top(), (i + 1) * h / 15) << i;
            EXPECT_EQ(g.left(), (outer - w) / 2 / 15) << i;
            EXPECT_TRUE(main.kindPicture(i)->isVisible());
        }
    }
}

TEST(MainScreenKindPicker, EmptyFolderClickPlaysSurpriseAndChangesNothing)
{
    TestInstall install;
    // Markers do not match the bank patterns.
    install.writeFile(QStringLiteral("文字题/常识.txt.已答"), "x");
    MainScreen &main = install.contest().mainScreen();
    main.show();
    main.showKindPicker();
    for (int i = 0; i < 4; ++i) {
        install.wave.calls.clear();
        QTest::mouseClick(main.kindPicture(i), Qt::LeftButton);
        EXPECT_EQ(install.wave.played(), QStringList{QStringLiteral("惊讶.wav")}) << i;
        EXPECT_TRUE(main.kindPickerShowing());
    }
}

TEST(MainScreenBankMenu, ItemsFollowTheFolderAndKeepOldCaptionsBeyondIt)
{
    TestInstall install;
    MainScreen &main = install.contest().mainScreen();
    EXPECT_EQ(main.bankMenuItemCount(), 1);
    EXPECT_EQ(main.bankMenuItem(0)->text(), QStringLiteral("无"));
    for (const char *name : {"b.txt", "A.xls", "c.TXT"})
        install.writeFile(QStringLiteral("文字题/") + QString::fromUtf8(name), "x");
    main.fillBankMenu();
    ASSERT_EQ(main.bankMenuItemCount(), 3);
    EXPECT_EQ(main.bankMenuItem(0)->text(), QStringLiteral("A.xls"));
    EXPECT_EQ(main.bankMenuItem(1)->text(), QStringLiteral("b.txt"));
    EXPECT_EQ(main.bankMenuItem(2)->text(), QStringLiteral("c.TXT"));
    QFile::remove(install.path(QStringLiteral("文字题/A.xls")));
    main.fillBankMenu();
    ASSERT_EQ(main.bankMenuItemCount(), 3);
    EXPECT_EQ(main.bankMenuItem(0)->text(), QStringLiteral("b.txt"));
    EXPECT_EQ(main.bankMenuItem(1)->text(), QStringLiteral("c.TXT"));
    EXPECT_EQ(main.bankMenuItem(2)->text(), QStringLiteral("c.TXT"));
}

TEST(MainScreenClose, CancelKeepsEverythingOkEnds)
{
    TestInstall install;
    MainScreen &main = install.contest().mainScreen();
    main.show();
    main.showKindPicker();
    install.prompter.answers = {false};
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.kindPickerShowing());
    install.prompter.answers = {false};
    main.findChild<QAction *>(QStringLiteral("gusb"))->trigger();
    EXPECT_TRUE(main.isVisible());
    install.prompter.answers = {true};
    main.findChild<QAction *>(QStringLiteral("gusb"))->trigger();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(install.prompter.questions,
              QStringList(3, QStringLiteral("是否关闭软件")));
}

TEST(MainScreenHomePage, OpensTheSavedAddressThroughTheShell)
{
    TestInstall install;
    MainScreen &main = install.contest().mainScreen();
    main.findChild<QAction *>(QStringLiteral("guangfang"))->trigger();
    install.writeFile(QStringLiteral("data/homepage.txt"), "https://contest.example/home\r\n");
    main.findChild<QAction *>(QStringLiteral("guangfang"))->trigger();
    ASSERT_EQ(install.shell.urls.size(), 2);
    EXPECT_FALSE(install.shell.urls[0].isEmpty());
    EXPECT_EQ(install.shell.urls[1], QStringLiteral("https://contest.example/home"));
    install.shell.result = false;
    main.findChild<QAction *>(QStringLiteral("guangfang"))->trigger();
    EXPECT_EQ(install.wave.played(), QStringList{QStringLiteral("惊讶.wav")});
}
