#pragma once

#include <QString>
#include <QStringList>

// The program's own folder and everything below it. Names are matched without
// regard to case, as they are on the Windows systems the data comes from: an
// existing entry is found whatever the case it is spelled in, a new one is created
// with the spelling given.
class InstallDir
{
public:
    explicit InstallDir(QString root);

    const QString &root() const { return m_root; }

    // Absolute path for a relative one such as "data/chang.txt" or "Image\\主背景图.jpg".
    // Every existing component is resolved case-insensitively; the rest keeps the spelling
    // given, so the result also names a file that is about to be written.
    QString path(const QString &relative) const;

    // Files (not folders) of a folder below the root whose names match one of the
    // ';'-separated wildcard patterns ("*.xls;*.txt"; empty or "*" for all files),
    // case-insensitively, sorted by name without regard to case. Names only; hidden
    // files are left out (see isHiddenListingName).
    QStringList listFiles(const QString &folder, const QString &patterns = QString()) const;

    bool exists(const QString &relative) const;

    // Deletes the temporaries of writes cut short by a kill, in every folder the program
    // writes into: the root, data, image, sound, 文字题 and the question folders.
    // Returns how many were deleted.
    int removeStaleWriteTemporaries() const;

private:
    QString m_root;
};

// Resolves one path case-insensitively, component by component (see InstallDir::path).
QString resolvePathCaseInsensitive(const QString &absolutePath);

// Does a file name match one of the ';'-separated wildcard patterns, ignoring case?
bool matchesPatterns(const QString &name, const QString &patterns);

// Names a listing leaves out: those starting with "." (hidden on Unix, and what macOS
// and LibreOffice leave beside copied or opened files, "._找不同.bmp",
// ".~lock.题目.docx#") and Office's lock files ("~$题目.docx"). None is a question, and
// Windows shows the dot files that Unix hides.
bool isHiddenListingName(const QString &name);

// Sorted folder listing with patterns, as InstallDir::listFiles, for an absolute folder.
QStringList listFilesIn(const QString &absoluteFolder, const QString &patterns = QString());
