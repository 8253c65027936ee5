// Read-only folders, as an ordinary user meets them (root writes through them, so these
// skip as root; the readonly_folders test runs them as an ordinary user).
#include "app/showjournal.h"
#include "setup/settingsscreen.h"
#include "show/journal.h"
#include "stage/contest.h"
#include "tests/app/tile_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tiles;

namespace
{

void readOnly(const QString &folder)
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace

// A read-only data folder: the settings save says it saved nothing and the files keep
// what they had; the journal cannot start, the host hears why once, and the show runs
// on without it, the used tiles still marked in 文字题.
TEST(ReadOnlyFolders, ADataFolderThatCannotBeWrittenIsToldAndTheShowGoesOn)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes through read-only folders; run as an ordinary user";
    BoardInstall b;
    b.install.writeFile(QStringLiteral("data/zhong.txt"), "15");
    readOnly(b.install.path(QStringLiteral("data")));

    SettingsScreen &s = b.install.contest().settings();
    b.set("Text8", QStringLiteral("25"));
    b.install.prompter.messages.clear();
    EXPECT_FALSE(s.saveSettings());
    ASSERT_EQ(b.install.prompter.messages.size(), 1);
    EXPECT_TRUE(b.install.prompter.messages[0].startsWith(QStringLiteral("设置没有保存")));
    EXPECT_EQ(b.install.readFile(QStringLiteral("data/zhong.txt")), "15");
    EXPECT_EQ(s.answerSeconds(), 25); // in use for this run all the same

    // The font choosers' writes fail the same way, and say so too.
    b.install.prompter.messages.clear();
    b.install.prompter.fonts = {
        Prompter::FontChoice{QFont(QStringLiteral("Noto Sans CJK SC"), 20), QColor(Qt::red)},
        Prompter::FontChoice{QFont(QStringLiteral("Noto Sans CJK SC")), QColor()}};
    EXPECT_FALSE(s.chooseQuestionFont());
    EXPECT_FALSE(TextBoard::of(b.install.contest()).chooseTileFont());
    ASSERT_EQ(b.install.prompter.messages.size(), 2);
    for (const QString &m : b.install.prompter.messages)
        EXPECT_TRUE(m.startsWith(QStringLiteral("设置没有保存"))) << m.toStdString();

    b.install.prompter.messages.clear();
    ShowJournal journal(b.install.contest());
    journal.start();
    QCoreApplication::processEvents();
    ASSERT_EQ(b.install.prompter.messages.size(), 1);
    EXPECT_TRUE(b.install.prompter.messages[0].contains(QStringLiteral("show.sqlite")));
    ASSERT_NE(journal.journal(), nullptr);
    EXPECT_FALSE(journal.journal()->isOn());
    EXPECT_FALSE(journal.heldByAnotherCopy()); // not taken for a second copy

    b.pick();
    b.click(2);
    EXPECT_EQ(b.captions()[1], kUsed);
    EXPECT_TRUE(b.marker().startsWith(QStringLiteral("1|×|")));
}
