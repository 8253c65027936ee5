// The interface in English: a scripted walk through every menu item, screen and dialog of a
// show, with the English catalogue installed, finds no Chinese text left but the names of
// the folders on disk (which do not change) and the language item itself.
#include "app/mainscreen.h"
#include "app/reportfile.h"
#include "app/showjournal.h"
#include "app/textboard.h"
#include "common/language.h"
#include "common/textfile.h"
#include "page/questionpage.h"
#include "show/journal.h"
#include "show/report.h"
#include "show/show.h"
#include "tests/support/fakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

namespace
{

// What stays Chinese in English: the folders and files on disk (an answer sheet is
// "<bank>-答案单.pdf") and the item that switches language.
QString withoutAllowed(QString text)
{
    for (const char16_t *keep :
         {u"English / 中文", u"文字题", u"图片题", u"音视频题", u"自定义题", u"-答案单.pdf"})
        text.remove(QString::fromUtf16(keep));
    return text;
}

bool hasChinese(const QString &text)
{
    static const QRegularExpression cjk(
        QStringLiteral("[\\x{3400}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff01}-\\x{ff5e}]"));
    return withoutAllowed(text).contains(cjk);
}

// Every text a person can read in the widget and below it, "where: text".
void collect(QWidget *w, const QString &where, QStringList &out)
{
    auto add = [&](const QObject *o, const QString &text) {
        if (!text.isEmpty())
            out.append(where + QLatin1Char('/') + o->metaObject()->className() + QLatin1Char('#') +
                       o->objectName() + QStringLiteral(": ") + text);
    };
    QList<QWidget *> all = w->findChildren<QWidget *>();
    all.prepend(w);
    for (QWidget *c : all) {
        if (!c->isVisibleTo(w) && c != w)
            continue;
        add(c, c->windowTitle());
        add(c, c->toolTip());
        if (auto *l = qobject_cast<QLabel *>(c))
            add(c, l->text());
        if (auto *b = qobject_cast<QAbstractButton *>(c))
            add(c, b->text());
        if (auto *g = qobject_cast<QGroupBox *>(c))
            add(c, g->title());
        if (auto *e = qobject_cast<QLineEdit *>(c))
            add(c, e->placeholderText());
        if (auto *t = qobject_cast<QTextEdit *>(c))
            add(c, t->toPlainText());
        if (auto *t = qobject_cast<QPlainTextEdit *>(c))
            add(c, t->toPlainText());
        if (auto *cb = qobject_cast<QComboBox *>(c))
            for (int i = 0; i < cb->count(); ++i)
                add(c, cb->itemText(i));
        if (auto *tabs = qobject_cast<QTabWidget *>(c))
            for (int i = 0; i < tabs->count(); ++i)
                add(c, tabs->tabText(i));
        if (auto *list = qobject_cast<QListView *>(c))
            for (int i = 0; i < list->model()->rowCount(); ++i)
                add(c, list->model()->index(i, 0).data().toString());
        for (QAction *a : c->actions())
            add(a, a->text());
    }
}

void collectMenu(const QMenu *menu, QStringList &out)
{
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        out.append(QStringLiteral("menu#") + a->objectName() + QStringLiteral(": ") + a->text());
        if (a->menu())
            collectMenu(a->menu(), out);
    }
}

// An English bank and an English picture question: whatever Chinese shows is the program's.
QString englishBank()
{
    QString text;
    const char *rows[][7] = {
        {"Paris", "Rome", "Madrid", "Berlin", "", "A", "What is the capital of France?"},
        {"3", "4", "5", "6", "", "B", "How many seasons are there?"},
        {"", "", "", "", "", "Water", "What is H2O?"},
    };
    for (const auto &row : rows) {
        QStringList fields;
        for (const char *f : row)
            fields.append(QString::fromLatin1(f));
        text += fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    return text;
}

class EnglishWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As the program starts in English: no other catalogue (Qt's Chinese dialogs, which
        // other tests of this run may have installed).
        for (QTranslator *t : qApp->findChildren<QTranslator *>())
            QCoreApplication::removeTranslator(t);
        ASSERT_TRUE(installLanguage(Language::English));
    }
    void TearDown() override { removeLanguage(); }
};

} // namespace

TEST_F(EnglishWalk, EveryMenuScreenAndMessageOfAShowIsEnglish)
{
    TestInstall install;
    install.writeFile(QStringLiteral("文字题/quiz.txt"), encodeLegacyText(englishBank()));
    QImage flag(64, 48, QImage::Format_RGB32);
    flag.fill(Qt::red);
    flag.save(install.path(QStringLiteral("图片题/flag.bmp")));
    Contest &contest = install.contest();
    ShowJournal journal(contest);
    journal.start();
    MainScreen &main = contest.mainScreen();
    main.resize(1280, 800);
    main.show();
    main.startupTick();
    QApplication::processEvents();

    QStringList texts;
    // Modal dialogs are read and closed as they come up, so the walk never stops on one.
    QTimer modalWatch;
    modalWatch.setInterval(20);
    QObject::connect(&modalWatch, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            collect(modal, QStringLiteral("modal"), texts);
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            else
                modal->close();
        }
    });
    modalWatch.start();

    auto look = [&](const QString &step) {
        QApplication::processEvents();
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                collect(top, step, texts);
    };
    auto closeOthers = [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != &main && !qobject_cast<QMenu *>(top))
                top->close();
        QApplication::processEvents();
    };

    for (QAction *top : main.menuBar()->actions())
        collectMenu(top->menu(), texts);
    look(QStringLiteral("start"));
    // An "&" in an English caption is shown as such, not as the underline of a shortcut
    // ("Audio _video questions").
    std::function<void(QMenu *)> noMarks = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->menu())
                noMarks(a->menu());
            if (a->objectName() == QLatin1String("wuke")) // bank files, named by the host
                continue;
            EXPECT_FALSE(QString(a->text()).remove(QStringLiteral("&&")).contains(u'&'))
                << a->text().toStdString();
        }
    };
    int ampersands = 0;
    for (QAction *top : main.menuBar()->actions()) {
        noMarks(top->menu());
        for (QAction *a : top->menu()->findChildren<QAction *>())
            ampersands += a->text().contains(QStringLiteral("&&"));
    }
    EXPECT_GT(ampersands, 0) << "no English caption with an & to check";

    // The board and a question page with its buzz-in, answer and countdown.
    ASSERT_TRUE(TextBoard::of(contest).pickBank(QStringLiteral("quiz.txt")));
    look(QStringLiteral("board"));
    main.textTiles().at(1)->click();
    QApplication::processEvents();
    QuestionPage *page = nullptr;
    for (QuestionPage *p : main.findChildren<QuestionPage *>())
        if (p->isVisible())
            page = p;
    ASSERT_NE(page, nullptr);
    look(QStringLiteral("page"));
    page->buzzButton()->click();
    install.clock.t += 5;
    QApplication::processEvents();
    QTest::keyClick(page, Qt::Key_F3);
    look(QStringLiteral("page buzzed"));
    page->answerButton()->click();
    page->countdownButton()->click();
    look(QStringLiteral("page answered"));
    page->closeButton()->click();
    look(QStringLiteral("page closed"));

    // Every menu item, in menu order; the close item last.
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            if (a->objectName() == QLatin1String("gusb"))
                continue;
            a->trigger();
            look(QStringLiteral("after ") + a->objectName());
            // A checkable item (the host's console) is seen on, then turned off again.
            if (a->isCheckable() && a->isChecked()) {
                a->trigger();
                look(QStringLiteral("after ") + a->objectName() + QStringLiteral(" off"));
            }
            closeOthers();
        }
    };
    for (QAction *top : main.menuBar()->actions())
        walk(top->menu());
    main.findChild<QAction *>(QStringLiteral("gusb"))->trigger();
    look(QStringLiteral("closing"));
    modalWatch.stop();

    for (const QString &m : install.prompter.messages)
        texts.append(QStringLiteral("message: ") + m);
    for (const QString &q : install.prompter.questions)
        texts.append(QStringLiteral("question: ") + q);
    for (const QString &f : install.prompter.fileFilters)
        texts.append(QStringLiteral("file filter: ") + f);

    // The contest report of what was played.
    QString error;
    const std::vector<Journal::Event> events = Journal::readEvents(
        journalFile(install.root()), contest.show().journal()->showId(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString html = reportHtml(buildShowReports(events, install.root()));
    texts.append(QStringLiteral("report: ") +
                 QString(html).remove(QRegularExpression(QStringLiteral("<[^>]*>"))));

    // The walk saw a good part of the program (not a blank window).
    EXPECT_GT(texts.size(), 150);
    EXPECT_GT(install.prompter.messages.size() + install.prompter.questions.size(), 5);

    // Each text once, with the first place it was seen.
    QStringList chinese;
    QSet<QString> seen;
    for (const QString &t : texts) {
        const QString text = t.mid(t.indexOf(QStringLiteral(": ")) + 2);
        if (hasChinese(text) && !seen.contains(text)) {
            seen.insert(text);
            chinese.append(t);
        }
    }
    EXPECT_TRUE(chinese.isEmpty()) << chinese.size() << " texts with Chinese left:\n"
                                   << chinese.join(QLatin1Char('\n')).toStdString();
}

TEST(LanguageMenu, KeepsTheOtherLanguageForTheNextStartAndBackOnASecondChoice)
{
    TestInstall install;
    MainScreen &main = install.contest().mainScreen();
    QAction *item = main.findChild<QAction *>(QStringLiteral("yingwenzhongwen"));
    ASSERT_NE(item, nullptr);
    const struct {
        const char *file;
        const char16_t *message;
    } steps[] = {
        {"en\n", u"下次启动时界面将使用英文（English）。"},
        {"zh\n", u"下次启动时界面将使用中文。"},
        {"en\n", u"下次启动时界面将使用英文（English）。"},
    };
    for (const auto &step : steps) {
        item->trigger();
        EXPECT_EQ(install.readFile(QStringLiteral("data/language.txt")), QByteArray(step.file));
        ASSERT_FALSE(install.prompter.messages.isEmpty());
        EXPECT_EQ(install.prompter.messages.takeLast(), QString::fromUtf16(step.message));
    }
    // The screens keep their language until the restart.
    EXPECT_EQ(currentLanguage(), Language::Chinese);
    EXPECT_EQ(item->text(), QStringLiteral("English / 中文"));

    // A folder that cannot be written: the host is told, nothing is claimed.
    QFile::remove(install.path(QStringLiteral("data/language.txt")));
    QDir(install.path(QStringLiteral("data"))).removeRecursively();
    install.writeFile(QStringLiteral("data"), "a file where the folder should be");
    item->trigger();
    ASSERT_FALSE(install.prompter.messages.isEmpty());
    EXPECT_TRUE(install.prompter.messages.last().startsWith(QStringLiteral("无法保存语言设置")))
        << install.prompter.messages.last().toStdString();
}
