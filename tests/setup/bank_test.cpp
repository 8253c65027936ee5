#include "app/mainscreen.h"
#include "app/textboard.h"
#include "common/textfile.h"
#include "questions/bankfile.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "setup/templatehelp.h"
#include "tests/support/fakes.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

class Bank : public ::testing::Test
{
protected:
    QString field(const char *name)
    {
        return settings.findChild<QLineEdit *>(QLatin1String(name))->text();
    }
    void set(const char *name, const QString &text)
    {
        settings.findChild<QLineEdit *>(QLatin1String(name))->setText(text);
    }
    QStringList listLines()
    {
        QStringList out;
        auto *list = settings.findChild<QListView *>(QStringLiteral("List1"));
        for (int i = 0; i < list->model()->rowCount(); ++i)
            out.append(list->model()->index(i, 0).data().toString());
        return out;
    }
    // Puts a bank file outside the install folder and answers the open dialog with it.
    QString offer(const QString &name, const QByteArray &bytes)
    {
        install.writeFile(QStringLiteral("incoming/") + name, bytes);
        const QString path = install.path(QStringLiteral("incoming/") + name);
        install.prompter.files.push_back(path);
        return path;
    }
    void click(const char *button)
    {
        settings.findChild<QPushButton *>(QLatin1String(button))->click();
    }

    // Must stay the first member: the references below are bound from it in order of declaration,
    // and it is destroyed after them.
    TestInstall install;
    Contest &contest = install.contest();
    MainScreen &main = contest.mainScreen();
    SettingsScreen &settings = contest.settings();
    BankBoard &board = BankBoard::of(contest);
    TextBoard &textBoard = TextBoard::of(contest);
};

// The last record has no line end, so the table has two rows and no blank third. The second
// question has an answer but no options. Kept as encoded bytes, so that a copied file can be
// compared exactly.
const QByteArray kTwoQuestions = encodeLegacyText(
    QStringLiteral("北京\t上海\t\t\t\tA\t首都是？\r\n\t\t\t\t\t长江\t最长的河是____。"));

} // namespace

TEST_F(Bank, OpenBankFillsTheListFromTheChosenFile)
{
    const QString path = offer(QStringLiteral("常识.txt"), kTwoQuestions);
    click("Command2");
    EXPECT_EQ(install.prompter.fileFilters,
              QStringList{QStringLiteral("题库(*.xls;*.xlsx;*.xlsm;*.txt;*.csv)|"
                                         "*.xls;*.xlsx;*.xlsm;*.txt;*.csv")});
    EXPECT_TRUE(install.prompter.messages.isEmpty());
    EXPECT_EQ(field("Text12"), path);
    EXPECT_EQ(field("Text14"), QStringLiteral("常识.txt"));
    EXPECT_EQ(listLines(), (QStringList{QStringLiteral("第1题：首都是？ "),
                                        QStringLiteral("第2题：最长的河是____。 ")}));
    EXPECT_EQ(board.questionTable().cell(1, 5), QStringLiteral("长江"));
    EXPECT_EQ(settings.findChild<QLabel *>(QStringLiteral("Label15"))->text(),
              QStringLiteral("状态：题库打开"));
    // A click on a line previews its options and answer.
    auto *list = settings.findChild<QListView *>(QStringLiteral("List1"));
    emit list->clicked(list->model()->index(0, 0));
    EXPECT_EQ(field("Text1"), QStringLiteral("北京"));
    EXPECT_EQ(field("Text2"), QStringLiteral("上海"));
    EXPECT_EQ(field("Text3"), QString());
    EXPECT_EQ(field("Text5"), QStringLiteral("A"));
    emit list->clicked(list->model()->index(1, 0));
    EXPECT_EQ(field("Text1"), QStringLiteral(""));
    EXPECT_EQ(field("Text10"), QStringLiteral(""));
    EXPECT_EQ(field("Text5"), QStringLiteral("长江"));
    // Opening only previews: nothing is written.
    EXPECT_TRUE(contest.dir().listFiles(QStringLiteral("文字题")).isEmpty());
}

TEST_F(Bank, OpenBankFailures)
{
    offer(QStringLiteral("常识.txt"), kTwoQuestions);
    // A good bank is loaded first, so each failure below can be shown to leave it in place.
    ASSERT_TRUE(board.openBank());

    // Cancelled dialog: the error, and the current bank stays.
    EXPECT_FALSE(board.openBank());
    EXPECT_EQ(field("Text14"), QStringLiteral("常识.txt"));

    // A ".XLS" name goes to the workbook reader; text is no workbook, so the library
    // reads nothing: the host is told so, and the fields keep the bank that is loaded, so
    // "添加" cannot copy the unreadable file into the bank folder.
    offer(QStringLiteral("题库.XLS"), "not read");
    EXPECT_FALSE(board.openBank());
    EXPECT_EQ(field("Text14"), QStringLiteral("常识.txt"));
    EXPECT_EQ(listLines().size(), 2);

    // Messages have piled up since the start: the first is from the cancelled dialog, the second
    // from the unreadable workbook. The successful opening added none.
    EXPECT_EQ(
        install.prompter.messages,
        (QStringList{bankOpenErrorText(), workbookUnreadableText(QStringLiteral("题库.XLS"))}));
    EXPECT_TRUE(bankOpenErrorText().contains(QStringLiteral("一下。”\r或：打开xls")));

    // An empty bank: the message, and the list of the last bank stays.
    install.prompter.messages.clear();
    offer(QStringLiteral("空.txt"), QByteArray());
    EXPECT_FALSE(board.openBank());
    EXPECT_EQ(install.prompter.messages, QStringList{bankEmptyText()});
    EXPECT_EQ(listLines().size(), 2);
    EXPECT_EQ(field("Text14"), QStringLiteral("常识.txt"));
    EXPECT_TRUE(field("Text12").endsWith(QStringLiteral("常识.txt")));
    // So adding now copies the loaded bank, not the empty file.
    install.prompter.messages.clear();
    EXPECT_TRUE(board.addBankToFolder());
    // The copy must hold the original bytes, so the bank cannot have been decoded and written out
    // again on the way.
    EXPECT_EQ(install.readFile(QStringLiteral("文字题/常识.txt")), kTwoQuestions);
    EXPECT_FALSE(install.exists(QStringLiteral("文字题/空.txt")));
}

TEST_F(Bank, ReopenBankReloadsCaptionsAndPlaysTheCue)
{
    // Reopening takes its path from Text12, not from the dialog, which is why both fields are set
    // by hand below.
    const QString path = offer(QStringLiteral("常识竞赛.txt"), kTwoQuestions);
    set("Text12", path);
    set("Text14", QStringLiteral("常识竞赛.txt"));
    click("Command20");
    EXPECT_EQ(listLines().size(), 2);
    // The title shows the bank's name without its ending.
    EXPECT_EQ(settings.windowTitle(), QStringLiteral("Quizmara  -  常识竞赛"));
    EXPECT_EQ(install.wave.played(), QStringList{QStringLiteral("打开.wav")});
    EXPECT_TRUE(install.prompter.messages.isEmpty());

    // One line without a line end: nothing happens, silently.
    install.writeFile(QStringLiteral("incoming/常识竞赛.txt"), "a\tb\tc\td\te\tA\tq");
    // Reopening needs at least one line end in the text. The list keeps its two lines, and the
    // count of played sounds staying at 1 shows that the cue is not repeated.
    EXPECT_FALSE(board.reopenBank());
    EXPECT_EQ(listLines().size(), 2);
    EXPECT_TRUE(install.prompter.messages.isEmpty());
    EXPECT_EQ(install.wave.played().size(), 1);
    // While the dialog builds a one-row table from it.
    install.prompter.files.push_back(path);
    EXPECT_TRUE(board.openBank());
    // With no line end there is no blank second row, so the list shrinks to one line.
    EXPECT_EQ(listLines(), QStringList{QStringLiteral("第1题：q ")});

    // A name too short to drop its extension from ends with the open error, table filled.
    install.writeFile(QStringLiteral("incoming/常识竞赛.txt"), kTwoQuestions);
    set("Text14", QStringLiteral("a.t"));
    // "a.t" has three characters, fewer than the four of an ending such as ".txt". The table is
    // filled before the name is looked at: the list goes from one line to two although the call
    // returns false.
    EXPECT_FALSE(board.reopenBank());
    EXPECT_EQ(listLines().size(), 2);
    EXPECT_EQ(install.prompter.messages, QStringList{bankOpenErrorText()});
}

TEST_F(Bank, AddBankToFolderCopiesAsItIsAndAsksBeforeReplacing)
{
    set("Text14", QStringLiteral(".txt"));
    // Four characters that are nothing but the ending leave no name, so this is refused as well.
    click("Command17");
    EXPECT_EQ(install.prompter.messages,
              QStringList{QStringLiteral("文件名不能少于4个字母 或 没有选择文件！")});

    // Bytes as they are, a UTF-8 bank with its mark included.
    const QByteArray bytes = "\xEF\xBB\xBF" + QStringLiteral("甲\t乙\r\n").toUtf8();
    offer(QStringLiteral("决赛.txt"), bytes);
    ASSERT_TRUE(board.openBank());
    ASSERT_TRUE(board.addBankToFolder());
    EXPECT_EQ(install.readFile(QStringLiteral("文字题/决赛.txt")), bytes);
    // The bank menu has to be refreshed by the add itself; nothing else here would put the new
    // file in it.
    EXPECT_EQ(main.bankMenuItem(0)->text(), QStringLiteral("决赛.txt"));
    // The question is asked only when the target already exists.
    EXPECT_TRUE(install.prompter.questions.isEmpty());

    // Different content in the target makes the answer visible on disk: "no" must leave "kept"
    // there, and "yes" must bring the bank's bytes back.
    install.writeFile(QStringLiteral("文字题/决赛.txt"), "kept");
    install.prompter.answers.push_back(false);
    EXPECT_FALSE(board.addBankToFolder());
    EXPECT_EQ(install.prompter.questions,
              QStringList{QStringLiteral("“决赛.txt”已经存在，是否替换这个题库？")});
    EXPECT_EQ(install.readFile(QStringLiteral("文字题/决赛.txt")), "kept");
    install.prompter.answers.push_back(true);
    EXPECT_TRUE(board.addBankToFolder());
    EXPECT_EQ(install.readFile(QStringLiteral("文字题/决赛.txt")), bytes);
}

// A bank picked from the folder itself is its own source: replacing it by itself must
// leave it whole.
TEST_F(Bank, AddingABankOntoItselfKeepsIt)
{
    // Source and target are one file here. A copy that emptied the target before reading the
    // source would lose the bank.
    install.writeFile(QStringLiteral("文字题/初赛.txt"), kTwoQuestions);
    set("Text12", install.path(QStringLiteral("文字题/初赛.txt")));
    set("Text14", QStringLiteral("初赛.txt"));
    EXPECT_TRUE(board.addBankToFolder());
    // The target exists, so the question still comes, even for a bank added onto itself. No answer
    // is queued, and the add is expected to go ahead.
    EXPECT_EQ(install.prompter.questions.size(), 1);
    EXPECT_EQ(install.readFile(QStringLiteral("文字题/初赛.txt")), kTwoQuestions);
}

TEST_F(Bank, NamesWithAFolderPartAreRefusedEverywhere)
{
    // With a valid bank loaded, the name alone can be the reason for a refusal.
    offer(QStringLiteral("常识竞赛.txt"), kTwoQuestions);
    ASSERT_TRUE(board.openBank());
    // Files just outside the bank folder that a crafted name would reach.
    install.writeFile(QStringLiteral("victim.txt.已答"), "keep");
    // Taken after the marker file is written, so that file is part of the listing. From the bank
    // folder, "../victim.txt" with the marker ending ".已答" leads exactly to it, where a save would
    // overwrite it and a reset could remove it.
    const QStringList before = QDir(install.root()).entryList(QDir::Files);

    // Each operation takes the bank name from Text14 and has to refuse it by itself. The lambdas
    // drop the return values, since the messages and the files are what is judged.
    const struct {
        const char *operation;
        std::function<void()> run;
    } operations[] = {
        {"add to folder", [&] { board.addBankToFolder(); }},
        {"build board", [&] { textBoard.buildBoard(); }},
        {"save marker", [&] { textBoard.saveBoardMarker(); }},
        {"reset board", [&] { textBoard.resetBoard(); }},
    };
    for (const char16_t *name : {u"../victim.txt", u"..\\victim.txt", u"C:victim.txt"}) {
        // The name is set and the messages are cleared for each operation, so exactly one refusal
        // is expected every time, whatever the one before did.
        for (const auto &op : operations) {
            SCOPED_TRACE(op.operation);
            set("Text14", QString::fromUtf16(name));
            install.prompter.messages.clear();
            op.run();
            EXPECT_EQ(install.prompter.messages, QStringList{bankNameRefusedText()});
            EXPECT_EQ(QDir(install.root()).entryList(QDir::Files), before);
            EXPECT_EQ(install.readFile(QStringLiteral("victim.txt.已答")), "keep");
            // Still empty, because opening a bank writes nothing and every operation here must
            // stop before creating a file.
            EXPECT_TRUE(contest.dir().listFiles(QStringLiteral("文字题")).isEmpty());
        }
    }
}

TEST_F(Bank, OpenBankFolderGoesThroughTheShell)
{
    click("Command18");
    EXPECT_EQ(install.prompter.messages,
              QStringList{QStringLiteral(
                  "确定后，打开安装目录下的“文字题”文件夹，可进行：删除、添加、修改，等操作。")});
    // The fake shell records the folder it was asked to open, so no file manager is started.
    EXPECT_EQ(install.shell.folders, QStringList{contest.dir().path(QStringLiteral("文字题"))});
}

TEST_F(Bank, TemplateHelpShowsItsPicturesAndNotes)
{
    settings.findChild<QAction *>(QStringLiteral("ticme"))->trigger();
    auto *help = main.findChild<TemplateHelpScreen *>(QStringLiteral("Form4"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // It is found below the main screen, which therefore owns it, yet it must be a window of its
    // own and not a panel inside that screen.
    EXPECT_TRUE(help->isWindow());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("文字题：题目模版样式："));
    QStringList texts;
    int pictures = 0;
    // A label with a pixmap counts as a picture and any other as a note. The notes are compared in
    // the order findChildren returns them, so adding or reordering labels on the screen changes
    // the result.
    for (QLabel *l : help->findChildren<QLabel *>()) {
        if (!l->pixmap().isNull())
            ++pictures;
        else
            texts.append(l->text());
    }
    EXPECT_EQ(pictures, 3);
    EXPECT_EQ(
        texts,
        (QStringList{
            QStringLiteral("注1：上面这是模版截图"),
            QStringLiteral(
                "注2：题目有效列数是7列：A、B、C、D、E是选项内容，F列是正确答案，G列是题目内容"),
            QStringLiteral("注3：题库XLS版本需是2003格式XLS，如不是打开另存一下即可，如下图："),
            QStringLiteral("注4：如电脑没有安装office,需另存为以下格式再打开")}));
    // The two save-as pictures show different choices.
    EXPECT_NE(saveAsDialogPicture(SaveAsType::Workbook97),
              saveAsDialogPicture(SaveAsType::TabText));
}

// The import's status line is built a million times on a whole sheet: whatever the
// translation and the row, it is what arg() gives.
TEST(RowStatusText, IsWhatArgGivesForEveryPatternAndRow)
{
    const QString patterns[] = {
        QStringLiteral("状态：正在合并第：%1行"),
        QStringLiteral("%1"),
        QStringLiteral("Merging row %1"),
        QStringLiteral("%1 rows merged"),
        QStringLiteral("100%1"),
        QStringLiteral("no marker at all"),
        QStringLiteral("%1 of %2"),
        QStringLiteral("%10 and %1"),
        QStringLiteral("row %10"),
        QStringLiteral("%1%"),
        QStringLiteral("%L1"),
        QString(),
    };
    const int rows[] = {0, 7, 9, 10, 99, 100, 65535, 65536, 1048575, 2147483647, -1, -10,
                        -2147483647 - 1};
    for (const QString &pattern : patterns) {
        const RowStatusText line(pattern);
        for (const int row : rows)
            EXPECT_EQ(line(row), pattern.arg(row)) << qPrintable(pattern) << " row " << row;
    }
}
