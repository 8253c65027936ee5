// The real dialogs of the program (not the scripted prompter): driven by timers that act
// on the dialog once it is up.
#include "app/translations.h"
#include "common/fonts.h"
#include "common/seams_qt.h"
#include "tests/support/wait.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace
{

// Runs `act` on the first shown window of type T, as soon as there is one.
template <typename T> void whenShown(std::function<void(T *)> act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(t);
                return;
            }
        }
    });
    poll->start(10);
}

} // namespace

TEST(QtDialogs, EnterOnAConfirmationIsCancel)
{
    QtPrompter prompter;
    QPushButton *defaultButton = nullptr;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        defaultButton = box->defaultButton();
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(prompter.question(nullptr, QStringLiteral("是否要“初始化当前题库”？")));
    ASSERT_NE(defaultButton, nullptr);

    // OK is still there and still means yes.
    whenShown<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    EXPECT_TRUE(prompter.question(nullptr, QStringLiteral("是否关闭软件")));
}

// The resume question: its Cancel is what throws a show away, so Enter must mean OK.
TEST(QtDialogs, EnterOnAnOkDefaultQuestionIsOk)
{
    QtPrompter prompter;
    whenShown<QMessageBox>([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_TRUE(prompter.questionOkDefault(
        nullptr, QStringLiteral("上次比赛没有正常结束，是否恢复到中断时的状态？")));
    whenShown<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Cancel)->click(); });
    EXPECT_FALSE(prompter.questionOkDefault(nullptr, QStringLiteral("是否恢复？")));
}

// A message over the board as a tile opens: once it is closed, the question page the
// board owns goes back on top of the board and gets the keyboard back.
TEST(QtDialogs, AWindowTheParentOwnsIsBackOnTopAfterAMessage)
{
    struct RaiseCounter : QObject {
        int raised = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            raised += e->type() == QEvent::ZOrderChange;
            return false;
        }
    };
    QtPrompter prompter;
    QWidget board;
    board.resize(400, 300);
    board.show();
    auto *page = new QWidget(&board, Qt::Window);
    page->resize(300, 200);
    page->show();
    QWidget other; // not the board's: left where it is
    other.show();
    RaiseCounter pageRaised, otherRaised;
    page->installEventFilter(&pageRaised);
    other.installEventFilter(&otherRaised);
    for (const bool asQuestion : {false, true}) {
        SCOPED_TRACE(asQuestion ? "question" : "message");
        const int before = pageRaised.raised;
        whenShown<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
        if (asQuestion)
            prompter.question(&board, QStringLiteral("是否关闭软件"));
        else
            prompter.message(&board, QStringLiteral("磁盘已满"));
        EXPECT_GT(pageRaised.raised, before);
        EXPECT_EQ(otherRaised.raised, 0);
    }
}

TEST(QtDialogs, TheQuestionFontDialogOffersAColour)
{
    QtPrompter prompter;
    installFontSubstitutions();
    installQtTranslations(); // the style names are translated too
    QFont initial(QStringLiteral("宋体"));
    initial.setPointSize(30);
    initial.setBold(true);
    whenShown<QDialog>([](QDialog *dialog) {
        auto *colour = dialog->findChild<QPushButton *>(QStringLiteral("fontColorButton"));
        ASSERT_NE(colour, nullptr);
        // Underline and strike-out are offered too (Qt's own font page).
        ASSERT_NE(dialog->findChild<QFontDialog *>(), nullptr);
        whenShown<QColorDialog>([](QColorDialog *c) {
            c->setCurrentColor(QColor(200, 0, 0));
            c->accept();
        });
        colour->click();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto chosen = prompter.chooseFont(nullptr, {initial, QColor(Qt::black)}, true, true);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->color, QColor(200, 0, 0));
    EXPECT_EQ(chosen->font.pointSize(), 30);
    // Kept as it was: the saved face name and its bold come back unchanged.
    EXPECT_EQ(chosen->font.family(), QStringLiteral("宋体"));
    EXPECT_TRUE(chosen->font.bold());

    // The tile font chooser has no colour; cancel changes nothing.
    whenShown<QDialog>([](QDialog *dialog) {
        EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("fontColorButton")), nullptr);
        dialog->reject();
    });
    EXPECT_FALSE(prompter.chooseFont(nullptr, {initial, QColor()}, false, false).has_value());
}

TEST(QtDialogs, StandardButtonsSpeakChinese)
{
    // The translations package is installed with the program's packages.
    EXPECT_GE(installQtTranslations(), 1);
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_TRUE(box.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("取消")))
        << box.button(QDialogButtonBox::Cancel)->text().toStdString();
    const QString title = QColorDialog().windowTitle();
    EXPECT_FALSE(title.contains(QLatin1String("Color"))) << title.toStdString();
}

TEST(DesktopShell, ADocumentNothingOpensIsReportedLaterWithoutBlocking)
{
    // A desktop with no associations at all.
    QTemporaryDir home;
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
        qputenv(var, home.path().toUtf8());
    const QString file = home.filePath(QStringLiteral("规则.quizmara-unknown"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x01\x02\x03");
    }
    DesktopShell shell;
    QStringList reported;
    shell.noProgram = [&](const QString &path) { reported.append(path); };
    EXPECT_TRUE(shell.openDocument(file));
    EXPECT_TRUE(reported.isEmpty()); // the answer comes from the event loop, not inside the click
    ASSERT_SOON(reported.size() == 1, 15000);
    EXPECT_EQ(reported.front(), QFileInfo(file).absoluteFilePath());
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
        qunsetenv(var);
}
