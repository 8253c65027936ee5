#include "common/seams_qt.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

static const QString kTitle = QStringLiteral("Quizmara");

namespace
{

// Closing a box raises and activates its parent window, which can leave the board above
// the question page it owns: the audience then sees a crossed-out tile and no question.
// Once the box is gone, the windows the parent owns go back on top of it, and the window
// that was active before gets the keyboard back.
class OwnedWindowsStayOnTop
{
public:
    explicit OwnedWindowsStayOnTop(QWidget *parent)
        : m_parent(parent ? parent->window() : nullptr), m_active(QApplication::activeWindow())
    {
    }
    ~OwnedWindowsStayOnTop()
    {
        if (!m_parent)
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != m_parent && w->isVisible() && w->parentWidget() &&
                w->parentWidget()->window() == m_parent)
                w->raise();
        }
        if (m_active && m_active->isVisible() && m_active != m_parent.data())
            m_active->activateWindow();
    }
    OwnedWindowsStayOnTop(const OwnedWindowsStayOnTop &) = delete;
    OwnedWindowsStayOnTop &operator=(const OwnedWindowsStayOnTop &) = delete;

private:
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_active;
};

} // namespace

QString windowsFilterToQt(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out.append(parts[i] + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')'));
    }
    if (out.isEmpty() && !filter.isEmpty())
        out.append(filter);
    return out.join(QStringLiteral(";;"));
}

void QtPrompter::message(QWidget *parent, const QString &text)
{
    QWidget *over = dialogParentFor(parent);
    const OwnedWindowsStayOnTop onTop(over);
    QMessageBox::information(over, kTitle, text, QMessageBox::Ok);
}

bool QtPrompter::question(QWidget *parent, const QString &text)
{
    // Every question the program asks is about to wipe or end something: Enter, or a
    // stray key on the presenter's keyboard, must not say yes.
    QWidget *over = dialogParentFor(parent);
    const OwnedWindowsStayOnTop onTop(over);
    return QMessageBox::question(over, kTitle, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

bool QtPrompter::questionOkDefault(QWidget *parent, const QString &text)
{
    QWidget *over = dialogParentFor(parent);
    const OwnedWindowsStayOnTop onTop(over);
    return QMessageBox::question(over, kTitle, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

QString QtPrompter::openFile(QWidget *parent, const QString &title, const QString &folder,
                             const QString &filter)
{
    return QFileDialog::getOpenFileName(dialogParentFor(parent), title, folder,
                                        windowsFilterToQt(filter));
}

namespace
{

// Qt's font page (face, style, size, underline, strike-out) with a colour choice beside
// it, which Qt's own font dialog does not offer.
class FontChoiceDialog : public QDialog
{
public:
    FontChoiceDialog(const Prompter::FontChoice &initial, bool withColour, QWidget *parent)
        : QDialog(parent), m_color(initial.color)
    {
        setObjectName(QStringLiteral("fontChoiceDialog"));
        setWindowTitle(QCoreApplication::translate("FontChoiceDialog", "字体"));
        // The settings name Windows faces (宋体) that reach a real face through a
        // substitution; the dialog lists real faces, so it is pre-set to the face in use
        // (bold and italic included), and gives the saved name back when the host keeps it.
        m_originalFamily = initial.font.family();
        QFont shown = initial.font;
        const QFontInfo real(initial.font);
        m_shownFamily = real.family();
        shown.setFamily(m_shownFamily);
        // The face's own style name ("Bold"): the dialog would otherwise look for the
        // translated one ("粗体") among the face's styles and fall back to the first.
        shown.setStyleName(real.styleName());
        m_fonts = new QFontDialog(shown, this);
        m_fonts->setObjectName(QStringLiteral("fontPage"));
        m_fonts->setWindowFlags(Qt::Widget);
        m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_fonts);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        if (withColour) {
            m_colorButton =
                new QPushButton(QCoreApplication::translate("FontChoiceDialog", "颜色..."), this);
            m_colorButton->setObjectName(QStringLiteral("fontColorButton"));
            buttons->addButton(m_colorButton, QDialogButtonBox::ActionRole);
            connect(m_colorButton, &QPushButton::clicked, this, [this] {
                const QColor c = QColorDialog::getColor(
                    m_color, this, QCoreApplication::translate("FontChoiceDialog", "颜色"));
                if (c.isValid())
                    setColor(c);
            });
            setColor(m_color.isValid() ? m_color : QColor(Qt::black));
        }
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    QFont font() const
    {
        QFont f = m_fonts->currentFont();
        if (f.family() == m_shownFamily)
            f.setFamily(m_originalFamily);
        f.setStyleName(QString()); // bold and italic say it from here on
        return f;
    }
    QColor color() const { return m_color; }

private:
    void setColor(const QColor &c)
    {
        m_color = c;
        QPixmap swatch(20, 14);
        swatch.fill(c);
        m_colorButton->setIcon(QIcon(swatch));
    }

    QFontDialog *m_fonts = nullptr;
    QString m_originalFamily, m_shownFamily;
    QPushButton *m_colorButton = nullptr;
    QColor m_color;
};

} // namespace

std::optional<Prompter::FontChoice> QtPrompter::chooseFont(QWidget *parent,
                                                           const FontChoice &initial,
                                                           bool withEffects, bool withSize)
{
    Q_UNUSED(withSize); // Qt's page always offers the size; callers ignore it when unwanted.
    FontChoiceDialog dialog(initial, withEffects, dialogParentFor(parent));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return FontChoice{dialog.font(), withEffects ? dialog.color() : initial.color};
}

double TimeSeededRandom::next()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine);
}

void TimeSeededRandom::reseed()
{
    m_engine.seed(static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()));
}

bool DesktopShell::openDocument(const QString &path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
#ifdef Q_OS_WIN
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
#else
    // The desktop's opener falls back to a browser or silently does nothing when no
    // program is associated, so the association is asked first, in the background: the
    // answer can take seconds on a desktop without a session.
    auto open = [this, file] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)) && noProgram)
            noProgram(file);
    };
    auto *query = new QProcess;
    auto *guard = new QTimer(query);
    guard->setSingleShot(true);
    QObject::connect(guard, &QTimer::timeout, query, [query] { query->kill(); });
    QObject::connect(query, &QProcess::finished, query,
                     [this, query, file, open](int code, QProcess::ExitStatus status) {
                         query->deleteLater();
                         if (status != QProcess::NormalExit) {
                             open(); // no answer in time: the opener decides
                             return;
                         }
                         if (code == 0 && query->readAllStandardOutput().trimmed().isEmpty()) {
                             if (noProgram)
                                 noProgram(file);
                             return;
                         }
                         open();
                     });
    QObject::connect(query, &QProcess::errorOccurred, query,
                     [query, open](QProcess::ProcessError e) {
                         if (e != QProcess::FailedToStart)
                             return;
                         query->deleteLater();
                         open(); // no xdg-mime: the opener decides
                     });
    const QString type = QMimeDatabase().mimeTypeForFile(file).name();
    query->start(QStringLiteral("xdg-mime"),
                 {QStringLiteral("query"), QStringLiteral("default"), type});
    guard->start(5000);
    return true;
#endif
}

bool DesktopShell::openFolder(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool DesktopShell::openUrl(const QString &url) { return QDesktopServices::openUrl(QUrl(url)); }

QtWavePlayer::QtWavePlayer() = default;
QtWavePlayer::~QtWavePlayer() = default;

void QtWavePlayer::play(const QString &path, bool looped)
{
    // A fresh effect per cue: stopping the old one and loading a new source on the same
    // instance can let the tail of the old sound through.
    stop();
    if (!QFileInfo::exists(path))
        return;
    m_effect = std::make_unique<QSoundEffect>();
    m_effect->setSource(QUrl::fromLocalFile(path));
    m_effect->setLoopCount(looped ? QSoundEffect::Infinite : 1);
    m_effect->play();
}

void QtWavePlayer::stop()
{
    if (m_effect) {
        m_effect->stop();
        m_effect.reset();
    }
}
