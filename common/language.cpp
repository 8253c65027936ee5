#include "common/language.h"

#include "common/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

namespace
{

Language g_current = Language::Chinese;
QTranslator *g_translator = nullptr;

QString languageFile(const QString &installFolder)
{
    return QDir(installFolder).filePath(QStringLiteral("data/language.txt"));
}

} // namespace

static void initTranslationResource()
{
    Q_INIT_RESOURCE(quizmara_i18n);
}

QString languageCode(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("zh");
}

Language systemLanguage(const QStringList &uiLanguages)
{
    if (uiLanguages.isEmpty())
        return Language::Chinese;
    const QString first = uiLanguages.front().toLower();
    const bool english = first == QLatin1String("en") || first.startsWith(QLatin1String("en-")) ||
                         first.startsWith(QLatin1String("en_"));
    return english ? Language::English : Language::Chinese;
}

std::optional<Language> savedLanguage(const QString &installFolder)
{
    const std::optional<QString> text = readSettingsFile(languageFile(installFolder));
    if (!text)
        return std::nullopt;
    const QString code = text->trimmed().toLower();
    if (code == QLatin1String("en"))
        return Language::English;
    if (code == QLatin1String("zh"))
        return Language::Chinese;
    return std::nullopt;
}

bool saveLanguage(const QString &installFolder, Language language)
{
    QDir(installFolder).mkpath(QStringLiteral("data"));
    return writeTextFile(languageFile(installFolder), languageCode(language) + QLatin1Char('\n'));
}

Language chooseLanguage(const QString &installFolder)
{
    if (const std::optional<Language> saved = savedLanguage(installFolder))
        return *saved;
    // The "C" locale names no language: the program's own stays.
    if (QLocale::system().name() == QLatin1String("C") && qEnvironmentVariableIsEmpty("LANGUAGE"))
        return Language::Chinese;
    return systemLanguage(QLocale::system().uiLanguages());
}

bool installLanguage(Language language)
{
    removeLanguage();
    if (language == Language::Chinese)
        return true;
    initTranslationResource();
    auto *own = new QTranslator(QCoreApplication::instance());
    if (!own->load(QStringLiteral(":/i18n/quizmara_en.qm")) ||
        !QCoreApplication::installTranslator(own)) {
        delete own;
        return false;
    }
    g_translator = own;
    g_current = Language::English;
    return true;
}

void removeLanguage()
{
    if (g_translator) {
        QCoreApplication::removeTranslator(g_translator);
        delete g_translator;
        g_translator = nullptr;
    }
    g_current = Language::Chinese;
}

Language currentLanguage()
{
    return g_current;
}
