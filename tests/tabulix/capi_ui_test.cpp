// The library's windows: load messages as a box or on standard error, the
// workbook window and the file dialog. Runs on the offscreen platform; boxes
// and dialogs are answered by a timer in the same event loop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>

#include <fstream>
#include <functional>

#include "capi_support.h"

using capitest::gb;
using capitest::u8;

namespace
{

QApplication &app()
{
    static int argc = 1;
    static char name[] = "test_tabulix_capi";
    static char *argv[] = {name, nullptr};
    static QApplication *a = qobject_cast<QApplication *>(QCoreApplication::instance())
                                 ? qobject_cast<QApplication *>(QCoreApplication::instance())
                                 : new QApplication(argc, argv);
    return *a;
}

// Acts on each modal window as it appears, one step per window; the timer
// ticks inside the modal loop that the library runs.
class ModalScript
{
public:
    using Step = std::function<void(QWidget *)>;
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            // A handled window is marked: the next box may reuse its address.
            if (!w || w->property("scripted").toBool() || next_ >= steps_.size())
                return;
            w->setProperty("scripted", true);
            steps_[next_++](w);
        });
        timer_.start(5);
    }
    size_t done() const { return next_; }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    QTimer timer_;
};

class CapiUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        ASSERT_EQ(CreateObject(), 1);
    }
    void TearDown() override
    {
        unsetenv("TABULIX_MESSAGES");
        FreeObject();
    }
};

TEST_F(CapiUi, LoadMessagesShowAModalBoxWhenAsked)
{
    setenv("TABULIX_MESSAGES", "box", 1);
    QStringList shown;
    ModalScript script({[&](QWidget *w) {
                            auto *box = qobject_cast<QMessageBox *>(w);
                            ASSERT_NE(box, nullptr);
                            shown << box->text();
                            box->accept();
                        },
                        [&](QWidget *w) {
                            auto *box = qobject_cast<QMessageBox *>(w);
                            ASSERT_NE(box, nullptr);
                            shown << box->text();
                            box->accept();
                        }});
    std::string missing = (capitest::scratchDir("ui") / "缺少.xls").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadFromExcel(gb(missing).c_str()), 1);
    EXPECT_EQ(LoadFromExcel(capitest::badFixture("text-renamed.xls").c_str()), 1);
    // (The offscreen platform prints notes of its own there.)
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Invalid"), std::string::npos);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QString::fromStdString("Invalid file " + missing + " name"));
    EXPECT_EQ(shown[1], QStringLiteral("Invalid stream format"));
    EXPECT_EQ(GetSheetCount(), 1); // nothing loaded, the new sheet stays
}

TEST_F(CapiUi, OffscreenRunsReportOnStandardErrorWithoutABox)
{
    unsetenv("TABULIX_MESSAGES"); // QT_QPA_PLATFORM=offscreen alone decides
    ASSERT_STREQ(getenv("QT_QPA_PLATFORM"), "offscreen");
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadFromExcel(capitest::badFixture("text-renamed.xls").c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tabulix: Invalid stream format\n");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(CapiUi, ShowObjectShowsTheActiveSheetInItsWindow)
{
    ASSERT_EQ(LoadFromExcel(capitest::fixture("bank-zh.xls").c_str()), 1);
    SetActiveSheetIndex(0);
    ASSERT_EQ(showObject(), 1);
    QWidget *form = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral(u"读写excel文件结果") && w->isVisible())
            form = w;
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->size(), QSize(675, 384));
    auto *view = form->findChild<QTableView *>(QStringLiteral("Sheet"));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel *model = view->model();
    EXPECT_GE(model->rowCount(), 31);
    EXPECT_EQ(model->index(0, 6).data().toString(), QStringLiteral(u"题目"));
    EXPECT_EQ(model->index(1, 0).data().toString(),
              QString::fromStdString(u8(GetCellDisplayText(0, 1))));
    // Showing again reuses the window; FreeObject closes it.
    ASSERT_EQ(showObject(), 1);
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral(u"读写excel文件结果"))
            ++windows;
    EXPECT_EQ(windows, 1);
    FreeObject();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_NE(w->windowTitle(), QStringLiteral(u"读写excel文件结果"));
}

TEST_F(CapiUi, OpenDialogTurnsWindowsFiltersIntoQtFiltersAndCancelGivesEmptyText)
{
    auto dir = capitest::scratchDir("dialog");
    QStringList filters, title;
    QString suffix, folder;
    ModalScript script({[&](QWidget *w) {
        auto *d = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(d, nullptr);
        filters = d->nameFilters();
        title << d->windowTitle();
        suffix = d->defaultSuffix();
        folder = d->directory().absolutePath();
        d->reject();
    }});
    const char *r = MyOpenDialog(gb(dir.string()).c_str(), gb("打开题库").c_str(),
                                 gb("题库文件|*.xls;*.txt|所有文件|*.*").c_str(), "xls", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "");
    EXPECT_EQ(filters, (QStringList{QStringLiteral(u"题库文件 (*.xls *.txt)"),
                                    QStringLiteral(u"所有文件 (*)")}));
    EXPECT_EQ(title, QStringList{QStringLiteral(u"打开题库")});
    EXPECT_EQ(suffix, QStringLiteral("xls"));
    EXPECT_EQ(folder, QString::fromStdString(dir.string()));
}

TEST_F(CapiUi, DialogWorksWithoutAnObjectAndReturnsTheChosenPath)
{
    FreeObject();
    auto dir = capitest::scratchDir("dialog-pick");
    auto file = dir / "题库.xls";
    std::ofstream(file) << "x";
    ModalScript script({[&](QWidget *w) {
        auto *d = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(d, nullptr);
        d->selectFile(QString::fromStdString(file.string()));
        static_cast<QDialog *>(d)->accept();
    }});
    const char *r = MyOpenDialog(gb(dir.string()).c_str(), "", "", "", 1);
    EXPECT_EQ(u8(r), file.string());
}

TEST_F(CapiUi, SaveDialogAsksBeforeOverwriting)
{
    auto dir = capitest::scratchDir("dialog-save");
    auto file = dir / "old.xls";
    std::ofstream(file) << "x";
    QString question;
    ModalScript script({[&](QWidget *w) {
                            auto *d = qobject_cast<QFileDialog *>(w);
                            ASSERT_NE(d, nullptr);
                            EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
                            d->selectFile(QString::fromStdString(file.string()));
                            QTimer::singleShot(0, d, [d] { static_cast<QDialog *>(d)->accept(); });
                        },
                        [&](QWidget *w) {
                            auto *box = qobject_cast<QMessageBox *>(w);
                            ASSERT_NE(box, nullptr);
                            question = box->text();
                            box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click()
                                                          : box->accept();
                        }});
    const char *r = MyOpenDialog(gb(dir.string()).c_str(), "", "Excel|*.xls", "xls", 0);
    EXPECT_FALSE(question.isEmpty());
    EXPECT_EQ(u8(r), file.string());
}

} // namespace
