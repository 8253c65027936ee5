#include "app/mainscreen.h"
#include "tests/support/fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

QStringList menuNames(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return out;
}

} // namespace

TEST(SampleQuestionsItem, InMainMenuOnlyWhenAddedCopiesMissingFilesAndSaysWhich)
{
    TestInstall install;
    MainScreen &main = install.contest().mainScreen();
    QMenu *menu = main.menuBar()->findChild<QMenu *>(QStringLiteral("wen"));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menuNames(menu).contains(QStringLiteral("zairushilitiku")));

    QTemporaryDir samples;
    for (const char *f : {"文字题/常识竞赛.txt", "图片题/数一数.bmp", "自定义题/比赛规则.txt"}) {
        const QString path = samples.filePath(QString::fromUtf8(f));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("sample");
    }
    install.writeFile(QStringLiteral("自定义题/比赛规则.txt"), "the host's rules");

    main.addSampleQuestionsItem(samples.path());
    main.addSampleQuestionsItem(samples.path()); // once only
    const QStringList names = menuNames(menu);
    EXPECT_EQ(names.count(QStringLiteral("zairushilitiku")), 1);
    const qsizetype at = names.indexOf(QStringLiteral("zairushilitiku"));
    EXPECT_EQ(names.value(at - 1), QStringLiteral("faall"));
    EXPECT_EQ(names.value(at + 1), QStringLiteral("-"));
    QAction *item = main.findChild<QAction *>(QStringLiteral("zairushilitiku"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QStringLiteral("载入示例题库"));

    item->trigger();
    ASSERT_EQ(install.prompter.messages.size(), 1);
    EXPECT_EQ(install.prompter.messages.last(),
              QStringLiteral("已载入示例题：\n图片题/数一数.bmp\n文字题/常识竞赛.txt"));
    EXPECT_EQ(install.readFile(QStringLiteral("自定义题/比赛规则.txt")), "the host's rules");
    EXPECT_EQ(main.bankMenuItem(0)->text(), QStringLiteral("常识竞赛.txt"));

    item->trigger();
    ASSERT_EQ(install.prompter.messages.size(), 2);
    EXPECT_EQ(install.prompter.messages.last(),
              QStringLiteral("示例题都已在安装目录中，没有添加文件。"));
}
