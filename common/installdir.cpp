#include "common/installdir.h"

#include "common/textfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>

InstallDir::InstallDir(QString root) : m_root(QDir::cleanPath(QDir(root).absolutePath())) {}

static QString normalizeSeparators(QString relative)
{
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return relative;
}

QString resolvePathCaseInsensitive(const QString &absolutePath)
{
    const QString clean = QDir::cleanPath(absolutePath);
    if (QFileInfo::exists(clean))
        return clean;
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString current = parts.value(0); // "" for a leading '/', or a drive on Windows
    bool existing = true;
    for (int i = 1; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.isEmpty())
            continue;
        QString next = current + QLatin1Char('/') + part;
        if (existing && !QFileInfo::exists(next)) {
            const QDir dir(current.isEmpty() ? QStringLiteral("/") : current);
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot);
            const auto it = std::find_if(entries.begin(), entries.end(), [&](const QString &e) {
                return e.compare(part, Qt::CaseInsensitive) == 0;
            });
            if (it != entries.end())
                next = current + QLatin1Char('/') + *it;
            else
                existing = false;
        }
        current = next;
    }
    return current.isEmpty() ? QStringLiteral("/") : current;
}

QString InstallDir::path(const QString &relative) const
{
    const QString rel = normalizeSeparators(relative);
    if (rel.isEmpty())
        return m_root;
    return resolvePathCaseInsensitive(m_root + QLatin1Char('/') + rel);
}

bool InstallDir::exists(const QString &relative) const
{
    return QFileInfo::exists(path(relative));
}

static QList<QRegularExpression> compilePatterns(const QString &patterns)
{
    QList<QRegularExpression> out;
    for (QString p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p.isEmpty())
            continue;
        // "*.*" means every file on Windows, names without a dot included.
        if (p == QLatin1String("*.*"))
            p = QStringLiteral("*");
        out.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                          p, QRegularExpression::UnanchoredWildcardConversion),
                                      QRegularExpression::CaseInsensitiveOption));
    }
    return out;
}

static bool matchesCompiled(const QString &name, const QList<QRegularExpression> &res)
{
    if (res.isEmpty())
        return true;
    for (const auto &re : res) {
        const auto m = re.match(name);
        if (m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == name.size())
            return true;
    }
    return false;
}

bool matchesPatterns(const QString &name, const QString &patterns)
{
    return matchesCompiled(name, compilePatterns(patterns));
}

bool isHiddenListingName(const QString &name)
{
    return name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1String("~$"));
}

QStringList listFilesIn(const QString &absoluteFolder, const QString &patterns)
{
    const QDir dir(resolvePathCaseInsensitive(absoluteFolder));
    if (!dir.exists())
        return {};
    const auto res = compilePatterns(patterns);
    QStringList out;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isHiddenListingName(name) && matchesCompiled(name, res))
            out.append(name);
    }
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

QStringList InstallDir::listFiles(const QString &folder, const QString &patterns) const
{
    return listFilesIn(path(folder), patterns);
}

int InstallDir::removeStaleWriteTemporaries() const
{
    int removed = ::removeStaleWriteTemporaries(m_root);
    for (const char16_t *folder :
         {u"data", u"image", u"sound", u"文字题", u"图片题", u"音视频题", u"自定义题"}) {
        const QString p = path(QString::fromUtf16(folder));
        if (QFileInfo(p).isDir())
            removed += ::removeStaleWriteTemporaries(p);
    }
    return removed;
}

QStringList installFolderNames()
{
    return {QStringLiteral("data"),    QStringLiteral("image"),  QStringLiteral("sound"),
            QStringLiteral("文字题"),  QStringLiteral("图片题"), QStringLiteral("音视频题"),
            QStringLiteral("自定义题")};
}

InstallFolderChoice chooseInstallFolder(const InstallFolderPlaces &places)
{
    if (!places.homeOption.isEmpty())
        return {places.homeOption, false};
    if (!places.homeEnvironment.isEmpty())
        return {places.homeEnvironment, false};
    if (places.programFolderWritable || places.userFolder.isEmpty())
        return {places.programFolder, false};
    return {places.userFolder, true};
}

bool programFolderWritable(const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
#ifdef Q_OS_WIN
    // Installed below Program Files, the host's folder is the per-user one, as under /usr
    // on Linux, even where an administrator (or Wine) could write there.
    for (const char *var : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        const QString top = QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable(var)));
        if (!top.isEmpty() && (clean.compare(top, Qt::CaseInsensitive) == 0 ||
                               clean.startsWith(top + QLatin1Char('/'), Qt::CaseInsensitive)))
            return false;
    }
    // Without an NTFS permission lookup a folder reads as writable: try it.
    QTemporaryFile probe(clean + QStringLiteral("/.quizmara-probe-XXXXXX"));
    return probe.open();
#else
    if (clean == QLatin1String("/usr") || clean.startsWith(QLatin1String("/usr/")))
        return false;
    return QFileInfo(clean).isWritable();
#endif
}

QString sharedDataFolder(const QString &programFolder)
{
    const QDir program(programFolder);
#ifdef Q_OS_WIN
    // The Windows installer puts what a new user folder starts with in share\.
    const QString beside = program.absoluteFilePath(QStringLiteral("share"));
    return QFileInfo(beside).isDir() ? beside : QString();
#endif
    if (program.dirName() != QLatin1String("quizmara"))
        return {};
    // <prefix>/lib/quizmara, or <prefix>/lib/<multiarch triplet>/quizmara as on Debian.
    for (const char *up : {"../../share/quizmara", "../../../share/quizmara"}) {
        const QString shared = QDir::cleanPath(program.absoluteFilePath(QString::fromLatin1(up)));
        if (QFileInfo(shared).isDir())
            return shared;
    }
    return {};
}

QStringList copyMissingFiles(const QString &from, const QString &to, QStringList *failed)
{
    QStringList copied;
    const QDir source(from);
    if (!source.exists())
        return copied;
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList relatives;
    while (it.hasNext())
        relatives.append(source.relativeFilePath(it.next()));
    relatives.sort();
    for (const QString &rel : relatives) {
        const QString target = resolvePathCaseInsensitive(to + QLatin1Char('/') + rel);
        if (QFileInfo::exists(target))
            continue;
        if (QDir().mkpath(QFileInfo(target).absolutePath()) &&
            QFile::copy(source.filePath(rel), target)) {
            // Copies of read-only shipped files must stay the host's to change.
            QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
            copied.append(rel);
        } else if (failed) {
            failed->append(rel);
        }
    }
    return copied;
}

QStringList layOutUserFolder(const QString &root, const QString &sharedData)
{
    if (QFileInfo::exists(root))
        return {};
    QStringList problems;
    const QString building = QDir::cleanPath(root) + QStringLiteral(".new");
    QDir(building).removeRecursively(); // left by a start cut short
    for (const QString &sub : installFolderNames()) {
        if (!QDir().mkpath(building + QLatin1Char('/') + sub))
            problems.append(QStringLiteral("cannot create folder ") + building + QLatin1Char('/') +
                            sub);
    }
    if (!sharedData.isEmpty()) {
        QStringList failed;
        for (const QString &sub : {QStringLiteral("image"), QStringLiteral("sound")})
            copyMissingFiles(sharedData + QLatin1Char('/') + sub, building + QLatin1Char('/') + sub,
                             &failed);
        for (const QString &f : failed)
            problems.append(QStringLiteral("cannot copy ") + f);
    }
    if (problems.isEmpty() && !QDir().rename(building, root))
        problems.append(QStringLiteral("cannot rename ") + building + QStringLiteral(" to ") +
                        root);
    if (!problems.isEmpty())
        QDir(building).removeRecursively();
    return problems;
}
