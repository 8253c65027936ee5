/*
 * Tests the choice between Chinese and English and the translations behind it. The first tests
 * follow the choice from the system's language list to a saved file that outranks it; the next
 * installs the English catalogue in the running application and takes it out again. The last reads
 * the .ts files as XML and checks every message in them, so a faulty translation fails here with
 * its file, context and source text named.
 */
#include "common/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

TEST(Language, SystemListPicksEnglishOnlyWhenEnglishComesFirst)
{
    // Only the first entry counts, and it must be "en" alone or followed by '-' or '_': "eng" is
    // not English. Anything else, the empty list included, gives Chinese.
    const struct {
        QStringList ui;
        Language expected;
    } cases[] = {
        {{QStringLiteral("en-US")}, Language::English},
        {{QStringLiteral("en")}, Language::English},
        {{QStringLiteral("en_GB"), QStringLiteral("zh-CN")}, Language::English},
        {{QStringLiteral("zh-CN"), QStringLiteral("en-US")}, Language::Chinese},
        {{QStringLiteral("zh-Hant-TW")}, Language::Chinese},
        {{QStringLiteral("fr-FR"), QStringLiteral("en")}, Language::Chinese},
        {{QStringLiteral("C")}, Language::Chinese},
        {{QStringLiteral("eng")}, Language::Chinese},
        {{}, Language::Chinese},
    };
    for (const auto &c : cases)
        EXPECT_EQ(systemLanguage(c.ui), c.expected) << c.ui.join(QLatin1Char(',')).toStdString();
}

TEST(Language, SavedChoiceRoundTripsAndOverridesTheSystem)
{
    QTemporaryDir dir;
    EXPECT_FALSE(savedLanguage(dir.path()).has_value());
    // No data folder yet: saving makes it.
    ASSERT_TRUE(saveLanguage(dir.path(), Language::English));
    EXPECT_EQ(savedLanguage(dir.path()), Language::English);
    // The environment is set against the saved choice, here and again the other way round below,
    // so neither result can come from the system happening to agree.
    qputenv("LANGUAGE", "zh_CN");
    EXPECT_EQ(chooseLanguage(dir.path()), Language::English);
    ASSERT_TRUE(saveLanguage(dir.path(), Language::Chinese));
    qputenv("LANGUAGE", "en");
    EXPECT_EQ(chooseLanguage(dir.path()), Language::Chinese);
    // The variable belongs to the whole process; left set, it could steer tests that run later.
    qunsetenv("LANGUAGE");

    // A damaged or foreign file is no choice: the system decides.
    for (const QByteArray &bytes :
         {QByteArray("fr\n"), QByteArray(""), QByteArray("\xff\xfe"), QByteArray(70 * 1024, 'e')}) {
        QFile f(QDir(dir.path()).filePath(QStringLiteral("data/language.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing writes out the buffered bytes; savedLanguage opens the file by its path and
        // would otherwise miss them.
        f.close();
        EXPECT_FALSE(savedLanguage(dir.path()).has_value()) << bytes.left(8).toHex().constData();
    }
    // " EN " with a line end is still English.
    QFile f(QDir(dir.path()).filePath(QStringLiteral("data/language.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(" EN \r\n");
    f.close();
    EXPECT_EQ(savedLanguage(dir.path()), Language::English);
}

TEST(Language, EnglishCatalogueInstallsAndComesOutAgain)
{
    const QString source = QStringLiteral("文字题库");
    // With no translator installed, translate returns the source text. This also makes sure that
    // no earlier test left English in place, which would make the checks below meaningless.
    ASSERT_EQ(QCoreApplication::translate("Artwork", "文字题库"), source);
    ASSERT_TRUE(installLanguage(Language::English));
    EXPECT_EQ(currentLanguage(), Language::English);
    EXPECT_EQ(QCoreApplication::translate("Artwork", "文字题库"), QStringLiteral("Text"));
    // Installing twice keeps one translator.
    ASSERT_TRUE(installLanguage(Language::English));
    // One removal must undo both installs. A second translator left behind would still turn the
    // text into "Text".
    removeLanguage();
    EXPECT_EQ(currentLanguage(), Language::Chinese);
    EXPECT_EQ(QCoreApplication::translate("Artwork", "文字题库"), source);
}

// Every catalogue under translations/: each text translated, into English, with the same
// placeholders, and no text translated two ways in two files.
TEST(Language, CataloguesAreCompleteAndConsistent)
{
    // If the variable is unset the folder becomes "/translations"; the check on the file list then
    // fails and prints that path.
    const QString folder =
        qEnvironmentVariable("QUIZMARA_SOURCE_DIR") + QStringLiteral("/translations");
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.ts")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << folder.toStdString();
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    static const QRegularExpression cjkRun(
        QStringLiteral("[\\x{3400}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff00}-\\x{ffef}]+"));
    auto placeholders = [](const QString &s) {
        QStringList out;
        for (auto it = placeholder.globalMatch(s); it.hasNext();)
            out.append(it.next().captured());
        // Sorted, so a translation may change the order of its placeholders but not drop, add or
        // repeat one: "%2 of %1" matches a source with %1 before %2, while a single %1 doesn't
        // match two.
        out.sort();
        return out;
    };
    // Lives outside the file loop, so the same text is compared across catalogues as well as
    // within one.
    QHash<QString, QString> seen; // context + source -> translation
    int messages = 0;
    for (const QString &name : files) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QXmlStreamReader xml(&file);
        // These keep their values between elements: a context's name is read once and holds for
        // the messages after it until the next name.
        QString context, source, comment, translation, type;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
                // A comment is optional, so the one from the message before must not linger and
                // end up in this message's key. This relies on source coming before comment in a
                // message.
                comment.clear();
            } else if (xml.name() == QLatin1String("comment")) {
                comment = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                // Read before the text, because readElementText moves the reader on to the end
                // tag, where the attributes are gone.
                type = xml.attributes().value(QLatin1String("type")).toString();
                translation = xml.readElementText();
                ++messages;
                const std::string where =
                    (name + QLatin1Char(' ') + context + QStringLiteral(": ") + source)
                        .toStdString();
                // A finished message carries no type; Qt's tools mark others with words such as
                // "unfinished".
                EXPECT_TRUE(type.isEmpty()) << where << " is " << type.toStdString();
                EXPECT_FALSE(translation.trimmed().isEmpty()) << where;
                EXPECT_EQ(placeholders(translation), placeholders(source)) << where;
                EXPECT_EQ(translation.endsWith(QLatin1Char('\n')),
                          source.endsWith(QLatin1Char('\n')))
                    << where;
                // Chinese in the English only where it names something on disk that the
                // source names too (a folder such as 文字题).
                for (auto it = cjkRun.globalMatch(translation); it.hasNext();) {
                    // A run is a whole stretch of Chinese characters and must occur in the source
                    // in one piece, so a folder name can't be kept in part or put together from
                    // elsewhere.
                    const QString run = it.next().captured();
                    EXPECT_TRUE(source.contains(run)) << where << " keeps " << run.toStdString();
                }
                // The separator keeps the parts apart: without it, "ab" with "c" and "a" with "bc"
                // would give the same key. The comment is part of the key, so one source may have
                // two translations if its comments differ.
                const QString key =
                    context + QLatin1Char('\x1f') + source + QLatin1Char('\x1f') + comment;
                const auto prior = seen.constFind(key);
                if (prior != seen.constEnd())
                    EXPECT_EQ(*prior, translation) << where << " translated two ways";
                seen.insert(key, translation);
            }
        }
        // atEnd is also true after a parse error, so a broken file ends the loop early without a
        // sound; only this check reveals it.
        EXPECT_FALSE(xml.hasError())
            << name.toStdString() << ": " << xml.errorString().toStdString();
    }
    // Files without a single message would pass every check in the loop.
    EXPECT_GT(messages, 0);
}
