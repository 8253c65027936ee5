// Qt implementation of the library's user-facing pieces, built as a module
// that the library loads on first use (see capi/ui_loader.cpp), so hosts that
// never show a window do not pay for loading Qt. The only file of the library
// that uses Qt; it makes a QApplication when the host has none.
#include <QAbstractTableModel>
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <cstdlib>

#include "capi/cell_text.h"
#include "capi/ui.h"
#include "model/workbook.h"

namespace tabulix::capi
{
namespace
{

QString qs(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Widgets need a QApplication. A host without one gets ours; without any
// display Qt would abort the process, so then nothing is shown at all.
bool ensureApplication()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app)
        return qobject_cast<QApplication *>(app) != nullptr;
#ifndef _WIN32
    auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v && *v;
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM"))
        return false;
#endif
    static int argc = 1;
    static char name[] = "tabulix";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives as long as the process
    return true;
}

// The active sheet, read on demand so a large sheet costs nothing until it
// is scrolled into view.
class SheetModel : public QAbstractTableModel
{
public:
    explicit SheetModel(const Workbook *wb, QObject *parent) : QAbstractTableModel(parent), wb_(wb)
    {
    }

    void refresh()
    {
        beginResetModel();
        const Sheet *sh = sheet();
        // An empty sheet still shows a grid, as a spreadsheet does.
        rows_ = sh ? std::max<int>(int(sh->rowCount), 30) : 0;
        cols_ = sh ? std::max<int>(int(sh->colCount), 10) : 0;
        endResetModel();
    }

    const Sheet *sheet() const
    {
        return wb_->activeSheet < wb_->sheets.size() ? &wb_->sheets[wb_->activeSheet] : nullptr;
    }

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : cols_;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const Sheet *sh = sheet();
        if (!sh || role != Qt::DisplayRole || index.row() >= int(kMaxRows) ||
            index.column() >= int(kMaxCols))
            return {};
        return qs(displayText(*wb_, *sh, uint32_t(index.column()), uint32_t(index.row())));
    }

private:
    const Workbook *wb_;
    int rows_ = 0, cols_ = 0;
};

} // namespace

struct UiWindow {
    QPointer<QWidget> form;
    SheetModel *model = nullptr;
    QTableView *view = nullptr;
};

namespace
{

bool qtMessageBox(std::string_view utf8)
{
    if (!ensureApplication())
        return false;
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), qs(utf8),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("tabulixMessage"));
    box.exec();
    return true;
}

UiWindow *qtShowWorkbook(UiWindow *existing, const Workbook *wb)
{
    if (!ensureApplication())
        return nullptr;
    UiWindow *w = existing;
    if (!w || !w->form) {
        if (!w)
            w = new UiWindow;
        auto *form = new QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        form->setObjectName(QStringLiteral("Form2"));
        form->setWindowTitle(QStringLiteral(u"读写excel文件结果"));
        form->setFixedSize(675, 384);
        QFont font(QStringLiteral(u"宋体"));
        font.setPixelSize(12);
        form->setFont(font);

        w->view = new QTableView(form);
        w->view->setObjectName(QStringLiteral("Sheet"));
        w->view->setGeometry(0, 0, 675, 345);
        w->view->horizontalHeader()->hide();
        w->view->verticalHeader()->hide();
        w->model = new SheetModel(wb, w->view);
        w->view->setModel(w->model);

        auto *button = new QPushButton(QStringLiteral(u"确定"), form);
        button->setObjectName(QStringLiteral("Button1"));
        button->hide();
        auto *label = new QLabel(form);
        label->setObjectName(QStringLiteral("Label1"));
        label->hide();
        auto *panel = new QFrame(form);
        panel->setObjectName(QStringLiteral("Panel1"));
        panel->setFrameShape(QFrame::Panel);
        panel->setGeometry(9, 384 - 21 - 9, 657, 21);
        w->form = form;
    }

    w->model->refresh();
    w->view->clearSpans();
    if (const Sheet *sh = w->model->sheet()) {
        for (const Merge &m : sh->merges)
            w->view->setSpan(m.r1, m.c1, m.r2 - m.r1 + 1, m.c2 - m.c1 + 1);
        // Sizes: 1/256 character to pixels at about 7 pixels a character, twips to pixels.
        int cols = w->model->columnCount({});
        for (int c = 0; c < cols; ++c)
            w->view->setColumnWidth(c, std::max(8, colWidth(*sh, uint32_t(c)) * 7 / 256));
        for (const RowInfo &r : sh->rowInfos)
            if (r.row < w->model->rowCount({}))
                w->view->setRowHeight(r.row, std::max(4, r.height / 15));
    }
    w->form->show();
    w->form->raise();
    return w;
}

void qtDestroyWindow(UiWindow *window)
{
    if (!window)
        return;
    // After the host's QApplication is gone (library unload at exit) widgets
    // can no longer be deleted safely; the process is ending anyway.
    if (QCoreApplication::instance() && window->form)
        delete window->form.data();
    delete window;
}

// "Text|*.txt;*.xls|All|*.*" -> {"Text (*.txt *.xls)", "All (*)"}.
QStringList qtNameFilters(const QString &filter)
{
    QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            p = p.trimmed();
            // On Windows *.* matches every file, also names without a dot.
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
            if (!p.isEmpty())
                patterns << p;
        }
        if (patterns.isEmpty())
            continue;
        out << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
    }
    return out;
}

bool qtFileDialog(const std::string &folder, const std::string &title, const std::string &filter,
                  const std::string &ext, bool open, std::string *chosen)
{
    chosen->clear();
    if (!ensureApplication())
        return false;
    QFileDialog dialog(nullptr, qs(title), qs(folder));
    dialog.setObjectName(QStringLiteral("MyOpenDialog"));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters = qtNameFilters(qs(filter));
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    QString suffix = qs(ext);
    while (suffix.startsWith(QLatin1Char('*')) || suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    // Saving asks before overwriting: QFileDialog does so unless told not to.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        *chosen = dialog.selectedFiles().first().toStdString();
    return true;
}

} // namespace
} // namespace tabulix::capi

extern "C" __attribute__((visibility("default"))) const tabulix::capi::UiTable *tabulix_ui_table()
{
    using namespace tabulix::capi;
    static const UiTable table = {kUiTableVersion, qtMessageBox, qtShowWorkbook, qtDestroyWindow,
                                  qtFileDialog};
    return &table;
}
