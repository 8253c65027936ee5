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

// The folders every install folder has.
QStringList installFolderNames();

// Where the install folder is found, in order: --home, QUIZMARA_HOME, the program's own
// folder when the program may write there, else the user's data folder.
struct InstallFolderPlaces {
    QString homeOption;
    QString homeEnvironment;
    QString programFolder;
    bool programFolderWritable = false;
    QString userFolder;
};
struct InstallFolderChoice {
    QString root;
    // The user's data folder was chosen: it is laid out on its first start.
    bool userFolder = false;
};
InstallFolderChoice chooseInstallFolder(const InstallFolderPlaces &places);

// May the program keep its data in its own folder? Only when the folder is writable and
// is not a system install (below /usr), where not even a copy started by root writes.
bool programFolderWritable(const QString &folder);

// The read-only data an installed program ships: <prefix>/share/quizmara for a program in
// <prefix>/lib/quizmara or <prefix>/lib/<triplet>/quizmara, holding image/, sound/ and the
// sample questions in demo/; on Windows share\ beside the program (the installer's layout).
// Empty when the program is not installed that way.
QString sharedDataFolder(const QString &programFolder);

// Copies every file below `from` to the same place below `to` unless a file of that name
// (in any case) is already there, creating folders as needed. Returns the relative paths
// copied; the ones that could not be copied go to `failed`.
QStringList copyMissingFiles(const QString &from, const QString &to, QStringList *failed);

// Lays out a user folder that does not exist yet: the standard folders, and the pictures and
// cues of `sharedData` (not its sample questions). Built beside `root` and renamed into
// place, so a start cut short leaves no half-made folder. An existing folder is left as it
// is: the host's edits and deletions stand. Returns the problems met; empty on success.
QStringList layOutUserFolder(const QString &root, const QString &sharedData);
