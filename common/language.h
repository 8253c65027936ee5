#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The interface language. Chinese is the language the program is written in and the
// default; English comes from the built-in translation. The choice is made once at start:
// a change from the menu takes effect the next time the program starts.
enum class Language { Chinese, English };

// The language the system asks for, from its list of interface languages (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG as Qt reads them): English when the first one is English,
// Chinese otherwise, including for the plain "C" locale.
Language systemLanguage(const QStringList &uiLanguages);

// The host's own choice, kept in data/language.txt ("zh" or "en") below the install
// folder; nothing when none was made (or the file says something else).
std::optional<Language> savedLanguage(const QString &installFolder);
bool saveLanguage(const QString &installFolder, Language language);

// The saved choice, else the system's.
Language chooseLanguage(const QString &installFolder);

// Installs the program's translation for the language (none is needed for Chinese) and
// remembers the language for currentLanguage(). False when the English translation could
// not be loaded: the program then stays in Chinese.
bool installLanguage(Language language);
// Takes the program's translation out again: back to Chinese.
void removeLanguage();
Language currentLanguage();

// "zh" or "en".
QString languageCode(Language language);
