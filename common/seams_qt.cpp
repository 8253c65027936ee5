#include "common/seams_qt.h"

#include <QDateTime>
#include <QDir>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QSoundEffect>
#include <QUrl>

static const QString kTitle = QStringLiteral("Quizmara");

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
    QMessageBox::information(parent, kTitle, text, QMessageBox::Ok);
}

bool QtPrompter::question(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, kTitle, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

QString QtPrompter::openFile(QWidget *parent, const QString &title, const QString &folder,
                             const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, windowsFilterToQt(filter));
}

std::optional<Prompter::FontChoice> QtPrompter::chooseFont(QWidget *parent,
                                                           const FontChoice &initial,
                                                           bool withEffects, bool withSize)
{
    Q_UNUSED(withSize); // Qt's dialog always offers the size; callers ignore it when unwanted.
    QFontDialog dialog(initial.font, parent);
    if (!withEffects)
        dialog.setOption(QFontDialog::NoButtons, false);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return FontChoice{dialog.selectedFont(), initial.color};
}

double TimeSeededRandom::next()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine);
}

void TimeSeededRandom::reseed()
{
    m_engine.seed(static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()));
}

#ifndef Q_OS_WIN
// Whether the desktop names a program for the file's type. When it cannot be asked, the
// desktop's own opener is left to decide.
static bool hasAssociatedProgram(const QString &file)
{
    const QString type = QMimeDatabase().mimeTypeForFile(file).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!query.waitForStarted(2000))
        return true;
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}
#endif

// The system's choice of program: the host picks one and it gets the file as its one
// argument (never through a command line).
static bool offerProgramChoice(const QString &file)
{
#ifdef Q_OS_WIN
    return QProcess::startDetached(QStringLiteral("rundll32.exe"),
                                   {QStringLiteral("shell32.dll,OpenAs_RunDLL"),
                                    QDir::toNativeSeparators(file)});
#else
    const QString program = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("打开方式") + QStringLiteral(" - ") + QFileInfo(file).fileName(),
        QStringLiteral("/usr/bin"));
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, {file});
#endif
}

bool DesktopShell::openDocument(const QString &path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
#ifndef Q_OS_WIN
    if (!hasAssociatedProgram(file))
        return offerProgramChoice(file);
#endif
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        return true;
    return offerProgramChoice(file);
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
