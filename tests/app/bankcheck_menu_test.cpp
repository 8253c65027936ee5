#include "tests/app/tile_fixture.h"
#include "tests/support/wait.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tiles;

namespace
{

// A bank large enough that checking it takes many turns of the event loop: long questions
// that wrap on the page, some with problems for the report to name.
const QString kBigBank = QStringLiteral("大题库检查.txt");

void writeBigBank(TestInstall &install)
{
    QString bank;
    for (int i = 1; i <= 20000; ++i) {
        const QString question =
            QStringLiteral("第%1题：下列哪一项说法是正确的？请从五个选项中选出唯一正确的答案，"
                           "并说明理由。这道题的题干故意写得很长，好让它在题目页上折行。")
                .arg(i);
        const QString answer = i % 997 == 0 ? QStringLiteral("F") : QStringLiteral("A");
        bank += QStringLiteral("甲\t乙\t丙\t丁\t戊\t") + answer + QLatin1Char('\t') + question +
                QStringLiteral("\r\n");
    }
    install.writeFile(QStringLiteral("文字题/") + kBigBank, encodeLegacyText(bank));
}

QAction *checkItem(BoardInstall &b)
{
    return b.main().findChild<QAction *>(QStringLiteral("jianchatiku"));
}
QProgressDialog *progressWindow(BoardInstall &b)
{
    return b.main().findChild<QProgressDialog *>(QStringLiteral("bankCheckProgress"));
}
QDialog *reportWindow(BoardInstall &b)
{
    auto *w = b.main().findChild<QDialog *>(QStringLiteral("bankCheckWindow"));
    return w && w->isVisible() ? w : nullptr;
}

} // namespace

// The menu's check leaves the interface answering while it runs, shows its progress, and
// reports exactly what `quizmara --check-bank` prints for the bank (the main screen here
// is the command line's 1024 x 768 page).
TEST(BankCheckMenu, RunsBesideTheInterfaceAndReportsAsTheCommandLine)
{
    BoardInstall b;
    writeBigBank(b.install);
    ASSERT_TRUE(TextBoard::of(b.install.contest()).pickBank(kBigBank));
    int ticksWhileChecking = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (progressWindow(b) && !reportWindow(b))
            ++ticksWhileChecking;
    });
    tick.start(1);

    checkItem(b)->trigger();
    // The next turn of the interface's event loop, queued now: it comes before the report,
    // which the check can only queue once it has read the whole bank.
    bool turnWhileChecking = false;
    QMetaObject::invokeMethod(
        qApp, [&] { turnWhileChecking = progressWindow(b) && !reportWindow(b); },
        Qt::QueuedConnection);
    // Back at once: the check has only started.
    QProgressDialog *progress = progressWindow(b);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(reportWindow(b), nullptr);
    ASSERT_SOON(reportWindow(b), 120000);
    // The interface went on with its events while the check was under way (the timer's
    // ticks show it too, unless a loaded machine let the check end between two turns).
    EXPECT_TRUE(turnWhileChecking || ticksWhileChecking > 0);
    ASSERT_SOON(!progressWindow(b), 5000);
    const QString report = reportWindow(b)->findChild<QPlainTextEdit *>()->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("F不是这道题的选项"))) << report.toStdString();

    QProcess cli;
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quizmara"),
              QStringList{QStringLiteral("--home"), b.install.root(),
                          QStringLiteral("--check-bank"),
                          b.install.path(QStringLiteral("文字题/") + kBigBank)});
    ASSERT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()), report);
}

// A cancelled check shows no report, and the next one runs to its report.
TEST(BankCheckMenu, CancelEndsTheCheckWithoutAReport)
{
    BoardInstall b;
    writeBigBank(b.install);
    ASSERT_TRUE(TextBoard::of(b.install.contest()).pickBank(kBigBank));
    checkItem(b)->trigger();
    QProgressDialog *progress = progressWindow(b);
    ASSERT_NE(progress, nullptr);
    // As the host cancels: the window's one button.
    auto *cancel = progress->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_SOON(!progressWindow(b), 120000);
    // Whatever the check had still queued is through.
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reportWindow(b), nullptr);

    checkItem(b)->trigger();
    ASSERT_SOON(reportWindow(b), 120000);
    EXPECT_FALSE(progressWindow(b) && progressWindow(b)->wasCanceled());
}
