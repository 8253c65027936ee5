#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

int installQtTranslations()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    int installed = 0;
    for (const char *module : {"qtbase", "qtmultimedia"}) {
        auto *t = new QTranslator(QCoreApplication::instance());
        if (t->load(QLatin1String(module) + QStringLiteral("_zh_CN"), folder) &&
            QCoreApplication::installTranslator(t))
            ++installed;
        else
            delete t;
    }
    return installed;
}
