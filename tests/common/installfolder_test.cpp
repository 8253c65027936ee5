/*
 * Tests how the program picks the folder it works in, how it finds the data shipped with it, and
 * how it fills a user's folder from that data. SharedData stands for the shipped files;
 * layOutUserFolder and copyMissingFiles copy from it into temporary folders, and filesBelow and
 * contents then show what is there. The thread through the later tests is that a host's files,
 * edits and deletions survive every repeated call.
 */
#include "common/installdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Replaces an existing file's content. As the ASSERT sits in a helper, a failed open ends only
// this function, not the test.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The marker keeps a missing file apart from an empty one.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below `root`, relative, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList out;
    const QDir dir(root);
    // Hidden is needed for names that start with a dot, which would otherwise be left out
    // unnoticed.
    for (const QFileInfo &fi :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (fi.isDir()) {
            const QStringList below = filesBelow(fi.filePath());
            // An empty folder has no file to stand for it, so it is listed itself, with a slash at
            // the end: "data/".
            if (below.isEmpty())
                out.append(fi.fileName() + QLatin1Char('/'));
            for (const QString &f : below)
                out.append(fi.fileName() + QLatin1Char('/') + f);
        } else {
            out.append(fi.fileName());
        }
    }
    // Sorts by character code, so ASCII names come before Chinese ones. The expected lists follow
    // this order: "sound/dong.wav" before "sound/打开.wav".
    out.sort();
    return out;
}

// What an installed program ships in /usr/share/quizmara, made read-only as there.
struct SharedData {
    QTemporaryDir dir;
    SharedData()
    {
        put(dir.filePath("image/主背景图.jpg"), "background");
        put(dir.filePath("sound/打开.wav"), "open cue");
        put(dir.filePath("sound/dong.wav"), "dong");
        put(dir.filePath("demo/文字题/常识竞赛.txt"), "sample bank");
        put(dir.filePath("demo/图片题/数一数.bmp"), "picture");
        put(dir.filePath("demo/图片题/数一数.bmp.txt"), "answer");
        // QFile::copy hands the source's permissions to the copy, so these read-only files show
        // whether the lay-out makes its copies writable again.
        for (const char *f : {"image/主背景图.jpg", "sound/打开.wav", "sound/dong.wav"})
            QFile::setPermissions(dir.filePath(QString::fromUtf8(f)),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QString path() const { return dir.path(); }
};

} // namespace

TEST(InstallFolderChoice, OptionThenEnvironmentThenOwnFolderWhenWritableElseUserFolder)
{
    const struct {
        const char *what;
        const char *option, *environment;
        bool writable;
        const char *root;
        bool userFolder;
    } cases[] = {
        {"writable own folder", "", "", true, "/opt/q", false},
        {"read-only own folder", "", "", false, "/home/h/.local/share/Quizmara", true},
        {"--home over a read-only own folder", "/mnt/show", "", false, "/mnt/show", false},
        {"QUIZMARA_HOME over a read-only own folder", "", "/srv/q", false, "/srv/q", false},
        {"--home over QUIZMARA_HOME", "/mnt/show", "/srv/q", true, "/mnt/show", false},
        {"QUIZMARA_HOME over a writable own folder", "", "/srv/q", true, "/srv/q", false},
    };
    for (const auto &c : cases) {
        // Everything the choice depends on is passed in, so the cases need neither a real folder
        // nor a changed environment. userFolder is true only when option and environment are both
        // empty and the program's own folder can't be written.
        const InstallFolderChoice got =
            chooseInstallFolder({QString::fromUtf8(c.option), QString::fromUtf8(c.environment),
                                 QStringLiteral("/opt/q"), c.writable,
                                 QStringLiteral("/home/h/.local/share/Quizmara")});
        EXPECT_EQ(got.root, QString::fromUtf8(c.root)) << c.what;
        EXPECT_EQ(got.userFolder, c.userFolder) << c.what;
    }
}

TEST(InstallFolderChoice, SystemFoldersAreNeverWritableTheProgramsOwnFolderIs)
{
    // Even for root, who may write there: the package manager owns /usr.
    EXPECT_FALSE(programFolderWritable(QStringLiteral("/usr/lib/quizmara")));
    // The path leads to /usr/bin once its ".." parts are resolved, so it is still a system folder.
    EXPECT_FALSE(programFolderWritable(QStringLiteral("/usr/lib/quizmara/../../bin")));
    QTemporaryDir own;
    EXPECT_TRUE(programFolderWritable(own.path()));
}

TEST(InstallFolderChoice, SharedDataIsFoundBesideAnInstalledProgramOnly)
{
    QTemporaryDir prefix;
    // The data folder lies at a different distance from each program folder: ../../share from
    // lib/quizmara, but ../../../share from lib/x86_64-linux-gnu/quizmara.
    for (const char *dir : {"lib/quizmara", "lib/x86_64-linux-gnu/quizmara", "lib/other"})
        QDir(prefix.path()).mkpath(QString::fromLatin1(dir));
    // Must run before share/quizmara is made below: the right program folder alone is not enough.
    EXPECT_EQ(sharedDataFolder(prefix.filePath("lib/quizmara")), QString()) << "nothing shipped";
    QDir(prefix.path()).mkpath(QStringLiteral("share/quizmara"));
    EXPECT_EQ(sharedDataFolder(prefix.filePath("lib/quizmara")), prefix.filePath("share/quizmara"));
    EXPECT_EQ(sharedDataFolder(prefix.filePath("lib/x86_64-linux-gnu/quizmara")),
              prefix.filePath("share/quizmara"));
    // The shared folder exists by now and lies just as near as for lib/quizmara, so here the
    // program folder's own name decides.
    EXPECT_EQ(sharedDataFolder(prefix.filePath("lib/other")), QString()) << "a build folder";
}

TEST(UserFolder, FirstStartLaysOutFoldersPicturesAndCuesButNoSampleQuestions)
{
    SharedData shared;
    QTemporaryDir home;
    // The parent folder share doesn't exist yet either, so the lay-out has to make it too.
    const QString root = home.filePath("share/Quizmara");
    // A start cut short while laying out left its half-made folder behind.
    put(root + QStringLiteral(".new/sound/半个.wav"), "half");

    EXPECT_EQ(layOutUserFolder(root, shared.path()), QStringList());
    // The question folders are there but empty, without the files under demo/, and 半个.wav from the
    // abandoned folder has not slipped in.
    EXPECT_EQ(filesBelow(root),
              QStringList({"data/", "image/主背景图.jpg", "sound/dong.wav", "sound/打开.wav",
                           "图片题/", "文字题/", "自定义题/", "音视频题/"}));
    EXPECT_EQ(contents(root + QStringLiteral("/sound/打开.wav")), "open cue");
    EXPECT_TRUE(QFile::permissions(root + QStringLiteral("/sound/打开.wav")) & QFile::WriteOwner)
        << "the host may replace a cue";
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral(".new")));
}

TEST(UserFolder, LaterStartsLeaveTheHostsEditsAndDeletionsAlone)
{
    SharedData shared;
    QTemporaryDir home;
    const QString root = home.filePath("Quizmara");
    ASSERT_EQ(layOutUserFolder(root, shared.path()), QStringList());
    put(root + QStringLiteral("/sound/打开.wav"), "the host's own cue");
    QFile::remove(root + QStringLiteral("/image/主背景图.jpg")); // back to the built-in picture
    put(root + QStringLiteral("/data/chang.txt"), "6");
    // Taken after the edits, so it lacks the picture and includes data/chang.txt. A second lay-out
    // that put the picture back would change the list.
    const QStringList before = filesBelow(root);

    EXPECT_EQ(layOutUserFolder(root, shared.path()), QStringList());
    EXPECT_EQ(filesBelow(root), before);
    EXPECT_EQ(contents(root + QStringLiteral("/sound/打开.wav")), "the host's own cue");
}

TEST(UserFolder, WithoutSharedDataOnlyTheFoldersAreMade)
{
    QTemporaryDir home;
    const QString root = home.filePath("Quizmara");
    EXPECT_EQ(layOutUserFolder(root, QString()), QStringList());
    // The image and sound folders are made even when there is nothing to put in them.
    EXPECT_EQ(filesBelow(root), QStringList({"data/", "image/", "sound/", "图片题/", "文字题/",
                                             "自定义题/", "音视频题/"}));
}

TEST(SampleQuestions, CopiesWhatIsMissingAndNeverReplacesAHostsFile)
{
    SharedData shared;
    QTemporaryDir root;
    // The host's own bank under the sample's name, spelled in another case.
    put(root.filePath("文字题/常识竞赛.TXT"), "the host's bank");
    put(root.filePath("图片题/数一数.bmp"), "the host's picture");

    QStringList failed;
    // Returns the files it copied, relative to the target. Of the three under demo/, the bank
    // exists in another case and the picture under the same name, so only the answer file is new.
    EXPECT_EQ(copyMissingFiles(shared.path() + QStringLiteral("/demo"), root.path(), &failed),
              QStringList({"图片题/数一数.bmp.txt"}));
    EXPECT_EQ(failed, QStringList());
    EXPECT_EQ(contents(root.filePath("文字题/常识竞赛.TXT")), "the host's bank");
    EXPECT_EQ(contents(root.filePath("图片题/数一数.bmp")), "the host's picture");
    // On a case-sensitive file system a plain existence check would miss the .TXT file and put a
    // second bank beside it.
    EXPECT_FALSE(QFileInfo::exists(root.filePath("文字题/常识竞赛.txt")));

    EXPECT_EQ(copyMissingFiles(shared.path() + QStringLiteral("/demo"), root.path(), &failed),
              QStringList())
        << "a second load adds nothing";
}
