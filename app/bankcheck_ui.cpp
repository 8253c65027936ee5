#include "app/bankcheck_ui.h"

#include "app/mainscreen.h"
#include "app/pagefitrule.h"
#include "app/reportfile.h"
#include "page/pagetext.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "show/show.h"
#include "stage/contest.h"
#include "stage/looks.h"
#include "stage/screens.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cstdio>
#include <memory>

namespace
{

// The smallest common projector: a question that fits here fits everywhere.
constexpr QSize kReferencePage(1024, 768);

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

void showReport(Contest &contest, MainScreen &main, const QString &report)
{
    auto *window = main.findChild<QDialog *>(QStringLiteral("bankCheckWindow"));
    if (!window) {
        window = new QDialog(&main);
        window->setObjectName(QStringLiteral("bankCheckWindow"));
        window->setWindowTitle(QCoreApplication::translate("BankCheck", "检查题库"));
        auto *text = new QPlainTextEdit(window);
        text->setObjectName(QStringLiteral("bankCheckText"));
        text->setReadOnly(true);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
        QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::hide);
        auto *layout = new QVBoxLayout(window);
        layout->addWidget(text);
        layout->addWidget(buttons);
        window->resize(720, 480);
    }
    window->findChild<QPlainTextEdit *>()->setPlainText(report);
    contest.stage().present(window, Stage::Role::Host);
}

// What the interface and the menu's check share while it runs.
struct MenuCheckState {
    std::atomic<int> questions{0};
    std::atomic<bool> cancelled{false};
};

// The menu's check runs beside the interface, which goes on answering: a progress window
// counts the questions checked and can cancel; the report shows when the check is done.
// One check at a time.
void startMenuCheck(Contest &contest, MainScreen &main, const QString &path, const QFont &font,
                    QSize page)
{
    if (auto *running = main.findChild<QProgressDialog *>(QStringLiteral("bankCheckProgress"))) {
        running->raise();
        return;
    }
    auto *progress = new QProgressDialog(&main);
    progress->setObjectName(QStringLiteral("bankCheckProgress"));
    progress->setWindowTitle(QCoreApplication::translate("BankCheck", "检查题库"));
    progress->setLabelText(QCoreApplication::translate("BankCheck", "正在读取题库……"));
    progress->setCancelButtonText(QCoreApplication::translate("BankCheck", "取消"));
    progress->setRange(0, 0); // the number of questions is known only once read
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    auto state = std::make_shared<MenuCheckState>();
    QObject::connect(progress, &QProgressDialog::canceled, progress, [state, progress] {
        state->cancelled = true;
        progress->setLabelText(QCoreApplication::translate("BankCheck", "正在取消……"));
    });
    auto *tick = new QTimer(progress);
    QObject::connect(tick, &QTimer::timeout, progress, [state, progress] {
        if (const int n = state->questions; n > 0 && !state->cancelled)
            progress->setLabelText(
                QCoreApplication::translate("BankCheck", "已检查 %1 道题……").arg(n));
    });
    tick->start(100);
    contest.stage().present(progress, Stage::Role::Host);

    const QPointer<QProgressDialog> window(progress);
    const QPointer<MainScreen> screen(&main);
    // The global pool waits for its tasks when the program ends; a cancelled check skips
    // the costly part, so it ends soon.
    QThreadPool::globalInstance()->start([&contest, path, font, page, state, window, screen] {
        PageFit fits = pageFitAt(font, page);
        const BankCheck check =
            checkBankFile(path, [&](const QString &q, const QStringList &o, const QString &a) {
                ++state->questions;
                return state->cancelled || fits(q, o, a);
            });
        const QString report = state->cancelled ? QString() : bankCheckReport(check);
        QMetaObject::invokeMethod(
            qApp,
            [&contest, state, window, screen, report] {
                if (window)
                    window->deleteLater();
                if (!state->cancelled && screen)
                    showReport(contest, *screen, report);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

PageFit pageFitAt(const QFont &font, QSize page)
{
    const QSize label(int(page.width() * 0.9), int(page.height() * 0.9));
    // One rule for the whole bank: it learns the characters' widths once.
    auto rule = std::make_shared<PageFitRule>(font, label);
    const QString labelFormat = answerLabelFormat();
    return [rule, labelFormat](const QString &question, const QStringList &options,
                               const QString &answer) {
        QString text = questionPageText(question, options);
        text += answerLine(answer, labelFormat);
        return rule->fits(text);
    };
}

int runBankCheckCommand(Contest &contest, const QString &file, bool json)
{
    // The question font from the settings alone: the settings screen (its pictures, its
    // fields) is not needed to check a bank.
    const BankCheck check =
        checkBankFile(file, pageFitAt(questionFont(contest.show().settings()), kReferencePage));
    const QByteArray out = json ? bankCheckJson(check) : bankCheckReport(check).toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    if (!check.readable)
        return 2;
    return check.errorCount() > 0 ? 1 : 0;
}

bool writeAnswerSheet(const QuestionTable &table, const QString &title, const QString &pdf)
{
    QString html =
        QStringLiteral("<h2>") +
        htmlEscaped(QCoreApplication::translate("BankCheck", "%1 — 主持人答案单").arg(title)) +
        QStringLiteral("</h2><table cellspacing=0 cellpadding=4 border=1 width=100%><tr>"
                       "<th>%1</th><th>%2</th><th>%3</th></tr>")
            .arg(QCoreApplication::translate("BankCheck", "题号"),
                 QCoreApplication::translate("BankCheck", "题目与选项"),
                 QCoreApplication::translate("BankCheck", "答案"));
    const QString letters = QStringLiteral("ABCDE");
    int number = 0;
    for (int r = 0; r < table.rowCount(); ++r) {
        const QString question = table.cell(r, 6).trimmed();
        if (question.isEmpty())
            continue;
        ++number;
        QString body = htmlEscaped(question);
        for (int c = 0; c < 5; ++c) {
            const QString option = table.cell(r, c).trimmed();
            if (!option.isEmpty())
                body += QStringLiteral("<br>") + QCoreApplication::translate("BankCheck", "%1、%2")
                                                     .arg(QString(letters[c]), htmlEscaped(option));
        }
        // The board's tile number is the bank row (with the default range starting at 1).
        html += QStringLiteral("<tr><td align=center>") + QString::number(r + 1) +
                QStringLiteral("</td><td>") + body + QStringLiteral("</td><td><b>") +
                htmlEscaped(table.cell(r, 5).trimmed()) + QStringLiteral("</b></td></tr>");
    }
    html += QStringLiteral("</table><p>") +
            QCoreApplication::translate("BankCheck", "共 %1 题").arg(number) +
            QStringLiteral("</p>");

    return printHtmlToPdf(html, pdf, title, 15, 11);
}

int runAnswerSheetCommand(const QString &bankFile, const QString &pdf)
{
    const BankFileRead read = readBankFile(bankFile);
    if (!read.text || read.text->isEmpty() || read.unreadableWorkbook) {
        std::fprintf(stderr, "quizmara: %s cannot be read as a bank\n", qPrintable(bankFile));
        return 2;
    }
    const QuestionTable table = buildQuestionTable(*read.text);
    if (!writeAnswerSheet(table, bankTitle(QFileInfo(bankFile).fileName()), pdf)) {
        std::fprintf(stderr, "quizmara: cannot write %s\n", qPrintable(pdf));
        return 2;
    }
    return 0;
}

void installBankCheckCommands(Contest &contest, MainScreen &main)
{
    QMenu *menu = main.findChild<QMenu *>(QStringLiteral("wenpzi"));
    if (!menu)
        return;
    QAction *check = menu->addAction(QCoreApplication::translate("BankCheck", "检查题库"));
    check->setObjectName(QStringLiteral("jianchatiku"));
    QObject::connect(check, &QAction::triggered, &main, [&contest, &main] {
        SettingsScreen &settings = contest.settings();
        const QString path = settings.bankSourcePath();
        if (path.isEmpty()) {
            contest.prompter().message(&main,
                                       QCoreApplication::translate("BankCheck", "请先选择题库。"));
            return;
        }
        QSize page = main.size();
        if (page.isEmpty())
            page = kReferencePage;
        startMenuCheck(contest, main, path, settings.questionFont(), page);
    });
    QAction *sheet = menu->addAction(QCoreApplication::translate("BankCheck", "打印答案单"));
    sheet->setObjectName(QStringLiteral("daandan"));
    QObject::connect(sheet, &QAction::triggered, &main, [&contest, &main] {
        SettingsScreen &settings = contest.settings();
        const QString name = settings.currentBankName().trimmed();
        const QuestionTable &table = contest.show().bankTable();
        if (name.isEmpty() || table.isEmpty()) {
            contest.prompter().message(&main,
                                       QCoreApplication::translate("BankCheck", "请先选择题库。"));
            return;
        }
        // Beside the banks, where the host finds it; the bank list shows no PDF.
        QString pdf = contest.dir().path(QStringLiteral("文字题/") + bankTitle(name) +
                                         QStringLiteral("-答案单.pdf"));
        if (!writeAnswerSheet(table, bankTitle(name), pdf)) {
            pdf = QDir::temp().filePath(bankTitle(name) + QStringLiteral("-答案单.pdf"));
            if (!writeAnswerSheet(table, bankTitle(name), pdf)) {
                contest.prompter().message(
                    &main, QCoreApplication::translate("BankCheck", "答案单没有保存成功。"));
                return;
            }
        }
        contest.prompter().message(&main,
                                   QCoreApplication::translate("BankCheck", "答案单已保存到：%1")
                                       .arg(QDir::toNativeSeparators(pdf)));
        contest.shell().openDocument(pdf);
    });
}
